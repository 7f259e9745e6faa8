#ifndef GCMS_LIBRARY_TEXTNUMBERS_H
#define GCMS_LIBRARY_TEXTNUMBERS_H

// Locale-independent number reading for the library's text formats.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace gcms {
namespace textnum {

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// from_chars refuses a leading '+', which the exports may write.
inline const char* skipPlus(const char* first, const char* last)
{
    if (first != last && *first == '+' && first + 1 != last && first[1] != '-' && first[1] != '+')
        return first + 1;
    return first;
}

// The whole text must be a finite number.
inline bool parseDouble(const std::string& text, double& out)
{
    const char* first = skipPlus(text.data(), text.data() + text.size());
    const char* last = text.data() + text.size();
    if (first == last)
        return false;
    double v = 0.0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The whole text must be a decimal integer in range.
template <typename Int>
bool parseInteger(const std::string& text, Int& out)
{
    const char* first = skipPlus(text.data(), text.data() + text.size());
    const char* last = text.data() + text.size();
    if (first == last)
        return false;
    Int v = 0;
    const auto r = std::from_chars(first, last, v, 10);
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    out = v;
    return true;
}

// Decimal number at the start of [first, last) after optional white space;
// 0 when there is none. `end` receives the position behind it (first when
// there is no number).
inline double leadingNumber(const char* first, const char* last, const char** end = nullptr)
{
    const char* p = first;
    while (p != last && isBlank(*p))
        ++p;
    p = skipPlus(p, last);
    double v = 0.0;
    const auto r = std::from_chars(p, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // A number beyond the range of a double reads as none.
        if (end)
            *end = r.ptr;
        return 0.0;
    }
    // inf and nan are no numbers a library should store.
    if (r.ec != std::errc() || !std::isfinite(v)) {
        if (end)
            *end = first;
        return 0.0;
    }
    if (end)
        *end = r.ptr;
    return v;
}

inline double leadingNumber(const std::string& text)
{
    return leadingNumber(text.data(), text.data() + text.size());
}

// Decimal integer at the start of the text after optional white space; 0 when
// there is none or when it does not fit 64 bits.
inline std::int64_t leadingInteger(const std::string& text)
{
    const char* p = text.data();
    const char* last = p + text.size();
    while (p != last && isBlank(*p))
        ++p;
    p = skipPlus(p, last);
    std::int64_t v = 0;
    const auto r = std::from_chars(p, last, v, 10);
    return r.ec == std::errc() ? v : 0;
}

// A double rounded to six significant digits, as the library stores numbers.
inline double sixDigits(double x)
{
    if (!std::isfinite(x) || x == 0.0)
        return x;
    char buffer[32];
    const auto w = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
    double v = x;
    std::from_chars(buffer, w.ptr, v, std::chars_format::general);
    return v;
}

} // namespace textnum
} // namespace gcms

#endif
