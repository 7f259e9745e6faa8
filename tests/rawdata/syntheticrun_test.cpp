// The synthetic run generator that the raw-data tests and benchmarks share
// (its determinism, its parameters, its Poisson counts), and a synthetic run
// written in each data mode and read back completely.

#include "SyntheticRun.h"

#include "RawDataTestSupport.h"

#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/DataProvider.h"
#include "gcms/rawdata/SignalPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using gcms::BaselineStatistics;
using rawtest::RunParameters;
using rawtest::SyntheticRun;

// Sets only the size, 600 scans by 60 masses with five compounds; each other field, the seed
// included, keeps its default. Two calls therefore describe the same run.
RunParameters smallRun()
{
    RunParameters p;
    p.scans = 600;
    p.masses = 60;
    p.compounds = 5;
    return p;
}

TEST(SyntheticRun, IsDeterministicForASeed)
{
    // Two generators are built separately from equal parameters, so agreement shows that nothing
    // but the parameters feeds the counts. The third differs from them in its seed alone.
    const SyntheticRun a(smallRun()), b(smallRun());
    RunParameters other = smallRun();
    other.seed = 2;
    const SyntheticRun c(other);
    EXPECT_EQ(a.scanCounts(300), b.scanCounts(300));
    EXPECT_EQ(a.compounds()[2].centre, b.compounds()[2].centre);
    EXPECT_NE(a.scanCounts(300), c.scanCounts(300));
    // The first draws of seed 1, from a separate Python transcription of the
    // published SplitMix64 seeding and xoshiro256** (which gives SplitMix64's
    // known first output 0xe220a8397b1dcdaf for seed 0).
    rawtest::Random r(1);
    EXPECT_EQ(r.next(), 0xb3f2af6d0fc710c5ull);
    EXPECT_EQ(r.next(), 0x853b559647364ceaull);
    EXPECT_EQ(r.next(), 0x92f89756082a4514ull);
    std::vector<float> mz1, mz2;
    std::vector<int> v1, v2;
    a.profileScan(123, 24, mz1, v1);
    b.profileScan(123, 24, mz2, v2);
    EXPECT_EQ(v1, v2);
    EXPECT_EQ(mz1.size(), 60u * 24u);
    EXPECT_TRUE(std::is_sorted(mz1.begin(), mz1.end()));
}

TEST(SyntheticRun, KeepsToItsParameters)
{
    const SyntheticRun run;   // 3000 x 500, 20 compounds
    const RunParameters& p = run.parameters();
    ASSERT_EQ(run.compounds().size(), 20u);
    ASSERT_EQ(run.massAxis().size(), 500u);
    // The 500 masses run from 50 to 549, which is 50 + 499 with a mean step of one.
    EXPECT_EQ(run.massAxis().front(), 50.0f);
    EXPECT_EQ(run.massAxis().back(), 549.0f);
    for (std::size_t i = 0; i < run.compounds().size(); ++i) {
        const rawtest::SyntheticCompound& c = run.compounds()[i];
        SCOPED_TRACE(i);
        EXPECT_GE(c.centre, 40.0);
        // The last scan of 3000 is number 2999, so a centre lies between 40 and 2959 and each peak
        // has 40 scans on either side.
        EXPECT_LE(c.centre, 2999.0 - 40.0);
        if (i > 0) {
            // The difference is signed, so this checks ascending order as well as the distance: a
            // compound out of order would give a negative value.
            EXPECT_GE(c.centre - run.compounds()[i - 1].centre, 30.0);
        }
        EXPECT_GE(c.ions.size(), 15u);
        EXPECT_LE(c.ions.size(), 25u);
        EXPECT_TRUE(std::is_sorted(c.ions.begin(), c.ions.end()));
        // A set drops duplicates, so equal sizes mean that no ion occurs twice within a compound.
        EXPECT_EQ(std::set<float>(c.ions.begin(), c.ions.end()).size(), c.ions.size());
        EXPECT_GE(c.apex, 5000.0);
        EXPECT_LE(c.apex, 50000.0);
        int bases = 0;
        for (std::size_t k = 0; k < c.ions.size(); ++k) {
            EXPECT_GE(c.heights[k], 0.03 * c.apex);
            EXPECT_LE(c.heights[k], c.apex);
            if (c.heights[k] == c.apex && c.ions[k] == c.baseIon)
                ++bases;
        }
        EXPECT_EQ(bases, 1);
        // The expected count at the apex scan is the baseline plus the
        // Gaussian at the fractional offset.
        const std::uint32_t s = static_cast<std::uint32_t>(std::lround(c.centre));
        // The ions, heights and massIndices run in parallel, so the base ion's place in the first
        // also picks its column of the mass axis.
        const std::size_t k = std::find(c.ions.begin(), c.ions.end(), c.baseIon) - c.ions.begin();
        // Dividing by 4 makes the Gaussian's sigma two scans. A centre of 100.4 rounds to scan
        // 100, 0.4 off, and leaves exp(-0.02), about 98 % of the apex. It is a lower bound, which
        // still holds if another compound adds to the same mass; 1e-9 absorbs rounding.
        EXPECT_GE(run.expected(s, c.massIndices[k]),
                  p.baseline + c.apex * std::exp(-0.5 * (s - c.centre) * (s - c.centre) / 4.0) - 1e-9);
    }
    // Four scans take 1.0, so the scan interval is 0.25, which a double holds exactly; that
    // permits comparing for equality.
    EXPECT_EQ(run.retentionTime(0), 240.0);
    EXPECT_EQ(run.retentionTime(4), 241.0);
}

