// The two windowed baseline analyses: which windows they examine and accept,
// the pooled values against the statistics of the accepted values taken
// together, the noise-factor median without NaN entries, and their refusals;
// and the median that the windows and the noise factors are taken with.

#include "gcms/rawdata/BaselineAnalysis.h"

#include "RawDataTestSupport.h"
#include "SyntheticRandom.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/NumericSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using gcms::BaselineStatistics;
using gcms::calculateBaselineStatistics;
using rawtest::messageOf;
using rawtest::stdoutOf;

const std::string kNoNf = "WARNING: Error determining nf. Using nf=1.\n";
const double kInf = std::numeric_limits<double>::infinity();

// n values alternating a, b, a, ...
std::vector<double> alternating(std::size_t n, double a, double b)
{
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = i % 2 == 0 ? a : b;
    return x;
}

void append(std::vector<double>& x, const std::vector<double>& more)
{
    x.insert(x.end(), more.begin(), more.end());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

TEST(BaselineStatistics, AlternatingValuesGiveDeviationFiveAndItsNoiseFactor)
{
    // 101 values, window 10: windows start at 0 .. 90, the last value is left out.
    BaselineStatistics s;
    EXPECT_EQ(stdoutOf([&] { s = calculateBaselineStatistics(alternating(101, 10, 20), 10); }), "");
    EXPECT_DOUBLE_EQ(s.mean, 15.0);
    // Sample variance of 100 values at +-5 from their mean.
    EXPECT_NEAR(s.sd, std::sqrt(2500.0 / 99.0), 1e-12);
    EXPECT_DOUBLE_EQ(s.msd, 5.0);
    EXPECT_DOUBLE_EQ(s.nf, 5.0 / std::sqrt(15.0));
    EXPECT_EQ(s.numberOfPoints, 100);

    const std::vector<double> xd = alternating(101, 10, 20);
    const BaselineStatistics si = calculateBaselineStatistics(std::vector<std::int32_t>(xd.begin(), xd.end()), 10);
    EXPECT_EQ(si.mean, s.mean);
    EXPECT_EQ(si.sd, s.sd);
    EXPECT_EQ(si.nf, s.nf);
}

TEST(BaselineStatistics, PoolsExactlyTheWindowsThatCrossTheirMeanOftenEnough)
{
    // Windows of 8: noise windows (7 crossings) are accepted, ramps (0) and a
    // window with 3 crossings (< 8/2) are not.
    const std::vector<std::vector<double>> windows = {
        {12, 18, 11, 19, 13, 17, 10, 20},     // accepted
        {1, 2, 3, 4, 5, 6, 7, 8},             // ramp
        {40, 44, 39, 45, 41, 43, 38, 46},     // accepted
        {5, 5, 9, 9, 5, 5, 9, 9},             // 3 crossings
        {100, 90, 80, 70, 60, 50, 40, 30},    // ramp
        {7, 9, 6, 10, 7, 9, 6, 10},           // accepted
    };
    const bool accepted[] = {true, false, true, false, false, true};
    std::vector<double> x;
    for (const auto& w : windows)
        append(x, w);
    x.push_back(1e6);   // never examined: windows end before the last value

    std::vector<double> pooled, deviations, noiseFactors;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!accepted[i])
            continue;
        append(pooled, windows[i]);
        double m = 0;
        for (double v : windows[i])
            m += v / 8.0;
        std::vector<double> ad;
        for (double v : windows[i])
            ad.push_back(std::fabs(v - m));
        deviations.push_back(median(ad));
        noiseFactors.push_back(median(ad) / std::sqrt(m));
    }
    double mean = 0, squares = 0;
    for (double v : pooled)
        mean += v / pooled.size();
    for (double v : pooled)
        squares += (v - mean) * (v - mean);

    const BaselineStatistics s = calculateBaselineStatistics(x, 8);
    EXPECT_NEAR(s.mean, mean, 1e-9);
    EXPECT_NEAR(s.sd, std::sqrt(squares / (pooled.size() - 1)), 1e-9);
    EXPECT_NEAR(s.msd, (deviations[0] + deviations[1] + deviations[2]) / 3.0, 1e-12);
    EXPECT_NEAR(s.nf, median(noiseFactors), 1e-12);
    EXPECT_EQ(s.numberOfPoints, 24);
}

