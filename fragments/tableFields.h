#ifndef FRAGMENTS_TABLEFIELDS_H
#define FRAGMENTS_TABLEFIELDS_H

// Fields of the embedded data tables. A field is taken whole: "12x", or
// "4.5" in a whole-number column, is refused rather than read in part, which
// would shift the rest of a row into the wrong columns. Numbers are written
// with '.' whatever the user's locale.

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

template <typename T>
inline bool wholeNumberField(const std::string& token, T& value)
{
    const char* end = token.data() + token.size();
    const std::from_chars_result r = std::from_chars(token.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

// Finite values only.
inline bool realNumberField(const std::string& token, double& value)
{
    const char* end = token.data() + token.size();
    const std::from_chars_result r = std::from_chars(token.data(), end, value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

#endif
