// The scan cache writer: the bytes of both files against the tests' own
// encoder, the total ion current of each mode, the mode-1 reduction, the
// scans it refuses before writing anything, and that an existing cache stays
// whole until close puts the new one in place, also when writing fails or the
// process ends early.

#include "gcms/rawdata/GCMSDiskScanWriter.h"

#include "RawDataTestSupport.h"
#include "SyntheticRun.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/DataProvider.h"
#include "gcms/rawdata/SignalPeaks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using gcms::BaselineStatistics;
using gcms::GCMSDiskScanWriter;
using gcms::GCMSDiskScanWriterException;
using rawtest::fileExists;
using rawtest::messageOf;
using rawtest::readFile;
using rawtest::stdoutOf;
using rawtest::TestCache;

// A cache's base name, removed with its temporary files when the test ends.
typedef rawtest::CacheFiles Cache;

// Masses one unit apart, so they meet the ascending order that addScan demands. With n = 3 and the
// default first mass the result is 50, 51, 52.
std::vector<float> axis(std::size_t n, float first = 50.0f)
{
    std::vector<float> m(n);
    for (std::size_t i = 0; i < n; ++i)
        m[i] = first + static_cast<float>(i);
    return m;
}

// The values repeat with period 7: ramp(100, 10) runs from 10 to 16 and starts over. Neighbours
// differ, so values stored in the wrong order would change the bytes.
std::vector<int> ramp(std::size_t n, int first)
{
    std::vector<int> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = first + static_cast<int>(i % 7);
    return v;
}

// Adds in double, so a total beyond the int range does not overflow.
double plainSum(const std::vector<int>& v)
{
    double s = 0;
    for (int x : v)
        s += x;
    return s;
}

// Feeds the same three scans to the writer and to the tests' encoder, then compares both files
// byte for byte. The literal positions and sizes pin the layout separately, so a change made to
// writer and encoder alike would still show.
TEST(ScanWriter, ThreeScansOnOneMassAxisHaveTheDocumentedLayout)
{
    Cache cache("layout");
    TestCache expected;
    expected.mode = 2;
    {
        GCMSDiskScanWriter writer(cache.c_str(), 2);
        for (std::uint32_t s = 0; s < 3; ++s) {
            std::vector<float> masses = axis(100);
            std::vector<int> values = ramp(100, 10 * static_cast<int>(s));
            // addScan takes pointers to both vectors and may change them, as mode 1 does. The
            // expected record is therefore built from a copy taken before the call.
            const std::vector<int> given = values;
            EXPECT_TRUE(writer.addScan(s, 60.0 + s, &masses, &values));
            // Mode 2: plain sum and five zero statistics.
            expected.addScan(s, 60.0 + s, plainSum(given), given, axis(100));
        }
        writer.close();
    }
    ASSERT_EQ(expected.entries.size(), 3u);
    // A record has 36 bytes ahead of its values, then 4 bytes per value and 4 per mass: 36 + 400 +
    // 400 = 836. Scan 2 therefore starts at 2 * 836 = 1672.
    EXPECT_EQ(expected.entries[1].recordPosition, 836u);
    EXPECT_EQ(expected.entries[2].recordPosition, 1672u);
    // Masses come after the values, 36 + 400 = 436 bytes into their record. For scan 1 that makes
    // 836 + 436 = 1272.
    EXPECT_EQ(expected.entries[0].massesPosition, 436u);
    EXPECT_EQ(expected.entries[1].massesPosition, 1272u);
    EXPECT_EQ(expected.entries[2].massesPosition, 2108u);
    const std::string bin = readFile(cache.bin());
    const std::string idx = readFile(cache.idx());
    EXPECT_EQ(bin.size(), 2508u);
    EXPECT_EQ(idx.size(), 766u);
    EXPECT_EQ(bin, expected.scans.data);
    EXPECT_EQ(idx, expected.index());
    // The scans are collected under temporary names, and close must leave only the two final files
    // behind.
    EXPECT_FALSE(fileExists(cache.bin() + ".tmp"));
    EXPECT_FALSE(fileExists(cache.idx() + ".tmp"));
}

