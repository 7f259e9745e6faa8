/*
 * Checks sdfParser on data files and on SDF text that the tests assemble in scratch folders.
 * readAll() drives the parser through its usual order, nextRecord(), readAtoms(), readBonds() and
 * then the items, and many tests compare the list of records it returns. Tests about rereading,
 * misuse or broken lines hold the parser themselves. A broken counts, atom or bond line shows in
 * three ways that the tests check together: a tagged line on stdout, an empty list, and a record
 * that is no longer valid. Items of such a record cannot be read, but nextRecord() still moves on
 * to the next one.
 */
#include "gcms/library/SdfParser.h"
#include "gcms/model/Exceptions.h"

#include "LibraryTestSupport.h"
#include "support/V2000Lines.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using libtest::ScratchDir;

// Kept in a vector rather than a map, so that the file order of the items can be compared too.
struct Item {
    std::string name, value;
};

struct ReadRecord {
    sdfParser::AtomList atoms;
    sdfParser::BondList bonds;
    std::vector<Item> items;
    // Returns the first item of that name. The marker "<absent>" keeps a missing item apart from
    // one whose value is empty.
    std::string field(const std::string& name) const
    {
        for (const Item& i : items)
            if (i.name == name)
                return i.value;
        return "<absent>";
    }
};

std::vector<ReadRecord> readAll(const std::string& path)
{
    std::vector<ReadRecord> records;
    sdfParser parser(path.c_str());
    while (parser.nextRecord()) {
        ReadRecord r;
        r.atoms = parser.readAtoms();
        r.bonds = parser.readBonds();
        // Reading atoms or bonds can invalidate the record, and nextField() would then throw and
        // end the whole run, so the check comes after both.
        if (parser.isRecordValid())
            while (parser.nextField())
                r.items.push_back({parser.getFieldName(), parser.getFieldValue()});
        // An invalid record is stored as well, without items, so that indexes still match the
        // order in the file.
        records.push_back(r);
    }
    return records;
}

// A small MOL block with `atoms` carbon atoms in a chain.
std::string molBlock(int atoms, const std::string& title = "T", bool blankFirst = false)
{
    // The extra line moves the counts line from the fourth to the fifth line of the record.
    std::string s = blankFirst ? "\n" : "";
    s += title + "\n  prog\n\n";
    char counts[64];
    // Counts take three columns each, so two atoms give "  2  1": a chain has one bond fewer than
    // atoms. The line needs 41 characters with its terminator and fits the buffer.
    std::snprintf(counts, sizeof counts, "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n", atoms,
                  atoms - 1);
    s += counts;
    for (int i = 0; i < atoms; ++i)
        s += "    " + std::to_string(i) + ".5000    -" + std::to_string(i)
             + ".2500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n";
    // Atom numbers start at 1. The fixed two blanks keep the fields three columns wide only for
    // numbers of one digit; the callers here ask for two to four atoms.
    for (int i = 1; i < atoms; ++i)
        s += "  " + std::to_string(i) + "  " + std::to_string(i + 1) + "  1  0  0  0  0\n";
    return s + "M  END\n";
}

TEST(SdfParser, HandmadeFileGivesStructuresAndItemsInFileOrder)
{
    const auto records = readAll(libtest::dataPath("sdf/handmade_three_records.sdf"));
    ASSERT_EQ(records.size(), 3u);

    const ReadRecord& toluene = records[0];
    ASSERT_EQ(toluene.atoms.size(), 7u);
    EXPECT_EQ(toluene.atoms[0].first, "C");
    EXPECT_DOUBLE_EQ(toluene.atoms[0].second.first, 0.0);
    EXPECT_DOUBLE_EQ(toluene.atoms[0].second.second, 1.4);
    EXPECT_DOUBLE_EQ(toluene.atoms[4].second.first, -1.2124);
    EXPECT_DOUBLE_EQ(toluene.atoms[4].second.second, -0.7);
    ASSERT_EQ(toluene.bonds.size(), 7u);
    // A bond is ((first atom, second atom), type) with atom numbers from 1, so this is a double
    // bond between atoms[0] and atoms[1].
    EXPECT_EQ(toluene.bonds[0], std::make_pair(std::make_pair(1, 2), 2));
    EXPECT_EQ(toluene.bonds[5], std::make_pair(std::make_pair(6, 1), 1));
    EXPECT_EQ(toluene.bonds[6], std::make_pair(std::make_pair(1, 7), 1));

    EXPECT_EQ(toluene.field("NAME"), "Toluene");
    // The lines of a value are joined by a newline, with none after the last.
    EXPECT_EQ(toluene.field("SYNONYMS"), "Methylbenzene\nToluol\nPhenylmethane");
    EXPECT_EQ(toluene.field("CASNO"), "108-88-3");
    EXPECT_EQ(toluene.field("MASS SPECTRAL PEAKS"), "39 20\n51 10\n65 15\n91 999\n92 600\n93 40");
    std::vector<std::string> names;
    for (const Item& i : toluene.items)
        names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"NAME", "SYNONYMS", "FORMULA", "MW", "CASNO", "ID",
                                               "NISTNO", "ESTIMATED KOVATS RI",
                                               "RI ESTIMATION ERROR", "NUM PEAKS",
                                               "MASS SPECTRAL PEAKS"}));

    EXPECT_EQ(records[1].field("NAME"), "Ethanol");
    EXPECT_EQ(records[1].atoms.size(), 3u);
    EXPECT_EQ(records[1].atoms[2].first, "O");
    // The comma and the double quotes come through unchanged.
    EXPECT_EQ(records[2].field("NAME"), "Benzoic acid, \"pure\"");
    EXPECT_EQ(records[2].bonds.back(), std::make_pair(std::make_pair(7, 9), 1));
}

