/*
 * Checks a calibration that maps retention times to retention indices and back, together with its
 * binary record and its two-column text file. Points reach a calculator through fromRecord, which
 * parses bytes laid out by recordBytes, through withPoints, which adds them singly, or by
 * importing a file. Look-up tests compare values worked out by hand, record tests compare exact
 * bytes, and file tests use temporary paths. Failures go through ioFailure, which turns an
 * IOException into its message, so the expected texts pin the error wording as well as the
 * behaviour.
 */
#include "ModelTestSupport.h"
#include "support/CommaLocale.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GzStream.h"
#include "gcms/model/RICalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::map<double, double>;

using modeltest::Bytes;
using modeltest::readFile;
using modeltest::writeFile;

// Lays out a record as a 32-bit count, that many pairs of doubles, the offset and the source. The
// map sorts the points and drops a repeated key, so the bytes come out by ascending retention time
// whatever the order in the braces.
std::string recordBytes(const Points& points, double offset, const std::string& source)
{
    Bytes b;
    b.put<std::uint32_t>(static_cast<std::uint32_t>(points.size()));
    for (const auto& p : points)
        b.put<double>(p.first).put<double>(p.second);
    b.put<double>(offset).text(source);
    return b.data;
}

gcms::RICalculator fromRecord(const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    return gcms::RICalculator(in);
}

// Goes through addCalibrationPoint instead of the record constructor, so the look-up tests
// exercise both ways of filling a calculator.
gcms::RICalculator withPoints(const Points& points)
{
    gcms::RICalculator calc("not available");
    for (const auto& p : points)
        calc.addCalibrationPoint(p.first, p.second);
    return calc;
}

std::string tempPath(const std::string& name)
{
    return modeltest::tempPath("ricalc", name);
}

// Runs f, expecting gcms::IOException; returns its message and the stderr text.
template <typename F>
std::pair<std::string, std::string> ioFailure(F f)
{
    // Capturing has to start before f runs, and reading the text back in the return statement ends
    // it. googletest allows one stderr capture at a time, so f must not start its own.
    testing::internal::CaptureStderr();
    // This marker survives when f returns normally, so tests assert success by comparing with it.
    std::string message = "<no exception>";
    try {
        f();
    } catch (const gcms::IOException& e) {
        message = e.getMessage();
    }
    return {message, testing::internal::GetCapturedStderr()};
}

struct LookupCase {
    double x;
    double expected;
};

TEST(RICalculatorLookup, TwoPointsInterpolateAndExtrapolate)
{
    // Both points lie on index = 1000 + (time - 100). Times 50 and 300 lie outside them and must
    // continue the line to 950 and 1200 instead of being clamped to an end point.
    const gcms::RICalculator calc = withPoints({{100, 1000}, {200, 1100}});
    const LookupCase ri[] = {{150, 1050}, {100, 1000}, {200, 1100}, {50, 950}, {300, 1200}};
    for (const LookupCase& c : ri)
        EXPECT_DOUBLE_EQ(calc.getRI(c.x), c.expected) << "RT " << c.x;
    const LookupCase rt[] = {{1050, 150}, {1200, 300}, {900, 0}, {1000, 100}};
    for (const LookupCase& c : rt)
        EXPECT_DOUBLE_EQ(calc.getRT(c.x), c.expected) << "RI " << c.x;
}

// Segments of different slopes show which two points a look-up used.
TEST(RICalculatorLookup, ChoosesTheSegmentAroundTheValue)
{
    // The three slopes are 1, 2 and 0.5. Time 399 must still use the middle one, 1100 + 199 * 2 =
    // 1498, while 0 extends the first segment to 900 and 600 extends the last to 1500 + 200 * 0.5
    // = 1600.
    const gcms::RICalculator calc = withPoints({{100, 1000}, {200, 1100}, {400, 1500}, {500, 1550}});
    const LookupCase ri[] = {{0, 900}, {150, 1050}, {300, 1300}, {399, 1498}, {450, 1525}, {600, 1600}};
    for (const LookupCase& c : ri)
        EXPECT_DOUBLE_EQ(calc.getRI(c.x), c.expected) << "RT " << c.x;
    // The inverse divides by the same slopes: index 1525 gives 400 + 25 / 0.5 = 450.
    const LookupCase rt[] = {{900, 0}, {1300, 300}, {1525, 450}, {1600, 600}};
    for (const LookupCase& c : rt)
        EXPECT_DOUBLE_EQ(calc.getRT(c.x), c.expected) << "RI " << c.x;
}