// The second scan passes the masses position returned for the first one, so its record ends after
// the values and its index entry points back to the first scan's masses.
TEST(ScanWriter, AScanSharingMassesStoresNoneOfItsOwn)
{
    Cache cache("shared");
    TestCache expected;
    {
        GCMSDiskScanWriter writer(cache.c_str(), 0);
        // The features are set in reverse order of their names, while the expected record below
        // lists operator before sample.
        writer.setFeature("sample", "A 1");
        writer.setFeature("operator", "me");
        writer.setCoefficients({0.5, 1.0});
        std::vector<float> masses = axis(100);
        std::vector<int> values(100, 0);
        // A shared position of 0 asks for the scan's own masses; it cannot be a real masses
        // position, because 36 bytes and the values come first. The 7.0 is a given total ion
        // current: the values are all zero, so a computed one could not produce it.
        const std::streampos first = writer.addScan(0, 1.5, &masses, &values, std::streampos(0), 7.0);
        EXPECT_EQ(std::streamoff(first), 436);
        masses = axis(100);
        values.assign(100, 3);
        // The return value is where the scan's masses are stored, so a sharing scan gets back the
        // position it passed in.
        EXPECT_EQ(std::streamoff(writer.addScan(1, 2.5, &masses, &values, first, 9.0)), 436);
        writer.close();
    }
    expected.features = {{"operator", "me"}, {"sample", "A 1"}};
    expected.coefficients = {0.5, 1.0};
    const std::uint64_t shared = expected.addScan(0, 1.5, 7.0, std::vector<int>(100, 0), axis(100));
    expected.addScan(1, 2.5, 9.0, std::vector<int>(100, 3), axis(100), shared);
    // The first record is complete with 836 bytes; the second lacks the 400 bytes of masses and
    // takes 436.
    EXPECT_EQ(expected.scans.data.size(), 836u + 436u);
    EXPECT_EQ(readFile(cache.bin()), expected.scans.data);
    EXPECT_EQ(readFile(cache.idx()), expected.index());
}

// Calls calculateTic directly, without adding a scan. Mode 2 gives the plain sum and the other
// modes tried here the smoothed area of the peaks, so the same signal yields 598 (-8 + 8 + 134 +
// 248 + 191 + 42 - 17) or 600.
TEST(ScanWriter, TotalIonCurrentByMode)
{
    // d = 0 20 70 70 10 -50 -80 -40 0 from position 2 on; smoothed values
    // -8 8 134 248 191 42 -17 at 3 .. 9 (worked out by hand): the run starts
    // at 3 (d > 15), rises to 6 and falls to 9, ending at the 0 at 10.
    const std::vector<int> peak = {0, 0, 0, 0, 0, 100, 300, 200, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        int mode;
        std::vector<int> values;
        double tic;
        std::string out;
    };
    // One calculateTic call on four values is expected to print this twice in mode 0 and not at
    // all in mode 2, where nothing is filtered.
    const std::string shortWarning = "WARNING: array size is smaller than 5. Can not filter values.\n";
    const Case cases[] = {
        {"peak area", 0, peak, 598.0, ""},
        {"plain sum", 2, peak, 600.0, ""},
        {"other modes: peak area", 7, peak, 598.0, ""},
        {"four values: no area", 0, {5, 100, 5, 100}, 0.0, shortWarning + shortWarning},
        {"four values summed", 2, {5, 100, 5, 100}, 210.0, ""},
        {"flat: no slope above 15", 0, std::vector<int>(20, 1000), 0.0, ""},
        // 3 * 2^31 - 3.
        {"64-bit sum", 2, {2147483647, 2147483647, 2147483647}, 6442450941.0, ""},
    };
    // All cases use the same base name, which works because each writer removes its files before
    // the next one is made.
    Cache cache("tic");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GCMSDiskScanWriter writer(cache.c_str(), c.mode);
        double tic = 0;
        EXPECT_EQ(stdoutOf([&] { tic = writer.calculateTic(c.values); }), c.out);
        EXPECT_EQ(tic, c.tic);
        // Ends the writer without a cache. Otherwise its destructor would close it and print the
        // warning about an unclosed file.
        writer.removeFiles();
    }
}

