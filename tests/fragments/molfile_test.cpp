// MOL file reading: the derivative MOL files against the formulas of the
// matching MassBank records, implicit hydrogens against explicit ones, and
// malformed files.

#include "fragments/Resources.h"
#include "fragments/moleculeStructure.h"
#include "fragments/structureCalculator.h"
#include "gcms/model/Exceptions.h"
#include "fragmentFixtures.h"
#include "support/V2000Lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef lemon::ListGraph Graph;
// Element symbol to number of atoms. Two maps are equal only when they hold the same keys, so an
// entry with count 0 makes otherwise equal formulas differ.
typedef std::map<std::string, int> Counts;

// TEST_DATA_DIR is a macro that must expand to a string literal or something else convertible to a
// string; the paths below append subfolders starting with a slash.
const std::string dataDir = TEST_DATA_DIR;

// Reads the isotope table that each molecule needs for its elements. It uses EXPECT because the
// ASSERT macros can only return from void functions; after a failure the caller goes on with
// whatever text was filled in.
std::string elementTable()
{
    std::string text;
    EXPECT_TRUE(readEmbeddedTable(":/isotopes_mirel.csv", text));
    return text;
}

// Loads one MOL file with a freshly read element table. An exception from the constructor passes
// straight through to the caller, which the tests of refused files depend on.
boost::shared_ptr<moleculeStructure> readMol(const std::string& path)
{
    return boost::shared_ptr<moleculeStructure>(new moleculeStructure(path.c_str(), elementTable()));
}

// Walks the nodes of the finished graph, so hydrogens added during reading count the same as those
// listed in the file. Only elements that occur get an entry, so the result never holds a zero.
Counts countsOf(const moleculeStructure& m)
{
    Counts counts;
    for (Graph::NodeIt n(*m.getGraph()); n != lemon::INVALID; ++n)
        ++counts[(*m.getAtomSymbols())[n]];
    return counts;
}

// Splits a plain formula into element counts: "C10H20O4Si2" gives C 10, H 20, O 4, Si 2. A missing
// number means 1, a repeated element adds up, and an empty string gives an empty map. Characters
// that fit no element are skipped, so brackets would not be multiplied out.
Counts parseFormula(const std::string& formula)
{
    Counts counts;
    // The optional lower-case letter is matched greedily, so "Si2" is read as two Si and not as S
    // followed by something else.
    static const std::regex element("([A-Z][a-z]?)(\\d*)");
    for (std::sregex_iterator it(formula.begin(), formula.end(), element), end; it != end; ++it)
        counts[(*it)[1]] += (*it)[2].length() ? std::stoi((*it)[2]) : 1;
    return counts;
}

// Value of "KEY value" after `prefix` in a MassBank record, e.g.
// "MS$FOCUSED_ION: DERIVATIVE_FORM C10H20O4Si2".
std::string recordField(const std::string& record, const std::string& prefix)
{
    std::ifstream in(dataDir + "/massbank/" + record);
    EXPECT_TRUE(in.is_open()) << record;
    std::string line;
    // The first line that starts with the prefix wins. Callers include the trailing space in the
    // prefix, so the returned text starts at the value itself.
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    // Empty means that no line matched, or that the file did not open, which has already been
    // recorded as a failure. The caller decides whether a missing field is an error.
    return std::string();
}

// Removes the files written by writeTemp when the test program ends.
struct TempFiles {
    // A name used repeatedly by a test adds the same path several times. The later removals then
    // find nothing, and their result is ignored.
    std::vector<std::string> paths;
    ~TempFiles()
    {
        for (const std::string& path : paths)
            std::remove(path.c_str());
    }
} tempFiles;

// Writes the text to a path built from the name and the process id, and returns that path. A
// second call with the same name overwrites the first file, so each file has to be read before the
// next one is written. The stream closes on return, so the content is flushed before a reader
// opens it.
std::string writeTemp(const std::string& name, const std::string& text)
{
    // Per process: ctest may run several of these at once.
    const std::string path = testing::TempDir() + "molfile_test_" + name + "_" +
                             std::to_string(::getpid()) + ".mol";
    // Binary mode keeps the bytes as given. Text mode could translate line ends on some platforms
    // and spoil the cases that depend on them.
    std::ofstream out(path, std::ios::binary);
    out << text;
    tempFiles.paths.push_back(path);
    return path;
}

} // namespace