TEST(RICalculatorLookup, TimeOffsetShiftsRetentionTimes)
{
    // The offset is subtracted before an index look-up and added after a time look-up. Time 160 is
    // looked up as 150 and gives 1050; index 1050 gives 150 and comes back as 160. The stored
    // points themselves stay unshifted.
    const gcms::RICalculator calc = fromRecord(recordBytes({{100, 1000}, {200, 1100}}, 10.0, "run"));
    EXPECT_DOUBLE_EQ(calc.getTimeOffset(), 10.0);
    EXPECT_DOUBLE_EQ(calc.getOffset(), 10.0);
    EXPECT_DOUBLE_EQ(calc.getRI(160), 1050);
    EXPECT_DOUBLE_EQ(calc.getRI(110), 1000);
    EXPECT_DOUBLE_EQ(calc.getRT(1050), 160);
    EXPECT_DOUBLE_EQ(calc.getRT(1000), 110);
    EXPECT_DOUBLE_EQ(calc.getRT(1200), 310);
}

TEST(RICalculatorLookup, TooFewPointsGiveMinusOne)
{
    gcms::RICalculator empty("not available");
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getRI(100), -1);
    EXPECT_EQ(empty.getRT(1000), -1);

    // A single point makes the calculator valid, yet a line needs two, so isValid alone does not
    // promise a usable look-up.
    const gcms::RICalculator one = withPoints({{100, 1000}});
    EXPECT_TRUE(one.isValid());
    EXPECT_EQ(one.getRI(100), -1);
    EXPECT_EQ(one.getRT(1000), -1);

    // Equal indices leave the inverse calibration with one point, and the
    // offset must not be added to the -1.
    const gcms::RICalculator flat = fromRecord(recordBytes({{100, 1000}, {200, 1000}}, 5.0, ""));
    // The forward map still has two points, so 155 - 5 = 150 interpolates between equal indices to
    // 1000. The inverse must return exactly -1, not -1 + 5 = 4, or callers testing for -1 would
    // take it for a time.
    EXPECT_DOUBLE_EQ(flat.getRI(155), 1000);
    EXPECT_EQ(flat.getRT(1000), -1);
}

TEST(RICalculatorPoints, FirstPointOfAKeyWinsAndNonNumbersAreIgnored)
{
    // A NaN key would break the ordering that std::map relies on, so such a point has to be
    // dropped before insertion. An infinite index is dropped too, and the second point at time 100
    // does not overwrite 1000 with 1005.
    gcms::RICalculator calc("not available");
    calc.addCalibrationPoint(100, 1000);
    calc.addCalibrationPoint(100, 1005);
    calc.addCalibrationPoint(std::nan(""), 1200);
    calc.addCalibrationPoint(300, std::numeric_limits<double>::infinity());
    calc.addCalibrationPoint(200, 1100);
    EXPECT_EQ(calc.getCalibration(), (Points{{100, 1000}, {200, 1100}}));
    EXPECT_DOUBLE_EQ(calc.getRT(1000), 100);
    // Adding points by hand leaves the source text as the constructor got it.
    EXPECT_EQ(calc.getSource(), "not available");
}

TEST(RICalculatorRecord, LayoutAndRoundTrip)
{
    gcms::RICalculator original = fromRecord(recordBytes({{200, 1100}, {100, 1000}}, 2.5, "abcd"));
    std::ostringstream out(std::ios::binary);
    original.write(out);
    const std::string bytes = out.str();
    // The size is 4 for the count, 2 * 16 for the points, 8 for the offset, and 8 for the source,
    // which is a 4-byte length followed by "abcd".
    EXPECT_EQ(bytes.size(), 52u);
    EXPECT_EQ(bytes, recordBytes({{100, 1000}, {200, 1100}}, 2.5, "abcd"));

    const gcms::RICalculator back = fromRecord(bytes);
    EXPECT_EQ(back.getCalibration(), (Points{{100, 1000}, {200, 1100}}));
    EXPECT_DOUBLE_EQ(back.getOffset(), 2.5);
    EXPECT_EQ(back.getSource(), "abcd");
    // Reading the record back must restore a working inverse too: 1050 lies at 150, plus the
    // offset 2.5.
    EXPECT_DOUBLE_EQ(back.getRT(1050), 152.5);
}