TEST(SyntheticRun, PoissonCountsHaveTheirMeanAndVariance)
{
    // Each mean gets a new generator with the same seed, so its result does not depend on the
    // means tried before it.
    for (double mean : {0.5, 3.0, 20.0, 1000.0, 40000.0}) {
        SCOPED_TRACE(mean);
        rawtest::Random random(99);
        const int n = 20000;
        double sum = 0, squares = 0;
        for (int i = 0; i < n; ++i) {
            const double k = static_cast<double>(random.poisson(mean));
            ASSERT_GE(k, 0.0);
            sum += k;
            squares += k * k;
        }
        // For a mean of 3 the tolerance below is 5 * sqrt(3 / 20000), about 0.061.
        const double m = sum / n;
        const double v = (squares - n * m * m) / (n - 1);
        // Five standard errors of the mean; the variance within 5 %.
        EXPECT_NEAR(m, mean, 5.0 * std::sqrt(mean / n));
        // A Poisson variance equals its mean, so the ratio should be 1 whatever the mean.
        EXPECT_NEAR(v / mean, 1.0, 0.05);
    }
    rawtest::Random random(5);
    EXPECT_EQ(random.poisson(0.0), 0);
    EXPECT_EQ(random.poisson(-1.0), 0);
}

typedef rawtest::CacheFiles Cache;

// What the reader must give back for one scan.
struct ExpectedScan {
    // Runs in parallel with masses. For mode 1 both hold only the points kept by the reduction.
    std::vector<int> values;
    std::vector<float> masses;
    // Not always the sum of the values above: in mode 1 it is calculated from the whole scan,
    // before points are dropped.
    double tic;
    BaselineStatistics statistics;
};

// Reads the file through a new provider and compares it scan by scan, then over the whole run. The
// writer must be closed first. Numbers are compared exactly, so a rounding on the way through the
// file would fail.
void expectReadBack(const std::string& base, const SyntheticRun& run, const std::vector<ExpectedScan>& expected,
                    std::uint32_t mode)
{
    gcms::DataProvider<int, float> p(base.c_str());
    EXPECT_EQ(p.getDataMode(), mode);
    // The loop indexes by scan, so a wrong count has to stop here. The assertion leaves this
    // helper only, not the calling test.
    ASSERT_EQ(p.getRecordPositions().size(), expected.size());
    std::set<float> ions;
    for (std::uint32_t s = 0; s < expected.size(); ++s) {
        const ExpectedScan& e = expected[s];
        SCOPED_TRACE(s);
        p.moveToScan(s);
        ASSERT_EQ(p.getNumberOfValues(), e.values.size());
        EXPECT_EQ(p.getCurrentRT(), run.retentionTime(s));
        EXPECT_EQ(p.getScanTimes().at(s), run.retentionTime(s));
        // The retention time is a floating-point key, so the lookup finds the scan only if the
        // time came back unchanged to the last bit.
        EXPECT_EQ(p.getTimeIndex().at(run.retentionTime(s)), s);
        EXPECT_EQ(p.getCurrentTic(), e.tic);
        EXPECT_EQ(p.getScanTics().at(s), e.tic);
        const BaselineStatistics& st = p.getScanStatistics().at(s);
        EXPECT_EQ(st.mean, e.statistics.mean);
        EXPECT_EQ(st.sd, e.statistics.sd);
        // NaN is unequal even to itself, so two NaN values need their own test to count as a
        // match.
        EXPECT_TRUE(st.msd == e.statistics.msd || (std::isnan(st.msd) && std::isnan(e.statistics.msd)));
        EXPECT_EQ(st.nf, e.statistics.nf);
        EXPECT_EQ(st.numberOfPoints, e.statistics.numberOfPoints);
        // The ranges below include their last index. For an empty scan the unsigned n - 1 would
        // wrap round to 4294967295.
        if (e.values.empty())
            continue;
        const std::uint32_t n = p.getNumberOfValues();
        const std::unique_ptr<int[]> v = p.getSignals(0, n - 1);
        const std::unique_ptr<float[]> m = p.getMasses(0, n - 1);
        ASSERT_EQ(std::vector<int>(v.get(), v.get() + n), e.values);
        ASSERT_EQ(std::vector<float>(m.get(), m.get() + n), e.masses);
        ions.insert(e.masses.begin(), e.masses.end());
        EXPECT_EQ(p.getSignal(e.masses[n / 2]), e.values[n / 2]);
    }
    // The set has merged the masses of the scans, sorted and without duplicates; the reader's list
    // must have the same order and hold no mass that occurs in no scan.
    EXPECT_EQ(*p.getIons(), std::vector<float>(ions.begin(), ions.end()));
}

