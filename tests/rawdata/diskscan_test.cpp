// The GC-MS run on disk: spectra, ion chromatograms by position (mode 0) and
// by mass (modes 1, 2), nearest and tolerant ion look-ups, times and scans,
// the noise analysis on opening (its sampling, pooling, the index rewrite,
// an index that cannot be rewritten, per-scan records without points), scan
// copies, reloading peaks and replacing the provider. Small caches come from
// the tests' own encoder, so their contents are known value by value.

#include "gcms/rawdata/GCMSDiskScan.h"

#include "RunTestSupport.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/DataProvider.h"
#include "gcms/rawdata/SignalFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using gcms::BaselineStatistics;
using gcms::DataProviderException;
using gcms::NoSuchIonException;
using rawtest::CacheFiles;
using rawtest::messageOf;
using rawtest::stdoutOf;
using rawtest::TestCache;
using rawtest::valuesOf;
// Look-ups are chosen by argument type: 1u is an index or a scan number, while 100.5 or 10.9 is a
// mass or a time. The u suffixes in the calls below therefore decide which overload a check
// reaches.
typedef gcms::GCMSDiskScan<int, float> DiskScan;

// Four scans of mode 1 whose masses differ: ions 100, 100.5, 101 and 102.
TestCache sparseRun()
{
    TestCache c;
    c.mode = 1;
    // The fourth argument, 0.25, is the run's noise factor; the peak reloaded further down is
    // expected to carry exactly this value, not the 0.5 of the scans.
    c.run = BaselineStatistics(5, 1, 0, 0.25, 1000);
    // The third argument is the sum of the scan's signals, here 10 + 20 + 30 = 60. The scan means
    // have fractions and one is negative, so truncation toward zero (12.9 to 12, -3.7 to -3) shows
    // apart from rounding or flooring, which would give 13 or -4.
    c.addScan(0, 10.0, 60, {10, 20, 30}, {100.0f, 100.5f, 102.0f}, 0, BaselineStatistics(12.9, 2, 1, 0.5, 300));
    c.addScan(1, 10.5, 52, {11, 41}, {100.0f, 101.0f}, 0, BaselineStatistics(7.2, 2, 1, 0.5, 300));
    c.addScan(2, 11.0, 54, {22, 32}, {100.5f, 102.0f}, 0, BaselineStatistics(-3.7, 2, 1, 0.5, 300));
    c.addScan(3, 11.5, 112, {13, 23, 43, 33}, {100.0f, 100.5f, 101.0f, 102.0f}, 0,
              BaselineStatistics(5.0, 2, 1, 0.5, 300));
    return c;
}

TEST(DiskScan, ChromatogramsByMassTakeTheScanMeanWhereTheMassIsMissing)
{
    CacheFiles cache("sparse");
    sparseRun().write(cache.base);
    DiskScan run(cache.c_str());
    ASSERT_EQ(run.getNumberOfScans(), 4u);
    ASSERT_EQ(run.getNumberOfIons(), 4u);
    EXPECT_EQ(run.getLowestIon(), 100.0f);
    EXPECT_EQ(run.getHighestIon(), 102.0f);

    // Ion 100 is absent from scan 2 only, so that place holds the scan's mean -3.7 cut to -3,
    // while the other three places hold stored signals.
    EXPECT_EQ(valuesOf(run.getSIC(0u)), (std::vector<int>{10, 11, -3, 13}));
    EXPECT_EQ(valuesOf(run.getSIC(1u)), (std::vector<int>{20, 7, 22, 23}));
    // Ion 101 is absent from scans 0 and 2, which gives 12 and -3 around the stored 41 and 43.
    EXPECT_EQ(valuesOf(run.getSIC(2u)), (std::vector<int>{12, 41, -3, 43}));
    EXPECT_EQ(run.getSIC(3u)->getIon(), 102.0);
    EXPECT_EQ(*run.getSIC(3u)->times, (std::vector<double>{10.0, 10.5, 11.0, 11.5}));
    // Index 4 is one past the last of the four ions. The exception is the one for ions although
    // its text speaks of a scan, so type and text are both pinned.
    EXPECT_EQ(messageOf<NoSuchIonException>([&] { run.getSIC(4u); }), "No such scan.");

    // A listed mass is its index's chromatogram; any other inside the range
    // is every scan's baseline mean.
    EXPECT_EQ(valuesOf(run.getSIC(100.5)), (std::vector<int>{20, 7, 22, 23}));
    // 101.5 lies between two listed ions. It is not moved to a neighbour: the result keeps 101.5
    // as its ion and contains no stored signal.
    const auto between = run.getSIC(101.5);
    EXPECT_EQ(valuesOf(between), (std::vector<int>{12, 7, -3, 5}));
    EXPECT_EQ(between->getIon(), 101.5);
    // The range ends at the lowest and highest listed ion, 100 and 102. A mass outside it throws
    // instead of yielding a chromatogram of means.
    EXPECT_EQ(messageOf<NoSuchIonException>([&] { run.getSIC(99.0); }), "No such ion.");
    EXPECT_EQ(messageOf<NoSuchIonException>([&] { run.getSIC(102.5); }), "No such ion.");

    // Baseline correction: signals lowered by the truncated mean, 0 where the
    // mass is missing.
    run.setBaselineCorrection(true);
    EXPECT_TRUE(run.isBaselineCorrected());
    // Traced by scan: 10 - 12 = -2, 11 - 7 = 4, the missing mass gives 0, and 13 - 5 = 8. A
    // corrected signal can therefore be negative.
    EXPECT_EQ(valuesOf(run.getSIC(0u)), (std::vector<int>{-2, 4, 0, 8}));
}