TEST(RICalculatorRecord, RepeatedIndexKeepsFirstPointInInverse)
{
    // If the later point won for index 1000, the inverse would start at 200 and index 1100 would
    // give 250 instead of 200.
    const gcms::RICalculator calc = fromRecord(recordBytes({{100, 1000}, {200, 1000}, {300, 1200}}, 0, "x"));
    EXPECT_EQ(calc.getCalibration().size(), 3u);
    // Inverse holds (1000 -> 100) and (1200 -> 300).
    EXPECT_DOUBLE_EQ(calc.getRT(1100), 200);
    EXPECT_DOUBLE_EQ(calc.getRT(1000), 100);
}

TEST(RICalculatorRecord, EveryTruncationIsRefused)
{
    const std::string bytes = recordBytes({{100, 1000}, {200, 1100}}, 2.5, "abcd");
    // The lengths 0 to 51 cut the record inside the count, the points, the offset, the source
    // length and the source text. The full length is left out because that record is valid.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto failure = ioFailure([&] { fromRecord(bytes.substr(0, length)); });
        EXPECT_EQ(failure.first, "Error reading retention index calibration: record is truncated.")
            << "length " << length;
    }
}

TEST(RICalculatorRecord, CorruptCountsAndValuesAreRefused)
{
    // The count claims over four billion points, but 16 bytes follow. The reader has to fail with
    // an IOException; an allocation failure from reserving that much would not be caught by
    // ioFailure and would fail the test.
    const std::string hugeCount = Bytes().put<std::uint32_t>(0xffffffffu).put<double>(1).put<double>(2).data;
    EXPECT_NE(ioFailure([&] { fromRecord(hugeCount); }).first, "<no exception>");

    Bytes hugeSource;
    // Here the points and offset are complete, and the source length promises far more than the
    // three bytes present.
    hugeSource.put<std::uint32_t>(0).put<double>(0).put<std::uint32_t>(0xfffffff0u).data += "abc";
    EXPECT_NE(ioFailure([&] { fromRecord(hugeSource.data); }).first, "<no exception>");

    // This record has its full length, so the refusal comes from the NaN index and not from
    // truncation.
    const std::string nanPoint = recordBytes({{100, std::nan("")}}, 0, "");
    EXPECT_EQ(ioFailure([&] { fromRecord(nanPoint); }).first,
              "Error reading retention index calibration: value is not a number.");
}

// A gzip stream cannot tell its size, so the count is checked as data comes.
TEST(RICalculatorRecord, HugeCountOnGzipStreamIsRefused)
{
    const std::string path = tempPath("huge.gz");
    {
        ogzstream out(path.c_str());
        const std::string bytes = Bytes().put<std::uint32_t>(0x7fffffffu).put<double>(1).put<double>(2).data;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the compressed data, so the stream state is checked afterwards; the
        // reader below needs a finished file.
        out.close();
        ASSERT_TRUE(out.good());
    }
    igzstream in(path.c_str());
    // At 16 bytes a point this count stands for about 34 GB, while the stream holds one point.
    EXPECT_EQ(ioFailure([&] { gcms::RICalculator calc(in); }).first,
              "Error reading retention index calibration: record is truncated.");
    std::remove(path.c_str());
}

// One input file and its outcome. The points are compared when ok is true; a refused file must
// leave none, so those cases pass an empty map.
struct ImportCase {
    // Serves as both the googletest case name and part of the temporary file name, so it must be
    // unique and made of letters and digits.
    const char* name;
    const char* text;
    bool ok;
    Points points;
};

class RICalculatorImport : public testing::TestWithParam<ImportCase> {};

// Case names in test output, rather than a dump of the struct's bytes
// (padding included, which memory checkers report as uninitialised).
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

