// The peak selector: inclusive ion and scan bounds, the order of the
// results, windows by time and by retention index, and the calibration it
// needs for the latter.

#include "gcms/rawdata/PeakSelector.h"

#include "RunTestSupport.h"

#include "gcms/model/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using gcms::BaselineStatistics;
using gcms::Compound;
using gcms::PeakEssential;
using rawtest::CacheFiles;
using rawtest::TestCache;
typedef gcms::GCMSDiskScan<int, float> DiskScan;

// Ten scans at 100, 102, ... seconds; the signal of ion m in scan s is
// 10 * s + (m - 70) * 2 (70 -> 10 s, 70.5 -> 10 s + 1, ...).
TestCache selectorRun(const std::map<double, double>& calibration)
{
    TestCache c;
    c.mode = 2;
    // The 0.5 here is the noise factor that RebuildsThePeaksFromTheRun expects from a selected
    // peak.
    c.run = BaselineStatistics(5, 1, 0, 0.5, 1000);
    c.calibration = calibration;
    const std::vector<float> masses = {70.0f, 70.5f, 71.0f, 72.0f};
    // The values run parallel to masses: scan 3, at 106 s, holds 30, 31, 32 and 34.
    for (unsigned s = 0; s < 10; ++s) {
        std::vector<int> values;
        for (float m : masses)
            values.push_back(int(10 * s) + int((m - 70.0f) * 2));
        c.addScan(s, 100.0 + 2.0 * s, 0, values, masses);
    }
    return c;
}

// Each description gives ion, first scan, last scan and scan of the maximum, but no intensities.
// The caller owns the returned compound and must delete it.
Compound<int, float>* compoundWith(const std::vector<PeakEssential<float>>& descriptions)
{
    std::vector<float> ions;
    std::vector<PeakEssential<float>*> peaks;
    for (const auto& d : descriptions) {
        ions.push_back(d.getIon());
        peaks.push_back(new PeakEssential<float>(d));
    }
    Compound<int, float>* c =
        new Compound<int, float>(100.0, new std::vector<int>(ions.size(), 100), new std::vector<float>(ions), 1.0f);
    c->setPeaks(peaks);
    return c;
}

