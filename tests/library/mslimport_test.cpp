// MSL text into the library file: the reader's items and records, the import
// of a real TMS library and of one fixture per layout rule, and the general
// insertion of one compound.

#include "gcms/library/NistMSLParser.h"
#include "gcms/library/SQLLibrary.h"
#include "gcms/model/Exceptions.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>

namespace {

using libtest::Db;
using libtest::messageOf;
using libtest::num;
using libtest::ScratchDir;
// Holds a query result as text, one inner vector per row, so a stored real compares as "73.0" and
// an integer as "0".
typedef std::vector<std::vector<std::string> > Rows;

// Runs the import through libtest::quietly, which hands back the importer's return value and fills
// out with the printed text when a pointer is given. An exception from the importer reaches the
// caller; the failure tests below rely on that.
int importQuietly(gcms::SQLLibrary& lib, const std::string& msl, std::string* out = nullptr)
{
    return libtest::quietly([&] { return lib.importNistMSL(msl.c_str()); }, out);
}

TEST(MslImport, TmsLibrary)
{
    ScratchDir dir;
    const std::string path = dir.file("sqlitelib.lbr");
    gcms::SQLLibrary lib(path.c_str());
    std::string out;
    EXPECT_EQ(importQuietly(lib, libtest::dataPath("msl/tms_library.msl"), &out), 331);
    // One progress line comes per full hundred, so 331 records give three lines and the last 31
    // give none.
    EXPECT_EQ(out, "ImportNist\nProcessing: 100\nProcessing: 200\nProcessing: 300\n");

    const std::vector<libtest::TmsRecord> expected = libtest::readTmsLibrary();
    ASSERT_EQ(expected.size(), 331u);
    Db db(path);
    const Rows rows = db.rows("SELECT id, name, ri, (SELECT count(*) FROM spectrum WHERE "
                              "spectrum.comp_id = compound.comp_id) FROM compound ORDER BY "
                              "comp_id");
    // Asserted rather than expected, because the loop indexes rows and expected with the same k;
    // ORDER BY comp_id makes row k the counterpart of record k.
    ASSERT_EQ(rows.size(), 331u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[k][0], std::to_string(k));
        EXPECT_EQ(rows[k][1], expected[k].items.at("NAME"));
        // Compared as numbers, since the text in the file and the text of the stored real need not
        // agree in trailing zeros.
        EXPECT_EQ(num(rows[k][2]), num(expected[k].items.at("RI")));
        std::size_t kept = 0; // above m/z 69 with an intensity of at least 1
        for (const auto& peak : expected[k].peaks)
            kept += peak.first > 69 && peak.second >= 1;
        // The limits differ in kind: a peak at m/z 69 itself is dropped, while one with an
        // intensity of exactly 1 stays.
        EXPECT_EQ(rows[k][3], std::to_string(kept));
    }
    EXPECT_EQ(rows[0][2], "1398.6");
    // IS NOT: a NULL column counts as different too.
    EXPECT_EQ(db.count("SELECT count(*) FROM compound WHERE ri_err IS NOT 0 OR mw IS NOT -1 OR cas "
                       "IS NOT 0 OR nist_no IS NOT 0 OR nist_id IS NOT 0 OR synonyms IS NOT '' OR "
                       "formula IS NOT ''"),
              0);
    // Totals over the whole table also catch rows tied to no compound, which the subquery per
    // compound above cannot see.
    EXPECT_EQ(db.count("SELECT count(*) FROM spectrum"), 18760);
    EXPECT_EQ(db.count("SELECT count(*) FROM red_spectrum"), 2232);
    // Counts cannot be negative, so a sum of 0 proves that each of the three tables is empty.
    EXPECT_EQ(db.count("SELECT count(*) FROM atoms") + db.count("SELECT count(*) FROM "
                                                                "atomConnections")
                  + db.count("SELECT count(*) FROM features"),
              0);

