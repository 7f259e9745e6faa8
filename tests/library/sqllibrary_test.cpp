/*
 * Checks the SQLite-backed library from opening its file through the SDF import to the searches,
 * and then under failing writes and a second connection. Most tests write through SQLLibrary in a
 * scratch folder of their own and read the rows back through a separate raw connection, Db, so the
 * stored data is judged apart from the library's own read methods. importQuietly runs an import
 * with its output captured, and messageOf turns a thrown exception into text, "<no exception>" if
 * there was none. An import needs a library whose file was new or empty when it was opened, which
 * is why each import below starts from a fresh path.
 */
#include "gcms/library/SQLLibrary.h"
#include "gcms/library/SdfParser.h"
#include "gcms/model/Exceptions.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using libtest::bytesOf;
using libtest::Db;
using libtest::messageOf;
using libtest::num;
using libtest::ScratchDir;
// Query results as text, row by row. Real columns therefore show a decimal point ("92.0") and
// integer ones do not ("5").
typedef std::vector<std::vector<std::string> > Rows;

// Returns the number of compounds stored. The captured output goes to out if one is given, and an
// exception of the import reaches the caller.
int importQuietly(gcms::SQLLibrary& lib, const std::string& sdf, std::string* out = nullptr)
{
    return libtest::quietly([&] { return lib.importNistSDF(sdf.c_str()); }, out);
}

// Six significant digits, as the library stores numbers, by a stream.
double sixDigits(double x)
{
    // The classic locale fixes the decimal point whatever the global locale is: 92.04983 becomes
    // 92.0498.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    out << x;
    return num(out.str());
}

// Weighted-spectrum norm computed here from the raw peaks.
double specLength(const std::vector<std::pair<double, int> >& peaks)
{
    // Each peak weighs m/z squared times intensity to the power 0.6, the exponents stored with
    // each compound as factor_mz and factor_intensity. A single peak (10, 1) weighs 100 and gives
    // a norm of 100. The caller leaves out the peaks the import drops.
    double s = 0;
    for (const auto& p : peaks) {
        const double w = p.first * p.first * std::pow(double(p.second), 0.6);
        s += w * w;
    }
    return std::sqrt(s);
}

// The schema is made when the file is first opened. A second opening neither creates it again nor
// touches the row written in between.
TEST(SQLLibraryFile, NewFileGetsTheSchemaOnceAndKeepsItsContents)
{
    ScratchDir dir;
    const std::string path = dir.file("new.lbr");
    {
        gcms::SQLLibrary lib(path.c_str());
        // An empty text matches every name, so an empty result means that the table has no rows.
        EXPECT_TRUE(lib.searchByName("").get()->empty());
    }
    {
        Db db(path);
        EXPECT_EQ(db.count("SELECT count(*) FROM sqlite_master WHERE type='table'"), 13);
        // SQLite makes the sqlite_autoindex entries itself for key and unique constraints; only
        // the indexes created by name are counted.
        EXPECT_EQ(db.count("SELECT count(*) FROM sqlite_master WHERE type='index' AND name NOT "
                           "LIKE 'sqlite_autoindex%'"),
                  5);
        // The row leaves out rt on purpose, so the library reads back the default of the column.
        EXPECT_EQ(db.exec("INSERT INTO compound (id, time_stamp, name) VALUES (7, 1, 'kept')"),
                  SQLITE_OK);
    }
    gcms::SQLLibrary again(path.c_str());
    const auto hits = again.searchByName("kept");
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->at(0)->rt, -1.0); // the column default
    Db db(path);
    EXPECT_EQ(db.count("SELECT count(*) FROM sqlite_master WHERE type='table'"), 13);
}

TEST(SQLLibraryFile, OpeningFailures)
{
    ScratchDir dir;
    // rfind from position 0 tests for a prefix. The rest of the message is SQLite's own text and
    // is not compared.
    EXPECT_EQ(messageOf([&] { gcms::SQLLibrary lib(dir.file("missing/folder/x.lbr").c_str()); })
                  .rfind("Error opening library: ", 0),
              0u);
    // The file is longer than a database header but does not begin with one, so it is rejected
    // while opening and not at the first query.
    const std::string text = dir.write("text.lbr", std::string(2048, 'x'));
    EXPECT_EQ(messageOf([&] { gcms::SQLLibrary lib(text.c_str()); }),
              "Error opening library: file is not a database");

    // A database of another schema is used as it is; its queries then fail.
    const std::string foreign = dir.file("foreign.lbr");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE other(x);", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    gcms::SQLLibrary lib(foreign.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(messageOf([&] { lib.searchByName("a"); }),
              "Error executing query: no such table: compound");
    testing::internal::GetCapturedStdout();
    // Still one table: opening a foreign database adds none of the library's own.
    EXPECT_EQ(Db(foreign).count("SELECT count(*) FROM sqlite_master WHERE type='table'"), 1);
}