TEST(SdfParser, ExportWithBlankLineAfterRecordEndAndCrLf)
{
    ScratchDir dir;
    const auto records =
        readAll(dir.gunzip(libtest::dataPath("sdf/mona_export_sample.sdf.gz"), "mona.sdf"));
    // A blank line after "$$$$" must neither count as an eighth record nor shift the header lines
    // of the next one.
    ASSERT_EQ(records.size(), 7u);
    // Counts lines of the file, and the first and last atoms and bonds as printed there.
    const std::vector<std::pair<std::size_t, std::size_t> > counts = {
        {18, 19}, {18, 19}, {19, 20}, {19, 20}, {19, 20}, {19, 20}, {19, 20}};
    for (std::size_t r = 0; r < records.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(records[r].atoms.size(), counts[r].first);
        EXPECT_EQ(records[r].bonds.size(), counts[r].second);
        EXPECT_NE(records[r].field("MASS SPECTRAL PEAKS"), "<absent>");
    }
    const char* const names[] = {"Sulfaclozine",   "Sulfachlorpyridazine", "Sulfadimidine",
                                 "Sulfamethazine", "Sulfamethazine",       "Sulfamethazine",
                                 "Sulfamethazine"};
    for (std::size_t r = 0; r < records.size(); ++r)
        EXPECT_EQ(records[r].field("NAME"), names[r]);
    EXPECT_EQ(records[1].atoms[0], std::make_pair(std::string("C"), std::make_pair(-7.7956, 1.5023)));
    EXPECT_EQ(records[1].atoms[10].first, "Cl");
    EXPECT_EQ(records[1].atoms[17], std::make_pair(std::string("S"), std::make_pair(-3.8981, 0.7504)));
    EXPECT_EQ(records[1].bonds[16], std::make_pair(std::make_pair(18, 15), 1));
    EXPECT_EQ(records[1].bonds[18], std::make_pair(std::make_pair(18, 17), 2));
    EXPECT_EQ(records[2].atoms[0], std::make_pair(std::string("C"), std::make_pair(9.0959, -0.7494)));
    // A value line ending in CR LF keeps no CR.
    EXPECT_EQ(records[0].field("MASS SPECTRAL PEAKS").find('\r'), std::string::npos);
    // The first 15 characters are exactly the first peak, seven for the m/z, one blank and seven
    // for the intensity.
    EXPECT_EQ(records[0].field("MASS SPECTRAL PEAKS").substr(0, 15), "53.0389 0.59495");
}

TEST(SdfParser, LayoutEdgeCases)
{
    ScratchDir dir;
    // molBlock(0) could not supply this block, as its counts line would ask for -1 bonds.
    const std::string noAtoms = "Z\n p\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n";
    const std::string text = noAtoms + ">  <NAME>  (1)\nnot a header\n>  <A>\nx\n\ny\n\n\n$$$$\n"
                             + molBlock(2) + ">  <NAME>\nunterminated\n";
    const auto records = readAll(dir.write("edge.sdf", text));
    ASSERT_EQ(records.size(), 1u); // the record without "$$$$" is never returned
    EXPECT_TRUE(records[0].atoms.empty());
    EXPECT_TRUE(records[0].bonds.empty());
    // A header with text after '>' is a value line of nothing (before any item);
    // inner blank lines stay, trailing ones go.
    ASSERT_EQ(records[0].items.size(), 1u);
    EXPECT_EQ(records[0].field("A"), "x\n\ny");
}

