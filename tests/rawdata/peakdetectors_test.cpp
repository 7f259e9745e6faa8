// Chromatographic peak detectors: the signal-to-noise test with its robust
// baseline, where the derivative detector starts, turns, ends and drops
// candidates, shoulders, the fall-back baseline, flank widening, and the
// matched-filter detector. Positions were worked out by hand from the
// 5-point derivative (d = slope for a straight ramp), which the comments give.

#include "gcms/rawdata/AbstractPeakDetector.h"
#include "gcms/rawdata/DefaultPeakDetector.h"
#include "gcms/rawdata/MatchedPeakDetector.h"

#include "RawDataTestSupport.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/Statistics.h"
#include "gcms/rawdata/SignalFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using gcms::BaselineStatistics;
using gcms::Chromatogram;
using rawtest::stderrOf;
using rawtest::stdoutOf;

typedef gcms::DefaultPeakDetector<int, float> IntDetector;
typedef gcms::Peak<int, float> IntPeak;

struct Span {
    unsigned begin, end, max;
    bool operator==(const Span& o) const { return begin == o.begin && end == o.end && max == o.max; }
};

void PrintTo(const Span& s, std::ostream* os)
{
    *os << "(" << s.begin << ", " << s.end << ", " << s.max << ")";
}

template <typename P>
Span spanOf(const P& p)
{
    return {p.getBegin(), p.getEnd(), p.getMaxScan()};
}

template <typename T>
Chromatogram<T> chromatogramOf(const std::vector<T>& values, double ion = 100.0)
{
    return Chromatogram<T>(new std::vector<T>(values), new std::vector<double>(values.size()), ion);
}

std::vector<Span> spansOf(const std::list<IntPeak>& peaks)
{
    std::vector<Span> out;
    for (const IntPeak& p : peaks)
        out.push_back(spanOf(p));
    return out;
}

// Records every candidate that reaches the acceptance test; the first
// `rejections` candidates are refused, the others accepted without the
// signal-to-noise test.
class RecordingDetector : public IntDetector {
public:
    bool acceptPeak(PeakType& peak) override
    {
        candidates.push_back(spanOf(peak));
        if (rejections > 0) {
            --rejections;
            return false;
        }
        return true;
    }
    std::vector<Span> candidates;
    int rejections = 0;
};

// Counts the baseline analyses and can make them fail.
class FailingBaselineDetector : public IntDetector {
public:
    BaselineStatistics calculateBaselineStatistics(const std::vector<int>& values, const std::vector<float>& derivative,
                                                   const std::uint64_t& w) const override
    {
        ++analyses;
        if (fail)
            throw tools::ArithmeticException("test failure");
        return IntDetector::calculateBaselineStatistics(values, derivative, w);
    }
    mutable int analyses = 0;
    bool fail = false;
};

IntPeak peakOf(const std::vector<int>& values, unsigned maxOffset)
{
    return IntPeak(100.0f, 0, static_cast<unsigned>(values.size() - 1), maxOffset, values, 1.0);
}

TEST(SignalToNoise, TheRobustBaselineUsesTheLowerHalfOfTheResiduals)
{
    // Start line flat at 0; residuals 0 (offset 0), 100 (offset 3), 400
    // (offset 4); the fit through (0, 0) and (3, 100) gives 133.33 at the
    // apex; noise unit sqrt(400) = 20; (400 - 133.33) / 20 = 13.33 < 20.
    IntDetector detector;
    IntPeak peak = peakOf({0, 0, 0, 100, 400, 100, 0, 0, 0}, 4);
    EXPECT_FALSE(detector.checkSignalToNoise(peak));
    EXPECT_NEAR(peak.getSignalToNoise(), 40.0 / 3.0, 1e-6);
    // A tenth of the noise unit passes the same peak: 133.3 >= 20.
    detector.setNoiseFactor(0.1);
    EXPECT_TRUE(detector.acceptPeak(peak));
    EXPECT_NEAR(peak.getSignalToNoise(), 400.0 / 3.0, 1e-5);
}