// toSquaredShares replaces each value by its share of the sum of squares and returns that sum: 3
// and 4 give 9 / 25 and 16 / 25, and 25. An empty map returns 0 and stays empty.
TEST(SQLLibraryHelpers, SquaredSharesAndReplaceAll)
{
    std::map<int, double> values = {{1, 3.0}, {2, 4.0}};
    EXPECT_DOUBLE_EQ(gcms::toSquaredShares(values), 25.0);
    EXPECT_DOUBLE_EQ(values[1], 0.36);
    EXPECT_DOUBLE_EQ(values[2], 0.64);
    std::map<int, double> empty;
    EXPECT_EQ(gcms::toSquaredShares(empty), 0.0);
    EXPECT_TRUE(empty.empty());

    struct Case {
        std::string text, pattern, replacement, expected;
    };
    const Case cases[] = {
        {"say \"hi\"", "\"", "''", "say ''hi''"},
        {"a\nb\nc", "\n", ";", "a;b;c"},
        {"aa", "a", "aa", "aaaa"}, // no endless loop on a replacement holding the pattern
        {"none", "\"", "''", "none"},
    };
    // replaceAll works in place and goes on behind the text it has inserted. The pair of double
    // quote and two single quotes is the one seen in the stored name of benzoic acid below.
    for (const Case& c : cases) {
        std::string t = c.text;
        gcms::replaceAll(t, c.pattern, c.replacement);
        EXPECT_EQ(t, c.expected);
    }
}

TEST(SQLLibraryFile, CompoundListFileIsReadAndLeftOutOfTheDatabase)
{
    ScratchDir dir;
    gcms::LibraryCompound<int, float> c(-1, new std::vector<int>({10, 20}),
                                        new std::vector<float>({70, 71}), 1.0f, "src");
    const std::string list = dir.file("list.gz");
    gcms::LibraryCompound<int, float>::writeLibraryCompounds({&c}, list.c_str());
    gcms::SQLLibrary lib(dir.file("l.lbr").c_str());
    // The file is read without error and yet no row appears, so this import must not be taken for
    // one that stores compounds. A file that cannot be read as a list throws.
    EXPECT_NO_THROW(lib.importCompoundFile(list.c_str()));
    EXPECT_EQ(Db(dir.file("l.lbr")).count("SELECT count(*) FROM compound"), 0);
    const std::string damaged = dir.write("damaged.gz", "not a compound list");
    EXPECT_THROW(lib.importCompoundFile(damaged.c_str()), gcms::GCMSScanException);
}

// Imports three records afresh for each test; the last one has no usable peak, so two compounds
// are stored. The count and the captured output are kept for the tests to check.
class HandmadeImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("sqlitelib.lbr");
        lib.reset(new gcms::SQLLibrary(path.c_str()));
        imported = importQuietly(*lib, libtest::dataPath("sdf/handmade_three_records.sdf"), &out);
    }
    // Comes first so that it is destroyed last, after the library that works on a file inside it.
    ScratchDir dir;
    std::string path;
    std::unique_ptr<gcms::SQLLibrary> lib;
    int imported = 0;
    std::string out;
};

TEST_F(HandmadeImport, CompoundRows)
{
    // One of the three records is skipped for want of peaks, which is reported in the output and
    // is no error.
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(out, "ImportNist\nNo intensity, skipping...\n");
    Db db(path);
    EXPECT_EQ(db.value("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                       "type='index' AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name)"),
              "atomConnections_comp_id,atoms_comp_id,compound_comp_id,red_spec_mz,spec_mz");
    // id counts the stored compounds from 0 in file order, while comp_id is the key the other
    // tables refer to. Missing values show as -1.0 for ri and rt, and the CAS number is stored as
    // digits without its dashes.
    const Rows rows = db.rows("SELECT id, name, synonyms, formula, mw, cas, nist_no, nist_id, "
                              "ri, ri_err, rt, factor_intensity, factor_mz FROM compound ORDER "
                              "BY comp_id");
    const Rows expected = {
        {"0", "Toluene", "Methylbenzene;Toluol;Phenylmethane", "C7H8", "92.0", "108883",
         "227551", "1", "1043.0", "5", "-1.0", "0.6", "2.0"},
        {"1", "Benzoic acid, ''pure''", "Benzenecarboxylic acid;Carboxybenzene;Dracylic acid",
         "C7H6O2", "122.0", "65850", "2009", "3", "-1.0", "0", "-1.0", "0.6", "2.0"},
    };
    EXPECT_EQ(rows, expected);

    // spec_length is the norm of the weighted peaks above m/z 69.
    const double toluene = specLength({{91, 999}, {92, 600}, {93, 40}});
    const double benzoic = specLength(
        {{77, 700}, {78, 60}, {94, 20}, {105, 999}, {106, 80}, {122, 800}, {123, 60}});
    const Rows lengths = db.rows("SELECT spec_length FROM compound ORDER BY comp_id");
    // Compared as a ratio because numbers are stored with six significant digits, a relative error
    // of at most 5e-6, whatever the size of the norm.
    EXPECT_NEAR(num(lengths[0][0]) / toluene, 1.0, 1e-5);
    EXPECT_NEAR(num(lengths[1][0]) / benzoic, 1.0, 1e-5);
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // time_stamp holds seconds since the epoch; a minute is allowed between the import and this
    // check.
    EXPECT_NEAR(double(db.count("SELECT min(time_stamp) FROM compound")), double(now), 60.0);
}