TEST(DiskScan, ATolerantLookUpTakesTheFirstNearIonOrTheNextWhenAsNear)
{
    CacheFiles cache("tolerance");
    sparseRun().write(cache.base);
    DiskScan run(cache.c_str());
    struct Row {
        double ion, tolerance, chosen;
    };
    // The first three masses and their distances to 100.0 and 100.5 are exact in binary, so 100.25
    // is a true tie at 0.25 each way and not an effect of rounding.
    const Row rows[] = {
        {100.125, 0.5, 100.0},   // 100.5 is farther
        {100.25, 0.5, 100.5},    // equally far: the next listed ion
        {100.375, 0.5, 100.5},   // 100.0 is within, 100.5 nearer
        {101.6, 0.3, 101.6},     // none within: the ion itself
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ion);
        // The ion of the returned chromatogram reveals which candidate was taken. For 101.6 the
        // neighbours 101 and 102 are 0.6 and 0.4 away, both beyond 0.3, so the look-up goes on
        // with 101.6 itself.
        EXPECT_EQ(run.getSIC(row.ion, row.tolerance)->getIon(), row.chosen);
    }
}

TEST(DiskScan, ModeZeroTakesPositionsOfScanZero)
{
    CacheFiles cache("positions");
    TestCache c;
    c.mode = 0;
    c.run = BaselineStatistics(5, 1, 0, 0.25, 1000);
    c.addScan(0, 1.0, 0, {1, 2, 3}, {100.0f, 101.0f, 103.0f});
    c.addScan(1, 2.0, 0, {4, 5, 6}, {100.0f, 101.0f, 103.0f});
    // A position need not hold the same mass in every scan.
    c.addScan(2, 3.0, 0, {7, 8, 9}, {100.0f, 102.0f, 104.0f});
    c.write(cache.base);
    DiskScan run(cache.c_str());
    // Position 1 holds mass 101 in scans 0 and 1 but 102 in scan 2, and its signal 8 is still
    // taken. The ion reported is the one scan 0 has at that position.
    EXPECT_EQ(valuesOf(run.getSIC(1u)), (std::vector<int>{2, 5, 8}));
    EXPECT_EQ(run.getSIC(1u)->getIon(), 101.0);
    struct Row {
        double ion, chosen;
        std::vector<int> values;
    };
    // In this mode a mass outside the listed range does not throw: 50 and 200 go to the first and
    // last position of scan 0. For 101.9 the distances are 0.9 to 101 and 1.1 to 103.
    const Row rows[] = {{50.0, 100.0, {1, 4, 7}},
                        {100.0, 100.0, {1, 4, 7}},
                        {101.9, 101.0, {2, 5, 8}},    // 101 is strictly nearer
                        {102.0, 103.0, {3, 6, 9}},    // a tie takes the greater mass
                        {200.0, 103.0, {3, 6, 9}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ion);
        const auto sic = run.getSIC(row.ion);
        EXPECT_EQ(sic->getIon(), row.chosen);
        EXPECT_EQ(*sic->values, row.values);
    }

    CacheFiles shorter("short_scan");
    TestCache t;
    t.run = c.run;
    t.addScan(0, 1.0, 0, {1, 2, 3}, {100.0f, 101.0f, 103.0f});
    // Scan 1 ends at position 1, so position 2 is valid for scan 0 but has nothing to read here.
    // The look-up fails as a whole and does not fill the gap with a mean.
    t.addScan(1, 2.0, 0, {7, 8}, {100.0f, 102.0f});
    t.write(shorter.base);
    DiskScan shortRun(shorter.c_str());
    EXPECT_EQ(messageOf<DataProviderException>([&] { shortRun.getSIC(2u); }),
              "Wrong parameter. start must be lower than stop.");

    CacheFiles empty("empty_scan_zero");
    TestCache e;
    e.run = c.run;
    // Without points in scan 0 there is no mass to be nearest to, so the look-up by mass throws
    // even though scan 1 does hold 100.
    e.addScan(0, 1.0, 0, {}, {});
    e.addScan(1, 2.0, 0, {4}, {100.0f});
    e.write(empty.base);
    DiskScan emptyRun(empty.c_str());
    EXPECT_EQ(messageOf<NoSuchIonException>([&] { emptyRun.getSIC(100.0); }), "No such ion.");
}

