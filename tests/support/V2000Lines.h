#ifndef TESTS_SUPPORT_V2000LINES_H
#define TESTS_SUPPORT_V2000LINES_H

// Counts, atom and bond lines of V2000 connection tables whose numbers fill
// their fixed columns and touch, beside short and hand-written ones, with the
// numbers they hold as read off by hand. The MOL file tests and the SDF
// reader tests read every row with their own reader, each row placed in a
// connection table made for it, so that the two readers must agree.

#include <algorithm>
#include <cstdio>
#include <string>

namespace v2000lines {

struct CountsRow {
    const char* line;
    int atoms;
    int bonds;
};

struct AtomRow {
    const char* line;
    const char* symbol;
    double x;
    double y;
};

struct BondRow {
    const char* line;
    int first;
    int second;
    int type;
};

const CountsRow countsRows[] = {
    {"  9  8  0  0  0  0  0  0  0  0999 V2000", 9, 8},
    {"123118  0  0  0  0  0  0  0  0999 V2000", 123, 118},
    {"100 99  0  0  0  0  0  0  0  0999 V2000", 100, 99},
    {" 99100  0  0  0  0  0  0  0  0999 V2000", 99, 100},
    {"123456  0  0  0  0  0  0  0999 V2000", 123, 456},
    // Hand-written with single blanks: a count no column can hold, no pair
    // of columns run together.
    {"1000  99", 1000, 99},
    {"4 3", 4, 3},
};

const AtomRow atomRows[] = {
    {"    1.2990   -0.7500    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0", "O", 1.299, -0.75},
    {"-1234.5678    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0", "C", -1234.5678, 0.5},
    {"    0.0000-1234.5678    0.0000 Si  0  0  0  0  0  0  0  0  0  0  0  0", "Si", 0.0, -1234.5678},
    {"-1234.5678-1234.5678-1234.5678 Cl  0  0  0  0  0  0  0  0  0  0  0  0", "Cl", -1234.5678, -1234.5678},
    {"    1.5000    2.5000-1234.5678 N   0  0  0  0  0  0  0  0  0  0  0  0", "N", 1.5, 2.5},
    {"2.5981 1.5e0 0 O", "O", 2.5981, 1.5},
};

// Atom lines that are malformed, not filled: the blank-separated reading
// fails and the columns hold no whole atom line either, so both readers
// refuse them as they refuse any bad field. `molMessage` is part of the MOL
// reader's error, `sdfOutput` the SDF reader's tagged line.
struct RefusedAtomRow {
    const char* line;
    const char* molMessage;
    const char* sdfOutput;
};

const RefusedAtomRow refusedAtomRows[] = {
    // Text stuck to y: its column alone would read as a number.
    {"    1.5000    2.5000abc 0.0000 O   0  0", "y coordinate '2.5000abc' is not a number", "1.3 2.5000abc\n"},
    // No blank between z and the symbol.
    {"    1.5000    2.5000    0.0000XO", "atom line needs x, y, z and the element symbol", "1.4 \n"},
};

const BondRow bondRows[] = {
    {"  1  2  1  0", 1, 2, 1},
    {"101102  2  0", 101, 102, 2},
    {" 99100  1  0", 99, 100, 1},
    {"  1100  3  0  0  0  0", 1, 100, 3},
    {"100 99  1  0", 100, 99, 1},
    {"1 2 2", 1, 2, 2},
};

inline std::string carbonLine(int i)
{
    char line[96];
    std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f C   0  0  0  0  0  0  0  0  0  0  0  0\n",
                  0.5 * (i % 40), -0.5 * (i / 40), 0.0);
    return line;
}

inline std::string bondLine(int first, int second, int type)
{
    char line[32];
    std::snprintf(line, sizeof line, "%3d%3d%3d  0\n", first, second, type);
    return line;
}

inline std::string header() { return "row\n  made for the test\n\n"; }

// Header, `countsLine` and as many carbon atoms and distinct bonds as it
// declares (atom i bonded to i + 1, i + 2, ... around a ring), ending with
// "M  END".
inline std::string tableForCounts(const CountsRow& row)
{
    std::string s = header() + row.line + "\n";
    for (int i = 0; i < row.atoms; ++i)
        s += carbonLine(i);
    for (int k = 0; k < row.bonds; ++k) {
        const int first = k % row.atoms + 1;
        const int step = k / row.atoms + 1;
        s += bondLine(first, (first - 1 + step) % row.atoms + 1, 1);
    }
    return s + "M  END\n";
}

// The row's atom as atom 1, bonded to a carbon atom 2.
inline std::string tableForAtom(const AtomRow& row)
{
    return header() + "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + row.line + "\n" + carbonLine(1) +
           bondLine(1, 2, 1) + "M  END\n";
}

// The row's atom as atom 2 of a two-atom table.
inline std::string tableForRefusedAtom(const RefusedAtomRow& row)
{
    return header() + "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + carbonLine(0) + row.line + "\n" +
           bondLine(1, 2, 1) + "M  END\n";
}

// Carbon atoms up to the higher atom number of the row, whose bond is the
// only one.
inline std::string tableForBond(const BondRow& row)
{
    const int atoms = std::max(row.first, row.second);
    char counts[64];
    std::snprintf(counts, sizeof counts, "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n", atoms, 1);
    std::string s = header() + counts;
    for (int i = 0; i < atoms; ++i)
        s += carbonLine(i);
    return s + row.line + "\nM  END\n";
}

} // namespace v2000lines

#endif