// Follows the two compounds into the tables that hang on comp_id. The row ids are used for
// ordering, so the order of writing is checked along with the values.
TEST_F(HandmadeImport, SpectraReducedSpectraAndStructures)
{
    Db db(path);
    // The keys are looked up instead of assumed, here by name and below by NIST number.
    const std::string toluene = db.value("SELECT comp_id FROM compound WHERE name='Toluene'");
    const std::string benzoic = db.value("SELECT comp_id FROM compound WHERE nist_no=2009");
    EXPECT_EQ(db.rows("SELECT mz, intensity FROM spectrum WHERE comp_id=" + toluene
                      + " ORDER BY spec_id"),
              (Rows{{"91.0", "999.0"}, {"92.0", "600.0"}, {"93.0", "40.0"}}));
    // 50, 51 and 69 are at or below m/z 69, 80 has no intensity.
    EXPECT_EQ(db.rows("SELECT mz, intensity FROM spectrum WHERE comp_id=" + benzoic
                      + " ORDER BY spec_id"),
              (Rows{{"77.0", "700.0"},
                    {"78.0", "60.0"},
                    {"94.0", "20.0"},
                    {"105.0", "999.0"},
                    {"106.0", "80.0"},
                    {"122.0", "800.0"},
                    {"123.0", "60.0"}}));
    // Falling runs are the clusters; strongest first.
    EXPECT_EQ(db.rows("SELECT frag, intensity, centroid FROM red_spectrum WHERE comp_id=" + toluene
                      + " ORDER BY spec_id"),
              (Rows{{"91.0", "1639.0", "0.0"}}));
    // Clusters carry the m/z of their first peak and the sum of their intensities: 999 + 80 = 1079
    // at 105, 800 + 60 = 860 at 122, 700 + 60 = 760 at 77. The lone peak at 94 forms no cluster
    // and is missing.
    EXPECT_EQ(db.rows("SELECT frag, intensity FROM red_spectrum WHERE comp_id=" + benzoic
                      + " ORDER BY spec_id"),
              (Rows{{"105.0", "1079.0"}, {"122.0", "860.0"}, {"77.0", "760.0"}}));

    const Rows atoms = db.rows("SELECT symbol, xpos, ypos FROM atoms WHERE comp_id=" + benzoic
                               + " ORDER BY atoms_id");
    ASSERT_EQ(atoms.size(), 9u);
    EXPECT_EQ(atoms[0], (std::vector<std::string>{"C", "0.0", "1.4"}));
    EXPECT_EQ(atoms[7], (std::vector<std::string>{"O", "1.2124", "3.5"}));
    EXPECT_EQ(atoms[8], (std::vector<std::string>{"O", "-1.2124", "3.5"}));
    // Bonds name their atoms by number, counted from 1 in the order of the atom rows, followed by
    // the bond type. The ring closure stays 6 to 1 as read, not sorted to 1 and 6.
    const Rows bonds = db.rows("SELECT atom1, atom2, connectionType FROM atomConnections WHERE "
                               "comp_id="
                               + benzoic + " ORDER BY atomConnections_id");
    const Rows expectedBonds = {{"1", "2", "2"}, {"2", "3", "1"}, {"3", "4", "2"},
                                {"4", "5", "1"}, {"5", "6", "2"}, {"6", "1", "1"},
                                {"1", "7", "1"}, {"7", "8", "2"}, {"7", "9", "1"}};
    EXPECT_EQ(bonds, expectedBonds);
    EXPECT_EQ(db.count("SELECT count(*) FROM atoms WHERE comp_id=" + toluene), 7);
}