TEST(DiskScan, SpectraCarryTheirStatistics)
{
    CacheFiles cache("spectra");
    sparseRun().write(cache.base);
    DiskScan run(cache.c_str());
    const auto s = run.getSpectrum(1u);
    EXPECT_EQ(*s->getIons(), (std::vector<float>{100.0f, 101.0f}));
    EXPECT_EQ(*s->getValues(), (std::vector<int>{11, 41}));
    EXPECT_EQ(s->getScan(), 1);
    EXPECT_EQ(s->getRT(), 10.5);
    EXPECT_EQ(s->getBaselineStatistics().mean, 7.2);
    // 10.9 is no stored time; the scan nearest to it is scan 2 at 11.0.
    EXPECT_EQ(run.getSpectrum(10.9)->getScan(), 2);

    run.setBaselineCorrection(true);
    const auto corrected = run.getSpectrum(1u);
    // The mean 7.2 is truncated to 7 before it is subtracted: 11 - 7 = 4 and 41 - 7 = 34.
    EXPECT_EQ(*corrected->getValues(), (std::vector<int>{4, 34}));
    // A corrected spectrum reports mean 0, since its baseline has been taken away, but keeps the
    // deviation 2, which a shift does not change.
    EXPECT_EQ(corrected->getBaselineStatistics().mean, 0.0);
    EXPECT_EQ(corrected->getBaselineStatistics().sd, 2.0);

    // The scan's own record still gives the uncorrected mean while correction is switched on; only
    // what a spectrum carries is adjusted.
    EXPECT_EQ(run.getScanBaselineStatistics(3).mean, 5.0);
    EXPECT_EQ(messageOf<DataProviderException>([&] { run.getBaselineStatistics(4); }),
              "DataProviderException: No such scan.");
    EXPECT_EQ(run.getBaselineStatisticsMap().size(), 4u);
}