TEST(BaselineStatistics, WindowPlacement)
{
    // 50 values, window 25: only the window at 0 (25 is not below 50 - 25).
    std::vector<double> x = alternating(25, 10, 20);
    append(x, alternating(25, 100, 300));
    BaselineStatistics s = calculateBaselineStatistics(x, 25);
    EXPECT_DOUBLE_EQ(s.mean, (13 * 10 + 12 * 20) / 25.0);
    EXPECT_EQ(s.numberOfPoints, 25);
    // A signal of exactly w values yields no window.
    EXPECT_EQ(stdoutOf([&] { s = calculateBaselineStatistics(alternating(25, 10, 20), 25); }), kNoNf);
    EXPECT_EQ(s.numberOfPoints, 0);
    // A window larger than the signal: one window of all values.
    EXPECT_EQ(stdoutOf([&] { s = calculateBaselineStatistics(alternating(6, 10, 20), 100); }),
              "WARNING: Not enough values for analyzing the baseline. Using all values.\n");
    EXPECT_DOUBLE_EQ(s.mean, 15.0);
    EXPECT_NEAR(s.sd, std::sqrt(150.0 / 5.0), 1e-12);
    EXPECT_DOUBLE_EQ(s.msd, 5.0);
    EXPECT_EQ(s.numberOfPoints, 6);
}

TEST(BaselineStatistics, NoAcceptedWindowOrNoNoiseFactor)
{
    struct Case {
        const char* name;
        std::vector<double> x;
        double msd;          // NaN when no window was accepted
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"constant signal: no crossings", std::vector<double>(60, 7.0), nan},
        {"windows of mean 0 are accepted, add no nf", alternating(61, -5, 5), 5.0},
        // sqrt of a negative mean is NaN: such entries stay out of the median.
        {"negative means", alternating(61, -20, -10), 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaselineStatistics s;
        EXPECT_EQ(stdoutOf([&] { s = calculateBaselineStatistics(c.x, 10); }), kNoNf);
        EXPECT_EQ(s.nf, 1.0);
        if (std::isnan(c.msd)) {
            EXPECT_TRUE(std::isnan(s.msd));
            EXPECT_EQ(s.mean, 0.0);
            EXPECT_EQ(s.sd, 0.0);
            EXPECT_EQ(s.numberOfPoints, 0);
        } else {
            EXPECT_EQ(s.msd, c.msd);
            EXPECT_EQ(s.numberOfPoints, 60);
        }
    }
    // Negative-mean windows beside positive ones: the median is the positive one's.
    std::vector<double> x = alternating(30, -20, -10);
    append(x, alternating(10, 10, 20));
    append(x, alternating(21, -20, -10));
    EXPECT_DOUBLE_EQ(calculateBaselineStatistics(x, 10).nf, 5.0 / std::sqrt(15.0));
}

TEST(BaselineStatistics, RefusesAnEmptySignalAndAWindowOfZero)
{
    std::string message;
    const std::string err = rawtest::stderrOf([&] {
        message = messageOf<gcms::SpectrumException>([] { calculateBaselineStatistics(std::vector<double>(), 25); });
    });
    EXPECT_EQ(message, "ERROR: Can not analyze empty baseline.");
    EXPECT_NE(err.find("ERROR: Can not analyze empty baseline.\n"), std::string::npos);
    EXPECT_NE(messageOf<gcms::SpectrumException>(
                  [] { calculateBaselineStatistics(std::vector<std::int32_t>(10, 1), 0); }),
              "no exception");
    EXPECT_NE(messageOf<gcms::SpectrumException>([] {
                  calculateBaselineStatistics(std::vector<double>(10, 1), std::vector<float>(10, 0.0f), 0);
              }),
              "no exception");
}