TEST_F(HandmadeImport, NameAndFormulaSearch)
{
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // The text is looked for anywhere in the name and regardless of case. Quotes and SQL inside it
    // are part of the text and match no name here. "\"pure\"" finds nothing since the import
    // stored two single quotes in place of each double quote.
    const Case byName[] = {
        {"tolu", {"Toluene"}},
        {"TOLUENE", {"Toluene"}},
        {"acid", {"Benzoic acid, ''pure''"}},
        {"''pure''", {"Benzoic acid, ''pure''"}},
        {"\"pure\"", {}},
        {"e", {"Toluene", "Benzoic acid, ''pure''"}},
        {"T_lu", {"Toluene"}}, // '_' keeps its wildcard meaning
        {"ethanol", {}},
        {"x' OR '1'='1", {}},
        {"'; DROP TABLE compound; --", {}},
        {"%') OR 1=1 --", {}},
    };
    for (const Case& c : byName) {
        SCOPED_TRACE(c.text);
        const nistResultList hits = lib->searchByName(c.text);
        std::vector<std::string> names;
        for (const auto& h : *hits)
            names.push_back(*h->name);
        EXPECT_EQ(names, c.names);
    }
    Db db(path);
    // Both compounds are still there, so none of the texts above was run as a statement.
    EXPECT_EQ(db.count("SELECT count(*) FROM compound"), 2);

    // Unlike the name, a formula has to match as a whole and in its case: neither "c7h6o2" nor the
    // beginning "C7H6" finds anything.
    const nistResultList exact = lib->searchByFormula("C7H6O2");
    ASSERT_EQ(exact->size(), 1u);
    // Refers into the result list, which has to stay alive as long as hit is used.
    const nistResult& hit = *exact->at(0);
    EXPECT_EQ(*hit.name, "Benzoic acid, ''pure''");
    EXPECT_EQ(*hit.formula, "C7H6O2");
    EXPECT_EQ(*hit.synonyms, "Benzenecarboxylic acid;Carboxybenzene;Dracylic acid");
    EXPECT_EQ(hit.rt, -1.0);
    EXPECT_EQ(hit.ri, -1.0);
    // compId is the comp_id key, not the running id, and it is what the get methods below take.
    EXPECT_EQ(std::to_string(hit.compId), db.value("SELECT comp_id FROM compound WHERE id=1"));
    EXPECT_TRUE(lib->searchByFormula("c7h6o2")->empty());
    EXPECT_TRUE(lib->searchByFormula("C7H6")->empty());
    EXPECT_EQ(lib->searchByName("Toluene")->at(0)->ri, 1043.0);

    // The chosen hit loads whole.
    const int id = hit.compId;
    EXPECT_EQ(*lib->getName(id), "Benzoic acid, ''pure''");
    EXPECT_EQ(*lib->getFormula(id), "C7H6O2");
    const auto atoms = lib->getAtoms(id);
    ASSERT_EQ(atoms->size(), 9u);
    EXPECT_EQ(atoms->at(8), std::make_pair(std::string("O"), std::make_pair(-1.2124, 3.5)));
    const auto bonds = lib->getAtomConnections(id);
    ASSERT_EQ(bonds->size(), 9u);
    // The pair of atom numbers comes first and then the type: a double bond between atoms 7 and 8.
    // The list is counted from 0, the atoms from 1.
    EXPECT_EQ(bonds->at(7), std::make_pair(std::make_pair(7, 8), 2));
    const auto spectrum = lib->getSpectrum(id);
    // Ions and values are parallel lists, so 77 belongs to 700 and 105 to 999.
    EXPECT_EQ(*spectrum->getIons(), (std::vector<float>{77, 78, 94, 105, 106, 122, 123}));
    EXPECT_EQ(*spectrum->getValues(), (std::vector<int>{700, 60, 20, 999, 80, 800, 60}));

    // An id that names no compound.
    EXPECT_EQ(*lib->getName(999), "");
    // An unknown id gives an empty name, list or spectrum, never a null pointer or an exception,
    // so a caller has to test for emptiness.
    EXPECT_TRUE(lib->getAtoms(999)->empty());
    EXPECT_TRUE(lib->getAtomConnections(999)->empty());
    testing::internal::CaptureStdout();
    EXPECT_EQ(lib->getSpectrum(999)->size(), 0u);
    testing::internal::GetCapturedStdout();
}

// The library object is the one that did the first import, so its file counted as new when it was
// opened. It is refused because it holds compounds by now, with another message than for a file
// that already existed.
TEST_F(HandmadeImport, SecondImportIsRefusedBeforeWriting)
{
    Db db(path);
    const long long spectra = db.count("SELECT count(*) FROM spectrum");
    std::string message;
    // The inner handler keeps the message and throws again, so that the outer macro can still
    // check the exception type.
    EXPECT_THROW(
        {
            try {
                importQuietly(*lib, libtest::dataPath("sdf/handmade_three_records.sdf"));
            } catch (const gcms::IOException& e) {
                message = e.getMessage();
                throw;
            }
        },
        gcms::IOException);
    EXPECT_NE(message.find("already holds compounds"), std::string::npos) << message;
    EXPECT_EQ(db.count("SELECT count(*) FROM compound"), 2);
    EXPECT_EQ(db.count("SELECT count(*) FROM spectrum"), spectra);
}