TEST(DiskScan, TimesAndScans)
{
    CacheFiles cache("times");
    sparseRun().write(cache.base);   // 10.0, 10.5, 11.0, 11.5
    DiskScan run(cache.c_str());
    struct Row {
        double time;
        unsigned scan;
    };
    // 10.25 is exactly halfway between scans 0 and 1 and goes to the later one. Times before the
    // first or after the last scan are clamped to scan 0 or 3, without an exception.
    const Row rows[] = {{9.0, 0}, {10.0, 0}, {10.2, 0}, {10.25, 1}, {10.26, 1}, {11.5, 3}, {20.0, 3}};
    for (const Row& row : rows)
        EXPECT_EQ(run.getScanForTime(row.time), row.scan) << row.time;

    EXPECT_EQ(run.getRT(2u), 11.0);
    EXPECT_EQ(run.getRT(2.0), 11.0);
    // A fractional scan is interpolated linearly between its neighbours: 11.0 + 0.5 * (11.5 -
    // 11.0) = 11.25.
    EXPECT_EQ(run.getRT(2.5), 11.25);
    // Scan 3 is the last, so 3.5 would need a scan 4 as its right neighbour and is refused.
    EXPECT_EQ(messageOf<DataProviderException>([&] { run.getRT(3.5); }), "DataProviderException: No such scan.");
    // Above -1 the truncation is scan 0, and the line through scans 0 and 1
    // goes on before it; -1 and below truncate to no scan at all.
    EXPECT_EQ(run.getRT(-0.5), 9.75);
    for (double before : {-1.0, -1.5})
        EXPECT_EQ(messageOf<DataProviderException>([&] { run.getRT(before); }), "DataProviderException: No such scan.")
            << before;
    // The overload for whole scan numbers words its message without a blank after the colon, so
    // its text differs from that of the fractional overload.
    EXPECT_EQ(messageOf<DataProviderException>([&] { run.getRT(7u); }), "DataProviderException:No such scan.");
}

TEST(DiskScan, ReloadsAPeakFromItsDescription)
{
    CacheFiles cache("reload");
    sparseRun().write(cache.base);
    DiskScan run(cache.c_str());
    // The description covers scans 1 to 5 with the maximum at scan 2, while the run ends at scan
    // 3. This makes the reload run past the end by two scans.
    gcms::PeakEssential<float> description(100.5f, 1, 5, 2);
    description.setIntegral(77.0);
    const auto peak = run.reloadPeak(description);
    // Scans 1 .. 3 of the chromatogram of 100.5, -1 beyond the run.
    EXPECT_EQ(peak->getValues(), (std::vector<int>{7, 22, 23, -1, -1}));
    EXPECT_EQ(peak->getNoiseFactor(), 0.25);
    // The integral comes from the description and is not computed again from the reloaded values.
    EXPECT_EQ(peak->getIntegral(), 77.0);
    EXPECT_EQ(peak->getMaxScan(), 2u);
    // Rise 15 before the maximum, then 1 up and 24 down after it: wrong 1, right 39.
    EXPECT_NEAR(peak->getQuality(), 100.0 / 39.0, 1e-12);
}

// Statistics of every (ions / 50)-th smoothed chromatogram of the generator,
// pooled by their numbers of points.
struct SampledNoise {
    // Mean of the sampled chromatograms' means, each weighted by its number of points.
    double mean;
    // Median of the sampled noise factors. Unlike the mean, it does not take the numbers of points
    // into account.
    double nf;
};

SampledNoise sampledNoise(const rawtest::SyntheticRun& run, unsigned step)
{
    double weighted = 0, points = 0;
    std::vector<double> nfs;
    for (unsigned k = 0; k < run.parameters().masses; k += step) {
        // Smoothing must come before the statistics, because the expected values describe smoothed
        // chromatograms; raw counts would give other figures.
        const auto smoothed = tools::savitzkyGolaySmooth(run.ionCounts(k));
        const BaselineStatistics s = gcms::calculateBaselineStatistics(*smoothed, 15);
        weighted += s.mean * static_cast<double>(s.numberOfPoints);
        points += static_cast<double>(s.numberOfPoints);
        nfs.push_back(s.nf);
    }
    std::sort(nfs.begin(), nfs.end());
    const std::size_t n = nfs.size();
    // With an even count the median is the average of the two middle factors. That case arises
    // below, where 120 masses taken in steps of 2 leave 60 samples.
    return {weighted / points, n % 2 ? nfs[n / 2] : (nfs[n / 2 - 1] + nfs[n / 2]) / 2.0};
}

