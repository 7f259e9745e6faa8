#include "gcms/model/V2000Fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace gcms {
namespace v2000 {

namespace {

// from_chars refuses the leading '+' that hand-written files may hold.
const char* skipPlus(const char* first, const char* last)
{
    if (last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+')
        return first + 1;
    return first;
}

// One fixed-width column, the blanks around its text removed; empty past the
// end of the line.
std::string column(const std::string& line, std::size_t first, std::size_t width)
{
    if (first >= line.size())
        return std::string();
    const std::string text = line.substr(first, width);
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

} // namespace

void splitAtBlanks(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos == line.size())
            break;
        std::size_t end = line.find(' ', pos);
        if (end == std::string::npos)
            end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
}

bool integerField(const std::string& text, int& value)
{
    const char* last = text.data() + text.size();
    const char* first = skipPlus(text.data(), last);
    int v = 0;
    const std::from_chars_result r = std::from_chars(first, last, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != last)
        return false;
    value = v;
    return true;
}

bool realField(const std::string& text, double& value)
{
    const char* last = text.data() + text.size();
    const char* first = skipPlus(text.data(), last);
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
    if (text.empty() || r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool joinedColumns(const std::string& line, int* values, std::size_t count)
{
    const std::size_t begin = line.find_first_not_of(' ');
    if (count > 3 || begin == std::string::npos)
        return false;
    const std::size_t end = std::min(line.find(' ', begin), line.size());
    // Ending anywhere else, the field is no pair of columns: "1000  99" is a
    // hand-written count of a thousand atoms, not 100 atoms and 0 bonds.
    if (end - begin <= 3 || end != 6)
        return false;
    int read[3] = {0, 0, 0};
    for (std::size_t k = 0; k < count; ++k)
        if (!integerField(column(line, 3 * k, 3), read[k]) || read[k] < 0)
            return false;
    for (std::size_t k = 0; k < count; ++k)
        values[k] = read[k];
    return true;
}

bool atomColumns(const std::string& line, double& x, double& y, std::string& symbol)
{
    double cx = 0.0;
    double cy = 0.0;
    double cz = 0.0;
    std::string s = column(line, 31, 3);
    // Only a whole atom line: text stuck to a coordinate ("2.5000abc") or to
    // the symbol is a malformed line, not one whose numbers fill their columns.
    if (s.empty() || line[30] != ' ' || !realField(column(line, 0, 10), cx)
        || !realField(column(line, 10, 10), cy) || !realField(column(line, 20, 10), cz))
        return false;
    x = cx;
    y = cy;
    symbol = s;
    return true;
}

} // namespace v2000
} // namespace gcms