TEST(SdfParser, OneAtomMoleculeKeepsItsAtom)
{
    ScratchDir dir;
    const std::string single = "Argon\n p\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                               "    1.0000    2.0000    0.0000 Ar  0  0\nM  END\n";
    // The parser reports a broken line on stdout, so empty output shows that none of the fields
    // was rejected.
    testing::internal::CaptureStdout();
    const auto records = readAll(dir.write("single.sdf", single + ">  <NAME>\nargon\n\n$$$$\n"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].atoms,
              (sdfParser::AtomList{{"Ar", {1.0, 2.0}}}));
    EXPECT_TRUE(records[0].bonds.empty());
    EXPECT_EQ(records[0].field("NAME"), "argon");
}

// 100 atoms and more: counts "aaabbb" and bond lines " 99100" in one field,
// coordinates of ten characters joined to the one before.
TEST(SdfParser, FieldsThatFillTheirColumnsAreReadByColumn)
{
    ScratchDir dir;
    // Both counts need three digits, which leaves no blank between the atom and the bond count.
    for (int atoms : {100, 120}) {
        SCOPED_TRACE(atoms);
        sdfParser::AtomList expectedAtoms;
        sdfParser::BondList expectedBonds;
        // Fills both lists with what the block holds, for comparison with the parser's result.
        const std::string block = libtest::wideMolBlock(atoms, expectedAtoms, expectedBonds);
        testing::internal::CaptureStdout();
        // A small record follows the wide one, to show that the parser finds the next record after
        // it and reads short fields again.
        const auto records =
            readAll(dir.write("wide.sdf", block + ">  <NAME>\nwide\n\n$$$$\n" + molBlock(2)
                                              + ">  <NAME>\nafter\n$$$$\n"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].atoms, expectedAtoms);
        EXPECT_EQ(records[0].bonds, expectedBonds);
        EXPECT_EQ(records[0].field("NAME"), "wide");
        EXPECT_EQ(records[1].atoms.size(), 2u);
        EXPECT_EQ(records[1].field("NAME"), "after");
    }
    // Spot checks against the lines as they stand in the block.
    sdfParser::AtomList atoms;
    sdfParser::BondList bonds;
    const std::string block = libtest::wideMolBlock(100, atoms, bonds);
    // Split at blanks, this line would give 100101 atoms; by columns it gives 100 atoms and 101
    // bonds.
    EXPECT_NE(block.find("\n100101  0"), std::string::npos);
    EXPECT_NE(block.find("\n 99100  2"), std::string::npos);
    // Each coordinate fills its ten characters, so only the column separates x = -1000.0 from y =
    // -1000.5.
    EXPECT_NE(block.find("\n-1000.0000-1000.5000    0.0000 C"), std::string::npos);
    // Index 98 is the 99th bond, the one printed as " 99100  2" above.
    EXPECT_EQ(bonds[98], std::make_pair(std::make_pair(99, 100), 2));
}