// Works out independently which points mode 1 has to keep: the union of all widened peaks, in
// signal order. The writer's vectors and the cache read back must both match it.
TEST(ScanWriter, ModeOneStoresEachPointOfTheWidenedPeaksOnce)
{
    // Dense profile points: widened peaks overlap, and the literal
    // concatenation of peak values would repeat points.
    rawtest::RunParameters p;
    p.scans = 200;
    p.compounds = 3;
    p.minApex = 20000;
    rawtest::SyntheticRun run(p);
    // Adding 0.5 before the cast rounds to the nearest scan, so a centre of 41.6 gives scan 42,
    // where the first compound is near its apex.
    const std::uint32_t scan = static_cast<std::uint32_t>(run.compounds()[0].centre + 0.5);
    std::vector<float> mz;
    std::vector<int> values;
    run.profileScan(scan, 24, mz, values);
    ASSERT_EQ(values.size(), 12000u);
    // addScan shrinks mz and values in place, so everything expected is derived from these copies.
    const std::vector<float> givenMz = mz;
    const std::vector<int> givenValues = values;

    const BaselineStatistics statistics = gcms::calculateBaselineStatistics(givenValues, 100);
    // These thresholds have to equal the ones the writer uses when setPeakPickingParameters was
    // not called; otherwise the kept points would differ.
    const auto peaks = gcms::findSignalPeaks(givenValues, 5.0, -3.0, 30.0, true, &statistics);
    // One flag per point makes the union: a point inside two peaks is marked twice but kept once.
    // Peaks 2..6 and 5..9 hold 10 values together, yet cover only the 8 points 2..9.
    std::vector<bool> covered(values.size(), false);
    std::size_t concatenated = 0;
    for (const auto& pk : peaks) {
        concatenated += pk.size();
        // A peak's end is its last point, not one past it, hence the <= here.
        for (std::uint64_t i = pk.getBegin(); i <= pk.getEnd(); ++i)
            covered[i] = true;
    }
    std::vector<float> keptMz;
    std::vector<int> keptValues;
    for (std::size_t i = 0; i < covered.size(); ++i) {
        if (covered[i]) {
            keptMz.push_back(givenMz[i]);
            keptValues.push_back(givenValues[i]);
        }
    }
    ASSERT_GT(concatenated, keptMz.size());   // the fixture has overlapping peaks

    Cache cache("mode1");
    GCMSDiskScanWriter writer(cache.c_str(), 1);
    double tic = writer.calculateTic(givenValues);
    std::streampos position;
    // The TIC of -1.0 is not stored as such: the writer computes the value, which is compared with
    // tic further down. The empty output shows that no warning was printed.
    EXPECT_EQ(stdoutOf([&] { position = writer.addScan(0, 3.0, &mz, &values, std::streampos(0), -1.0); }), "");
    EXPECT_EQ(mz, keptMz);
    EXPECT_EQ(values, keptValues);
    EXPECT_TRUE(std::is_sorted(mz.begin(), mz.end()));
    // Sorted and without equal neighbours means strictly ascending, so no point was stored twice.
    EXPECT_TRUE(std::adjacent_find(mz.begin(), mz.end()) == mz.end());
    // The final files appear only on close, so the provider below cannot be opened earlier.
    writer.close();

    gcms::DataProvider<int, float> provider(cache.c_str());
    ASSERT_EQ(provider.getNumberOfValues(), keptValues.size());
    // The TIC and statistics are those of the values as given.
    EXPECT_EQ(provider.getCurrentTic(), tic);
    const BaselineStatistics& stored = provider.getScanStatistics().at(0);
    EXPECT_EQ(stored.mean, statistics.mean);
    EXPECT_EQ(stored.sd, statistics.sd);
    EXPECT_EQ(stored.nf, statistics.nf);
    EXPECT_EQ(stored.numberOfPoints, statistics.numberOfPoints);
    EXPECT_EQ(provider.getDataMode(), 1u);
}

