// The MSL text form of the in-memory library: what the reader takes from each
// kind of line, the three export modes character for character, round trips,
// and files that are never left half-written.

#include "gcms/library/LibrarySearch.h"
#include "gcms/model/Exceptions.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <memory>
#include <sstream>

#include <unistd.h>

namespace {

using libtest::bytesOf;
using libtest::libraryCompound;
using libtest::messageOf;
using libtest::Peaks;
using libtest::ScratchDir;
// Ions are float and intensities are int throughout these tests, so a peak read from "(57.5 12.7)"
// keeps its ion of 57.5 but has an intensity of 12.
typedef gcms::LibrarySearch<int, float> Library;
typedef gcms::LibraryCompound<int, float> LibraryCompound;
// A map compares by content, so the order in which a file lists its features plays no part in the
// checks. Expected keys are in upper case, as the reader returns them even for "Formula" or "key".
typedef std::map<std::string, std::string> Features;

// The raw pointer that importMSL returns goes straight into a unique_ptr, so the caller owns the
// library and it is freed when a test leaves early on a failed ASSERT. If out is given, it
// receives the text printed during the import, which the tests compare with the count line and the
// warnings.
std::unique_ptr<Library> importQuietly(const std::string& path, std::string* out = nullptr)
{
    return std::unique_ptr<Library>(libtest::quietly([&] { return Library::importMSL(path.c_str()); }, out));
}

// The returned vector holds plain pointers and owns nothing, so the library must stay alive for as
// long as the vector is used.
std::vector<const LibraryCompound*> inOrder(const Library& lib)
{
    const std::vector<LibraryCompound*> all = libtest::inLibraryOrder(lib);
    return std::vector<const LibraryCompound*>(all.begin(), all.end());
}

// "ion:intensity" pairs of a compound.
std::string peaksOf(const gcms::Compound<int, float>& c)
{
    std::ostringstream out;
    // The classic locale fixes the decimal point and keeps digit grouping out, whatever global
    // locale the test process has.
    out.imbue(std::locale::classic());
    // The stream keeps its default of six significant digits, so an ion of 73.00390625 appears as
    // 73.0039 in expected strings. at() throws if one of the two lists is shorter than size(),
    // instead of reading past its end.
    for (std::size_t k = 0; k < c.size(); ++k)
        out << (k ? " " : "") << c.getIons()->at(k) << ":" << c.getValues()->at(k);
    return out.str();
}

// Returns the exact bytes that one export wrote. Only standard output is swallowed here; standard
// error stays open so that ExportModes can capture it around the call and count the messages.
std::string exported(const Library& lib, int mode, const ScratchDir& dir)
{
    // The name is the same for each call, so a second export into the same folder replaces the
    // first. Callers that need the text later keep the returned string or write it under another
    // name.
    const std::string path = dir.file("out.msl");
    testing::internal::CaptureStdout();
    lib.exportMSL(path.c_str(), mode);
    testing::internal::GetCapturedStdout();
    return bytesOf(path);
}

TEST(TextLibraryTms, ImportAndModeZeroRoundTrip)
{
    ScratchDir dir;
    std::string out;
    const std::string source = libtest::dataPath("msl/tms_library.msl");
    std::unique_ptr<Library> lib = importQuietly(source, &out);
    EXPECT_EQ(out, "Imported 331 library compounds.\n");
    const std::vector<libtest::TmsRecord> expected = libtest::readTmsLibrary();
    const std::vector<const LibraryCompound*> compounds = inOrder(*lib);
    // Both sizes must be settled before the loop, because it walks the two lists by the same index
    // and pairs records by position, not by name.
    ASSERT_EQ(expected.size(), 331u);
    ASSERT_EQ(compounds.size(), 331u);
    for (std::size_t k = 0; k < compounds.size(); ++k) {
        SCOPED_TRACE(k);
        const LibraryCompound& c = *compounds[k];
        const std::map<std::string, std::string>& items = expected[k].items;
        EXPECT_EQ(c.getName(), items.at("NAME"));
        EXPECT_EQ(c.getRI(), libtest::num(items.at("RI")));
        // The file gives RT in minutes and the compound holds milliseconds, hence the factor
        // 60000: 12.5 in the file becomes 750000.
        EXPECT_EQ(c.getRT(), libtest::num(items.at("RT")) * 60000);
        Features features;
        // Only these keys are expected as features; NAME, RI and RT have members of their own. The
        // count() check keeps a key that the record lacks from entering the map with an empty
        // value.
        for (const char* key : {"CASNO", "COMMENTS", "COMMENT", "SOURCE"})
            if (items.count(key))
                features[key] = items.at(key);
        EXPECT_EQ(c.getFeatures(), features);
        ASSERT_EQ(c.size(), expected[k].peaks.size());
        for (std::size_t i = 0; i < c.size(); ++i) {
            EXPECT_EQ(c.getIons()->at(i), expected[k].peaks[i].first);
            EXPECT_EQ(c.getValues()->at(i), expected[k].peaks[i].second);
        }
        EXPECT_EQ(c.getSources(), (std::list<std::string>{"Initial import from" + source}));
    }
    const LibraryCompound* cholesterol = lib->getCompoundByName("Cholesterol (C27D5St) TMS");
    ASSERT_TRUE(cholesterol);
    EXPECT_EQ(cholesterol->getRI(), 3184.8);

    // The text is kept in memory for the comparison at the end of the test, since the later export
    // overwrites the same output file.
    const std::string first = exported(*lib, 0, dir);
    const std::string copy = dir.write("first.msl", first);
    std::unique_ptr<Library> again = importQuietly(copy);
    const std::vector<const LibraryCompound*> reread = inOrder(*again);
    ASSERT_EQ(reread.size(), 331u);
    for (std::size_t k = 0; k < reread.size(); ++k) {
        SCOPED_TRACE(k);
        const LibraryCompound& a = *compounds[k];
        const LibraryCompound& b = *reread[k];
        EXPECT_EQ(b.getName(), a.getName());
        EXPECT_EQ(b.getFeatures(), a.getFeatures());
        // The pointers are dereferenced so that the ion lists are compared by content; comparing
        // the pointers themselves would fail for two separate libraries.
        EXPECT_EQ(*b.getIons(), *a.getIons());
        EXPECT_EQ(b.getRI(), a.getRI());
        // The export writes minutes with four decimals, so a time comes back on a grid of 0.0001
        // minutes, or 6 ms. The expected value is rounded in the same way, and the tolerance
        // covers just the floating-point error of the conversions.
        EXPECT_NEAR(b.getRT() / 60000, std::round(a.getRT() / 60000 * 1e4) / 1e4, 1e-9);
        // Per-mille intensities, the base peak 1000.
        const double base = *std::max_element(a.getValues()->begin(), a.getValues()->end());
        // With a base peak of 999, an intensity of 500 becomes 500.5 and rounds to 501. The lower
        // bound of 1 matters for tiny peaks: 0.4 per mille would round to 0, but is expected as 1.
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(b.getValues()->at(i),
                      std::max(1, int(std::lround(a.getValues()->at(i) / base * 1000))));
    }
    // A second export has to give the same bytes: the intensities already have a base peak of 1000
    // and scale to themselves, and the times already fit in four decimals. Rounding therefore
    // happens once and does not build up over repeated round trips.
    EXPECT_EQ(exported(*again, 0, dir), first);
}

// One compound as the reader should deliver it, with peaks written in the form that peaksOf
// produces.
struct Expected {
    std::string name;
    // A missing or unreadable value reads as -1. For rt that -1 counts as minutes and is converted
    // too, so the rows expect -60000, while ri stays at -1.
    double ri, rt;
    Features features;
    std::string peaks;
};

// What the reader makes of each kind of line, one row each.
TEST(TextLibrary, ReadingRules)
{
    // Holds an input text, the compounds it should give in library order, and the exact warning
    // text printed ahead of the count line.
    struct Case {
        const char* label;
        std::string text;
        std::vector<Expected> compounds;
        std::string warnings;
    };
    // Some rows pin down more than their label says. A repeated key joins its values with ";", and
    // a line splits at its first colon, so "Other text: a: b" has the value "a: b". A key with a
    // digit, such as CAS2, and a key without a value, such as RW, give no feature. "MST N: X"
    // replaces the name and moves the old one to NAME_GMB, whereas "MST N: NA" leaves the name
    // alone but is still stored as a feature.
    const Case cases[] = {
        {"five lines without a final blank line",
         "NAME: Alanine\nRI: 1100.5\nRT: 12.5\nFormula: C3H7NO2\n(44 999) (73 120)",
         {{"Alanine", 1100.5, 750000, {{"FORMULA", "C3H7NO2"}}, "44:999 73:120"}},
         ""},
        {"two Synon lines", "NAME:S\r\nSynon: a\r\nSynon: b\r\n(50 1)\r\n",
         {{"S", -1, -60000, {{"SYNON", "a;b"}}, "50:1"}},
         ""},
        {"keys in lower case, two records", "name: n1\n(50 10)\n\nname:n2\nri:7\n(51 1)\n",
         {{"n1", -1, -60000, {}, "50:10"}, {"n2", 7, -60000, {}, "51:1"}},
         ""},
        {"decimal ion, intensity truncated", "NAME:D\n(57.5 12.7) ( 60   3 )\n",
         {{"D", -1, -60000, {}, "57.5:12 60:3"}},
         ""},
        {"MST N gives the name", "NAME:old\nMST N: X\n(50 1)\n\nNAME:kept\nMST N: NA\n(50 1)\n",
         {{"X", -1, -60000, {{"MST N", "X"}, {"NAME_GMB", "old"}}, "50:1"},
          {"kept", -1, -60000, {{"MST N", "NA"}}, "50:1"}},
         ""},
        {"lines before the name belong to its record", "RI: 1200\nNAME: late\n(73 1)\n",
         {{"late", 1200, -60000, {}, "73:1"}},
         ""},
        {"a second name line ends the record", "NAME: a\n(73 1)\nNAME: b\n(74 1)\n",
         {{"a", -1, -60000, {}, "73:1"}, {"b", -1, -60000, {}, "74:1"}},
         ""},
        {"an unnamed block is dropped, not carried on",
         "RI: 5\n(73 999)\nCASNO: 1\n\nNAME: B\n(74 1)\n",
         {{"B", -1, -60000, {}, "74:1"}},
         "WARNING: Dropping a record without a NAME: line; it starts at line 1 of the library "
         "file: \"RI: 5\"\n"},
        {"a group over a line end", "NAME: G\n(73 999) (147\n500) (221 100)\n",
         {{"G", -1, -60000, {}, "73:999 147:500 221:100"}},
         ""},
        {"NUM PEAKS other than the groups read", "NAME: C\nNUM PEAKS:3\n(73 999) (74 5)\n",
         {{"C", -1, -60000, {}, "73:999 74:5"}},
         "WARNING: Record \"C\" of the library file gives NUM PEAKS 3 but holds 2 peaks; the "
         "peaks it holds are imported.\n"},
        {"unreadable numbers", "NAME: U\nRI: n/a\nRT: soon\nRESOLUTION: x\n(50 1)\n",
         {{"U", -1, -60000, {}, "50:1"}},
         ""},
        {"features: repeated, with digits, empty",
         "NAME: F\nKEY: one\nkey: two\nCAS2: x\nRW:\nNUM PEAKS:1\nOther text: a: b\n(73 5)\n",
         {{"F", -1, -60000, {{"KEY", "one;two"}, {"OTHER TEXT", "a: b"}}, "73:5"}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder, and its path is part of the expected source entry checked
        // further down.
        ScratchDir dir;
        std::string out;
        std::unique_ptr<Library> lib = importQuietly(dir.write("in.msl", c.text), &out);
        // The whole output is compared, so an unexpected warning fails the case as well. The count
        // covers the compounds kept: the row with the unnamed block reports 1, not 2.
        EXPECT_EQ(out, c.warnings + "Imported " + std::to_string(c.compounds.size())
                           + " library compounds.\n");
        const std::vector<const LibraryCompound*> got = inOrder(*lib);
        ASSERT_EQ(got.size(), c.compounds.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k]->getName(), c.compounds[k].name);
            EXPECT_EQ(got[k]->getRI(), c.compounds[k].ri);
            EXPECT_EQ(got[k]->getRT(), c.compounds[k].rt);
            EXPECT_EQ(got[k]->getFeatures(), c.compounds[k].features);
            EXPECT_EQ(peaksOf(*got[k]), c.compounds[k].peaks);
            // 1 is the bin width of a record without a RESOLUTION line, and also of the row whose
            // RESOLUTION is the unreadable "x".
            EXPECT_EQ(got[k]->getBinWidth(), 1.0f);
            EXPECT_EQ(got[k]->getSources(),
                      (std::list<std::string>{"Initial import from" + dir.file("in.msl")}));
        }
    }

    ScratchDir dir;
    // The QUANTIFICATION line has the form the export writes, with a tab after each ion. The tab
    // after the last one must not yield a further ion.
    std::unique_ptr<Library> lib = importQuietly(dir.write(
        "q.msl", "NAME: Q\nRESOLUTION: 0.5\nQUANTIFICATION:73.0000\t147.5\t\n(73 9) (147.5 1)\n"));
    const LibraryCompound* q = lib->getCompoundByName("Q");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->getBinWidth(), 0.5f);
    EXPECT_EQ(q->getUserQuantificationIons(), (std::set<float>{73.0f, 147.5f}));
    // The resolution belongs to the compound: the library's own bin width stays at -1 even though
    // its one compound has 0.5.
    EXPECT_EQ(lib->getBinWidth(), -1.0);
}