TEST(GatedBaselineStatistics, AcceptsWindowsWhoseDerivativeStaysInsideTheOpenInterval)
{
    // Four windows of 10 (and a 41st value): 10, 20 alternating, mean 15.
    const std::vector<double> x = alternating(41, 10, 20);
    struct Case {
        const char* name;
        float value;              // derivative at one position of a window
        std::vector<int> windows; // windows holding that value
        std::int64_t points;
    };
    const Case cases[] = {
        {"flat derivative", 0.0f, {}, 40},
        {"start threshold itself rejects", 10.0f, {0, 1, 2, 3}, 0},
        {"end threshold itself rejects", -5.0f, {0, 1, 2, 3}, 0},
        {"just inside", 9.999f, {0, 1, 2, 3}, 40},
        {"two windows rejected", 12.0f, {1, 3}, 20},
        {"NaN rejects", std::numeric_limits<float>::quiet_NaN(), {2}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> d(x.size(), 0.0f);
        for (int w : c.windows)
            d[w * 10 + 7] = c.value;
        BaselineStatistics s;
        EXPECT_EQ(stdoutOf([&] { s = calculateBaselineStatistics(x, d, 10); }), "");
        EXPECT_EQ(s.numberOfPoints, c.points);
        if (c.points == 0) {
            EXPECT_EQ(s.mean, 0.0);
            EXPECT_EQ(s.sd, 0.0);
            EXPECT_TRUE(std::isnan(s.msd));
            EXPECT_EQ(s.nf, 0.0);
        } else {
            EXPECT_DOUBLE_EQ(s.mean, 15.0);
            EXPECT_DOUBLE_EQ(s.msd, 5.0);
            EXPECT_DOUBLE_EQ(s.nf, 5.0 / std::sqrt(15.0));
        }
    }
}

TEST(GatedBaselineStatistics, ZeroMeansEnterTheMedianAsInfinityNegativeOnesNot)
{
    std::vector<double> x = alternating(20, 10, 20);    // two windows: 5/sqrt(15)
    append(x, alternating(10, -5, 5));                 // mean 0: 5/0 = infinity
    append(x, alternating(10, -20, -10));              // mean -15: NaN, left out
    x.push_back(0);
    const std::vector<float> d(x.size(), 0.0f);
    BaselineStatistics s = calculateBaselineStatistics(x, d, 10);
    EXPECT_EQ(s.numberOfPoints, 40);
    EXPECT_DOUBLE_EQ(s.nf, 5.0 / std::sqrt(15.0));   // median of {a, a, inf}
    std::vector<std::int32_t> zeros(31, 0);
    zeros[2] = 4;
    zeros[4] = -4;
    // Windows of mean 0: deviations of 0 give 0/0 (left out), alternating -5,
    // 5 gives infinity.
    std::vector<std::int32_t> xi(zeros);
    for (int i = 10; i < 20; ++i)
        xi[i] = i % 2 ? 5 : -5;
    s = calculateBaselineStatistics(xi, std::vector<float>(xi.size(), 0.0f), 10);
    EXPECT_EQ(s.numberOfPoints, 30);
    EXPECT_EQ(s.nf, kInf);
}

TEST(GatedBaselineStatistics, ExaminesNoWindowForASignalNoLongerThanTheWindow)
{
    // The literal n - w wraps and reads past the signal for n < w.
    for (std::size_t n : {0, 10, 25}) {
        SCOPED_TRACE(n);
        const BaselineStatistics s =
            calculateBaselineStatistics(alternating(n, 10, 20), std::vector<float>(n, 0.0f), 25);
        EXPECT_EQ(s.numberOfPoints, 0);
        EXPECT_EQ(s.nf, 0.0);
        EXPECT_TRUE(std::isnan(s.msd));
    }
    EXPECT_NE(messageOf<gcms::SpectrumException>([] {
                  calculateBaselineStatistics(alternating(40, 10, 20), std::vector<float>(39, 0.0f), 10);
              }),
              "no exception");
}

TEST(WindowMedian, EqualsTheMiddleOfTheSortedValues)
{
    // Small counts take a sorting network, larger ones a selection: every count
    // across the change, with many ties, infinities and the int extremes.
    rawtest::Random random(21);
    const int extremes[] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (std::size_t n = 1; n <= 40; ++n) {
        for (int round = 0; round < 200; ++round) {
            std::vector<double> d(n);
            std::vector<int> i(n);
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint32_t pick = random.below(20);
                d[k] = pick == 0 ? kInf : pick == 1 ? -kInf : static_cast<double>(random.below(7)) * 0.5;
                i[k] = pick < 2 ? extremes[pick] : static_cast<int>(random.below(9)) - 4;
            }
            SCOPED_TRACE(testing::Message() << "n " << n << ": " << testing::PrintToString(i));
            const double expected = median(d);   // NaN when the middle two are -inf and inf
            const double got = gcms::rawdata_detail::medianInPlace(d.begin(), n);
            EXPECT_TRUE(std::isnan(expected) ? std::isnan(got) : got == expected) << got << " " << expected;
            const std::vector<double> widened(i.begin(), i.end());
            EXPECT_EQ(gcms::rawdata_detail::medianInPlace(i.begin(), n), median(widened));
        }
    }
}

} // namespace