TEST(MolFile, DerivativeFormulasMatchMassBank)
{
    // Each trimethylsilyl group replaces one H by Si(CH3)3 (+C3H8Si), each
    // methoxime turns C=O into C=N-OCH3 (+CH3N). Where a record states the
    // derivative formula it must agree with this count as well.
    struct Case {
        const char* mol;
        const char* record;
        int tms;
        int meox;
    };
    const std::vector<Case> cases = {
        {"aKG_MeOx_2TMS.mol", "MSBNK-MSSJ-MSJ00687.txt", 2, 1},
        {"alanine_2TMS.mol", "MSBNK-Osaka_Univ-OUF00104.txt", 2, 0},
        {"alanine_3TMS.mol", "MSBNK-RIKEN-PR010056.txt", 3, 0},
        {"fumaric_acid_13C4_2TMS.mol", "MSBNK-MSSJ-MSJ00693.txt", 2, 0},
        {"fumaric_acid_2TMS.mol", "MSBNK-MSSJ-MSJ00692.txt", 2, 0},
        {"glucose_MeOx_5TMS.mol", "MSBNK-RIKEN-PR010031.txt", 5, 1},
        {"glycine_2TMS.mol", "MSBNK-Osaka_Univ-OUF00256.txt", 2, 0},
        {"glycine_3TMS.mol", "MSBNK-RIKEN-PR010014.txt", 3, 0},
        {"lactic_acid_2TMS.mol", "MSBNK-Osaka_Univ-OUF00314.txt", 2, 0},
        {"serine_3TMS.mol", "MSBNK-Osaka_Univ-OUF00326.txt", 3, 0},
        {"succinic_acid_2TMS.mol", "MSBNK-MSSJ-MSJ00690.txt", 2, 0},
    };
    for (const Case& c : cases) {
        Counts expected = parseFormula(recordField(c.record, "CH$FORMULA: "));
        // Without a parent formula the sums below would describe only the added groups, so the
        // test stops here instead of reporting misleading differences.
        ASSERT_FALSE(expected.empty()) << c.record;
        // For glucose, C6H12O6, with five trimethylsilyl groups and one methoxime: C 6+15+1 = 22,
        // H 12+40+3 = 55, Si 5 and N 1, which gives C22H55NO6Si5.
        expected["C"] += 3 * c.tms + c.meox;
        expected["H"] += 8 * c.tms + 3 * c.meox;
        expected["Si"] += c.tms;
        expected["N"] += c.meox;
        // The additions above create an entry even when they add 0, such as N for fumaric acid
        // without a methoxime. Those entries have to go, because the parsed formulas and the graph
        // counts have none. erase returns the next iterator, so the loop continues without
        // touching the removed one.
        for (auto it = expected.begin(); it != expected.end();)
            it = it->second == 0 ? expected.erase(it) : std::next(it);

        // This field is optional in a record; when it is absent only the MOL file is checked
        // against the computed formula.
        const std::string stated = recordField(c.record, "MS$FOCUSED_ION: DERIVATIVE_FORM ");
        if (!stated.empty()) {
            EXPECT_EQ(parseFormula(stated), expected) << c.record << " states " << stated;
        }

        auto m = readMol(dataDir + "/mol/" + c.mol);
        EXPECT_EQ(countsOf(*m), expected) << c.mol;
        // Explicit hydrogens throughout: nothing added.
        EXPECT_EQ(m->getAtomCount(), m->getMolAtomCount()) << c.mol;
        // The graph holds as many edges as the file lists bonds, so no bond was dropped and none
        // was added for a hydrogen.
        EXPECT_EQ(lemon::countEdges(*m->getGraph()), m->getMolBondCount()) << c.mol;
    }
}

TEST(MolFile, StatedDerivativeFormulas)
{
    // Three well-known derivative formulas, written out by hand.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"alanine_2TMS.mol", "C9H23NO2Si2"},
        {"fumaric_acid_2TMS.mol", "C10H20O4Si2"},
        {"glucose_MeOx_5TMS.mol", "C22H55NO6Si5"},
    };
    // These expectations use neither the record files nor the increments per group, so an error in
    // that arithmetic cannot hide here.
    for (const auto& c : cases)
        EXPECT_EQ(countsOf(*readMol(dataDir + "/mol/" + c.first)), parseFormula(c.second)) << c.first;
}