// Ion and first scan together tell the five peaks of the fixture apart. Exact comparison works
// because ions such as 70.5 have an exact float value.
struct Selected {
    float ion;
    unsigned begin;
    bool operator==(const Selected& o) const { return ion == o.ion && begin == o.begin; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Selected
// for failures to print readable pairs.
void PrintTo(const Selected& s, std::ostream* os)
{
    *os << "(" << s.ion << ", " << s.begin << ")";
}

std::vector<Selected> summary(const gcms::PeakSelector::PeakList& peaks)
{
    std::vector<Selected> out;
    for (const auto& p : peaks)
        out.push_back({p->getIon(), p->getBegin()});
    return out;
}

class PeakSelectorTest : public testing::Test {
protected:
    // Must run first in each test: until then run and selector are null.
    void open(const std::map<double, double>& calibration)
    {
        selectorRun(calibration).write(cache.base);
        run.reset(new DiskScan(cache.c_str()));
        // The peaks are listed out of order, ion 70 from scan 2 before 70 from scan 0 and 72
        // before 70.5, so a missing sort would show.
        compounds = {compoundWith({PeakEssential<float>(70.0f, 2, 6, 4), PeakEssential<float>(71.0f, 1, 5, 3)}),
                     compoundWith({PeakEssential<float>(70.0f, 0, 3, 2), PeakEssential<float>(72.0f, 5, 9, 7)}),
                     compoundWith({PeakEssential<float>(70.5f, 3, 8, 5)})};
        selector.reset(new gcms::PeakSelector(run.get(), compounds));
    }
    void TearDown() override
    {
        // The selector goes before the compounds it was built from. As members, run is then
        // destroyed before cache, which is declared first.
        selector.reset();
        for (auto* c : compounds)
            delete c;
    }

    CacheFiles cache{"selector"};
    std::unique_ptr<DiskScan> run;
    std::vector<Compound<int, float>*> compounds;
    std::unique_ptr<gcms::PeakSelector> selector;
};

TEST_F(PeakSelectorTest, BoundsAreInclusiveAndResultsSortedByIonThenFirstScan)
{
    open({{100.0, 1000.0}, {118.0, 1900.0}});
    ASSERT_EQ(selector->getPeaks().size(), 5u);
    EXPECT_EQ(selector->getRun(), run.get());
    struct Row {
        const char* name;
        float low, high;
        unsigned begin, end;
        std::vector<Selected> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scan window tests the maximum of a peak, not its extent: "one_scan" covers scans 3 and
    // 4, yet the peak over scans 0 to 3 stays out because its maximum is at 2. Reversed bounds and
    // NaN give an empty list, not an error.
    const Row rows[] = {
        // Maxima 4 and 2 of ion 70 and 5 of 70.5, the scan bounds included.
        {"ion_and_scan_window", 69.75f, 70.5f, 2, 5, {{70.0f, 0}, {70.0f, 2}, {70.5f, 3}}},
        {"one_scan", 70.0f, 70.0f, 3, 4, {{70.0f, 2}}},
        {"all", 0.0f, 1000.0f, 0, 100, {{70.0f, 0}, {70.0f, 2}, {70.5f, 3}, {71.0f, 1}, {72.0f, 5}}},
        {"begin_after_end", 0.0f, 1000.0f, 6, 5, {}},
        {"not_a_number", nan, nan, 0, 100, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(summary(selector->select(row.low, row.high, row.begin, row.end)), row.expected);
    }
}

TEST_F(PeakSelectorTest, RebuildsThePeaksFromTheRun)
{
    open({{100.0, 1000.0}, {118.0, 1900.0}});
    const auto peaks = selector->select(70.5f, 70.5f, 0, 9);
    ASSERT_EQ(peaks.size(), 1u);
    // Scans 3 to 8, both ends included, each worth 10 * s + 1.
    EXPECT_EQ(peaks.front()->getValues(), (std::vector<int>{31, 41, 51, 61, 71, 81}));
    EXPECT_EQ(peaks.front()->getNoiseFactor(), 0.5);
    // The maximum is the one described, not searched for again: the highest rebuilt value, 81, is
    // at scan 8.
    EXPECT_EQ(peaks.front()->getMaxScan(), 5u);
}

TEST_F(PeakSelectorTest, WindowsByTimeAndByRetentionIndex)
{
    // RI = 1000 + 50 (RT - 100): scan s has RT 100 + 2 s and RI 1000 + 100 s.
    open({{100.0, 1000.0}, {118.0, 1900.0}});
    // Scan 2 has time 104 and index 1200, scan 5 has 110 and 1500, so both windows must select
    // alike.
    const std::vector<Selected> scans2to5 = {{70.0f, 0}, {70.0f, 2}, {70.5f, 3}};
    EXPECT_EQ(summary(selector->selectByTime(69.75f, 70.5f, 104.0, 110.0)), scans2to5);
    EXPECT_EQ(summary(selector->selectByRetentionIndex(69.75f, 70.5f, 1200.0, 1500.0)), scans2to5);
    // The nearest scan wins: 105.1 lies past 105, the midpoint between scans 2 and 3, and index
    // 1349 just short of 1350, the midpoint between 3 and 4.
    EXPECT_EQ(selector->scanOfRetentionTime(105.1), 3u);
    EXPECT_EQ(selector->scanOfRetentionIndex(1349.0), 3u);
}

TEST_F(PeakSelectorTest, ARetentionIndexWindowNeedsTwoCalibrationPoints)
{
    open({{100.0, 1000.0}});
    // One point fixes no slope, so a retention index cannot be turned into a time.
    EXPECT_THROW(selector->scanOfRetentionIndex(1200.0), gcms::DataProviderException);
    EXPECT_THROW(selector->selectByRetentionIndex(0.0f, 1000.0f, 1000.0, 1500.0), gcms::DataProviderException);
    // Times need no calibration.
    EXPECT_EQ(selector->selectByTime(0.0f, 1000.0f, 100.0, 118.0).size(), 5u);
}

} // namespace