// Three scans go through one mode-1 writer: a flat one, one with a bump, and the same bump with a
// start threshold it cannot reach. The first and the last are still written, as records without
// values.
TEST(ScanWriter, ModeOneShortScansAndScansWithoutPeaks)
{
    Cache cache("mode1short");
    GCMSDiskScanWriter writer(cache.c_str(), 1);
    std::vector<float> masses = axis(5000, 30.0f);
    std::vector<int> values(5000, 20);
    std::string out = stdoutOf([&] { writer.addScan(0, 1.0, &masses, &values); });
    // Searches for the message instead of comparing the whole output, so other lines may be
    // printed as well.
    EXPECT_NE(out.find("Only 5000 values...\n"), std::string::npos);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(masses.empty());
    // A scan sharing masses is written with its own in mode 1.
    std::vector<int> bump(200, 20);
    // A symmetric bump with its top at index 104. The integer division gives 20 + 4000 = 4020 at
    // the top, 2020 beside it, 820 two steps away and 20 + 235 = 255 at both ends.
    for (int i = 0; i < 9; ++i)
        bump[100 + i] = 20 + 4000 / (1 + (i - 4) * (i - 4));
    std::vector<float> m2 = axis(200);
    std::vector<int> v2 = bump;
    stdoutOf([&] {
        // No masses start at 12345, yet the call succeeds, since mode 1 does not use the shared
        // position. The reduced scan keeps its own selection of masses, which need not match those
        // of another scan.
        const std::streampos p = writer.addScan(1, 2.0, &m2, &v2, std::streampos(12345), 9.0);
        // The empty first scan takes only its 36 bytes. The second adds 36 more and 4 per kept
        // value before its masses; v2 already has its reduced size here.
        EXPECT_EQ(std::streamoff(p), 36 + 36 + 4 * std::streamoff(v2.size()));
    });
    EXPECT_FALSE(v2.empty());
    // A start threshold above every slope of the bump: no peak, nothing kept.
    writer.setPeakPickingParameters(1e6, -3.0, 30.0);
    std::vector<float> m3 = axis(200);
    std::vector<int> v3 = bump;
    stdoutOf([&] { writer.addScan(2, 3.0, &m3, &v3); });
    EXPECT_TRUE(v3.empty());
    writer.close();
    gcms::DataProvider<int, float> provider(cache.c_str());
    // A new provider stands on the first scan, which was stored without values.
    EXPECT_EQ(provider.getNumberOfValues(), 0u);
    provider.moveToScan(1);
    EXPECT_EQ(provider.getNumberOfValues(), v2.size());
    // The TIC given to addScan is stored unchanged even though the values were reduced.
    EXPECT_EQ(provider.getCurrentTic(), 9.0);
    // Both bounds are inclusive, so the last index is size() - 1. This needs a non-empty m2: for
    // an empty one the subtraction would wrap around to a huge index.
    const std::unique_ptr<float[]> stored = provider.getMasses(0, static_cast<std::uint32_t>(m2.size() - 1));
    EXPECT_EQ(std::vector<float>(stored.get(), stored.get() + m2.size()), m2);
}