TEST(DiskScan, OpeningAnalysesMissingNoiseAndStoresIt)
{
    rawtest::RunParameters p = rawtest::smallRunParameters();
    p.masses = 120;
    p.scans = 300;
    p.compounds = 3;
    const rawtest::SyntheticRun synthetic(p);
    CacheFiles cache("noise");
    rawtest::writeRun(synthetic, cache.base, 2);

    rawtest::RecordingListener listener;
    double nf = 0;
    const std::string first = stdoutOf([&] {
        // The listener is called during construction, so the analysis is finished, and its calls
        // are recorded, before the first question is put to the run.
        DiskScan run(cache.c_str(), false, false, &listener);
        nf = run.getNoiseFactor();
        const SampledNoise expected = sampledNoise(synthetic, 2);
        EXPECT_EQ(run.getBaselineStatisticsMap().size(), 300u);
        EXPECT_DOUBLE_EQ(nf, expected.nf);
        EXPECT_NEAR(run.getDataProvider()->getRunStatistics().mean, expected.mean, 1e-9);
    });
    EXPECT_NE(first.find("INFORMATION: Noise was not analyzed before. Now analyzing noise..."), std::string::npos);
    // 120 ions / 50 gives every second chromatogram.
    ASSERT_EQ(listener.calls.size(), 60u);
    for (std::size_t i = 0; i < listener.calls.size(); ++i)
        EXPECT_EQ(listener.calls[i], std::make_pair(static_cast<std::uint32_t>(2 * i), 120u));

    const std::string second = stdoutOf([&] {
        DiskScan again(cache.c_str());
        // Compared exactly: the factor is read back from the index written by the first opening. A
        // missing INFORMATION line then confirms that nothing was measured a second time.
        EXPECT_EQ(again.getNoiseFactor(), nf);
    });
    EXPECT_EQ(second.find("INFORMATION"), std::string::npos);
}

TEST(DiskScan, AnIndexThatCannotBeRewrittenStaysAndTheRunOpens)
{
    const rawtest::SyntheticRun synthetic(rawtest::smallRunParameters());
    CacheFiles cache("locked");
    rawtest::writeRun(synthetic, cache.base, 2);
    const std::string before = rawtest::readFile(cache.idx());
    // A directory where the new index would be written makes the write fail.
    const std::string blocker = cache.idx() + ".tmp";
    // Asserted, because without the blocking directory the rewrite could succeed and the checks
    // below would say nothing about a failed write.
    ASSERT_EQ(::mkdir(blocker.c_str(), 0700), 0);
    std::string out;
    double nf = 0;
    out = stdoutOf([&] {
        DiskScan run(cache.c_str());
        nf = run.getNoiseFactor();
    });
    ::rmdir(blocker.c_str());
    EXPECT_NE(out.find("WARNING: "), std::string::npos);
    // The measured factor is used by the open run even though it could not be stored. The index is
    // compared byte for byte, so a half-written one would show too.
    EXPECT_GT(nf, 0.0);
    EXPECT_EQ(rawtest::readFile(cache.idx()), before);
}

TEST(DiskScan, PerScanStatisticsWithoutPointsAreMeasuredFromChromatograms)
{
    // Mode 0 records no per-scan statistics; pooling them would fail for
    // every scan after the first and leave nf at 0.
    const rawtest::SyntheticRun synthetic(rawtest::smallRunParameters());
    CacheFiles mode0("mode0"), mode2("mode2");
    rawtest::writeRun(synthetic, mode0.base, 0);
    rawtest::writeRun(synthetic, mode2.base, 2);
    double nf0 = 0, nf2 = 0;
    const std::string out = stdoutOf([&] {
        // The temporary run lives to the end of the statement, long enough for its noise factor to
        // be read.
        nf0 = DiskScan(mode0.c_str()).getNoiseFactor();
        nf2 = DiskScan(mode2.c_str()).getNoiseFactor();
    });
    EXPECT_EQ(out.find("ERROR: Error calculating global noise."), std::string::npos);
    EXPECT_GT(nf0, 0.0);
    // Both caches hold the same counts, and both factors are measured from chromatograms, so the
    // two modes have to agree to the last bit.
    EXPECT_EQ(nf0, nf2);
    EXPECT_DOUBLE_EQ(nf0, sampledNoise(synthetic, 1).nf);
}