TEST(MolFile, ImplicitHydrogensMatchExplicitOnes)
{
    // Heavy-atom-only copies keep the heavy atoms in the same order, so atom i
    // is the same atom in both files and must carry as many hydrogens.
    for (const char* name : {"alanine_2TMS", "glucose_MeOx_5TMS"}) {
        auto full = readMol(dataDir + "/mol/" + std::string(name) + ".mol");
        auto heavy = readMol(dataDir + "/molfiles/" + std::string(name) + "_heavy.mol");
        EXPECT_EQ(countsOf(*heavy), countsOf(*full)) << name;
        EXPECT_EQ(heavy->getNominalMass(), full->getNominalMass()) << name;

        // Lists the number of hydrogen neighbours of each heavy atom, in node id order. Hydrogen
        // nodes are skipped, so it does not matter where they stand in the explicit file or that
        // they were added later in the other one.
        auto hydrogensPerHeavyAtom = [](const moleculeStructure& m) {
            std::vector<int> perAtom;
            const Graph& g = *m.getGraph();
            for (int i = 0; i < m.getAtomCount(); ++i) {
                Graph::Node n = Graph::nodeFromId(i);
                if ((*m.getAtomSymbols())[n] == "H")
                    continue;
                int h = 0;
                // IncEdgeIt visits the edges at n whichever end n was stored as, and oppositeNode
                // then gives the neighbour. A bond written hydrogen first is therefore counted
                // too.
                for (Graph::IncEdgeIt e(g, n); e != lemon::INVALID; ++e)
                    h += (*m.getAtomSymbols())[g.oppositeNode(n, e)] == "H";
                perAtom.push_back(h);
            }
            return perAtom;
        };
        // Equal totals alone would also accept a hydrogen placed on the wrong atom; comparing atom
        // by atom does not.
        EXPECT_EQ(hydrogensPerHeavyAtom(*heavy), hydrogensPerHeavyAtom(*full)) << name;
    }
}

TEST(MolFile, SucroseEightTmsLoadsAndGivesItsGlycosylIons)
{
    // 141 atoms and 142 bonds: the counts line reads "141142" and bond lines
    // such as " 74100" run their atom numbers together. Atoms 1-70 are the
    // glucosyl residue, 71 the glycosidic oxygen, 72-141 the fructosyl
    // residue (see make_sucrose_8TMS.py beside the file).
    auto m = readMol(dataDir + "/mol/sucrose_8TMS.mol");
    EXPECT_EQ(m->getMolAtomCount(), 141);
    EXPECT_EQ(m->getMolBondCount(), 142);
    EXPECT_EQ(m->getAtomCount(), 141); // every hydrogen explicit
    EXPECT_EQ(lemon::countEdges(*m->getGraph()), 142);
    // The formula adds up to the atom count above: 36 + 86 + 11 + 8 = 141.
    EXPECT_EQ(countsOf(*m), parseFormula("C36H86O11Si8"));

    // Per-TMS disaccharides show the TMS hexosyl ion at m/z 451 (C6H7O5
    // with four TMS), left by the cut of a glycosidic C-O bond: in sucrose
    // on either side of the bridging oxygen. The cluster is shaped like its
    // natural pattern (M+1 about 41, M+2 about 22 percent).
    auto spectrum = fixtures::spectrumOf({{451.0f, 1000}, {452.0f, 407}, {453.0f, 218}, {454.0f, 60}});
    structureCalculator calc(m, spectrum, 451, 3);
    calc.runCalculation();
    // The results are only worth inspecting after a successful run, so a failure ends the test
    // here with the calculator's own message.
    ASSERT_FALSE(calc.hasFailed()) << calc.getFailureMessage();
    // A set of atom selections, so several results that cover the same atoms count once.
    std::set<boost::dynamic_bitset<> > oneCut;
    // C6H7O5 with four whole Si(CH3)3 groups gives C 6+12 = 18 and H 7+36 = 43, hence C18H43O5Si4
    // with nominal mass 216+43+80+112 = 451. It has 18+43+5+4 = 70 atoms, the size of each
    // residue.
    for (const resultFragment& r : *calc.getResults())
        if (*r.formula == "C18H43O5Si4" && r.cutSize == "1") {
            oneCut.insert(r.atomSet);
            EXPECT_FALSE(std::isnan(r.score));
        }
    // Bitsets of different length never compare equal, so both need one bit for each of the 141
    // atoms.
    boost::dynamic_bitset<> glucosyl(141), fructosyl(141);
    // Bits count from 0 and atoms from 1. The loop sets bits 0-69 for atoms 1-70 and bits 71-140
    // for atoms 72-141; bit 70, the bridging oxygen, stays clear in both.
    for (int i = 0; i < 70; ++i) {
        glucosyl.set(i);
        fructosyl.set(71 + i);
    }
    // Comparing whole sets requires both residues to be found and also rejects any other one-cut
    // selection with this formula.
    EXPECT_EQ(oneCut, (std::set<boost::dynamic_bitset<> >{glucosyl, fructosyl}));
}

