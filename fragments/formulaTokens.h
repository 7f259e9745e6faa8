#ifndef FRAGMENTS_FORMULATOKENS_H
#define FRAGMENTS_FORMULATOKENS_H

// Sum formulas as both formula parsers read them: one or more element
// tokens, each an upper-case letter, an optional lower-case letter and
// optional decimal digits, nothing else ("^([A-Z][a-z]?\d*)+$").
//
// One pass from left to right with no backtracking, so the cost is linear
// and any length works: a pattern matcher runs out of stack on formulas of a
// few ten thousand tokens.

#include <cstddef>
#include <map>
#include <string>

// Adds every token's count to its symbol (no digits: 1; "C0" keeps an entry
// of 0; repeated symbols are summed), e.g. "CH3CH2" -> C 2, H 5. False when
// the formula breaks the grammar or a count, or a sum, exceeds size_t;
// `counts` is then unspecified.
bool scanFormulaTokens(const std::string& formula, std::map<std::string, std::size_t>& counts);

#endif
