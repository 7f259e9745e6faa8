// Reading a scan cache: caches built by the tests' own encoder, so the reader
// is checked against the layout rather than against the writer. Covers the
// index checks, ranges, single-mass look-ups, baseline correction, rewriting
// the index, and damaged files: truncated, beyond 2 GiB, absurd lengths.

#include "gcms/rawdata/DataProvider.h"

#include "RawDataTestSupport.h"

#include "gcms/model/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using gcms::BaselineStatistics;
using gcms::DataProviderException;
using Provider = gcms::DataProvider<int, float>;
using rawtest::messageOf;
using rawtest::readFile;
using rawtest::TestCache;

// Writes a scan cache of known content to disk, opens it with the provider and compares what comes
// back, or the error text. A cache is a pair of files under one base path: an index with the
// metadata, and a scan file with the signal and mass records. Opening reads the index and moves
// straight to scan 0, so damage to either can surface in the constructor. After that, signals and
// masses are read for the current scan, which moveToScan changes. Tests that damage a cache alter
// the in-memory description before writing it, or cut and patch the bytes afterwards.
typedef rawtest::CacheFiles Cache;

// The stop index is inclusive, hence n - 1. An empty scan must not be passed in: n is unsigned, so
// n - 1 would wrap round to the largest 32-bit value.
std::vector<int> signals(Provider& p)
{
    const std::uint32_t n = p.getNumberOfValues();
    const std::unique_ptr<int[]> v = p.getSignals(0, n - 1);
    return std::vector<int>(v.get(), v.get() + n);
}

// Reads the current scan like signals() and has the same limit: the scan needs at least one value.
std::vector<float> masses(Provider& p)
{
    const std::uint32_t n = p.getNumberOfValues();
    const std::unique_ptr<float[]> m = p.getMasses(0, n - 1);
    return std::vector<float>(m.get(), m.get() + n);
}

// The provider exists only inside the call, so an error caught here comes from opening the cache,
// and the files are free to be rewritten afterwards.
std::string openError(const std::string& base)
{
    return messageOf<DataProviderException>([&] { Provider p(base.c_str()); });
}

// Three scans: 0 and 2 with their own masses, 1 sharing scan 0's.
TestCache threeScans()
{
    TestCache c;
    c.features = {{"instrument", "GC 1"}};
    c.calibration = {{100.0, 1000.0}, {200.0, 1100.0}};
    c.calibrationSource = "alkanes";
    c.run = BaselineStatistics(5, 1, 0.5, 0.25, 1000);
    // addScan returns where the masses were stored. Passing that position on for scan 1 makes it
    // point at the same masses instead of storing a second copy.
    const std::uint64_t shared =
        c.addScan(0, 100.0, 60.0, {10, 20, 30}, {50.0f, 51.5f, 53.0f}, 0, BaselineStatistics(12.9, 2, 1, 0.5, 300));
    c.addScan(1, 100.5, 66.0, {11, 22, 33}, {50.0f, 51.5f, 53.0f}, shared, BaselineStatistics(-3.7, 1, 1, 0.5, 300));
    // The total of 7 differs from the sum of the signals, 1 + 2 + 3 + 4 = 10. A reader that added
    // up the signals instead of taking the stored total would be caught.
    c.addScan(2, 101.0, 7.0, {1, 2, 3, 4}, {40.0f, 41.0f, 42.0f, 43.0f});
    c.mode = 2;
    return c;
}