namespace {

// Acetic acid, heavy atoms: 4 atoms, 3 bonds, the last bond line without a
// trailing "M  END" where a case needs it.
const std::string header = "acetic acid\n  hand-written\n\n";
// The two counts fill three columns each: "  4" atoms, then "  3" bonds.
const std::string counts = "  4  3  0  0  0  0  0  0  0  0999 V2000\n";
// In file order: methyl carbon, carboxyl carbon, double-bonded oxygen, hydroxyl oxygen. They need
// 3, 0, 0 and 1 implicit hydrogens, which makes C2H4O2.
const std::string atomLines =
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.2990   -0.7500    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.5981    1.5000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n";
// The lines end after different numbers of fields on purpose of the format's optional tail: only
// the two atom numbers and the bond type are needed here.
const std::string bondLines = "  1  2  1  0\n  2  3  2  0  0  0  0\n  2  4  1  0\n";
// Constants in one source file are initialised in the order they are defined, so this one has to
// stay below the parts it joins.
const std::string valid = header + counts + atomLines + bondLines + "M  END\n";

std::string replaceLine(const std::string& text, int lineNumber, const std::string& line)
{
    std::istringstream in(text);
    std::string out, current;
    for (int i = 0; std::getline(in, current); ++i)
        out += (i == lineNumber ? line : current) + "\n";
    return out;
}

// Puts a carriage return before each line feed. Text that lacks a final line feed still lacks it
// afterwards.
std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

TEST(MolFile, ReadsFieldsByPosition)
{
    auto m = readMol(writeTemp("valid", valid));
    EXPECT_EQ(m->getMolAtomCount(), 4);
    EXPECT_EQ(m->getMolBondCount(), 3);
    EXPECT_EQ(countsOf(*m), parseFormula("C2H4O2"));

    // Node ids follow the atom order of the file from 0, so id 2 is the third atom line.
    const Graph::Node o = Graph::nodeFromId(2);
    EXPECT_EQ((*m->getAtomSymbols())[o], "O");
    EXPECT_DOUBLE_EQ((*m->getAtomCoordinates())[o].x, 1.299);
    EXPECT_DOUBLE_EQ((*m->getAtomCoordinates())[o].y, -0.75);

    const Graph& g = *m->getGraph();
    // Edge ids follow the bond lines in the same way: id 1 is the line "2 3 2". The order in which
    // the line names its atoms is kept, so u is node 1 and v is node 2.
    const Graph::Edge dbl = Graph::edgeFromId(1);
    EXPECT_EQ((*m->getBondOrders())[dbl], 2);
    EXPECT_EQ(g.id(g.u(dbl)), 1);
    EXPECT_EQ(g.id(g.v(dbl)), 2);
}

TEST(MolFile, WellFormedVariantsGiveTheSameMolecule)
{
    // Cutting one character removes a final line feed, and cutting two removes a final CR LF pair.
    // Both of those cases also lack the "M  END" line. The case with short fields separates its
    // values by single blanks, so they do not stand in the fixed columns.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"crlf", crlf(valid)},
        {"no final line feed", header + counts + atomLines + bondLines.substr(0, bondLines.size() - 1)},
        {"crlf, no final line feed",
         crlf(header + counts + atomLines + bondLines).substr(0, crlf(header + counts + atomLines + bondLines).size() - 2)},
        {"short fields and signs", header + "4 3\n0 0 0 C\n+1.299 .75 0 C\n1.299 -0.75 0 O\n2.5981 1.5e0 0 O\n"
                                   "1 2 1\n2 3 +2\n2 4 1\n"},
        {"records after the connection table", valid + "> <NAME>\nacetic acid\n\n$$$$\nnot a molecule\n"},
    };
    for (const auto& c : cases) {
        auto m = readMol(writeTemp("variant", c.second));
        EXPECT_EQ(countsOf(*m), parseFormula("C2H4O2")) << c.first;
        // Three bonds from the file and one for each of the four added hydrogens.
        EXPECT_EQ(lemon::countEdges(*m->getGraph()), 3 + 4) << c.first;
        EXPECT_EQ((*m->getBondOrders())[Graph::edgeFromId(1)], 2) << c.first;
        EXPECT_DOUBLE_EQ((*m->getAtomCoordinates())[Graph::nodeFromId(1)].y, 0.75) << c.first;
    }
}