TEST(SignalToNoise, TheStartLineIsTurnedBelowEveryValue)
{
    // Minima 60 (offset 0) and 0 (offset 6, the pivot); the line from 60 to 0
    // lies 20 above the 20 at offset 2, so it is turned through (2, 20):
    // slope -5, intercept 30. Residuals 30, 375, 0, 5, 10, 15 (offset 6 keeps
    // no entry of its own for 0): the lower four are offsets 2 to 5, all 20,
    // so the baseline is flat at 20 and the signal 380. Unturned, the fit
    // would run through offsets 0, 3, 5 and give 352.6.
    IntPeak peak = peakOf({60, 400, 20, 20, 20, 20, 0}, 1);
    IntDetector detector;
    EXPECT_FALSE(detector.checkSignalToNoise(peak));   // 380 < 20 * sqrt(400)
    EXPECT_NEAR(peak.getSignalToNoise(), 19.0, 1e-6);
    detector.setNoiseFactor(0.5);
    EXPECT_TRUE(detector.checkSignalToNoise(peak));
    EXPECT_NEAR(peak.getSignalToNoise(), 38.0, 1e-6);
}

TEST(SignalToNoise, RejectionsAndTheFlatPeak)
{
    IntDetector detector;
    IntPeak tooShort(100.0f, 0, 1, 1, {5, 10}, 1.0);
    EXPECT_NE(stderrOf([&] { EXPECT_FALSE(detector.checkSignalToNoise(tooShort)); }).find("Peak size is to small: 2"),
              std::string::npos);

    IntPeak zero = peakOf({0, 0, 0}, 1);
    EXPECT_NE(stdoutOf([&] { EXPECT_FALSE(detector.checkSignalToNoise(zero)); })
                  .find("WARNING: can not calculate noise units for s/n ratio. Rejecting this peak."),
              std::string::npos);

    // Both minima are the apex: no start line, a signal that is not a number.
    IntPeak flat = peakOf({50, 50, 50, 50, 50}, 2);
    EXPECT_TRUE(detector.checkSignalToNoise(flat));
    EXPECT_TRUE(std::isnan(flat.getSignalToNoise()));
}

struct CandidateCase {
    const char* name;
    std::vector<int> values;
    int rejections;
    std::vector<Span> candidates;
    std::vector<Span> peaks;
};

class DefaultDetection : public testing::TestWithParam<CandidateCase> {};

TEST_P(DefaultDetection, FindsTheCandidatesWorkedOutByHand)
{
    const CandidateCase& c = GetParam();
    RecordingDetector detector;
    detector.rejections = c.rejections;
    Chromatogram<int> chromatogram = chromatogramOf(c.values);
    const std::list<IntPeak> peaks = detector.detectPeaks(chromatogram);
    EXPECT_EQ(detector.candidates, c.candidates);
    EXPECT_EQ(spansOf(peaks), c.peaks);
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<int> ramp(int from, int to, int step)
{
    std::vector<int> out;
    for (int v = from; step > 0 ? v <= to : v >= to; v += step)
        out.push_back(v);
    return out;
}

const std::vector<int> kSymmetricPeak = {20, 60, 130, 230, 360, 500, 600, 500, 360, 230, 130, 60, 20};

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultDetection,
    testing::Values(
        // d = 0 0 2 9 22 16 0 -16 -22 -9 -2 0 0 0: starts at 4, turns at 7,
        // ends before 10 (-2, 0 above -5).
        CandidateCase{"fourteen_values", {0, 0, 0, 0, 10, 40, 90, 40, 10, 0, 0, 0, 0, 0}, 0, {{4, 9, 6}}, {{4, 9, 6}}},
        // A ramp of slope 5 has d = 5 everywhere inside: never above 10.
        CandidateCase{"no_steep_rise", concat({std::vector<int>(6, 0), ramp(5, 100, 5), ramp(95, 0, -5),
                                               std::vector<int>(6, 0)}),
                      0, {}, {}},
        // Rise to 120 at 11, then d = -3: the turning pair at 13, 14 is
        // above -5, so the end is 12, the apex: dropped.
        CandidateCase{"shallow_descent", concat({std::vector<int>(8, 0), ramp(30, 120, 30), ramp(117, 0, -3),
                                                 std::vector<int>(8, 0)}),
                      0, {}, {}},
        // d = 14, 32, 57, ... from 7 on: a rejected candidate lets the scan
        // resume one position after its start, which starts again at once.
        CandidateCase{"rejected_resumes_after_begin", concat({std::vector<int>(8, 0), kSymmetricPeak,
                                                              std::vector<int>(10, 0)}),
                      2, {{7, 21, 14}, {8, 21, 14}, {9, 21, 14}}, {{9, 21, 14}}}),
    [](const testing::TestParamInfo<CandidateCase>& info) { return std::string(info.param.name); });