TEST(TextLibrary, ReadingFailures)
{
    ScratchDir dir;
    EXPECT_EQ(messageOf([&] { Library::importMSL(dir.file("missing.msl").c_str()); }),
              "Error opening library file.");
    // An empty file name gives the scratch folder itself, so this checks that a folder is refused
    // with the same message as a missing file.
    EXPECT_EQ(messageOf([&] { Library::importMSL(dir.file("").c_str()); }),
              "Error opening library file.");
    // 99999999999 does not fit into an int, whose largest value is 2147483647 on the usual
    // platforms. The record before it is valid, yet the import as a whole must fail instead of
    // returning a partial library.
    const std::string huge = dir.write("huge.msl", "NAME: A\n(73 1)\n\nNAME: B\n(73 99999999999)\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(messageOf([&] { Library::importMSL(huge.c_str()); }), "Error in library file.");
    // A failed import must not print the count line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TextLibrary, Helpers)
{
    EXPECT_EQ(Library::trim("  a b \r\n"), "a b");
    EXPECT_EQ(Library::trim("\t"), "");
    struct Case {
        std::string text;
        bool ok;
        double value;
    };
    // A leading number is enough and the rest is ignored, so "1,5" gives 1, the comma ending the
    // number. "1e999" starts like a number but exceeds the range of double, which counts as a
    // failure and not as infinity.
    const Case doubles[] = {{" 12.5abc", true, 12.5}, {"-3e2", true, -300}, {"1,5", true, 1},
                            {"abc", false, 0},        {"", false, 0},       {"1e999", false, 0}};
    for (const Case& c : doubles) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(Library::fromString(v, c.text), c.ok);
        // The value is checked only after a success; what v holds after a failure is left open
        // here.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    int i = 0;
    // Reading an int stops at the decimal point, so 12.7 is cut to 12, not rounded to 13. This
    // matches the truncated intensity in ReadingRules.
    EXPECT_TRUE(Library::fromString(i, "12.7"));
    EXPECT_EQ(i, 12);
    EXPECT_FALSE(Library::fromString(i, "99999999999"));
    EXPECT_FALSE(Library::fromString(i, "x"));
    float f = 0;
    EXPECT_TRUE(Library::fromString(f, "57.5 "));
    EXPECT_EQ(f, 57.5f);
}

// The three modes character for character; per-mille intensities.
TEST(TextLibrary, ExportModes)
{
    ScratchDir dir;
    // Seven sticks: five groups to a line.
    LibraryCompound* seven = libraryCompound(
        "Seven", 1234.5, {{73, 999}, {74, 500}, {75, 250}, {76, 100}, {77, 50}, {78, 20}, {79, 9}},
        600000);
    seven->setFeature("FORMULA", "C2");
    // The export splits a joined value at ";" into one line per part, and the reader joins the
    // lines again, so "a;b" survives the round trip.
    seven->setFeature("SYNON", "a;b");
    seven->addQuantificationIon(73);
    seven->addQuantificationIon(147.25f);
    // Three profile points (steps of 1/256) make one centroid of width 3 at
    // their mean; 147.25 stands alone.
    LibraryCompound* profile =
        libraryCompound("Profile", 1500, {{73.0f, 100}, {73.00390625f, 200}, {73.0078125f, 100},
                                          {147.25f, 50}},
                        -1);
    // No peaks at all: the export must still write a complete record, with NUM PEAKS:0 and no peak
    // line, and without a base peak to scale by.
    LibraryCompound* empty = libraryCompound("Empty", -1, {}, -1);
    LibraryCompound* atZero = libraryCompound("Zero", -1, {{0.0f, 500}}, -1);
    testing::internal::CaptureStdout();
    Library lib({seven, profile, empty, atZero}, true);
    testing::internal::GetCapturedStdout();

    // The heads stop before the line end because they are the same in each mode; the rows below
    // add what differs, such as the RESOLUTION line that mode 2 leaves out.
    const std::string head =
        "NAME:Seven\nRI:1234.5000\nRT:10.0000\nFORMULA: C2\nSYNON: a\nSYNON: b\n"
        "QUANTIFICATION:73.0000\t147.2500\t";
    // A time of -1 ms is about -0.000017 minutes, which prints as "-0.0000" with four decimals;
    // the sign remains.
    const std::string profileHead = "NAME:Profile\nRI:1500.0000\nRT:-0.0000\nQUANTIFICATION:";
    const std::string emptyHead = "NAME:Empty\nRI:-1.0000\nRT:-0.0000\nQUANTIFICATION:";
    const std::string zeroHead = "NAME:Zero\nRI:-1.0000\nRT:-0.0000\nQUANTIFICATION:";
    struct Case {
        int mode;
        std::string text;
        int fallbacks; // compounds reported as written binned (Empty and Zero have no centroids)
    };
    // Intensities are scaled after centroiding or binning. In mode 0 the base peak of Profile is
    // 200, so 100 gives 500 and 50 gives 250. In modes 1 and 2 the three points add up to 400, so
    // the same 50 gives 125. Mode 1 writes whole ions, turning 147.25 into 147, and mode 2 adds
    // the width between ion and intensity. Mode 7 stands for a number with no peak format: the
    // heads are written without peaks, and no fallback is reported.
    const Case cases[] = {
        {0,
         head + "\nRESOLUTION:1.0000\nNUM PEAKS:7\n( 73.000000 1000) ( 74.000000  501) ( "
                "75.000000  250) ( 76.000000  100) ( 77.000000   50) \n( 78.000000   20) ( "
                "79.000000    9) \n\n"
             + profileHead
             + "\nRESOLUTION:1.0000\nNUM PEAKS:4\n( 73.000000  500) ( 73.003906 1000) ( "
               "73.007812  500) (147.250000  250) \n\n"
             + emptyHead + "\nRESOLUTION:1.0000\nNUM PEAKS:0\n\n" + zeroHead
             + "\nRESOLUTION:1.0000\nNUM PEAKS:1\n(  0.000000 1000) \n\n\n\n",
         0},
        {1,
         head + "\nRESOLUTION:1.0000\nNUM PEAKS:7\n(  73 1000) (  74  501) (  75  250) (  76  "
                "100) (  77   50) \n(  78   20) (  79    9) \n\n"
             + profileHead + "\nRESOLUTION:1.0000\nNUM PEAKS:2\n(  73 1000) ( 147  125) \n\n"
             + emptyHead + "\nRESOLUTION:1.0000\nNUM PEAKS:0\n\n" + zeroHead
             + "\nRESOLUTION:1.0000\nNUM PEAKS:1\n(   0 1000) \n\n\n\n",
         2},
        {2,
         head + "\nNUM PEAKS:7\n( 73.000000  1.00 1000) ( 74.000000  1.00  501) ( 75.000000  "
                "1.00  250) ( 76.000000  1.00  100) ( 77.000000  1.00   50) \n( 78.000000  "
                "1.00   20) ( 79.000000  1.00    9) \n\n"
             + profileHead
             + "\nNUM PEAKS:2\n( 73.003906  3.00 1000) (147.250000  1.00  125) \n\n" + emptyHead
             + "\nNUM PEAKS:0\n\n" + zeroHead + "\nNUM PEAKS:1\n(  0.000000  0.00 1000) \n\n\n\n",
         2},
        {7, head + "\n\n" + profileHead + "\n\n" + emptyHead + "\n\n" + zeroHead + "\n\n\n\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The two captures are independent, so this one can surround the capture of standard
        // output inside exported.
        testing::internal::CaptureStderr();
        const std::string text = exported(lib, c.mode, dir);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, c.text);
        const std::string fallback =
            "ERROR: Error getting centroid compound for MSL export. Using binned compound.\n";
        int reported = 0;
        // The message is the same for each compound, so occurrences are counted. Searching on from
        // at + 1 finds the next one and ends at npos.
        for (std::size_t at = err.find(fallback); at != std::string::npos;
             at = err.find(fallback, at + 1))
            ++reported;
        EXPECT_EQ(reported, c.fallbacks) << err;
    }

    // Modes 0 and 1 read back; the "NUM PEAKS" line is no feature.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // The text is stored under its own name, apart from the file that exported reuses on the
        // next pass.
        const std::string path = dir.write("back.msl", exported(lib, mode, dir));
        std::unique_ptr<Library> back = importQuietly(path);
        const LibraryCompound* s = back->getCompoundByName("Seven");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getFeatures(), (Features{{"FORMULA", "C2"}, {"SYNON", "a;b"}}));
        EXPECT_EQ(s->getUserQuantificationIons(), (std::set<float>{73.0f, 147.25f}));
        EXPECT_EQ(s->getRT(), 600000);
        // The values are those of the file, not of the original compound: 999 was written as 1000
        // and 500 as 501, and reading does not scale them back.
        EXPECT_EQ(peaksOf(*s), "73:1000 74:501 75:250 76:100 77:50 78:20 79:9");
        EXPECT_EQ(peaksOf(*back->getCompoundByName("Profile")),
                  mode == 0 ? "73:500 73.0039:1000 73.0078:500 147.25:250" : "73:1000 147:125");
    }
}