TEST(DiskScan, PerScanStatisticsArePooledInScanOrder)
{
    CacheFiles cache("pooled");
    // No run statistics are set, so opening has to derive them. Every scan record has points, so
    // they are pooled from the records and no chromatogram is measured.
    TestCache c;
    c.mode = 1;
    c.addScan(0, 1.0, 0, {1}, {50.0f}, 0, BaselineStatistics(10, 2, 0, 0.5, 100));
    c.addScan(1, 2.0, 0, {1}, {50.0f}, 0, BaselineStatistics(20, 2, 0, 0.9, 100));
    c.addScan(2, 3.0, 0, {1}, {50.0f}, 0, BaselineStatistics(30, 4, 0, 0.7, 200));
    c.write(cache.base);
    const BaselineStatistics s = [&] {
        BaselineStatistics r;
        // The result is assigned to r while the temporary run still exists; a reference kept
        // beyond this statement could outlive the provider.
        stdoutOf([&] { r = DiskScan(cache.c_str()).getDataProvider()->getRunStatistics(); });
        return r;
    }();
    // Union of the samples: within-scan squares (99*4 + 99*4 + 199*16) plus
    // between-scan ones (100*12.5^2 + 100*2.5^2 + 200*7.5^2), over 399.
    EXPECT_DOUBLE_EQ(s.mean, 22.5);
    EXPECT_NEAR(s.sd, std::sqrt(31476.0 / 399.0), 1e-9);
    EXPECT_EQ(s.msd, 0.0);
    EXPECT_EQ(s.nf, 0.7);
    EXPECT_EQ(s.numberOfPoints, 400);
}

TEST(DiskScan, ModeTwoTicIsThePlainSum)
{
    const rawtest::SyntheticRun synthetic(rawtest::smallRunParameters());
    CacheFiles cache("tic");
    rawtest::writeRun(synthetic, cache.base, 2);
    // Held by a pointer so that only the opening, which may print, happens under capture while the
    // run itself stays usable afterwards.
    std::unique_ptr<DiskScan> run;
    stdoutOf([&] { run.reset(new DiskScan(cache.c_str())); });
    const auto tic = run->getTic();
    ASSERT_EQ(tic->values->size(), 600u);
    // The total ion chromatogram belongs to no single mass and carries -1 in place of one.
    EXPECT_EQ(tic->getIon(), -1.0);
    for (std::uint32_t s : {0u, 123u, 599u}) {
        const std::vector<int> counts = synthetic.scanCounts(s);
        double sum = 0;
        for (int v : counts)
            sum += v;
        // The sum is compared without tolerance: whole counts add up exactly in double at this
        // size.
        EXPECT_EQ((*tic->values)[s], sum);
        EXPECT_EQ((*tic->times)[s], synthetic.retentionTime(s));
    }
    EXPECT_EQ(valuesOf(run->getSIC(7u)), synthetic.ionCounts(7));
}

TestCache numberedRun(unsigned scans)
{
    TestCache c;
    c.mode = 1;
    c.run = BaselineStatistics(5, 1, 0, 0.5, 1000);
    for (unsigned s = 0; s < scans; ++s) {
        // Every figure follows from the scan number, so a copied record can be traced to its
        // source. Scan 10 has time 110, signals 10 and 21 at masses 60 and 71, mean 10 and noise
        // factor 1.1.
        c.addScan(s, 100.0 + s, 0, {int(s), int(2 * s) + 1}, {60.0f, 61.0f + s}, 0,
                  BaselineStatistics(s, 1, 0, 0.1 * (s + 1), 100));
    }
    return c;
}