TEST_P(RICalculatorImport, ReadsTwoWhitespaceSeparatedColumns)
{
    const ImportCase& c = GetParam();
    const std::string path = tempPath(std::string("import_") + c.name + ".txt");
    writeFile(path, c.text);
    // The calculator starts with its own point, offset and source, so the checks can tell replaced
    // values from kept ones.
    gcms::RICalculator calc = fromRecord(recordBytes({{1, 2}}, 7.0, "before"));
    const auto failure = ioFailure([&] { calc.importCalibration(path.c_str()); });
    if (c.ok) {
        // A good file replaces the points and the source but keeps the offset of 7, which the text
        // format does not carry.
        EXPECT_EQ(failure.first, "<no exception>");
        EXPECT_EQ(calc.getCalibration(), c.points);
        EXPECT_EQ(calc.getSource(), path);
        EXPECT_DOUBLE_EQ(calc.getOffset(), 7.0);
    } else {
        // One bad line discards the whole import, including lines already read, and resets source
        // and offset as well. The message is expected on stderr twice.
        EXPECT_EQ(failure.first, "Error reading file.");
        EXPECT_EQ(failure.second, "Error reading file.\nError reading file.\n");
        EXPECT_TRUE(calc.getCalibration().empty());
        EXPECT_EQ(calc.getRI(1), -1);
        EXPECT_EQ(calc.getSource(), "not available");
        EXPECT_DOUBLE_EQ(calc.getOffset(), 0.0);
    }
    std::remove(path.c_str());
}

