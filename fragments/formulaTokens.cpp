/*
 * Splits a sum formula into element symbols and counts with one index moving over the string, and
 * adds them to the caller's map. Symbols are judged by letter shape alone, not looked up in an
 * element table.
 */
#include "fragments/formulaTokens.h"

#include <limits>

namespace {

// ASCII only, whatever the locale.
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool scanFormulaTokens(const std::string& formula, std::map<std::string, std::size_t>& counts)
{
    const std::size_t maxCount = std::numeric_limits<std::size_t>::max();
    const std::size_t n = formula.size();
    if (n == 0)
        return false;
    std::string symbol;
    std::size_t i = 0;
    while (i < n) {
        if (!isUpper(formula[i]))
            return false;
        // An upper-case letter starts a new symbol: "Co" is one token, "CO" two.
        const std::size_t symbolStart = i++;
        if (i < n && isLower(formula[i]))
            ++i;
        symbol.assign(formula, symbolStart, i - symbolStart);
        std::size_t count = 1;
        if (i < n && isDigit(formula[i])) {
            count = 0;
            for (; i < n && isDigit(formula[i]); ++i) {
                const std::size_t digit = static_cast<std::size_t>(formula[i] - '0');
                // Tested before multiplying, because size_t arithmetic would wrap round silently;
                // true exactly when count * 10 + digit would exceed maxCount.
                if (count > (maxCount - digit) / 10)
                    return false;
                count = count * 10 + digit;
            }
        }
        std::size_t& entry = counts[symbol];
        if (count > maxCount - entry)
            return false;
        entry += count;
    }
    return true;
}