TEST(DataProvider, ReadsScansTheirIndexDataAndSharedMasses)
{
    Cache cache("read");
    const TestCache c = threeScans();
    c.write(cache.base);
    Provider p(cache.base.c_str());
    // No moveToScan has been called yet, so these readings show that opening loads scan 0.
    EXPECT_EQ(p.getCurrentScan(), 0u);
    EXPECT_EQ(p.getNumberOfValues(), 3u);
    EXPECT_EQ(p.getCurrentTic(), 60.0);
    EXPECT_EQ(p.getCurrentRT(), 100.0);
    EXPECT_EQ(signals(p), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(masses(p), (std::vector<float>{50.0f, 51.5f, 53.0f}));
    p.moveToScan(1);
    EXPECT_EQ(signals(p), (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(masses(p), (std::vector<float>{50.0f, 51.5f, 53.0f}));
    // The look-up uses the masses belonging to the current scan, here the shared ones, and pairs
    // 51.5 with the second signal of scan 1.
    EXPECT_EQ(p.getSignal(51.5f), 22);
    p.moveToScan(2);
    EXPECT_EQ(masses(p), (std::vector<float>{40.0f, 41.0f, 42.0f, 43.0f}));
    // Both ends are included, so 1 to 2 yields two values.
    const std::unique_ptr<int[]> middle = p.getSignals(1, 2);
    EXPECT_EQ(middle[0], 2);
    EXPECT_EQ(middle[1], 3);
    EXPECT_EQ(p.getSignal(43.0f), 4);

    EXPECT_EQ(p.getDataMode(), 2u);
    EXPECT_EQ(p.getTimeIndex(), (std::map<double, std::uint32_t>{{100.0, 0}, {100.5, 1}, {101.0, 2}}));
    EXPECT_EQ(p.getScanTics(), (std::map<std::uint32_t, double>{{0, 60.0}, {1, 66.0}, {2, 7.0}}));
    EXPECT_EQ(p.getScanStatistics().at(0).mean, 12.9);
    // Scan 2 was added without statistics, yet it has an entry, with a point count of 0.
    EXPECT_EQ(p.getScanStatistics().at(2).numberOfPoints, 0);
    EXPECT_EQ(p.getFeature("instrument"), "GC 1");
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.getFeature("column"); }), "No such feature");
    EXPECT_EQ(p.getRunStatistics().nf, 0.25);
    EXPECT_EQ(p.getRICalculator().getSource(), "alkanes");
    // Halfway between the calibration points 100 and 200, so the index lies halfway between 1000
    // and 1100.
    EXPECT_DOUBLE_EQ(p.getRICalculator().getRI(150.0), 1050.0);
    // The masses of all scans, merged in ascending order. Those shared by scans 0 and 1 appear
    // once.
    EXPECT_EQ(*p.getIons(), (std::vector<float>{40, 41, 42, 43, 50, 51.5f, 53}));
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.moveToScan(3); }), "No such element.");
    // A refused move leaves the provider on the scan it was on.
    EXPECT_EQ(p.getCurrentScan(), 2u);
}

TEST(DataProvider, RangesAndSingleMasses)
{
    Cache cache("ranges");
    TestCache c = threeScans();
    // A scan without values. It can be moved to, but no range is valid in it, not even 0 to 0.
    c.addScan(3, 102.0, 0.0, {}, {});
    c.write(cache.base);
    Provider p(cache.base.c_str());
    const std::string wrong = "Wrong parameter. start must be lower than stop.";
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.getSignals(2, 1); }), wrong);
    // Scan 0 has three values, so 3 is one past the last index. It is refused with the same text
    // as a reversed range.
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.getSignals(0, 3); }), wrong);
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.getMasses(0, 3); }), wrong);
    p.moveToScan(3);
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.getSignals(0, 0); }), wrong);
    EXPECT_EQ(p.getSignal(50.0f), 0);
    p.moveToScan(0);
    // A mass between two stored ones: the scan's baseline mean, truncated.
    EXPECT_EQ(p.getSignal(51.0f), 12);
    // A mass above the last stored one is treated like a gap between two masses.
    EXPECT_EQ(p.getSignal(60.0f), 12);
    EXPECT_EQ(p.getSignal(50.0f), 10);
    p.moveToScan(1);
    // The mean of -3.7 is cut towards zero, so the result is -3 and not -4.
    EXPECT_EQ(p.getSignal(51.0f), -3);
}

