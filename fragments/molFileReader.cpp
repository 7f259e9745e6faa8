// V2000 connection-table reader of moleculeStructure. Fields are found by
// blank-separated token position, as hand-written files need; where numbers
// fill their fixed columns and touch (100 atoms and more, long coordinates)
// the columns are read instead.

#include "fragments/moleculeStructure.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/V2000Fields.h"

#include <fstream>
#include <iostream>

namespace {

using gcms::v2000::integerField;
using gcms::v2000::realField;

class MolError {
public:
    MolError(const char* path, std::size_t lineNumber) : prefix_("MOL file ")
    {
        prefix_ += path;
        if (lineNumber > 0)
            prefix_ += ", line " + std::to_string(lineNumber);
        prefix_ += ": ";
    }
    // Marked noreturn because callers go on to use the value they have just refused, with no
    // return of their own.
    [[noreturn]] void raise(const std::string& what) const
    {
        const std::string message = prefix_ + what;
        throw gcms::ParserException(message.c_str());
    }

private:
    std::string prefix_;
};

} // namespace

// Collects atoms and bonds line by line and calls buildGraph once both lists are complete. A
// malformed file throws ParserException before the graph is touched, though molAtomCount and
// molBondCount may already hold its numbers.
void moleculeStructure::readMolFile(const char* path)
{
    const char* name = path ? path : "";
    std::ifstream file;
    if (path)
        file.open(path, std::ios::in | std::ios::binary);
    molAtomCount = 0;
    molBondCount = 0;
    AtomList atoms;
    BondList bonds;
    // A file that cannot be opened is no exception: the message goes to standard output and
    // buildGraph gets empty lists, which gives a molecule of no atoms.
    if (!file.is_open()) {
        std::cout << "No such file: " << name << std::endl;
        buildGraph(atoms, bonds);
        return;
    }

    // Without this check the first atom line would be blamed for an unknown symbol although the
    // table is at fault.
    if (getIsotopes().empty() || getElementProperties().empty())
        MolError(name, 0).raise("element table is empty, atoms would have no mass or valence");

    std::string line;
    std::vector<std::string> tokens;
    std::size_t lineNumber = 0;
    bool haveCounts = false;
    // Line numbers count from 0 here; messages count from 1 as editors do.
    while (std::getline(file, line)) {
        // Binary mode keeps the '\r' of CRLF line ends, which would otherwise stay at the end of
        // the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const MolError error(name, lineNumber + 1);

        if (lineNumber == 3) {
            // Split before the column test, because the V3000 scan below needs the tokens
            // whichever way the counts are read.
            gcms::v2000::splitAtBlanks(line, tokens);
            int counts[2] = {0, 0};
            if (gcms::v2000::joinedColumns(line, counts, 2)) {
                molAtomCount = counts[0];
                molBondCount = counts[1];
            } else {
                if (tokens.size() < 2)
                    error.raise("counts line needs the atom and bond counts");
                // A negative count must stop here: the cast to size_t below would turn it into a
                // huge block end.
                if (!integerField(tokens[0], molAtomCount) || molAtomCount < 0)
                    error.raise("atom count '" + tokens[0] + "' is not a count");
                if (!integerField(tokens[1], molBondCount) || molBondCount < 0)
                    error.raise("bond count '" + tokens[1] + "' is not a count");
            }
            // Its counts line declares no atoms; reading on would give an
            // empty molecule without a word.
            for (std::size_t i = 2; i < tokens.size(); ++i)
                if (tokens[i] == "V3000")
                    error.raise("V3000 connection tables are not supported");
            haveCounts = true;
        } else if (lineNumber > 3) {
            // Ends are exclusive. With 3 atoms and 2 bonds atomEnd is 7 and bondEnd 9, so indices
            // 4 to 6 are atoms, 7 and 8 are bonds, and 9 ends the loop.
            const std::size_t atomEnd = 4 + static_cast<std::size_t>(molAtomCount);
            const std::size_t bondEnd = atomEnd + static_cast<std::size_t>(molBondCount);
            if (lineNumber < atomEnd) {
                gcms::v2000::splitAtBlanks(line, tokens);
                double x = 0.0;
                double y = 0.0;
                std::string symbol;
                // The z field must be present but is not parsed, as the structure keeps a flat
                // drawing.
                if (tokens.size() >= 4 && realField(tokens[0], x) && realField(tokens[1], y)) {
                    symbol = tokens[3];
                } else if (!gcms::v2000::atomColumns(line, x, y, symbol)) {
                    // Both readings have failed; the tokens are tested again only to name the
                    // culprit. If x parses, y must be the bad one.
                    if (tokens.size() < 4)
                        error.raise("atom line needs x, y, z and the element symbol");
                    if (!realField(tokens[0], x))
                        error.raise("x coordinate '" + tokens[0] + "' is not a number");
                    error.raise("y coordinate '" + tokens[1] + "' is not a number");
                }
                if (getElementProperties().count(symbol) == 0 || getIsotopes().count(symbol) == 0)
                    error.raise("element symbol '" + symbol + "' is not in the element table");
                atoms.push_back(std::make_pair(symbol, std::make_pair(x, y)));
            } else if (lineNumber < bondEnd) {
                int v[3] = {0, 0, 0};
                std::string typeText;
                // Columns are tried first here, tokens second, the reverse of the atom lines.
                if (gcms::v2000::joinedColumns(line, v, 3)) {
                    typeText = std::to_string(v[2]);
                } else {
                    gcms::v2000::splitAtBlanks(line, tokens);
                    if (tokens.size() < 3)
                        error.raise("bond line needs two atom numbers and the bond type");
                    if (!integerField(tokens[0], v[0]))
                        error.raise("atom number '" + tokens[0] + "' is not a number");
                    if (!integerField(tokens[1], v[1]))
                        error.raise("atom number '" + tokens[1] + "' is not a number");
                    if (!integerField(tokens[2], v[2]))
                        error.raise("bond type '" + tokens[2] + "' is not a number");
                    typeText = tokens[2];
                }
                const int a = v[0];
                const int b = v[1];
                const int type = v[2];
                // Atom numbers count from 1, and buildGraph subtracts 1 to index its nodes. The
                // atom list is already complete at this point.
                if (a < 1 || a > molAtomCount || b < 1 || b > molAtomCount)
                    error.raise("atom number outside 1.." + std::to_string(molAtomCount));
                if (a == b)
                    error.raise("bond joins an atom to itself");
                if (type < 1 || type > 3)
                    error.raise("bond type " + typeText +
                                " not supported (only single, double and triple bonds)");
                bonds.push_back(std::make_pair(std::make_pair(a, b), type));
            } else {
                break; // properties block and anything after it
            }
        }
        ++lineNumber;
    }

    const MolError error(name, 0);
    if (!haveCounts)
        error.raise("file ends before its counts line");
    // Catches truncated files: 5 declared atoms and only 3 atom lines report "3 of 5 atoms".
    if (atoms.size() < static_cast<std::size_t>(molAtomCount))
        error.raise("file ends after " + std::to_string(atoms.size()) + " of " +
                    std::to_string(molAtomCount) + " atoms");
    if (bonds.size() < static_cast<std::size_t>(molBondCount))
        error.raise("file ends after " + std::to_string(bonds.size()) + " of " +
                    std::to_string(molBondCount) + " bonds");
    buildGraph(atoms, bonds);
}