// Each refused scan must leave the temporary scan file as it was and must not use up its scan
// number. After the refusals the same writer still takes valid scans and closes normally.
TEST(ScanWriter, RefusesScansBeforeWritingAnything)
{
    Cache cache("refused");
    GCMSDiskScanWriter writer(cache.c_str(), 0);
    std::vector<float> masses = axis(10);
    std::vector<int> values(10, 5);
    // Ten values make a record of 36 + 40 + 40 = 116 bytes with its masses at 76. The next record
    // starts at 116, and its nine masses at 116 + 36 + 36 = 188. The shared positions in the cases
    // refer to these numbers.
    const std::streampos first = writer.addScan(0, 1.0, &masses, &values, std::streampos(0), -1.0);
    std::vector<float> m9 = axis(9);
    std::vector<int> v9(9, 5);
    const std::streampos nine = writer.addScan(1, 2.0, &m9, &v9, std::streampos(0), -1.0);
    const std::string before = readFile(cache.bin() + ".tmp");

    struct Case {
        const char* name;
        std::uint32_t scan;
        std::vector<float> masses;
        std::vector<int> values;
        std::streampos shared;
        std::string message;
    };
    std::vector<float> descending = axis(10);
    std::swap(descending[3], descending[4]);
    std::vector<float> withNaN = axis(10);
    // Comparisons with NaN are false, so a check that only looks for a smaller mass after a larger
    // one would let this axis through.
    withNaN[0] = std::numeric_limits<float>::quiet_NaN();
    // Each case breaks one rule only. Scan number 2 is still free, so apart from the repeated
    // number no case can fail for its scan number. Position 100 lies among the first scan's masses
    // (76 to 115), and 116 is where the second record begins.
    const Case cases[] = {
        {"length mismatch", 2, axis(10), std::vector<int>(9, 1), std::streampos(0),
         "Size of ion and value array mismatch."},
        {"scan number again", 0, axis(10), std::vector<int>(10, 1), std::streampos(0),
         "Scan number was added before."},
        {"descending masses", 2, descending, std::vector<int>(10, 1), std::streampos(0),
         "Masses must be ascending numbers."},
        {"NaN mass", 2, withNaN, std::vector<int>(10, 1), std::streampos(0), "Masses must be ascending numbers."},
        {"shared position inside a record", 2, axis(10), std::vector<int>(10, 1), std::streampos(100),
         "Shared masses must be the masses of an earlier scan with as many values."},
        {"shared masses of another count", 2, axis(10), std::vector<int>(10, 1), nine,
         "Shared masses must be the masses of an earlier scan with as many values."},
        {"shared record position", 2, axis(10), std::vector<int>(10, 1), std::streampos(0 + 116),
         "Shared masses must be the masses of an earlier scan with as many values."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> m = c.masses;
        std::vector<int> v = c.values;
        EXPECT_EQ(messageOf<GCMSDiskScanWriterException>([&] { writer.addScan(c.scan, 9.0, &m, &v, c.shared, -1); }),
                  c.message);
    }
    // A missing mass vector is reported like one of the wrong length and is not dereferenced.
    EXPECT_EQ(messageOf<GCMSDiskScanWriterException>([&] { writer.addScan(3, 9.0, nullptr, &values); }),
              "Size of ion and value array mismatch.");
    EXPECT_EQ(readFile(cache.bin() + ".tmp"), before);
    // Equal neighbouring masses and a valid shared position are accepted.
    std::vector<float> equal = axis(10);
    // Gives 54, 54 in the middle: masses may repeat, they just must not descend.
    equal[5] = equal[4];
    std::vector<int> v(10, 1);
    // Scan number 2 was used by most of the refused cases, so its acceptance shows that a refusal
    // does not register the number.
    writer.addScan(2, 3.0, &equal, &v, std::streampos(0), -1);
    EXPECT_EQ(std::streamoff(writer.addScan(3, 4.0, &masses, &values, first, -1)), std::streamoff(first));
    writer.close();
    EXPECT_EQ(messageOf<GCMSDiskScanWriterException>([&] { writer.addScan(4, 5.0, &masses, &values); }),
              "The cache-file is already closed.");
    gcms::DataProvider<int, float> provider(cache.c_str());
    // Scans 0 to 3 are there. The refused ones and the one tried after close left no entry.
    EXPECT_EQ(provider.getScanTimes().size(), 4u);
    // The refused repeat of scan 0 carried 9.0, so 1.0 shows that the first entry was not
    // overwritten.
    EXPECT_EQ(provider.getScanTimes().at(0), 1.0);
}

// Fills the writer's per-scan statistics directly, so no scans are needed. The constructor takes
// mean, sd, msd, nf and the number of points in that order.
TEST(ScanWriter, RunStatisticsPoolTheScansStatistics)
{
    Cache cache("runstats");
    GCMSDiskScanWriter writer(cache.c_str(), 0);
    auto& stats = writer.getScanStatistics();
    stats[0] = BaselineStatistics(10, 2, 1, 0.5, 100);
    stats[1] = BaselineStatistics(20, 3, 1, 0.7, 300);
    // No points and no spread: changes neither mean nor variance.
    stats[2] = BaselineStatistics(30, 0, 1, std::numeric_limits<double>::quiet_NaN(), 0);
    writer.calculateRunBaselineStatistics();
    const BaselineStatistics& run = writer.getRunStatistics();
    // (10 * 100 + 20 * 300) / 400; (99 * 4 + 299 * 9 + 100 * 100 + 300 * 400 - 400 * 17.5^2) / 399.
    EXPECT_DOUBLE_EQ(run.mean, 17.5);
    EXPECT_NEAR(run.sd, std::sqrt(10587.0 / 399.0), 1e-12);
    // The run's msd stays 0 although every scan has 1; it is not pooled.
    EXPECT_EQ(run.msd, 0.0);
    // A plain average over scans, (0.5 + 0.7) / 2. Weighting by points would give (50 + 210) / 400
    // = 0.65.
    EXPECT_DOUBLE_EQ(run.nf, 0.6);   // the NaN of scan 2 is left out
    EXPECT_EQ(run.numberOfPoints, 400);

    // Zero points everywhere: every scan after the first fails to pool.
    stats.clear();
    // Scan 0 serves as the start and scans 1 and 2 each fail, hence two messages. The noise factor
    // stays at the 0.25 of scan 0; averaging all three would give 0.5.
    stats[0] = BaselineStatistics(0, 0, 0, 0.25, 0);
    stats[1] = BaselineStatistics(0, 0, 0, 0.75, 0);
    stats[2] = BaselineStatistics(0, 0, 0, 0.5, 0);
    EXPECT_EQ(stdoutOf([&] { writer.calculateRunBaselineStatistics(); }),
              "ERROR: Error calculating global noise.\nERROR: Error calculating global noise.\n");
    EXPECT_EQ(writer.getRunStatistics().nf, 0.25);
    EXPECT_EQ(writer.getRunStatistics().numberOfPoints, 0);
    writer.removeFiles();
}

// Adds a scan of the 20 masses from 50 on, every value `level`.
void addFlatScan(GCMSDiskScanWriter& writer, std::uint32_t scan, double retentionTime, int level)
{
    std::vector<float> masses = axis(20);
    std::vector<int> values(20, level);
    writer.addScan(scan, retentionTime, &masses, &values);
}

// Writes three scans of scan numbers 0..2 with values `level` + scan number.
void writeSmallCache(const std::string& base, int level)
{
    GCMSDiskScanWriter writer(base.c_str(), 2);
    for (std::uint32_t s = 0; s < 3; ++s)
        addFlatScan(writer, s, 10.0 + s, level + static_cast<int>(s));
    writer.close();
}

// Opens a new provider on every call, so it reads whatever files stand under the base name at that
// moment. Mass 55 is one of the 20 masses of addFlatScan, where every value is the scan's level.
int signalOfScan(const std::string& base, std::uint32_t scan)
{
    gcms::DataProvider<int, float> provider(base.c_str());
    provider.moveToScan(scan);
    return provider.getSignal(55.0f);
}

// Looks at the cache from outside while a second writer works on the same base name: unchanged
// before close, replaced as a whole after it, and unchanged when the process ends without close.
TEST(ScanWriter, AnExistingCacheStaysWholeUntilClose)
{
    Cache cache("replace");
    writeSmallCache(cache.base, 100);
    const std::string oldBin = readFile(cache.bin());
    const std::string oldIdx = readFile(cache.idx());
    {
        GCMSDiskScanWriter writer(cache.c_str(), 2);
        addFlatScan(writer, 0, 1.0, 7);
        EXPECT_EQ(readFile(cache.bin()), oldBin);
        EXPECT_EQ(readFile(cache.idx()), oldIdx);
        // The old cache is still readable as a pair while the writer is open: scan 2 was written
        // with 100 + 2.
        EXPECT_EQ(signalOfScan(cache.base, 2), 102);
        writer.close();
        writer.close();   // does nothing
    }
    EXPECT_EQ(signalOfScan(cache.base, 0), 7);
    // The new cache holds scan 0 only, so nothing of the old one is mixed in.
    EXPECT_EQ(messageOf<gcms::DataProviderException>([&] { signalOfScan(cache.base, 2); }), "No such element.");

    // A child that ends without closing leaves the cache as it was.
    writeSmallCache(cache.base, 100);
    // EXPECT_EXIT runs the block in a child process. std::_Exit skips destructors, so the writer
    // cannot close itself there and its work stays under the temporary names.
    EXPECT_EXIT(
        {
            GCMSDiskScanWriter writer(cache.c_str(), 2);
            addFlatScan(writer, 0, 1.0, 7);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(cache.bin()), oldBin);
    EXPECT_EQ(readFile(cache.idx()), oldIdx);
    EXPECT_EQ(signalOfScan(cache.base, 1), 101);
}

// In a child process: writes more than a file size limit allows, then ends
// with 3 when addScan (or else close) reported it as a write failure.
[[noreturn]] void writeBeyondAFileSizeLimit(const std::string& base)
{
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // call fail with an error that the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // 64 KiB are 65536 bytes. A scan of 200 values takes 36 + 800 + 800 = 1636 bytes, so 40 scans
    // (65440) fit and the 41st passes the limit. The limit stays for the life of the process,
    // which is why this runs in a child.
    const rlimit limit = {64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string atAdd = "none";
    std::string atClose = "none";
    GCMSDiskScanWriter writer(base.c_str(), 2);
    try {
        for (std::uint32_t s = 0; s < 100; ++s) {
            std::vector<float> masses = axis(200);
            std::vector<int> values(200, 1);
            writer.addScan(s, 1.0 + s, &masses, &values);
        }
    } catch (const GCMSDiskScanWriterException& e) {
        atAdd = e.getMessage();
    }
    try {
        writer.close();
    } catch (const GCMSDiskScanWriterException& e) {
        atClose = e.getMessage();
    }
    // Buffering decides when the failure shows, so addScan may or may not have thrown. close has
    // to report it in both cases, otherwise the caller would take the cache for complete.
    const bool reported = (atAdd == "Error writing data during addScan()." || atAdd == "none")
                          && atClose == "Error writing to cache-file.";
    std::_Exit(reported ? 3 : 4);
}

// Fails the scan file first and the index second. In both cases the old pair has to survive: a new
// scan file beside the old index would give positions that do not belong to it.
TEST(ScanWriter, AFailedWriteLeavesTheExistingCacheAndNoIndexOverIt)
{
    Cache cache("fullfile");
    writeSmallCache(cache.base, 100);
    const std::string oldBin = readFile(cache.bin());
    const std::string oldIdx = readFile(cache.idx());
    // A file size limit makes the scan file's writes fail.
    EXPECT_EXIT(writeBeyondAFileSizeLimit(cache.base), testing::ExitedWithCode(3), "");
    EXPECT_EQ(readFile(cache.bin()), oldBin);
    EXPECT_EQ(readFile(cache.idx()), oldIdx);
    // The child ended through std::_Exit without running the destructor, so the temporary files
    // were already removed when the write error was handled.
    EXPECT_FALSE(fileExists(cache.bin() + ".tmp"));
    EXPECT_FALSE(fileExists(cache.idx() + ".tmp"));

    // The index cannot be written: a folder stands where its temporary file
    // would go. The destructor reports the failure.
    const std::string obstacle = cache.idx() + ".tmp";
    ASSERT_EQ(::mkdir(obstacle.c_str(), 0700), 0);
    // A file inside keeps the folder from being removed like an empty one, so the obstacle
    // outlasts the writer's own clean-up.
    rawtest::writeFile(obstacle + "/keep", "x");
    {
        GCMSDiskScanWriter writer(cache.c_str(), 2);
        addFlatScan(writer, 0, 1.0, 7);
        EXPECT_EQ(messageOf<GCMSDiskScanWriterException>([&] { writer.close(); }), "Error writing to index file.");
    }
    std::string err;
    // The writer is destroyed inside the inner lambda, so its destructor's output falls into both
    // captures: the warning on stdout, the error on stderr.
    const std::string out = stdoutOf([&] {
        err = rawtest::stderrOf([&] {
            GCMSDiskScanWriter writer(cache.c_str(), 2);
            addFlatScan(writer, 0, 1.0, 7);
        });
    });
    EXPECT_EQ(out, "WARNING: file created by GCMSDiskScanWriter was not closed. Closing file now.\n");
    EXPECT_NE(err.find("Error writing to index file."), std::string::npos);
    // rmdir only removes an empty folder, so the file inside has to go first.
    std::remove((obstacle + "/keep").c_str());
    ::rmdir(obstacle.c_str());
    EXPECT_EQ(readFile(cache.bin()), oldBin);
    EXPECT_EQ(readFile(cache.idx()), oldIdx);
    // The scan data itself could be written, but without an index it is of no use and must not
    // stay behind.
    EXPECT_FALSE(fileExists(cache.bin() + ".tmp"));
}

TEST(ScanWriter, AnUnclosedWriterClosesItselfAndRemoveFilesLeavesNothing)
{
    Cache cache("unclosed");
    // The writer leaves scope inside the lambda, so the warning from its destructor is captured
    // too.
    std::string out = stdoutOf([&] {
        GCMSDiskScanWriter writer(cache.c_str(), 2);
        addFlatScan(writer, 0, 1.0, 4);
    });
    EXPECT_EQ(out, "WARNING: file created by GCMSDiskScanWriter was not closed. Closing file now.\n");
    EXPECT_EQ(signalOfScan(cache.base, 0), 4);

    // removeFiles on an open writer over an existing cache: nothing remains,
    // and the destructor writes nothing back.
    out = stdoutOf([&] {
        GCMSDiskScanWriter writer(cache.c_str(), 2);
        addFlatScan(writer, 0, 1.0, 4);
        writer.removeFiles();
    });
    // No warning either: after removeFiles the destructor finds nothing left to close.
    EXPECT_EQ(out, "");
    for (const std::string& f : {cache.bin(), cache.idx(), cache.bin() + ".tmp", cache.idx() + ".tmp"})
        EXPECT_FALSE(fileExists(f)) << f;
    writeSmallCache(cache.base, 1);
    {
        // Here the cache is already in place when removeFiles runs, so the final files have to go,
        // not just the temporary ones.
        GCMSDiskScanWriter writer(cache.c_str(), 2);
        writer.close();
        writer.removeFiles();
    }
    EXPECT_FALSE(fileExists(cache.bin()));
    EXPECT_FALSE(fileExists(cache.idx()));
    // The constructor opens its output at once, so an unusable path is reported before any scan is
    // added.
    EXPECT_EQ(messageOf<GCMSDiskScanWriterException>([] { GCMSDiskScanWriter("/nonexistent-folder/x", 0); }),
              "Error opening cache-file.");
}

} // namespace