namespace {

// A refused row fails its own case and leaves the others running.
boost::shared_ptr<moleculeStructure> readRow(const std::string& text)
{
    try {
        return readMol(writeTemp("row", text));
    } catch (const gcms::ParserException& e) {
        ADD_FAILURE() << e.getMessage();
        // A null pointer tells the caller to skip its checks for this row, since the failure is
        // already recorded.
        return boost::shared_ptr<moleculeStructure>();
    }
}

} // namespace

TEST(MolFile, FieldsThatFillTheirColumnsAreReadByColumn)
{
    for (const v2000lines::CountsRow& row : v2000lines::countsRows) {
        // Adds the text of the row to every failure reported in this pass of the loop, so the
        // checks below need no message of their own.
        SCOPED_TRACE(row.line);
        auto m = readRow(v2000lines::tableForCounts(row));
        if (!m)
            continue;
        EXPECT_EQ(m->getMolAtomCount(), row.atoms);
        EXPECT_EQ(m->getMolBondCount(), row.bonds);
        Counts elements = countsOf(*m);
        // The atoms in these tables are all expected to be carbon, so the carbon count has to
        // equal the count given in the row.
        EXPECT_EQ(elements["C"], row.atoms);
        // Every added hydrogen brings one bond.
        EXPECT_EQ(lemon::countEdges(*m->getGraph()) - elements["H"], row.bonds);
    }
    for (const v2000lines::AtomRow& row : v2000lines::atomRows) {
        SCOPED_TRACE(row.line);
        auto m = readRow(v2000lines::tableForAtom(row));
        if (!m)
            continue;
        const Graph::Node first = Graph::nodeFromId(0);
        EXPECT_EQ((*m->getAtomSymbols())[first], row.symbol);
        // Coordinates are compared exactly here, without the small tolerance of EXPECT_DOUBLE_EQ.
        EXPECT_EQ((*m->getAtomCoordinates())[first].x, row.x);
        EXPECT_EQ((*m->getAtomCoordinates())[first].y, row.y);
    }
    for (const v2000lines::BondRow& row : v2000lines::bondRows) {
        SCOPED_TRACE(row.line);
        auto m = readRow(v2000lines::tableForBond(row));
        if (!m)
            continue;
        const Graph& g = *m->getGraph();
        const Graph::Edge bond = Graph::edgeFromId(0);
        // Rows give atom numbers from 1 as in the file, while node ids start at 0.
        EXPECT_EQ(g.id(g.u(bond)), row.first - 1);
        EXPECT_EQ(g.id(g.v(bond)), row.second - 1);
        EXPECT_EQ((*m->getBondOrders())[bond], row.type);
    }
}

TEST(MolFile, MalformedAtomLinesAreNotReadByColumn)
{
    for (const v2000lines::RefusedAtomRow& row : v2000lines::refusedAtomRows) {
        const std::string path = writeTemp("refused", v2000lines::tableForRefusedAtom(row));
        try {
            readMol(path);
            // Reached only when reading did not throw. The failure is not fatal, so the remaining
            // rows are still tried.
            ADD_FAILURE() << row.line << ": no error";
        } catch (const gcms::ParserException& e) {
            EXPECT_NE(e.getMessage().find(path + ", line 6: " + row.molMessage), std::string::npos)
                << e.getMessage();
        }
    }
}