// Baseline 100; a peak of 1000 that falls to a plateau at 100 + `level`,
// then a bump rising with slope 8 (d never above 10) and falling with -40.
std::vector<int> shoulderSignal(int level)
{
    const int plateau = 100 + level;
    return concat({std::vector<int>(30, 100), {150, 300, 600, 1000, 1100, 1000, 700, plateau + 100, plateau + 20},
                   std::vector<int>(4, plateau), ramp(plateau + 8, plateau + 80, 8),
                   ramp(plateau + 40, 100, -40), std::vector<int>(30, 100)});
}

TEST(DefaultDetection, APeakEndingAboveAFifthOfItsHeightStartsAShoulder)
{
    struct Row {
        int level;
        std::vector<Span> peaks;
    };
    // The first peak ends at 39 on the plateau; the bump's derivative stays
    // at or below 8, so only the shoulder rule can start it at 40.
    const Row rows[] = {{250, {{29, 39, 34}, {40, 61, 52}}}, {150, {{29, 39, 34}}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        const std::vector<int> x = shoulderSignal(row.level);
        const std::vector<float> f(x.begin(), x.end());
        const std::vector<float> d = *tools::savitzkyGolayDerivative(f);
        for (std::size_t i = 40; i < 52; ++i)
            ASSERT_LE(d[i], 10.0f) << i;
        IntDetector detector;
        detector.setNoiseFactor(0.1);
        Chromatogram<int> chromatogram = chromatogramOf(x);
        EXPECT_EQ(spansOf(detector.detectPeaks(chromatogram)), row.peaks);
        ASSERT_NE(detector.getLastBaseline(), nullptr);
        EXPECT_EQ(detector.getLastBaseline()->mean, 100.0);
        EXPECT_EQ(detector.getLastBaseline()->sd, 0.0);
    }
}

TEST(DefaultDetection, ShortChromatogramsUseAZeroBaselineAndKeepTheLastOne)
{
    FailingBaselineDetector detector;
    detector.setNoiseFactor(0.1);
    Chromatogram<int> tooShort = chromatogramOf(std::vector<int>{0, 0, 40, 200, 40});
    Chromatogram<int> four = chromatogramOf(std::vector<int>{0, 40, 200, 40});
    EXPECT_TRUE(detector.detectPeaks(four).empty());

    Chromatogram<int> longOne = chromatogramOf(shoulderSignal(150));
    detector.detectPeaks(longOne);
    EXPECT_EQ(detector.analyses, 1);
    ASSERT_NE(detector.getLastBaseline(), nullptr);

    // d = 0 0 44 28 0 -20 -44 -8 0 0 0 0: starts at 2, turns at 5, ends at 7.
    Chromatogram<int> twelve = chromatogramOf(std::vector<int>{0, 0, 0, 40, 200, 40, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(spansOf(detector.detectPeaks(twelve)), (std::vector<Span>{{2, 7, 4}}));
    EXPECT_TRUE(detector.detectPeaks(tooShort).empty());
    EXPECT_EQ(detector.analyses, 1);
    EXPECT_EQ(detector.getLastBaseline()->mean, 100.0);
}

TEST(DefaultDetection, AFailedBaselineFallsBackToTheLastOne)
{
    FailingBaselineDetector detector;
    detector.setNoiseFactor(0.1);
    detector.fail = true;
    Chromatogram<int> chromatogram = chromatogramOf(shoulderSignal(250));
    std::list<IntPeak> peaks;
    const std::string err = stderrOf([&] { peaks = detector.detectPeaks(chromatogram); });
    EXPECT_TRUE(peaks.empty());
    EXPECT_NE(err.find("Error was not able to calculate BaselineStatistics. Skipping this chromatogram."),
              std::string::npos);

    detector.fail = false;
    detector.detectPeaks(chromatogram);
    detector.fail = true;
    const std::string out = stdoutOf([&] { peaks = detector.detectPeaks(chromatogram); });
    EXPECT_NE(out.find("Warning: Error calculating BaselineStatistics for sic 100. Trying to use the precedent "
                       "BaselineStatistics object."),
              std::string::npos);
    EXPECT_EQ(spansOf(peaks), (std::vector<Span>{{29, 39, 34}, {40, 61, 52}}));
}

TEST(DefaultDetection, FindsAGaussianInBothInstantiations)
{
    std::vector<double> x(101);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 100.0 + 5000.0 * std::exp(-0.5 * std::pow((static_cast<double>(i) - 50.3) / 2.0, 2));
    const std::vector<int> xi(x.begin(), x.end());

    gcms::DefaultPeakDetector<double, double> doubles;
    Chromatogram<double> cd = chromatogramOf(x, 73.0);
    const auto pd = doubles.detectPeaks(cd);
    IntDetector ints;
    Chromatogram<int> ci = chromatogramOf(xi, 73.0);
    const auto pi = ints.detectPeaks(ci);
    ASSERT_EQ(pd.size(), 1u);
    ASSERT_EQ(pi.size(), 1u);
    EXPECT_EQ(pd.front().getMaxScan(), 50u);
    EXPECT_NEAR(pd.front().getInterpolatedMaxScan(), 50.3, 0.1);
    EXPECT_EQ(pd.front().getIon(), 73.0);
    EXPECT_EQ(pi.front().getIon(), 73.0f);
    EXPECT_EQ(pi.front().getMaxScan(), 50u);
    EXPECT_NEAR(pi.front().getInterpolatedMaxScan(), 50.3, 0.1);
    EXPECT_EQ(pi.front().getBegin(), pd.front().getBegin());
    EXPECT_EQ(pi.front().getEnd(), pd.front().getEnd());
    // The trace is the raw chromatogram.
    EXPECT_EQ(pi.front().getValue(50), xi[50]);
    EXPECT_GT(pi.front().getSignalToNoise(), 20.0);
}

TEST(DefaultDetection, ExtendingWidensAlongTheFallingFlanks)
{
    struct Row {
        const char* name;
        std::vector<int> x;
        unsigned begin, end, apex;
        bool extend;
        Span expected;
    };
    const Row rows[] = {
        // Both flanks stop at the first value within 3 sd of the mean 0.
        {"to_baseline", {0, 0, 1, 5, 20, 50, 100, 50, 20, 5, 1, 0, 0}, 4, 8, 6, true, {3, 9, 6}},
        // Both flanks stop where the signal rises again (10 before 30).
        {"to_next_rise", {0, 30, 10, 20, 50, 100, 50, 20, 10, 30, 0}, 3, 7, 5, true, {2, 8, 5}},
        {"to_the_ends", {5, 20, 50, 100, 50, 20, 5}, 1, 5, 3, true, {0, 6, 3}},
        // Without widening only the apex moves, to the first largest value.
        {"apex_only", {5, 20, 50, 100, 100, 20, 5}, 1, 5, 2, false, {1, 5, 3}},
    };
    const BaselineStatistics baseline(0, 1, 0, 1, 100);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntDetector detector;
        detector.setExtendPeaks(row.extend);
        EXPECT_EQ(spanOf(detector.createPeak(100.0f, row.begin, row.end, row.apex, row.x, baseline)), row.expected);
    }
}

TEST(MatchedDetection, AWidthOfZeroIsRefused)
{
    EXPECT_THROW((gcms::MatchedPeakDetector<int, float>(0, 10)), gcms::PeakException);
    EXPECT_THROW((gcms::MatchedPeakDetector<double, double>(0, 10.0)), gcms::PeakException);
}

TEST(MatchedDetection, CutsPeaksWhereTheFilteredSignalCrossesTheThreshold)
{
    std::vector<double> x(200, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 1000.0 * std::exp(-0.5 * std::pow((static_cast<double>(i) - 100.0) / 3.0, 2));
    gcms::MatchedPeakDetector<double, double> doubles(2, 50.0);
    Chromatogram<double> cd = chromatogramOf(x);
    const auto pd = doubles.detectPeaks(cd);
    ASSERT_EQ(pd.size(), 1u);
    const auto& peak = pd.front();
    // The kernel is symmetric, so is the filtered peak about scan 100.
    EXPECT_EQ(peak.getMaxScan(), 100u);
    EXPECT_EQ(100 - peak.getBegin(), peak.getEnd() - 100 - 1);
    EXPECT_EQ(peak.getNoiseFactor(), 0.5);
    const std::vector<double> g = *tools::mexicanHatFilter(x, 8);
    EXPECT_LE(g[peak.getBegin() - 1], 50.0);
    EXPECT_GT(g[peak.getBegin()], 50.0);
    EXPECT_LE(g[peak.getEnd()], 50.0);
    EXPECT_EQ(peak.getValues(), std::vector<double>(g.begin() + peak.getBegin(), g.begin() + peak.getEnd() + 1));

    // The int form truncates the same filtered values.
    gcms::MatchedPeakDetector<int, float> ints(2, 50);
    Chromatogram<int> ci = chromatogramOf(std::vector<int>(x.begin(), x.end()));
    const auto pi = ints.detectPeaks(ci);
    ASSERT_EQ(pi.size(), 1u);
    EXPECT_EQ(spanOf(pi.front()), spanOf(peak));
    const std::vector<double> gi = *tools::mexicanHatFilter(std::vector<double>(ci.values->begin(), ci.values->end()), 8);
    EXPECT_EQ(pi.front().getValue(100), static_cast<int>(gi[100]));
}

TEST(MatchedDetection, NoPeakOnTheFirstValueNorForARiseThatNeverFalls)
{
    // Peaks at scans 4 and 55 (w and n - w - 1 for the half-width 4) make the
    // edge copies of the filter start and end above the threshold.
    std::vector<double> x(60, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 1000.0 * (std::exp(-0.5 * std::pow((static_cast<double>(i) - 4.0) / 2.0, 2))
                         + std::exp(-0.5 * std::pow((static_cast<double>(i) - 55.0) / 2.0, 2)));
    gcms::MatchedPeakDetector<double, double> detector(1, 10.0);
    const std::vector<double> g = *tools::mexicanHatFilter(x, 4);
    ASSERT_GT(g.front(), 10.0);
    ASSERT_GT(g.back(), 10.0);
    Chromatogram<double> chromatogram = chromatogramOf(x);
    EXPECT_TRUE(detector.detectPeaks(chromatogram).empty());
    Chromatogram<double> empty = chromatogramOf(std::vector<double>());
    EXPECT_TRUE(detector.detectPeaks(empty).empty());
}

} // namespace