// The mean is converted to a whole number first and then subtracted, so for scan 0 the signal 10
// becomes 10 - 12 = -2. Results may be negative and are not clipped at 0.
TEST(DataProvider, BaselineCorrectionSubtractsTheTruncatedScanMean)
{
    Cache cache("correction");
    threeScans().write(cache.base);
    Provider p(cache.base.c_str());
    p.setBaselineCorrection(true);
    EXPECT_EQ(signals(p), (std::vector<int>{-2, 8, 18}));   // mean 12.9 lowers by 12
    EXPECT_EQ(p.getSignal(53.0f), 18);
    // With correction on, a missing mass reads 0 instead of the baseline mean, since the baseline
    // is already taken off.
    EXPECT_EQ(p.getSignal(51.0f), 0);
    p.moveToScan(1);
    EXPECT_EQ(signals(p), (std::vector<int>{14, 25, 36}));  // mean -3.7 raises by 3
    int v = 5;
    // Changes the value in place, using the current scan's mean: 5 + 3 = 8.
    p.subtractBaseline(v);
    EXPECT_EQ(v, 8);
    // getScanStatistics hands out the provider's own map, so erasing here takes the baseline of
    // scan 1 away from the reads that follow.
    p.getScanStatistics().erase(1);
    std::vector<int> s;
    // Missing statistics do not fail the read. A message goes to the error stream, once for the
    // three values, and the signals come back uncorrected.
    EXPECT_EQ(rawtest::stderrOf([&] { s = signals(p); }), "Error getting BaselineStatistics...\n");
    EXPECT_EQ(s, (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(p.getSignal(51.0f), 0);
    p.setBaselineCorrection(false);
    EXPECT_EQ(p.getSignal(51.0f), 0);   // no statistics, no mean
}

// Each row starts from a good cache and changes one thing, so the message can be tied to that
// change. The checks run at opening, including those on the record of scan 0.
TEST(DataProvider, RefusesCachesItCannotRead)
{
    Cache cache("refused");
    struct Case {
        const char* name;
        std::function<void(TestCache&)> change;
        std::string message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Scan 0 has to exist because opening moves to it. Where entry 0 points at the record of scan
    // 2, both the scan number and the value count (4 against 3) disagree, and the text shows that
    // the number is checked first.
    const Case cases[] = {
        {"scans numbered from 1", [](TestCache& c) { c.entries.erase(c.entries.begin()); }, "No such element."},
        {"wrong magic", [](TestCache& c) { c.magic = 0x4B494105u; }, "Error opening index file!"},
        {"size of a double", [](TestCache& c) { c.sizes[1] = 4; },
         "Number of used bytes for primitive data types does not match."},
        {"retention time not a number", [nan](TestCache& c) { c.entries[1].rt = nan; }, "Error reading data."},
        {"infinite retention time",
         [](TestCache& c) { c.entries[2].rt = std::numeric_limits<double>::infinity(); }, "Error reading data."},
        {"coefficient not a number", [nan](TestCache& c) { c.coefficients = {0.0, nan}; }, "Error reading data."},
        {"more scans than records", [](TestCache& c) { c.sizes[3] = 4; }, "Error reading data."},
        {"value count unlike the record's", [](TestCache& c) { c.entries[0].count = 4; },
         "Value counts do not match! This file must be corrupt."},
        {"scan number unlike the record's", [](TestCache& c) { c.entries[0].recordPosition = c.entries[2].recordPosition; },
         "Scan numbers do not match! This file must be corrupt."},
        {"record beyond the file", [](TestCache& c) { c.entries[0].recordPosition = 1u << 20; },
         "IO-Failure during moveToScan."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCache t = threeScans();
        c.change(t);
        t.write(cache.base);
        EXPECT_EQ(openError(cache.base), c.message);
    }
    // Only the scan file is gone here, while the index is still on disk.
    std::remove(cache.bin().c_str());
    EXPECT_EQ(openError(cache.base), "Error opening cache file!");
    // Writes both files again, so that the index is the only one missing in the next check.
    threeScans().write(cache.base);
    std::remove(cache.idx().c_str());
    EXPECT_EQ(openError(cache.base), "Error opening index file!");
}

TEST(DataProvider, DamagedIndexBytes)
{
    Cache cache("damaged");
    threeScans().write(cache.base);
    // Kept as the good original, from which the damaged versions are cut.
    const std::string index = readFile(cache.idx());
    // The magic written as a 32-bit value with other data after it.
    rawtest::Bytes shortMagic;
    shortMagic.put<std::uint32_t>(0x4B494104u);
    // The magic takes 8 bytes in the index. With only 4 written, the next 4 come from the data
    // behind it, so the full 8 bytes no longer match.
    rawtest::writeFile(cache.idx(), shortMagic.data + index.substr(8));
    EXPECT_EQ(openError(cache.base), "Error opening index file!");
    // Every truncation of the index fails cleanly: without a whole magic the
    // file is no index, after it the data is missing.
    for (std::size_t size : {std::size_t(0), std::size_t(4), std::size_t(8), std::size_t(20), std::size_t(40),
                             std::size_t(80), std::size_t(130), std::size_t(200), index.size() - 1}) {
        SCOPED_TRACE(size);
        rawtest::writeFile(cache.idx(), index.substr(0, size));
        EXPECT_EQ(openError(cache.base), size < 8 ? "Error opening index file!" : "Error reading data.");
    }
    // A metadata length of almost 4 GiB.
    TestCache t = threeScans();
    std::string bytes = t.index();
    // 8 bytes of magic, six fields of 4 bytes and the 4-byte metadata count put the length of the
    // first key at byte 36.
    const std::size_t keyLength = 8 + 6 * 4 + 4;
    // The low byte comes first, so f0 ff ff ff reads as 4294967280. The reader has to report the
    // missing data and not trust the length.
    for (int i = 0; i < 4; ++i)
        bytes[keyLength + i] = static_cast<char>(i == 0 ? 0xf0 : 0xff);
    rawtest::writeFile(cache.idx(), bytes);
    EXPECT_EQ(openError(cache.base), "Error reading data.");
    // A metadata count of almost 4 Gi entries.
    bytes = t.index();
    // The count sits in the 4 bytes just before the key length, and all ones make it 4294967295.
    for (int i = 0; i < 4; ++i)
        bytes[keyLength - 4 + i] = static_cast<char>(0xff);
    rawtest::writeFile(cache.idx(), bytes);
    EXPECT_EQ(openError(cache.base), "Error reading data.");
}

// The stored signal size is compared with the requested type when signals are read, not at
// opening. Masses have a size of their own and stay readable.
TEST(DataProvider, EightByteSignalsOpenButCannotBeRead)
{
    Cache cache("eightbytes");
    TestCache t = threeScans();
    t.sizes[5] = 8;
    t.write(cache.base);
    Provider p(cache.base.c_str());
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.getSignals(0, 1); }),
              "Number of bytes used for storing signal values does not match with the requested size.\n"
              " Maybe you used the wrong datatype?");
    EXPECT_EQ(masses(p), (std::vector<float>{50.0f, 51.5f, 53.0f}));
    // Rewriting the index writes both sizes as 4.
    p.writeIndex();
    // Matches the index of an unchanged cache byte for byte, so the 8 is gone after the rewrite.
    EXPECT_EQ(readFile(cache.idx()), threeScans().index());
}

// Scan 2 is the last record, so cutting inside it leaves scans 0 and 1 whole. Opening still works,
// because it only needs the index and the record of scan 0.
TEST(DataProvider, ATruncatedScanFileFailsTheReadAndLeavesTheProviderUsable)
{
    Cache cache("truncated");
    TestCache t = threeScans();
    t.write(cache.base);
    const std::string bin = readFile(cache.bin());
    const std::uint64_t scan2 = t.entries[2].recordPosition;
    struct Case {
        std::size_t size;
        std::string failure;   // of the first read of scan 2 that needs missing bytes
    };
    // A record has 36 bytes of header, then here 16 bytes of signals and 16 of masses. The cuts
    // fall inside the header, after two of the four signals, and after the first mass.
    const Case cases[] = {
        {static_cast<std::size_t>(scan2 + 20), "IO-Failure during moveToScan."},
        {static_cast<std::size_t>(scan2 + 36 + 8), "IO-Failure during getSignals()."},
        {static_cast<std::size_t>(scan2 + 36 + 16 + 4), "IO-Failure during getMasses()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        rawtest::writeFile(cache.bin(), bin.substr(0, c.size));
        Provider p(cache.base.c_str());
        // The three calls run in order and the first to fail ends the sequence, so the message
        // names the stage that met the cut.
        const std::string message = messageOf<DataProviderException>([&] {
            p.moveToScan(2);
            p.getSignals(0, 3);
            p.getMasses(0, 3);
        });
        EXPECT_EQ(message, c.failure);
        if (c.failure == "IO-Failure during getMasses().") {
            // Looking up one signal needs the masses to find its index, so it fails although the
            // signals themselves are whole.
            EXPECT_EQ(messageOf<DataProviderException>([&] { p.getSignal(43.0f); }), "IO-Failure during getSignal().");
            // The signals before the cut are still there.
            EXPECT_EQ(signals(p), (std::vector<int>{1, 2, 3, 4}));
        }
        // A failed read must not block the next one: the same provider has to move back to a whole
        // scan and read it in full.
        p.moveToScan(1);
        EXPECT_EQ(signals(p), (std::vector<int>{11, 22, 33}));
        EXPECT_EQ(masses(p), (std::vector<float>{50.0f, 51.5f, 53.0f}));
        EXPECT_EQ(p.getSignal(53.0f), 33);
    }
}

// The position is 3221225476, above the signed 32-bit limit of 2147483647. Kept in such a type it
// would turn negative, so positions have to stay 64-bit from the index through to the seek.
TEST(DataProvider, ReadsARecordBeyondTwoGibibytes)
{
    Cache cache("sparse");
    TestCache t;
    t.addScan(0, 1.0, 5.0, {1, 2}, {60.0f, 61.0f});
    // Scan 1 at 3 GiB + 4, in a sparse file; its masses are scan 0's.
    const std::uint64_t far = (3ull << 30) + 4;
    rawtest::Bytes record;
    // The header is written by hand in file order: record length, masses position, total, scan
    // number, time and value count. These make up 36 bytes, and two signals of 4 bytes add the 8.
    record.put<std::uint32_t>(36 + 8).put<std::uint64_t>(t.entries[0].massesPosition).put<double>(9.0);
    record.put<std::uint32_t>(1).put<double>(2.0).put<std::uint32_t>(2).put<std::int32_t>(-7).put<std::int32_t>(70000);
    // The entry has to agree with the record in scan number and value count, or the move to scan 1
    // would be refused.
    t.entries.push_back({1, far, t.entries[0].massesPosition, 9.0, 2.0, 2, BaselineStatistics()});
    t.write(cache.base);
    {
        // Opened for reading and writing so that scan 0, already in the file, is kept. Opening for
        // writing alone would empty it. The block closes the stream, which flushes the record
        // before the provider reads it.
        std::fstream out(cache.bin(), std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(far));
        out.write(record.data.data(), static_cast<std::streamsize>(record.data.size()));
        ASSERT_TRUE(out.good());
    }
    Provider p(cache.base.c_str());
    p.moveToScan(1);
    EXPECT_EQ(p.getCurrentTic(), 9.0);
    EXPECT_EQ(p.getCurrentRT(), 2.0);
    // One negative value and one beyond 16 bits, so a read with the wrong sign or width would
    // show.
    EXPECT_EQ(signals(p), (std::vector<int>{-7, 70000}));
    EXPECT_EQ(masses(p), (std::vector<float>{60.0f, 61.0f}));
    EXPECT_EQ(p.getSignal(61.0f), 70000);
    EXPECT_EQ(p.getRecordPositions().at(1), far);
}

// Look-ups by scan number keep what the first record gave: its position, total, statistics and
// time. The time index is keyed by time, so the second record adds an entry there instead of being
// dropped.
TEST(DataProvider, DuplicateScanNumbersKeepTheirFirstRecord)
{
    Cache cache("duplicates");
    TestCache t = threeScans();
    t.addScan(1, 100.25, 99.0, {7, 7, 7}, {50.0f, 51.5f, 53.0f}, 0, BaselineStatistics(1, 1, 1, 1, 1));
    t.write(cache.base);
    Provider p(cache.base.c_str());
    p.moveToScan(1);
    EXPECT_EQ(signals(p), (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(p.getScanTics().at(1), 66.0);
    EXPECT_EQ(p.getScanStatistics().at(1).mean, -3.7);
    EXPECT_EQ(p.getScanTimes().at(1), 100.5);
    // The time index still lists the second record's time.
    EXPECT_EQ(p.getTimeIndex().at(100.25), 1u);
}

// The expected index comes from the test encoder and is compared byte for byte, so a field that is
// lost, reordered or rounded in the rewrite shows up.
TEST(DataProvider, RewritingTheIndexKeepsItWhole)
{
    Cache cache("rewrite");
    TestCache t = threeScans();
    // Set so that the coefficients, empty in the other rewrite test, also have to survive.
    t.coefficients = {0.1, 1.0};
    t.write(cache.base);
    const std::string original = readFile(cache.idx());
    {
        Provider p(cache.base.c_str());
        p.writeIndex();
        EXPECT_EQ(readFile(cache.idx()), original);
        p.setFeature("operator", "B");
        gcms::RICalculator kovats("kovats");
        kovats.addCalibrationPoint(90.0, 900.0);
        kovats.addCalibrationPoint(110.0, 1150.0);
        p.setRICalculator(kovats);
        // The getter returns a reference into the provider, so assigning to it changes what
        // writeIndex stores. The scan statistics below work the same way.
        p.getRunStatistics() = BaselineStatistics(1, 2, 3, 4, 5);
        p.getScanStatistics()[2] = BaselineStatistics(6, 7, 8, 9, 10);
        p.writeIndex();
    }
    // The same changes are made to the test's own description, which then encodes the index that
    // should be on disk.
    t.features["operator"] = "B";
    t.calibration = {{90.0, 900.0}, {110.0, 1150.0}};
    t.calibrationSource = "kovats";
    t.run = BaselineStatistics(1, 2, 3, 4, 5);
    t.entries[2].statistics = BaselineStatistics(6, 7, 8, 9, 10);
    EXPECT_EQ(readFile(cache.idx()), t.index());
    // The new index goes through a temporary file next to the old one, and nothing of it may
    // remain after a success.
    EXPECT_FALSE(rawtest::fileExists(cache.idx() + ".tmp"));

    // A failed rewrite leaves the old index and says so.
    const std::string before = readFile(cache.idx());
    const std::string obstacle = cache.idx() + ".tmp";
    // A directory under the temporary name keeps a file from being created there. The file put
    // inside it means the directory cannot simply be removed as empty.
    ASSERT_EQ(::mkdir(obstacle.c_str(), 0700), 0);
    rawtest::writeFile(obstacle + "/keep", "x");
    Provider p(cache.base.c_str());
    p.setFeature("operator", "C");
    EXPECT_EQ(messageOf<gcms::GCMSDiskScanWriterException>([&] { p.writeIndex(); }), "Error writing to index file.");
    // The old index has to be intact after the failure, so it must not be touched before the new
    // one is completely written.
    EXPECT_EQ(readFile(cache.idx()), before);
    // The file goes first, because rmdir removes only empty directories.
    std::remove((obstacle + "/keep").c_str());
    ::rmdir(obstacle.c_str());
}

} // namespace