// An import takes only a file that did not exist (or held nothing) when its
// library was opened; any other stays byte for byte as it was.
TEST(SQLLibraryImport, ExistingLibraryFileIsRefusedAndLeftUnchanged)
{
    // A label for the trace and a function that creates the file in the state to be tested.
    struct Case {
        const char* label;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"earlier import",
         [](const std::string& p) {
             // The library is closed at the end of the lambda, so the file is complete before its
             // bytes are read.
             gcms::SQLLibrary lib(p.c_str());
             importQuietly(lib, libtest::dataPath("sdf/handmade_three_records.sdf"));
         }},
        {"library without compounds", [](const std::string& p) { gcms::SQLLibrary lib(p.c_str()); }},
        {"other schema",
         [](const std::string& p) {
             sqlite3* raw = nullptr;
             ASSERT_EQ(sqlite3_open(p.c_str(), &raw), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(raw, "CREATE TABLE other(x);", nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(raw);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string path = dir.file("sqlitelib.lbr");
        c.make(path);
        const std::string before = bytesOf(path);
        // An assertion failing inside make only leaves the lambda; this check stops the test if no
        // file came of it.
        ASSERT_FALSE(before.empty());
        std::string message;
        {
            // The block closes the library before the bytes are compared, so a write on closing
            // would show up as well.
            gcms::SQLLibrary lib(path.c_str());
            EXPECT_FALSE(lib.isNewFile());
            message = messageOf(
                [&] { importQuietly(lib, libtest::dataPath("sdf/handmade_three_records.sdf")); });
        }
        EXPECT_EQ(message, "Error writing to library: " + path
                               + " already existed; an import writes a new library file only");
        EXPECT_EQ(bytesOf(path), before);
    }
    // An empty file holds no library yet and takes the import.
    ScratchDir dir;
    // A file of zero bytes counts as new, which is what tells it apart from the library without
    // compounds in the cases above.
    const std::string empty = dir.write("sqlitelib.lbr", "");
    gcms::SQLLibrary lib(empty.c_str());
    EXPECT_TRUE(lib.isNewFile());
    EXPECT_EQ(importQuietly(lib, libtest::dataPath("sdf/handmade_three_records.sdf")), 2);
}

// The import leaves out the m/z indexes while it writes; a library left
// without them (a process ended during an import) gets them back when opened.
TEST(SQLLibraryFile, MissingIndexesAreRestoredWhenOpened)
{
    ScratchDir dir;
    const std::string path = dir.file("sqlitelib.lbr");
    {
        gcms::SQLLibrary lib(path.c_str());
        importQuietly(lib, libtest::dataPath("sdf/handmade_three_records.sdf"));
    }
    const std::string indexes = "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
                                "WHERE type='index' AND name NOT LIKE 'sqlite_autoindex%' ORDER "
                                "BY name)";
    const std::string all =
        "atomConnections_comp_id,atoms_comp_id,compound_comp_id,red_spec_mz,spec_mz";
    // Drops the two m/z indexes and also one that belongs to the atoms, to show that opening
    // restores whichever of them is missing.
    ASSERT_EQ(Db(path).exec("DROP INDEX spec_mz; DROP INDEX red_spec_mz; DROP INDEX atoms_comp_id;"),
              SQLITE_OK);
    {
        gcms::SQLLibrary lib(path.c_str());
        // Read by another connection while the library is open: the indexes are back as soon as
        // the constructor has returned, with no import or search needed.
        EXPECT_EQ(Db(path).value(indexes), all);
        EXPECT_EQ(lib.searchByName("Toluene")->size(), 1u);
    }
    EXPECT_EQ(Db(path).value(indexes), all);
    // The name alone would not prove much; the restored index must also cover the same columns in
    // the same order.
    EXPECT_EQ(Db(path).value("SELECT sql FROM sqlite_master WHERE name='red_spec_mz'"),
              "CREATE INDEX red_spec_mz ON red_spectrum (frag,comp_id)");
}

// Structure blocks at both ends of the range. Count fields in a V2000 block are three characters
// wide, so three-digit numbers stand with no blank between them, and a single atom comes with a
// bond count of 0.
TEST(SQLLibraryImport, OneAtomAndWideStructuresAreStored)
{
    ScratchDir dir;
    sdfParser::AtomList atoms;
    sdfParser::BondList bonds;
    std::string wide = libtest::sdfRecord("Wide", {"100 10"});
    // Replaces everything up to and including the line "M  END" (seven characters with its line
    // break) and keeps the data items. wideMolBlock also fills atoms and bonds with the expected
    // lists.
    wide.replace(0, wide.find("M  END\n") + 7, libtest::wideMolBlock(100, atoms, bonds));
    std::string single = libtest::sdfRecord("Argon", {"80 999"});
    single.replace(0, single.find("M  END\n") + 7,
                   "Argon\n p\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                   "    0.5000   -1.5000    0.0000 Ar  0  0\nM  END\n");
    gcms::SQLLibrary lib(dir.file("w.lbr").c_str());
    std::string out;
    EXPECT_EQ(importQuietly(lib, dir.write("w.sdf", wide + single), &out), 2);
    EXPECT_EQ(out, "ImportNist\n");
    const nistResultList hits = lib.searchByName("");
    ASSERT_EQ(hits->size(), 2u);
    EXPECT_EQ(*lib.getAtoms(hits->at(0)->compId), atoms);
    EXPECT_EQ(*lib.getAtomConnections(hits->at(0)->compId), bonds);
    EXPECT_EQ(*lib.getAtoms(hits->at(1)->compId),
              (sdfParser::AtomList{{"Ar", {0.5, -1.5}}}));
    // A compound without bonds gives an empty list and is stored like the others.
    EXPECT_TRUE(lib.getAtomConnections(hits->at(1)->compId)->empty());
}

// Reads the peaks of the same file once with a small reader of its own and once through the
// import, and compares them record by record.
TEST(SQLLibraryImport, ExportSampleWithDecimalPeaks)
{
    ScratchDir dir;
    const std::string sdf =
        dir.gunzip(libtest::dataPath("sdf/mona_export_sample.sdf.gz"), "mona.sdf");
    // The peaks as read here from the file, line by line.
    std::vector<std::vector<std::pair<double, int> > > expected;
    {
        std::ifstream in(sdf);
        std::string line;
        bool inPeaks = false;
        while (std::getline(in, line)) {
            // With the carriage return left on, a blank line would not be empty and would fail to
            // end the peak list.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Tested before the check for an end, because this heading begins with '>' as well and
            // would otherwise close the list it opens.
            if (line.find("MASS SPECTRAL PEAKS") != std::string::npos) {
                expected.emplace_back();
                inPeaks = true;
                continue;
            }
            if (line.empty() || line[0] == '>' || line == "$$$$") {
                inPeaks = false;
                continue;
            }
            if (inPeaks) {
                std::istringstream fields(line);
                fields.imbue(std::locale::classic());
                double mz = 0, intensity = 0;
                fields >> mz >> intensity;
                // The same filter as in the import: m/z above 69, and an intensity that is still
                // above 0 once its decimals are cut off. 0.9 becomes 0 and is left out.
                if (mz > 69 && int(intensity) > 0)
                    expected.back().push_back({mz, int(intensity)});
            }
        }
    }
    ASSERT_EQ(expected.size(), 7u);

    gcms::SQLLibrary lib(dir.file("sqlitelib.lbr").c_str());
    EXPECT_EQ(importQuietly(lib, sdf), 7);
    Db db(dir.file("sqlitelib.lbr"));
    // Sorting by id gives the order of the file, which the index into expected relies on.
    const Rows compounds = db.rows("SELECT comp_id, name, mw, nist_id FROM compound ORDER BY id");
    ASSERT_EQ(compounds.size(), 7u);
    const char* const names[] = {"Sulfaclozine",   "Sulfachlorpyridazine", "Sulfadimidine",
                                 "Sulfamethazine", "Sulfamethazine",       "Sulfamethazine",
                                 "Sulfamethazine"};
    for (std::size_t r = 0; r < 7; ++r)
        EXPECT_EQ(compounds[r][1], names[r]);
    EXPECT_EQ(compounds[0][2], "284.0");
    EXPECT_EQ(compounds[0][3], "0"); // "AU100601" holds no leading number
    for (std::size_t r = 0; r < 7; ++r) {
        SCOPED_TRACE(r);
        const std::string id = compounds[r][0];
        // Sorted by m/z, so the comparison by position needs the peaks of each record to ascend in
        // the file.
        const Rows peaks =
            db.rows("SELECT mz, intensity FROM spectrum WHERE comp_id=" + id + " ORDER BY mz");
        ASSERT_EQ(peaks.size(), expected[r].size());
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            // m/z is held as a float before it is stored.
            EXPECT_DOUBLE_EQ(num(peaks[k][0]), sixDigits(float(expected[r][k].first)));
            EXPECT_EQ(num(peaks[k][1]), expected[r][k].second);
        }
        // The first two records have 18 atoms and 19 bonds, the other five 19 and 20.
        EXPECT_EQ(db.count("SELECT count(*) FROM atoms WHERE comp_id=" + id), r < 2 ? 18 : 19);
        EXPECT_EQ(db.count("SELECT count(*) FROM atomConnections WHERE comp_id=" + id),
                  r < 2 ? 19 : 20);
    }
    EXPECT_EQ(db.count("SELECT count(*) FROM spectrum WHERE intensity <= 0 OR mz <= 69"), 0);
    // The first record's strongest peak, a decimal m/z.
    EXPECT_EQ(db.count("SELECT count(*) FROM spectrum WHERE comp_id=" + compounds[0][0]
                       + " AND mz = 92.0498 AND intensity = 7"),
              1);
    // Index 10 is the eleventh atom. Its two-letter symbol has to come through whole.
    const auto atoms = lib.getAtoms(std::stoi(compounds[1][0]));
    EXPECT_EQ(atoms->at(10), std::make_pair(std::string("Cl"), std::make_pair(2.5989, -1.5002)));
}

// Feeds unusual numbers through each item. 12345678.9 is cut to six digits, 12345700; the CAS
// number loses its dashes and leading zero; "0x1A" is read as 0 since only its leading decimal
// digits count. An item given as 0 is stored as -1 for MW, the retention index and its error.
TEST(SQLLibraryImport, NumbersOfTheDataItems)
{
    ScratchDir dir;
    const std::string record = libtest::sdfRecord("N", {"69 999", "70 5", "71 12.7", "72 0.9"});
    // Keeps the structure block of a generated record and writes the data items by hand, in place
    // of those that start at NAME.
    const std::string first =
        record.substr(0, record.find(">  <NAME>"))
        + ">  <MW>\n12345678.9\n\n>  <CASNO>\n010-20-3\n\n>  <NISTNO>\n0x1A\n\n>  <ID>\n0099\n\n"
          ">  <RI ESTIMATION ERROR>\n0\n\n>  <ESTIMATED KOVATS RI>\n1234.56789\n\n"
          ">  <MASS SPECTRAL PEAKS>\n69 999\n70 5\n71 12.7\n72 0.9\n69.0000001 30\n1e300 "
          "50\n\n>  <MASS SPECTRAL PEAKS>\n73 3\n\n$$$$\n";
    const std::string zeros =
        record.substr(0, record.find(">  <NAME>"))
        + ">  <MW>\n0\n\n>  <ESTIMATED KOVATS RI>\n0\n\n>  <RI ESTIMATION ERROR>\n2.5\n\n"
          ">  <MASS SPECTRAL PEAKS>\n80 4\n\n$$$$\n";
    gcms::SQLLibrary lib(dir.file("n.lbr").c_str());
    EXPECT_EQ(importQuietly(lib, dir.write("n.sdf", first + zeros)), 2);
    Db db(dir.file("n.lbr"));
    EXPECT_EQ(db.rows("SELECT mw, cas, nist_no, nist_id, ri, ri_err FROM compound ORDER BY id"),
              (Rows{{"12345700.0", "10203", "0", "99", "1234.57", "-1"},
                    {"-1.0", "0", "0", "0", "-1.0", "2.5"}}));
    // 69 is dropped, 12.7 stored as 12, 0.9 truncates to nothing, 69.0000001
    // is 69 as a float and 1e300 no float at all; a second peak item adds its
    // peaks.
    EXPECT_EQ(db.rows("SELECT mz, intensity FROM spectrum WHERE comp_id=(SELECT comp_id FROM "
                      "compound WHERE id=0) ORDER BY mz"),
              (Rows{{"70.0", "5.0"}, {"71.0", "12.0"}, {"73.0", "3.0"}}));
}

// Twelve clusters (m, v) + (m + 1, v / 2) at m = 100, 110, ..., 210 with
// v = 200 + 20k, except that the clusters at 110 and 120 weigh the same: the
// ten strongest are stored, strongest first; of the two equal ones the one
// of higher m/z comes first and is kept.
TEST(SQLLibraryImport, ReducedSpectrumKeepsTheTenStrongestClusters)
{
    ScratchDir dir;
    std::vector<std::string> peaks;
    Rows expected;
    for (int k = 0; k < 12; ++k) {
        // Gives k = 1 the same 240 as k = 2, so both clusters weigh 240 + 120 = 360 and tie for
        // the tenth place.
        const int v = k == 1 ? 240 : 200 + 20 * k;
        peaks.push_back(std::to_string(100 + 10 * k) + " " + std::to_string(v));
        peaks.push_back(std::to_string(101 + 10 * k) + " " + std::to_string(v / 2));
    }
    // Counts down from the strongest, k = 11 at m/z 210 with 420 + 210 = 630, to k = 2 at m/z 120.
    // Left out are k = 0, the weakest with 300, and k = 1, which loses the tie.
    for (int k = 11; k >= 2; --k) {
        const int v = 200 + 20 * k;
        expected.push_back({std::to_string(100 + 10 * k) + ".0", std::to_string(v + v / 2) + ".0"});
    }
    gcms::SQLLibrary lib(dir.file("r.lbr").c_str());
    EXPECT_EQ(importQuietly(lib, dir.write("r.sdf", libtest::sdfRecord("Twelve", peaks))), 1);
    EXPECT_EQ(Db(dir.file("r.lbr")).rows("SELECT frag, intensity FROM red_spectrum ORDER BY spec_id"),
              expected);
}

// A record that cannot be read costs only itself: the import goes on with the next one and returns
// the number stored.
TEST(SQLLibraryImport, MalformedRecordsAreSkippedWithAWarning)
{
    ScratchDir dir;
    const std::string good1 = libtest::sdfRecord("First", {"100 10"});
    std::string badNumber = libtest::sdfRecord("BadNumber", {"100 10"});
    // Puts a letter O in place of a digit, so that the coordinate is no longer a number.
    badNumber.replace(badNumber.find("1.0000"), 6, "1.0O00");
    std::string badBond = libtest::sdfRecord("BadBond", {"100 10"});
    // Points the bond at an atom number the record does not have. The replacement keeps the twelve
    // characters, so the columns stay in place.
    badBond.replace(badBond.find("  1  2  1  0"), 12, "  1  5  1  0");
    // Its structure is sound, but its only peak is below the m/z limit, which gives the other
    // message.
    const std::string noPeaks = libtest::sdfRecord("NoPeaks", {"50 10"});
    const std::string good2 = libtest::sdfRecord("Last", {"120 10"});
    gcms::SQLLibrary lib(dir.file("m.lbr").c_str());
    std::string out;
    EXPECT_EQ(importQuietly(lib, dir.write("m.sdf", good1 + badNumber + badBond + noPeaks + good2),
                            &out),
              2);
    // The warnings count the records of the file from 1, skipped ones included, while the ids
    // below count stored compounds from 0 without gaps.
    EXPECT_EQ(out, "ImportNist\n1.2 1.0O00\n"
                   "WARNING: Skipping record 2 of the file: malformed structure block.\n"
                   "WARNING: Skipping record 3 of the file: malformed structure block.\n"
                   "No intensity, skipping...\n");
    Db db(dir.file("m.lbr"));
    EXPECT_EQ(db.rows("SELECT id, name FROM compound ORDER BY id"),
              (Rows{{"0", "First"}, {"1", "Last"}}));
}

TEST(SQLLibraryImport, FailedWriteRollsBackTheWholeCompound)
{
    ScratchDir dir;
    const std::string path = dir.file("t.lbr");
    gcms::SQLLibrary lib(path.c_str());
    // Opened after the library, whose constructor creates the atoms table the trigger needs. A
    // trigger is part of the database file and so also acts on the writes of the library's
    // connection.
    Db db(path);
    // Make the atom rows of oxygen fail: the benzoic acid record has some.
    ASSERT_EQ(db.exec("CREATE TRIGGER no_oxygen BEFORE INSERT ON atoms WHEN NEW.symbol='O' BEGIN "
                      "SELECT RAISE(ABORT, 'oxygen refused'); END;"),
              SQLITE_OK);
    // The error reaches the caller with the text of SQLite and the failing statement, and the
    // import ends there instead of skipping the record.
    std::string message = messageOf(
        [&] { importQuietly(lib, libtest::dataPath("sdf/handmade_three_records.sdf")); });
    EXPECT_EQ(message.rfind("Error writing to library: oxygen refused   Statement: INSERT INTO "
                            "atoms",
                            0),
              0u)
        << message;
    // Toluene before it stays; nothing of benzoic acid is left.
    EXPECT_EQ(db.rows("SELECT name FROM compound"), (Rows{{"Toluene"}}));
    // The three peaks, one cluster and seven atoms are those of toluene. Benzoic acid failed at
    // its first oxygen, after its carbons, so the rows already written for it have been undone.
    EXPECT_EQ(db.count("SELECT count(*) FROM spectrum"), 3);
    EXPECT_EQ(db.count("SELECT count(*) FROM red_spectrum"), 1);
    EXPECT_EQ(db.count("SELECT count(*) FROM atoms"), 7);
    // The connection is left outside any transaction, with all its indexes.
    EXPECT_TRUE(sqlite3_get_autocommit(db.get()));
    // The import works without these two indexes, so they have to be rebuilt on the way out of a
    // failure too.
    EXPECT_EQ(db.count("SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN "
                       "('spec_mz', 'red_spec_mz')"),
              2);
    EXPECT_EQ(lib.searchByName("Toluene")->size(), 1u);
}

// A line appears after each full hundred. 250 compounds give two lines, and the last fifty end
// without one.
TEST(SQLLibraryImport, ProgressEveryHundredCompounds)
{
    ScratchDir dir;
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += libtest::sdfRecord("C" + std::to_string(i), {"100 10", "101 5"});
    gcms::SQLLibrary lib(dir.file("p.lbr").c_str());
    std::string out;
    EXPECT_EQ(importQuietly(lib, dir.write("p.sdf", text), &out), 250);
    EXPECT_EQ(out, "ImportNist\nProcessing: 100\nProcessing: 200\n");
    Db db(dir.file("p.lbr"));
    EXPECT_EQ(db.value("SELECT group_concat(id) FROM (SELECT id FROM compound ORDER BY id LIMIT "
                       "3)"),
              "0,1,2");
    EXPECT_EQ(db.count("SELECT max(id) FROM compound"), 249);
}

TEST(SQLLibraryConcurrency, ReadWaitsForAnotherConnectionsWrite)
{
    ScratchDir dir;
    const std::string path = dir.file("c.lbr");
    gcms::SQLLibrary reader(path.c_str());
    importQuietly(reader, libtest::dataPath("sdf/handmade_three_records.sdf"));
    Db writer(path);
    // The exclusive transaction shuts out readers until it is committed.
    ASSERT_EQ(writer.exec("BEGIN EXCLUSIVE; UPDATE compound SET name='Toluene 2' WHERE "
                          "name='Toluene';"),
              SQLITE_OK);
    // Commits 300 milliseconds later from a second thread, so the search below starts while the
    // lock is held and has to wait for it instead of failing as busy.
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.exec("COMMIT;");
    });
    nistResultList hits;
    // messageOf catches a failure of the search, so the join below is reached; destroying a thread
    // that was not joined would end the whole program.
    const std::string message = messageOf([&] { hits = reader.searchByName("Toluene"); });
    commit.join();
    EXPECT_EQ(message, "<no exception>");
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 1u);
    // The new name shows that the search read after the commit. It still matches "Toluene" as a
    // part of the name.
    EXPECT_EQ(*hits->at(0)->name, "Toluene 2");
}