TEST(DiskScan, CopiesARangeOfScansIntoAModeZeroCache)
{
    CacheFiles source("copy_source"), target("copy_target");
    numberedRun(14).write(source.base);
    DiskScan run(source.c_str());
    // Both ends belong to the range, so 10 to 12 gives three records. They are numbered anew from
    // 0 in the target.
    stdoutOf([&] { run.copyScans(10u, 12u, target.c_str()); });
    gcms::DataProvider<int, float> copy(target.c_str());
    EXPECT_EQ(copy.getDataMode(), 0u);
    ASSERT_EQ(copy.getRecordPositions().size(), 3u);
    for (std::uint32_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        copy.moveToScan(s);
        EXPECT_EQ(copy.getCurrentRT(), 110.0 + s);
        // The last position is included, so (0, 1) returns both points of the scan.
        const std::unique_ptr<int[]> v = copy.getSignals(0, 1);
        const std::unique_ptr<float[]> m = copy.getMasses(0, 1);
        EXPECT_EQ(v[0], int(10 + s));
        EXPECT_EQ(v[1], int(2 * (10 + s)) + 1);
        EXPECT_EQ(m[1], 71.0f + s);
        EXPECT_EQ(copy.getScanStatistics().at(s).mean, 10.0 + s);
        EXPECT_EQ(copy.getScanStatistics().at(s).nf, 0.1 * (11 + s));
    }
    // The scans' statistics travel with the copy, but the source's run factor of 0.5 does not: the
    // target is left as not yet analysed.
    EXPECT_EQ(copy.getRunStatistics().nf, 0.0);

    struct Range {
        double start, end;
        std::uint32_t scans;
        double firstTime;
    };
    // The scans of the first times at or after start and end.
    for (const Range& r : {Range{100.0, 102.0, 3, 100.0}, Range{100.5, 104.0, 4, 101.0}}) {
        SCOPED_TRACE(r.start);
        stdoutOf([&] { run.copyScans(r.start, r.end, target.c_str()); });
        gcms::DataProvider<int, float> byTime(target.c_str());
        EXPECT_EQ(byTime.getRecordPositions().size(), r.scans);
        EXPECT_EQ(byTime.getCurrentRT(), r.firstTime);
    }

    // The first pair runs backwards; in the second, 14 is one past the last scan, 13.
    for (auto bad : {std::make_pair(5u, 4u), std::make_pair(0u, 14u)})
        EXPECT_EQ(messageOf<DataProviderException>([&] { run.copyScans(bad.first, bad.second, target.c_str()); }),
                  "Invalid scan range.");
    // 99 lies before the first time and 114 after the last, 113; neither is clamped, unlike in a
    // look-up of a scan by time. Equal start and end times are refused as well.
    for (auto bad : {std::make_pair(99.0, 105.0), std::make_pair(100.0, 114.0), std::make_pair(105.0, 105.0)})
        EXPECT_EQ(messageOf<DataProviderException>([&] { run.copyScans(bad.first, bad.second, target.c_str()); }),
                  "Invalid scan range.");
}

TEST(DiskScan, ACopyThatFailsLeavesTheTargetAsItWas)
{
    CacheFiles source("failing_source"), target("failing_target");
    numberedRun(6).write(source.base);
    numberedRun(2).write(target.base);
    const std::string bin = rawtest::readFile(target.base + ".bin");
    const std::string idx = rawtest::readFile(target.idx());
    // Cut the scan file inside the record of scan 3.
    const std::string whole = rawtest::readFile(source.base + ".bin");
    // Scans 0 to 2 stay readable, so the copy is already under way when it fails. A failure at the
    // first scan would not show whether output begun earlier is discarded.
    rawtest::writeFile(source.base + ".bin", whole.substr(0, whole.size() * 3 / 5));
    DiskScan run(source.c_str());
    std::string error;
    // The exception is turned into its text inside the capture, so it never passes through
    // stdoutOf.
    stdoutOf([&] { error = messageOf<DataProviderException>([&] { run.copyScans(0u, 5u, target.c_str()); }); });
    EXPECT_EQ(error, "IO-Failure during moveToScan.");
    EXPECT_EQ(rawtest::readFile(target.base + ".bin"), bin);
    EXPECT_EQ(rawtest::readFile(target.idx()), idx);
    // Both files are written under temporary names first, and a failed copy has to remove these as
    // well as leave the old pair alone.
    EXPECT_FALSE(rawtest::fileExists(target.base + ".bin.tmp"));
    EXPECT_FALSE(rawtest::fileExists(target.idx() + ".tmp"));
}

TEST(DiskScan, ANewProviderBringsItsOwnStatistics)
{
    CacheFiles a("provider_a"), b("provider_b");
    numberedRun(3).write(a.base);
    TestCache other = numberedRun(3);
    for (auto& e : other.entries)
        e.statistics.mean += 1000;
    other.write(b.base);
    DiskScan run(a.c_str());
    // Asked once before the exchange, so that statistics remembered from the first provider would
    // show up in the second answer.
    EXPECT_EQ(run.getScanBaselineStatistics(2).mean, 2.0);
    // The test keeps no pointer to the new provider and does not delete it.
    run.setDataProvider(new gcms::DataProvider<int, float>(b.c_str()));
    EXPECT_EQ(run.getScanBaselineStatistics(2).mean, 1002.0);
    // A spectrum takes its statistics by another route than the direct question above, so it is
    // checked separately.
    EXPECT_EQ(run.getSpectrum(2u)->getBaselineStatistics().mean, 1002.0);
}

} // namespace