TEST(MolFile, MalformedFilesAreRefused)
{
    struct Case {
        const char* name;
        std::string text;
        const char* message; // part of the error message
    };
    // The truncated atom block keeps the text up to and including its second line feed, hence "2
    // of 4 atoms". Most other cases change a single line of the valid file, so the expected
    // message can point at that line.
    const std::vector<Case> cases = {
        {"empty file", "", "counts line"},
        {"fewer than four lines", header, "counts line"},
        {"truncated atom block", header + counts + atomLines.substr(0, atomLines.find('\n', atomLines.find('\n') + 1) + 1),
         "2 of 4 atoms"},
        {"truncated bond block", header + counts + atomLines + "  1  2  1  0\n", "1 of 3 bonds"},
        // 123 atoms and 456 bonds, by the columns.
        {"counts run together", header + "123456  0  0  0  0  0  0  0999 V2000\n" + atomLines,
         "file ends after 4 of 123 atoms"},
        {"count not a number", replaceLine(valid, 3, "  4x  3"), "line 4: atom count '4x'"},
        {"negative count", replaceLine(valid, 3, " -4  3"), "line 4"},
        {"V3000 table", header + "  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
                               "M  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\n"
                               "M  V30 END ATOM\nM  V30 END CTAB\nM  END\n",
         "line 4: V3000"},
        {"counts line with one field", replaceLine(valid, 3, "  4"), "line 4: counts line"},
        {"coordinate not a number", replaceLine(valid, 5, "    1.29,0    0.7500    0.0000 C   0"),
         "line 6: x coordinate '1.29,0'"},
        {"coordinate with two points", replaceLine(valid, 6, "    1.2990    -0.75.00    0.0000 O"),
         "line 7: y coordinate"},
        {"atom line too short", replaceLine(valid, 7, "    2.5981    1.5000    0.0000"), "line 8: atom line"},
        {"unknown element", replaceLine(valid, 4, "    0.0000    0.0000    0.0000 Xx  0"),
         "line 5: element symbol 'Xx'"},
        {"lower-case symbol", replaceLine(valid, 4, "    0.0000    0.0000    0.0000 c   0"),
         "line 5: element symbol 'c'"},
        {"bond atom not a number", replaceLine(valid, 8, "  1a  2  1  0"), "line 9: atom number '1a'"},
        {"bond atom 0", replaceLine(valid, 8, "  0  2  1  0"), "line 9: atom number outside 1..4"},
        {"bond atom past the end", replaceLine(valid, 9, "  2  5  2  0"), "line 10: atom number outside 1..4"},
        {"bond to itself", replaceLine(valid, 9, "  2  2  1  0"), "line 10: bond joins"},
        {"bond line too short", replaceLine(valid, 10, "  2  4"), "line 11: bond line"},
        {"aromatic bond", replaceLine(valid, 9, "  2  3  4  0"), "line 10: bond type 4 not supported"},
        {"query bond any", replaceLine(valid, 9, "  2  3  8  0"), "line 10: bond type 8"},
        {"bond type not a number", replaceLine(valid, 9, "  2  3  2.0  0"), "line 10: bond type '2.0'"},
    };
    for (const Case& c : cases) {
        const std::string path = writeTemp("malformed", c.text);
        try {
            readMol(path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const gcms::ParserException& e) {
            // Only a part of the message is required, so the rest of its wording may change
            // without breaking the cases.
            EXPECT_NE(e.getMessage().find(c.message), std::string::npos)
                << c.name << ": " << e.getMessage();
            // The path is checked apart from the reason, because cases such as the empty file
            // expect no line number.
            EXPECT_NE(e.getMessage().find(path), std::string::npos) << c.name;
        }
    }
}

// A file that is not there is treated differently from a malformed one: a notice goes to standard
// output, no exception is thrown, and the molecule still has a graph that can be queried.
TEST(MolFile, MissingFileGivesAnEmptyMolecule)
{
    const std::string path = dataDir + "/molfiles/does_not_exist.mol";
    testing::internal::CaptureStdout();
    auto m = readMol(path);
    // Ends the capture as well as returning the text, so it has to come before the checks for
    // their output to appear normally.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("No such file: " + path + "\n"), std::string::npos) << out;
    EXPECT_EQ(m->getAtomCount(), 0);
    EXPECT_EQ(lemon::countEdges(*m->getGraph()), 0);
}