TEST(SyntheticRun, WrittenInEachModeReadsBackWhole)
{
    const SyntheticRun run(smallRun());
    for (int mode : {0, 2}) {
        for (bool share : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (share ? ", shared masses" : ""));
            Cache cache("roundtrip");
            std::vector<ExpectedScan> expected;
            {
                gcms::GCMSDiskScanWriter writer(cache.base.c_str(), mode);
                run.writeCentroided(writer, share);
                for (std::uint32_t s = 0; s < run.parameters().scans; ++s) {
                    const std::vector<int> values = run.scanCounts(s);
                    double sum = 0;
                    for (int v : values)
                        sum += v;
                    // The two modes differ in their expected total: the plain sum for mode 2, the
                    // writer's own calculation for mode 0.
                    const double tic = mode == 2 ? sum : writer.calculateTic(values);
                    // The expected masses are the full axis whether or not the scans share them,
                    // so sharing must make no difference to a reader.
                    expected.push_back({values, run.massAxis(), tic, BaselineStatistics()});
                }
                writer.close();
            }
            expectReadBack(cache.base, run, expected, static_cast<std::uint32_t>(mode));
        }
    }
}

TEST(SyntheticRun, ProfileScansWrittenInModeOneReadBackReduced)
{
    RunParameters p = smallRun();
    p.scans = 120;
    p.compounds = 2;
    p.margin = 30;
    const SyntheticRun run(p);
    Cache cache("roundtrip1");
    std::vector<ExpectedScan> expected;
    std::size_t stored = 0, given = 0;
    {
        gcms::GCMSDiskScanWriter writer(cache.base.c_str(), 1);
        // Captures follow one another here and in the loop; they must not nest.
        rawtest::stdoutOf([&] { run.writeProfile(writer, 24); });
        for (std::uint32_t s = 0; s < p.scans; ++s) {
            std::vector<float> mz;
            std::vector<int> values;
            run.profileScan(s, 24, mz, values);
            ExpectedScan e;
            rawtest::stdoutOf([&] {
                // The statistics come first, since the peak search below takes them as input.
                e.statistics = gcms::calculateBaselineStatistics(values, 100);
                e.tic = writer.calculateTic(values);
                std::vector<bool> keep(values.size(), false);
                // A peak's end belongs to it. Flags rather than copies keep a point once when
                // peaks touch: 10 to 14 and 14 to 18 give nine points, not ten.
                for (const auto& peak : gcms::findSignalPeaks(values, 5.0, -3.0, 30.0, true, &e.statistics))
                    for (std::uint64_t i = peak.getBegin(); i <= peak.getEnd(); ++i)
                        keep[i] = true;
                // Going through the flags by index keeps the points in mass order, whatever the
                // order of the peaks.
                for (std::size_t i = 0; i < values.size(); ++i) {
                    if (keep[i]) {
                        e.values.push_back(values[i]);
                        e.masses.push_back(mz[i]);
                    }
                }
            });
            given += values.size();
            stored += e.values.size();
            expected.push_back(e);
        }
        writer.close();
    }
    // The reduction keeps the peaks of the compounds' scans, not every point.
    EXPECT_GT(stored, 0u);
    EXPECT_LT(stored, given);
    rawtest::stdoutOf([&] { expectReadBack(cache.base, run, expected, 1); });
}

} // namespace