// The lines the MOL file tests read too, to the same numbers.
TEST(SdfParser, SharedTableOfFilledColumns)
{
    ScratchDir dir;
    // Reads a file with a single record made from the given block, and also checks that nothing
    // was printed.
    auto readOne = [&](const std::string& block) {
        testing::internal::CaptureStdout();
        const auto records = readAll(dir.write("row.sdf", block + ">  <NAME>\nrow\n\n$$$$\n"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(records.size(), 1u);
        // The lambda returns a value, so a fatal ASSERT cannot be used in it; a blank record
        // stands in and lets the caller's checks fail without indexing an empty vector.
        return records.empty() ? ReadRecord() : records[0];
    };
    for (const v2000lines::CountsRow& row : v2000lines::countsRows) {
        SCOPED_TRACE(row.line);
        const ReadRecord r = readOne(v2000lines::tableForCounts(row));
        EXPECT_EQ(r.atoms.size(), std::size_t(row.atoms));
        EXPECT_EQ(r.bonds.size(), std::size_t(row.bonds));
        EXPECT_EQ(r.field("NAME"), "row");
    }
    for (const v2000lines::AtomRow& row : v2000lines::atomRows) {
        SCOPED_TRACE(row.line);
        const ReadRecord r = readOne(v2000lines::tableForAtom(row));
        // The table holds two atoms and the row under test is the first; the assertion protects
        // the index below.
        ASSERT_EQ(r.atoms.size(), 2u);
        EXPECT_EQ(r.atoms[0], std::make_pair(std::string(row.symbol), std::make_pair(row.x, row.y)));
    }
    for (const v2000lines::BondRow& row : v2000lines::bondRows) {
        SCOPED_TRACE(row.line);
        const ReadRecord r = readOne(v2000lines::tableForBond(row));
        EXPECT_EQ(r.bonds, (sdfParser::BondList{{{row.first, row.second}, row.type}}));
    }
}

TEST(SdfParser, MalformedAtomLinesOfTheSharedTableAreNotReadByColumn)
{
    ScratchDir dir;
    for (const v2000lines::RefusedAtomRow& row : v2000lines::refusedAtomRows) {
        SCOPED_TRACE(row.line);
        sdfParser parser(dir.write("refused.sdf", v2000lines::tableForRefusedAtom(row) + "$$$$\n").c_str());
        ASSERT_TRUE(parser.nextRecord());
        testing::internal::CaptureStdout();
        // The result waits in a variable until the capture ends, since a failure message printed
        // before that would land in the captured text.
        const bool none = parser.readAtoms().empty();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.sdfOutput);
        EXPECT_TRUE(none);
        EXPECT_FALSE(parser.isRecordValid());
    }
}

TEST(SdfParser, HeaderWithTrailingTextBelongsToTheItemBefore)
{
    ScratchDir dir;
    const auto records = readAll(dir.write(
        "trail.sdf", molBlock(2) + ">  <NAME>\nn\n>  <ID> (7)\n>  <X>\nv\n$$$$\n"));
    ASSERT_EQ(records.size(), 1u);
    // An item is open here, so the line becomes part of its value. In LayoutEdgeCases no item is
    // open yet and a similar line is dropped.
    EXPECT_EQ(records[0].field("NAME"), "n\n>  <ID> (7)");
    EXPECT_EQ(records[0].field("X"), "v");
}

TEST(SdfParser, RereadingAndFieldOrderAreIndependent)
{
    ScratchDir dir;
    sdfParser parser(dir.write("two.sdf", molBlock(3) + ">  <N>\na\n$$$$\n" + molBlock(4, "U", true)
                                              + ">  <N>\nb\n$$$$\n")
                         .c_str());
    ASSERT_TRUE(parser.nextRecord());
    const auto first = parser.readAtoms();
    // A second call gives the same list, so reading atoms does not use them up.
    EXPECT_EQ(parser.readAtoms(), first);
    EXPECT_EQ(first.size(), 3u);
    ASSERT_TRUE(parser.nextField());
    EXPECT_EQ(parser.getFieldValue(), "a");
    EXPECT_FALSE(parser.nextField());
    // Skipping the items of a record does not produce an extra record.
    ASSERT_TRUE(parser.nextRecord());
    // Called without readAtoms() before it: neither list depends on the other having been read.
    // Four atoms in a chain make three bonds.
    EXPECT_EQ(parser.readBonds().size(), 3u); // counts line after a blank first line
    // The item "b" is still unread at this point and must not be mistaken for a further record.
    ASSERT_TRUE(parser.nextRecord() == false);
}

struct MalformedCase {
    const char* label;
    std::string countsAndAtoms; // lines from the counts line to the last bond
    // A code, a blank and the rejected field as it was read; nothing follows the blank when the
    // field is missing, as in "1.4 \n". Codes from 1.0 to 1.4 come from readAtoms(), those from
    // 2.3 to 2.5 from readBonds().
    std::string tagLine;
    // A bad bond count belongs here too, because readAtoms() already rejects the counts line.
    bool inAtoms; // else only readBonds() fails
};

class SdfParserMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Case names in test output, rather than a dump of the struct's bytes
// (padding included, which memory checkers report as uninitialised).
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

// Places the broken record before a good one, so that both the failure and the recovery from it
// are checked.
TEST_P(SdfParserMalformed, TaggedLineEmptyListAndInvalidRecord)
{
    const MalformedCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.write(
        "bad.sdf", std::string("M\n p\n\n") + c.countsAndAtoms + "M  END\n>  <NAME>\nx\n$$$$\n"
                       + molBlock(2) + ">  <NAME>\ngood\n$$$$\n");
    sdfParser parser(path.c_str());
    ASSERT_TRUE(parser.nextRecord());
    testing::internal::CaptureStdout();
    const auto atoms = parser.readAtoms();
    const std::string atomOut = testing::internal::GetCapturedStdout();
    if (c.inAtoms) {
        EXPECT_TRUE(atoms.empty());
        EXPECT_EQ(atomOut, c.tagLine);
    } else {
        EXPECT_EQ(atomOut, "");
        // Bond lines are not examined until readBonds() runs, so the record still counts as valid
        // here.
        EXPECT_TRUE(parser.isRecordValid());
        // GoogleTest allows one stdout capture at a time; the first has to be closed before this
        // one starts.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(parser.readBonds().empty());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.tagLine);
    }
    EXPECT_FALSE(parser.isRecordValid());
    // Written out instead of using EXPECT_THROW, so that the message is checked along with the
    // type.
    try {
        parser.nextField();
        ADD_FAILURE() << "nextField() on an invalid record must throw";
    } catch (const gcms::ParserException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid record. Did you call nextRecord()?");
    }
    // The next record reads normally.
    ASSERT_TRUE(parser.nextRecord());
    // Invalidity ends with the record: nextRecord() gives a fresh start.
    EXPECT_EQ(parser.readAtoms().size(), 2u);
    ASSERT_TRUE(parser.nextField());
    EXPECT_EQ(parser.getFieldValue(), "good");
    EXPECT_FALSE(parser.nextRecord());
}

// Two well-formed atom lines; the cases combine them with one broken line or replace one of them.
const std::string kAtom1 = "    1.0000    2.0000    0.0000 C   0  0\n";
const std::string kAtom2 = "    1.5000    2.5000    0.0000 O   0  0\n";

// Each case breaks a single field. "1,5000" fails because of its comma, "2.0" because an atom
// number must be an integer, and "  1  2" because the bond type is missing. The labels also become
// test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Fields, SdfParserMalformed,
    ::testing::Values(
        MalformedCase{"atomCount", " x2  1  0 V2000\n" + kAtom1 + kAtom2, "1.0 x2\n", true},
        MalformedCase{"bondCount", "  2 1b  0 V2000\n" + kAtom1 + kAtom2, "1.1 1b\n", true},
        MalformedCase{"x", "  2  1  0 V2000\n" + kAtom1 + "    1,5000    2.5 0 O\n  1  2  1\n",
                      "1.2 1,5000\n", true},
        MalformedCase{"y", "  2  1  0 V2000\n" + kAtom1 + "    1.5000    abc 0 O\n  1  2  1\n",
                      "1.3 abc\n", true},
        MalformedCase{"symbolMissing", "  2  1  0 V2000\n" + kAtom1 + "    1.5  2.5  0\n  1  2  1\n",
                      "1.4 \n", true},
        MalformedCase{"firstAtom", "  2  1  0 V2000\n" + kAtom1 + kAtom2 + "  a  2  1\n",
                      "2.3 a\n", false},
        MalformedCase{"secondAtom", "  2  1  0 V2000\n" + kAtom1 + kAtom2 + "  1 2.0  1\n",
                      "2.4 2.0\n", false},
        MalformedCase{"bondType", "  2  1  0 V2000\n" + kAtom1 + kAtom2 + "  1  2\n", "2.5 \n",
                      false}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.label; });

TEST(SdfParser, MisuseAndMissingFileThrowParserException)
{
    EXPECT_THROW(sdfParser("/nonexistent/folder/file.sdf"), gcms::ParserException);
    ScratchDir dir;
    // A folder is no file either; it must not read as an export without records.
    EXPECT_THROW(sdfParser(dir.file("").c_str()), gcms::ParserException);
    sdfParser parser(dir.write("one.sdf", molBlock(2) + ">  <NAME>\nx\n$$$$\n").c_str());
    EXPECT_THROW(parser.nextField(), gcms::ParserException); // before nextRecord()
    ASSERT_TRUE(parser.nextRecord());
    try {
        parser.getFieldName();
        ADD_FAILURE() << "getFieldName() without an item must throw";
    } catch (const gcms::ParserException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid field. Did you call nextField() and nextRecord()?");
    }
    // The file holds one record. After this call there is no current item, so the getter below
    // must throw instead of returning an old value.
    EXPECT_FALSE(parser.nextRecord());
    EXPECT_THROW(parser.getFieldValue(), gcms::ParserException);
}

} // namespace