    // 61/44 lies at m/z 69 or below; 299 to 301 is one cluster.
    const std::string hexadecanol =
        db.value("SELECT comp_id FROM compound WHERE name='1-Hexadecanol (1OH-C16:0) TMS'");
    EXPECT_EQ(db.rows("SELECT mz, intensity FROM spectrum WHERE comp_id=" + hexadecanol
                      + " ORDER BY spec_id"),
              (Rows{{"75.0", "423.0"},
                    {"83.0", "100.0"},
                    {"89.0", "84.0"},
                    {"103.0", "133.0"},
                    {"299.0", "999.0"},
                    {"300.0", "260.0"},
                    {"301.0", "79.0"}}));
    // The cluster is stored as one row under 299 with the summed intensity: 999 + 260 + 79 = 1338.
    // The weaker peaks from 75 to 103 leave no row here.
    EXPECT_EQ(db.rows("SELECT frag, intensity, centroid FROM red_spectrum WHERE comp_id="
                      + hexadecanol),
              (Rows{{"299.0", "1338.0", "0.0"}}));
    // Names are not unique in the library: four entries share this one and each keeps its own row.
    EXPECT_EQ(db.count("SELECT count(*) FROM compound WHERE name='Sitosterol (C29D5St) TMS'"), 4);
}