// The export replaces its file only when everything is written.
TEST(TextLibrary, ExportNeverLeavesAHalfWrittenFile)
{
    ScratchDir dir;
    const std::string path = dir.write("lib.msl", "old content\n");
    // The parent folder does not exist. The export has to report that it cannot open the file, and
    // the check after it makes sure the folder is not created on the way.
    EXPECT_EQ(messageOf([&] {
                  Library({libraryCompound("A", 1, {{73, 1}})}, true)
                      .exportMSL(dir.file("missing/lib.msl").c_str(), 0);
              }),
              "Error opening library file for writing.");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

    // A compound that cannot be centroided or copied ends the export.
    LibraryCompound* broken = libraryCompound("broken", 1000, {{117, 999}, {205, 450}});
    std::vector<gcms::PeakEssential<float>*> peaks = {new gcms::PeakEssential<float>(117),
                                                      new gcms::PeakEssential<float>(205)};
    broken->setPeaks(peaks);
    // The peak objects sit at ions 117 and 205 while the ion list now holds 73 and 147. Mode 1
    // throws on this compound, but mode 0 can still write it, as the end of the test shows.
    broken->setData(new std::vector<int>({999, 450}), new std::vector<float>({73, 147}));
    // The sound compound comes first, so the failure happens at the second compound, after one
    // that can be exported.
    Library lib({libraryCompound("A", 1, {{73, 1}}), broken}, true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_THROW(lib.exportMSL(path.c_str(), 1), gcms::GCMSScanException);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bytesOf(path), "old content\n");
    // The one entry is lib.msl. A leftover temporary file from the failed export would raise the
    // count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                            std::filesystem::directory_iterator()),
              1);

    // The same library and path work in mode 0, so the old content above survived because of the
    // exception and not because the file could not be written.
    lib.exportMSL(path.c_str(), 0);
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the given line.
    EXPECT_EQ(bytesOf(path).rfind("NAME:A\n", 0), 0u);
}