// A worker imports 1500 compounds through its own library object while this thread opens the same
// file and searches it again and again. Neither side may fail on the other's locks, and the number
// found may only grow until it reaches 1500.
TEST(SQLLibraryConcurrency, SearchesWhileAnotherConnectionImports)
{
    ScratchDir dir;
    const std::string path = dir.file("sqlitelib.lbr");
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += libtest::sdfRecord("Compound " + std::to_string(i), {"100 10", "101 5"});
    const std::string sdf = dir.write("many.sdf", text);

    // The worker creates the new file; the window opens it as the import starts.
    int imported = -1;
    // Written by the worker and, like imported, read here only after join(), which is what makes
    // the plain variables sound to share.
    std::string failure;
    // Tells this thread that the file has been opened, or that opening failed, before it goes on.
    std::promise<bool> opened;
    std::thread worker([&] {
        bool told = false;
        try {
            gcms::SQLLibrary own(path.c_str());
            opened.set_value(true);
            // Remembers that the promise is used up. If the import fails later, the handler must
            // not set it again, as a second set_value would throw out of the thread.
            told = true;
            imported = own.importNistSDF(sdf.c_str());
        } catch (const gcms::GCMSScanException& e) {
            failure = e.getMessage();
            // A worker that could not open its file must not leave this test waiting.
            if (!told)
                opened.set_value(false);
        }
    });
    if (!opened.get_future().get()) {
        worker.join();
        FAIL() << "worker could not open the library: " << failure;
    }
    // Standard output belongs to the whole process, so this also takes in what the worker prints
    // from here on.
    testing::internal::CaptureStdout();
    // Failures are caught here, so the worker is always joined.
    std::unique_ptr<gcms::SQLLibrary> window;
    std::size_t seen = 0, searches = 0;
    std::string searchFailure;
    try {
        window.reset(new gcms::SQLLibrary(path.c_str()));
        // The limit on the searches ends the loop if the import fails and 1500 is never reached.
        while (seen < 1500 && searches < 100000) {
            const std::size_t now = window->searchByName("Compound")->size();
            EXPECT_GE(now, seen); // committed batches only grow
            seen = now;
            ++searches;
        }
    } catch (const gcms::GCMSScanException& e) {
        searchFailure = e.getMessage();
    }
    // Comes before the checks, so an assertion that leaves the test early cannot leave a running
    // thread behind.
    worker.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(searchFailure, "");
    EXPECT_EQ(imported, 1500);
    // The pointer is still empty if opening the second library threw; the last search needs it.
    ASSERT_TRUE(window);
    EXPECT_EQ(window->searchByName("Compound")->size(), 1500u);
}

} // namespace