// One fixture per reading rule, in both layouts: keys in capitals without a
// blank after the colon and "(m/z intensity)" groups, or mixed-case keys and
// "m/z intensity;" pairs.
TEST(MslImport, LayoutRules)
{
    struct Case {
        const char* label;
        // Written to the fixture file as it stands, so the mix of line ends and a missing final
        // newline are part of the case.
        std::string text;
        // name, synonyms, formula, mw, nist_no, ri, peaks
        Rows compounds;
        // The exact console text, so an unexpected warning fails the case just as a missing one
        // does.
        std::string out;
    };
    const std::string header = "ImportNist\n";
    // Absent values show as "-1.0" for mw and ri, "0" for nist_no and empty text for synonyms and
    // formula; an MW or RI of 0 counts as absent too (record M). Intensities lose their fraction
    // before the limit of 1 applies: 80.6 is stored as 80.0, while 0.9 becomes 0 and its peak is
    // dropped. Double quotes in a synonym turn into two single quotes each, and several Synon
    // lines are joined by a semicolon.
    const Case cases[] = {
        {"last record without blank line, groups",
         "NAME:A\nNUM PEAKS:2\n(73 999) (147 500)",
         {{"A", "", "", "-1.0", "0", "-1.0", "73.0 999.0, 147.0 500.0"}},
         header},
        {"last record without blank line, pairs",
         "Name: B\r\nNum Peaks: 2\r\n73 999; 147 500;",
         {{"B", "", "", "-1.0", "0", "-1.0", "73.0 999.0, 147.0 500.0"}},
         header},
        {"pairs one per line",
         "Name: C\nNum Peaks: 3\n73 999\n147 500\n221 100\n\n",
         {{"C", "", "", "-1.0", "0", "-1.0", "73.0 999.0, 147.0 500.0, 221.0 100.0"}},
         header},
        {"group over two lines",
         "NAME:D\nNUM PEAKS:3\n(73 999) (147\n500) (221 100)\n\n",
         {{"D", "", "", "-1.0", "0", "-1.0", "73.0 999.0, 147.0 500.0, 221.0 100.0"}},
         header},
        {"two Synon lines",
         "Name: E\nSynon: alpha\nSynon: \"beta\"\nNum Peaks: 1\n73 999;\n\n",
         {{"E", "alpha;''beta''", "", "-1.0", "0", "-1.0", "73.0 999.0"}},
         header},
        {"colon in the name",
         "Name: A: B\nNum Peaks: 1\n73 999\n\nNAME:1-Octacosanol (1OH-C28:0) TMS\nNUM "
         "PEAKS:1\n(73 999)\n",
         {{"A: B", "", "", "-1.0", "0", "-1.0", "73.0 999.0"},
          {"1-Octacosanol (1OH-C28:0) TMS", "", "", "-1.0", "0", "-1.0", "73.0 999.0"}},
         header},
        {"NIST# in base 10, CAS# never a key",
         "Name: F\nNIST#: 0012345\nNum Peaks: 1\n73 999\n\nName: G\nCAS#: 50-00-0; NIST#: "
         "77\nNum Peaks: 1\n73 999\n",
         {{"F", "", "", "-1.0", "12345", "-1.0", "73.0 999.0"},
          {"G", "", "", "-1.0", "0", "-1.0", "73.0 999.0"}},
         header},
        {"decimal m/z and intensity",
         "Name: H\nNum Peaks: 2\n147.1 80.6; 221 0.9\n",
         {{"H", "", "", "-1.0", "0", "-1.0", "147.1 80.0"}},
         header},
        {"count other than the pairs read",
         "Name: I\nNum Peaks: 3\n73 999; 147 500\n",
         {{"I", "", "", "-1.0", "0", "-1.0", "73.0 999.0, 147.0 500.0"}},
         header + "WARNING: Record 1 of the file (\"I\") gives Num Peaks 3 but holds 2 peaks; "
                  "the peaks it holds are imported.\n"},
        {"two blank lines between records",
         "NAME:J\nNUM PEAKS:1\n(73 999)\n\n\n\r\nNAME:K\nNUM PEAKS:1\n(74 999)\n",
         {{"J", "", "", "-1.0", "0", "-1.0", "73.0 999.0"},
          {"K", "", "", "-1.0", "0", "-1.0", "74.0 999.0"}},
         header},
        {"apostrophe and SQL in a name",
         "Name: O'Brien'); DROP TABLE compound; --\nNum Peaks: 1\n73 999\n",
         {{"O'Brien'); DROP TABLE compound; --", "", "", "-1.0", "0", "-1.0", "73.0 999.0"}},
         header},
        {"formula, MW, RI and peaks at m/z 69 or below",
         "name: L\nformula: C3H9Si\nmw: 73\nri: 1100.5\nnum peaks: 3\n69 999\n73 50\n75 9\n\n"
         "Name: M\nMW: 0\nRI: 0\nNum Peaks: 1\n73 5\n",
         {{"L", "", "C3H9Si", "73.0", "0", "1100.5", "73.0 50.0, 75.0 9.0"},
          {"M", "", "", "-1.0", "0", "-1.0", "73.0 5.0"}},
         header},
        {"record without usable peaks",
         "Name: N\nNum Peaks: 1\n50 999\n\nName: O\n\nName: P\nNum Peaks: 1\n80 1\n",
         {{"P", "", "", "-1.0", "0", "-1.0", "80.0 1.0"}},
         header + "No intensity, skipping...\nNo intensity, skipping...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder per case is required, because an import refuses a library file that
        // already exists.
        ScratchDir dir;
        const std::string path = dir.file("sqlitelib.lbr");
        gcms::SQLLibrary lib(path.c_str());
        std::string out;
        // The return value counts stored compounds, not records read: the last case holds three
        // records but returns 1, as N and O are skipped.
        EXPECT_EQ(importQuietly(lib, dir.write("in.msl", c.text), &out), int(c.compounds.size()));
        EXPECT_EQ(out, c.out);
        // The inner query sorts the peaks by m/z and group_concat joins them, so one cell carries
        // the whole spectrum, such as "73.0 999.0, 147.0 500.0". For the name containing DROP
        // TABLE, the query itself shows that the compound table survived.
        EXPECT_EQ(Db(path).rows("SELECT name, synonyms, formula, mw, nist_no, ri, (SELECT "
                                "group_concat(mz || ' ' || intensity, ', ') FROM (SELECT mz, "
                                "intensity FROM spectrum WHERE spectrum.comp_id = "
                                "compound.comp_id ORDER BY mz)) FROM compound ORDER BY id"),
                  c.compounds);
    }
}

TEST(MslImport, ReaderStatesAndFailures)
{
    ScratchDir dir;
    const std::string missing = dir.file("missing.msl");
    EXPECT_EQ(messageOf([&] { gcms::nistMSLParser p(missing.c_str()); }), "Error opening file.");
    // A folder is no file either; it must not import as an empty library.
    EXPECT_EQ(messageOf([&] { gcms::nistMSLParser p(dir.file("").c_str()); }),
              "Error opening file.");
    for (const std::string& unreadable : {missing, dir.file("")}) {
        SCOPED_TRACE(unreadable);
        const std::string path = dir.file("a.lbr");
        // The second pass reuses the name a.lbr. Without the removal, a file left by the first
        // pass would bring the "already existed" error instead of the one expected here. The
        // library object of the first pass is gone by then, since its scope is the loop body.
        std::remove(path.c_str());
        gcms::SQLLibrary lib(path.c_str());
        EXPECT_EQ(messageOf([&] { importQuietly(lib, unreadable); }), "Error opening file.");
    }

    // Leading blanks and lines before the first item; a value over several lines.
    gcms::nistMSLParser parser(
        dir.write("p.msl", "  (stray)\n  Name:  X  \n3 lines: of\ntext\nComments: a\n\n").c_str());
    // Asking for an item before nextRecord() throws instead of returning false, so a wrong call
    // order cannot pass for a record without items.
    EXPECT_EQ(messageOf([&] { parser.nextField(); }),
              "Invalid record. Did you call nextRecord()?");
    ASSERT_TRUE(parser.nextRecord());
    EXPECT_EQ(messageOf([&] { parser.getFieldName(); }),
              "Invalid field. Did you call nextField() and nextRecord()?");
    ASSERT_TRUE(parser.nextField());
    EXPECT_EQ(parser.getFieldName(), "Name");
    // Blanks around the value go, but its inner line breaks stay. "3 lines: of" contains a colon
    // and still continues the value of Name instead of starting an item.
    EXPECT_EQ(parser.getFieldValue(), "X\n3 lines: of\ntext");
    ASSERT_TRUE(parser.nextField());
    EXPECT_EQ(parser.getFieldName(), "Comments");
    EXPECT_EQ(parser.getFieldValue(), "a");
    EXPECT_FALSE(parser.nextField());
    // Asked twice, because the end of the file must stay the end on repeated calls.
    EXPECT_FALSE(parser.nextRecord());
    EXPECT_FALSE(parser.nextRecord());

    // Like the SDF import, the MSL import takes only a new library file.
    const std::string used = dir.file("used.lbr");
    {
        // Opening and closing the library once is enough to leave a file behind, with no compound
        // in it.
        gcms::SQLLibrary lib(used.c_str());
    }
    gcms::SQLLibrary lib(used.c_str());
    EXPECT_EQ(messageOf([&] {
                  importQuietly(lib, dir.write("one.msl", "Name: A\nNum Peaks: 1\n73 9\n"));
              }),
              "Error writing to library: " + used
                  + " already existed; an import writes a new library file only");
    // The refusal comes before any compound is written.
    EXPECT_EQ(Db(used).count("SELECT count(*) FROM compound"), 0);
}

// Gives each test a new library file and a compound with three peaks, two features and a name
// containing apostrophes, which must reach the database unchanged.
class AddCompound : public ::testing::Test {
protected:
    AddCompound()
        : path(dir.file("add.lbr")), lib(path.c_str()),
          compound(-1, new std::vector<int>({999, 500, 100}),
                   new std::vector<float>({73, 147, 221}), 1.0f, "src")
    {
        compound.setName("Trimethylsilanol 'TMS'");
        compound.setRI(1234.5);
        // Set in the order B, A on purpose for the checks below: the rows come out as A, B, so A
        // is already written when the trigger refuses B.
        compound.setFeature("B", "2");
        compound.setFeature("A", "1");
    }
    // The declaration order matters: path is built from dir and lib from path, and destruction in
    // reverse order closes the library before the folder object goes.
    ScratchDir dir;
    std::string path;
    gcms::SQLLibrary lib;
    gcms::LibraryCompound<int, float> compound;
};

TEST_F(AddCompound, WritesWeightedNormalisedSpectrumAndFeatures)
{
    // The four numbers from big to big + 3 differ, so swapped columns would show as well as a cut
    // to 32 bits.
    const std::int64_t big = 5000000000LL; // beyond 32 bits
    // The returned key is the table's own comp_id, not the id passed in as big.
    const std::int64_t compId =
        lib.addCompound(&compound, big, 2.5, "syn a;syn b", "C3H10OSi", 90.2, big + 1, big + 2,
                        big + 3);
    Db db(path);
    EXPECT_EQ(db.rows("SELECT comp_id, time_stamp, id, name, ri, ri_err, synonyms, formula, mw, "
                      "cas, nist_no, nist_id, factor_intensity, factor_mz, spec_length FROM "
                      "compound"),
              (Rows{{std::to_string(compId), std::to_string(compound.getTimeStamp()),
                     "5000000000", "Trimethylsilanol 'TMS'", "1234.5", "2.5", "syn a;syn b",
                     "C3H10OSi", "90.2", "5000000001", "5000000002", "5000000003", "0.6", "2.0",
                     "1.0"}}));
    const Rows spectrum = db.rows("SELECT mz, intensity FROM spectrum ORDER BY spec_id");
    // For 73 the weight is 5329 * 63.06, about 336000; 147 gives about 899500 and 221 about
    // 774100. The norm is about 1233400, hence 0.272447 for 73. The strongest peak of the input
    // thus ends as the weakest, because m/z enters squared.
    EXPECT_EQ(spectrum,
              (Rows{{"73.0", "0.272447"}, {"147.0", "0.729311"}, {"221.0", "0.627597"}}));
    // The same from the weighting rule: mz^2 intensity^0.6 over the norm.
    const double w[] = {73.0 * 73.0 * std::pow(999.0, 0.6), 147.0 * 147.0 * std::pow(500.0, 0.6),
                        221.0 * 221.0 * std::pow(100.0, 0.6)};
    const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // The stored values carry six decimals, so rounding alone can shift them by up to 5e-7.
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(num(spectrum[k][1]), w[k] / norm, 1e-6);
    EXPECT_EQ(db.rows("SELECT key, value FROM features ORDER BY rowid"),
              (Rows{{"A", "1"}, {"B", "2"}}));
    // Unlike the MSL import, addCompound() writes no reduced spectrum.
    EXPECT_EQ(db.count("SELECT count(*) FROM red_spectrum"), 0);
    EXPECT_EQ(db.count("SELECT count(*) FROM atoms"), 0);
}

TEST_F(AddCompound, AFailingWriteLeavesNothing)
{
    Db db(path);
    // The trigger lets the compound, its peaks and feature A through and stops only at B.
    // RAISE(ABORT) undoes just the failing statement, so the earlier rows vanish only if
    // addCompound() rolls back its whole transaction.
    ASSERT_EQ(db.exec("CREATE TRIGGER no_b BEFORE INSERT ON features WHEN NEW.key='B' BEGIN "
                      "SELECT RAISE(ABORT, 'feature refused'); END;"),
              SQLITE_OK);
    EXPECT_EQ(messageOf([&] { lib.addCompound(&compound, 1, 0, "", "", -1, 0, 0, 0); }),
              "Error writing to library: feature refused   Statement: INSERT INTO features "
              "(comp_id, key, value) VALUES (?1, ?2, ?3)");
    EXPECT_EQ(db.count("SELECT count(*) FROM compound"), 0);
    EXPECT_EQ(db.count("SELECT count(*) FROM spectrum"), 0);
    EXPECT_EQ(db.count("SELECT count(*) FROM features"), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(db.get()));

    // A compound without the refused feature goes in; its id is then taken.
    gcms::LibraryCompound<int, float> other(compound);
    // Replaces the whole feature set of the copy, so B is gone here while the fixture's compound
    // keeps it.
    other.setFeatures({{"A", "1"}});
    lib.addCompound(&other, 1, 0, "", "", -1, 0, 0, 0);
    // rfind() with position 0 tests for a prefix; the statement text that follows in the message
    // is left out of the comparison.
    EXPECT_EQ(messageOf([&] { lib.addCompound(&other, 1, 0, "", "", -1, 0, 0, 0); })
                  .rfind("Error writing to library: UNIQUE constraint failed: compound.id", 0),
              0u);
    // The single compound and its three peaks come from the first call, so the rejected duplicate
    // added nothing.
    EXPECT_EQ(db.count("SELECT count(*) FROM compound"), 1);
    EXPECT_EQ(db.count("SELECT count(*) FROM spectrum"), 3);
}

} // namespace