// The export's file is replaced as a file opened for writing would be: a
// folder or a write-protected file is refused, a link is written through,
// the permissions stay.
TEST(TextLibrary, ExportTreatsItsTargetAsAFileOpenedForWriting)
{
    namespace fs = std::filesystem;
    ScratchDir dir;
    const Library lib({libraryCompound("A", 1, {{73, 1}})}, true);
    // Counts the direct entries of the scratch folder, so files left behind by refused or finished
    // exports show up in the totals below.
    const auto entries = [&] {
        return std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator());
    };
    // Gives the exception's message, or "<no exception>" when the export succeeds, so both
    // outcomes can be compared as strings.
    const auto exportTo = [&](const std::string& target) {
        return messageOf([&] { lib.exportMSL(target.c_str(), 0); });
    };

    fs::create_directory(dir.file("folder.msl"));
    EXPECT_EQ(exportTo(dir.file("folder.msl")), "Error opening library file for writing.");
    EXPECT_EQ(exportTo(""), "Error opening library file for writing.");
    // Just the folder created above: neither refused export may leave a file beside it.
    EXPECT_EQ(entries(), 1);

    const std::string privateFile = dir.write("private.msl", "old\n");
    // Set to owner-only access because a newly created file usually gets wider permissions. If the
    // export put a new file in place without carrying the mode over, the comparison below would
    // notice.
    fs::permissions(privateFile, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(exportTo(privateFile), "<no exception>");
    EXPECT_EQ(bytesOf(privateFile).rfind("NAME:A\n", 0), 0u);
    EXPECT_EQ(fs::status(privateFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const std::string link = dir.file("link.msl");
    const std::string linked = dir.write("linked.msl", "old\n");
    fs::create_symlink(linked, link);
    EXPECT_EQ(exportTo(link), "<no exception>");
    // is_symlink looks at the link itself and does not follow it, so it would be false if the
    // export had put a regular file in the link's place. The next check reads the linked file to
    // see that the new text arrived there.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(bytesOf(linked).rfind("NAME:A\n", 0), 0u);
    // The four entries are folder.msl, private.msl, link.msl and linked.msl. The count has to come
    // before locked.msl is created.
    EXPECT_EQ(entries(), 4);

    // The superuser may write any file, as an open for writing would.
    if (geteuid() != 0) {
        // On POSIX systems, renaming over a file needs write permission for its folder, not for
        // the file. The read-only mode therefore has to be respected explicitly if a file is to be
        // replaced in that way.
        const std::string locked = dir.write("locked.msl", "old\n");
        fs::permissions(locked, fs::perms::owner_read);
        EXPECT_EQ(exportTo(locked), "Error opening library file for writing.");
        EXPECT_EQ(bytesOf(locked), "old\n");
    }
}

} // namespace
