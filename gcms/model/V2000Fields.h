#ifndef GCMS_MODEL_V2000FIELDS_H
#define GCMS_MODEL_V2000FIELDS_H

// Fields of the counts, atom and bond lines of a V2000 connection table, for
// every reader of MOL blocks (MOL files, SDF records).
//
// The format is one of fixed columns: counts line atoms 1-3, bonds 4-6; atom
// line x 1-10, y 11-20, z 21-30, symbol 32-34; bond line first atom 1-3,
// second atom 4-6, type 7-9. Blanks separate the fields only while the
// numbers are short, and many files are written by hand with single blanks,
// so readers split at blanks first and turn to the columns only where that
// reading takes two touching fields for one: "123118  0 ..." is 123 atoms and
// 118 bonds, "101102  2  0" a double bond from atom 101 to atom 102.

#include <cstddef>
#include <string>
#include <vector>

namespace gcms {
namespace v2000 {

// Splits at the blank character only (a tab belongs to its field); runs of
// blanks separate like one, leading and trailing blanks make no field.
void splitAtBlanks(const std::string& line, std::vector<std::string>& fields);

// The whole text must convert: decimal digits with an optional sign, reals
// with point and exponent, '.' whatever the locale; reals must be finite.
bool integerField(const std::string& text, int& value);
bool realField(const std::string& text, double& value);

// The first `count` three-character columns of a counts line (2: atoms,
// bonds) or a bond line (3: first atom, second atom, type), when its first
// blank-separated field is two of those columns run together: longer than 3
// characters and ending at column 6, the two numbers right-aligned as the
// format writes them. Every column must hold a number of 0 or more; else
// false and `values` unchanged, and the caller reads the line at blanks.
// "123118  0  0" gives 123, 118; "  9  8  0" and "1000  99  0" (a count
// no column can hold) give false.
bool joinedColumns(const std::string& line, int* values, std::size_t count);

// x, y and the symbol of an atom line read by their columns, for a line whose
// blank-separated reading fails because a coordinate fills its ten
// characters and touches the field before it ("    0.0000-1234.5678"). The
// columns of x, y and z must hold numbers, the column before the symbol a
// blank and that of the symbol some text; else false and the outputs
// unchanged.
bool atomColumns(const std::string& line, double& x, double& y, std::string& symbol);

} // namespace v2000
} // namespace gcms

#endif
