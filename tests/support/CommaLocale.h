#ifndef TESTS_SUPPORT_COMMALOCALE_H
#define TESTS_SUPPORT_COMMALOCALE_H

// A locale whose decimal point is ',' and whose thousands are grouped by '.',
// as a German user's locale has, for tests that set it globally: the files'
// '.' must stay the decimal point whatever the global locale.

#include <locale>
#include <string>

namespace commalocale {

struct CommaDecimalPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

inline std::locale commaLocale()
{
    return std::locale(std::locale::classic(), new CommaDecimalPoint);
}

} // namespace commalocale

#endif