// Fields are read like strtod: the longest numeric prefix counts and text without one gives 0, so
// "12.5abc" is 12.5 and "--4" is 0. Leading blanks end an empty first field, hence "  100 1000"
// gives (0, 100). An empty line is skipped, but a line of blanks or one lacking a second field
// fails the file. Underflow reads as 0, whereas overflow, "nan" and "inf" are refused. In
// "toosmall" the third line also has time 0, so its index 5 loses to the earlier 1000.
INSTANTIATE_TEST_SUITE_P(Lines, RICalculatorImport, testing::Values(
    ImportCase{"tabs", "100\t1000\n200\t1100\n", true, {{100, 1000}, {200, 1100}}},
    ImportCase{"crlf", "100\t1000\r\n200 \t 1100\r\n", true, {{100, 1000}, {200, 1100}}},
    ImportCase{"nofinalnewline", "100 1000\n200 1100", true, {{100, 1000}, {200, 1100}}},
    ImportCase{"emptyline", "100 1000\n\n200 1100\n", true, {{100, 1000}, {200, 1100}}},
    ImportCase{"leadingblanks", "  100 1000\n", true, {{0, 100}}},
    ImportCase{"thirdfield", "100\t1000\tthird\n", true, {{100, 1000}}},
    ImportCase{"leadingnumber", "1e2 word\n12.5abc -3.25e1x\n+7 --4\n", true,
               {{100, 0}, {12.5, -32.5}, {7, 0}}},
    ImportCase{"commaisnotdecimal", "1,5 1000\n", true, {{1, 1000}}},
    // Below the smallest double a number reads as 0, as the C library's reading gives it.
    ImportCase{"toosmall", "1e-400 1000\n200 -2.5e-999x\n0.0000000000000000000001e-310 5\n", true,
               {{0, 1000}, {200, 0}}},
    ImportCase{"hexadecimal", "0x10 0x1.8p1\n0xg 7\n", true, {{16, 3}, {0, 7}}},
    ImportCase{"sameRTtwice", "100 1000\n100 1005\n", true, {{100, 1000}}},
    ImportCase{"onefield", "100\n", false, {}},
    ImportCase{"trailingblank", "100 \n", false, {}},
    ImportCase{"blanksonly", "100 1000\n   \n", false, {}},
    ImportCase{"thirdlinebad", "100 1000\n200 1100\n300\n400 1300\n", false, {}},
    ImportCase{"notanumber", "nan 1000\n", false, {}},
    ImportCase{"infinite", "100 inf\n", false, {}},
    ImportCase{"outofrange", "1e999 1000\n", false, {}}),
    [](const testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

TEST(RICalculatorFiles, EmptyFileKeepsSourceAndMissingFileIsReported)
{
    const std::string path = tempPath("empty.txt");
    writeFile(path, "");
    gcms::RICalculator calc = fromRecord(recordBytes({{1, 2}, {3, 4}}, 7.0, "before"));
    // An empty file is no error: it clears the points but, unlike a file with data, does not put
    // its path into the source.
    calc.importCalibration(path.c_str());
    EXPECT_TRUE(calc.getCalibration().empty());
    EXPECT_EQ(calc.getSource(), "before");

    calc = fromRecord(recordBytes({{1, 2}, {3, 4}}, 7.0, "before"));
    const auto failure = ioFailure([&] { calc.importCalibration(tempPath("missing.txt").c_str()); });
    // A file that cannot be opened also clears the points, yet keeps source and offset, in
    // contrast to a file with a bad line, which resets both.
    EXPECT_EQ(failure.first, "Error opening file.");
    EXPECT_TRUE(calc.getCalibration().empty());
    EXPECT_EQ(calc.getRT(2), -1);
    EXPECT_EQ(calc.getSource(), "before");
    EXPECT_DOUBLE_EQ(calc.getOffset(), 7.0);
    std::remove(path.c_str());
}

TEST(RICalculatorFiles, ExportWritesSixDigitsWithPointWhateverTheLocale)
{
    // New file streams take the global locale, so a plain stream would write "1234,57" here. The
    // previous locale is put back before the import, and because the setting is shared by the
    // whole test process.
    const std::locale previous = std::locale::global(commalocale::commaLocale());
    const std::string path = tempPath("export.txt");
    const gcms::RICalculator calc = withPoints({{1234.5678, 1500.25}, {50, 900}});
    calc.exportCalibration(path.c_str());
    std::locale::global(previous);
    EXPECT_EQ(readFile(path), "50\t900\n1234.57\t1500.25\n");

    gcms::RICalculator back("not available");
    back.importCalibration(path.c_str());
    // Export keeps six significant digits, so 1234.5678 returns as 1234.57 and the round trip is
    // not exact.
    EXPECT_EQ(back.getCalibration(), (Points{{50, 900}, {1234.57, 1500.25}}));

    // Exporting without points must still truncate the file, which holds the two earlier lines at
    // this moment.
    gcms::RICalculator("not available").exportCalibration(path.c_str());
    EXPECT_EQ(readFile(path), "");
    std::remove(path.c_str());
}

TEST(RICalculatorFiles, ExportErrorsAreReported)
{
    const gcms::RICalculator calc = withPoints({{100, 1000}, {200, 1100}});
    const std::string noFolder = tempPath("no_such_folder") + "/cal.txt";
    EXPECT_EQ(ioFailure([&] { calc.exportCalibration(noFolder.c_str()); }).first, "Error writing to file.");
    // A few bytes stay in the file buffer until close, where the full device shows.
    EXPECT_EQ(ioFailure([&] { calc.exportCalibration("/dev/full"); }).first, "Error writing to file.");
}

// A device that takes the first `room` bytes and refuses the rest.
class LimitedBuf : public std::streambuf {
public:
    explicit LimitedBuf(std::size_t room) : room_(room) {}

protected:
    // No put area is ever set up, so the stream calls this for each character and room_ counts
    // bytes exactly. Returning eof makes the ostream set its badbit, which is what the writer has
    // to notice.
    int overflow(int c) override
    {
        if (room_ == 0)
            return traits_type::eof();
        --room_;
        return traits_type::not_eof(c);
    }

private:
    std::size_t room_;
};

TEST(RICalculatorRecord, WriteErrorIsReported)
{
    const gcms::RICalculator calc = fromRecord(recordBytes({{100, 1000}, {200, 1100}}, 0, "abcd"));
    // Running out in the points, and only in the last byte of the source.
    for (std::size_t room : {10u, 51u}) {
        LimitedBuf buf(room);
        std::ostream out(&buf);
        EXPECT_EQ(ioFailure([&] { calc.write(out); }).first, "Error writing retention index calibration.")
            << room;
    }
    // With exactly 52 bytes of room the same write succeeds, which shows that the failures above
    // come from the missing space.
    LimitedBuf enough(52);
    std::ostream out(&enough);
    EXPECT_EQ(ioFailure([&] { calc.write(out); }).first, "<no exception>");
}

} // namespace
