// The Savitzky-Golay smoothing and derivative and the Mexican-hat filter:
// their weights, truncation, edges and short inputs, and the 64-bit sums that
// keep large counts from overflowing.

#include "gcms/rawdata/SignalFilters.h"

#include "RawDataTestSupport.h"
#include "SyntheticRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using rawtest::stdoutOf;

const std::string kShortWarning = "WARNING: array size is smaller than 5. Can not filter values.\n";
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(SavitzkyGolay, FiveValuesGiveTheWeightedSumAndEdgeCopies)
{
    struct Case {
        std::vector<std::int32_t> x;
        std::int32_t smooth;   // trunc((-3a + 12b + 17c + 12d - 3e) / 35), by hand
        std::int32_t slope;    // trunc((-2a - b + d + 2e) / 10)
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, 3, 1},          // 105/35; 10/10
        {{-1, 20, 3, 7, 2}, 10, 0},       // 372/35 = 10.6; -7/10 toward zero
        {{0, 0, -35, 0, 0}, -17, 0},      // -595/35; 0
        {{10, 0, 0, 0, 0}, 0, -2},        // -30/35 toward zero; -20/10
        {{10, 0, 7, 1, 0}, 2, -1},        // 101/35; -19/10 toward zero
        {{0, 0, 7, 1, 10}, 2, 2},         // 101/35; 21/10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.x));
        EXPECT_EQ(*tools::savitzkyGolaySmooth(c.x), std::vector<std::int32_t>(5, c.smooth));
        EXPECT_EQ(*tools::savitzkyGolayDerivative(c.x), (std::vector<std::int32_t>{0, 0, c.slope, 0, 0}));
    }
    const std::vector<float> f = {1, 2, 4, 8, 16};
    // (-2 - 2 + 8 + 32) / 10, summed in float and divided in double.
    EXPECT_EQ(*tools::savitzkyGolayDerivative(f),
              (std::vector<float>{0, 0, static_cast<float>(static_cast<double>(36.0f) / 10.0), 0, 0}));
}

TEST(SavitzkyGolay, LongSignalsMatchADirectSumInSixtyFourBits)
{
    rawtest::Random random(11);
    // Counts up to 1e9 (a 32-bit weighted sum overflows from about 4.5e7 on),
    // and counts of either sign just inside that bound.
    for (std::uint32_t range : {1000000000u, 90000001u}) {
        SCOPED_TRACE(range);
        std::vector<std::int32_t> x(1000);
        std::vector<float> xf(1000);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<std::int32_t>(random.below(range)) - (range < 1000000000u ? 45000000 : 0);
            xf[i] = static_cast<float>(random.uniform(-100.0, 100.0));
        }
        x[10] = x[11] = x[12] = x[13] = x[14] = range < 1000000000u ? 45000000 : 999999999;
        const auto s = tools::savitzkyGolaySmooth(x);
        const auto d = tools::savitzkyGolayDerivative(x);
        const auto df = tools::savitzkyGolayDerivative(xf);
        ASSERT_EQ(s->size(), x.size());
        for (std::size_t i = 2; i + 2 < x.size(); ++i) {
            const long long sum = -3LL * x[i - 2] + 12LL * x[i - 1] + 17LL * x[i] + 12LL * x[i + 1] - 3LL * x[i + 2];
            ASSERT_EQ((*s)[i], static_cast<std::int32_t>(sum / 35)) << i;   // integer division truncates too
            const long long slope = -2LL * x[i - 2] - x[i - 1] + x[i + 1] + 2LL * x[i + 2];
            ASSERT_EQ((*d)[i], static_cast<std::int32_t>(slope / 10)) << i;
            const float fsum = ((-2.0f * xf[i - 2] - xf[i - 1]) + xf[i + 1]) + 2.0f * xf[i + 2];
            ASSERT_EQ((*df)[i], static_cast<float>(fsum / 10.0)) << i;
        }
        const std::size_t n = x.size();
        EXPECT_EQ((*s)[0], (*s)[2]);
        EXPECT_EQ((*s)[1], (*s)[2]);
        EXPECT_EQ((*s)[n - 1], (*s)[n - 3]);
        EXPECT_EQ((*s)[n - 2], (*s)[n - 3]);
        for (std::size_t i : {std::size_t(0), std::size_t(1), n - 2, n - 1}) {
            EXPECT_EQ((*d)[i], 0);
            EXPECT_EQ((*df)[i], 0.0f);
        }
    }
}

TEST(SavitzkyGolay, LargeCountsDoNotOverflowAndExtremesSaturate)
{
    EXPECT_EQ(*tools::savitzkyGolaySmooth(std::vector<std::int32_t>(7, 100000000)),
              std::vector<std::int32_t>(7, 100000000));
    // (47 * 2^31 - 41) / 35 and its negative lie beyond the int range.
    EXPECT_EQ(*tools::savitzkyGolaySmooth({kMin, kMax, kMax, kMax, kMin}), std::vector<std::int32_t>(5, kMax));
    EXPECT_EQ(*tools::savitzkyGolaySmooth({kMax, kMin, kMin, kMin, kMax}), std::vector<std::int32_t>(5, kMin));
    // 6 * (2^31 - 1) / 10 still fits.
    EXPECT_EQ((*tools::savitzkyGolayDerivative(std::vector<std::int32_t>{kMin, kMin, 0, kMax, kMax}))[2],
              static_cast<std::int32_t>((3LL * 2147483648LL + 3LL * kMax) / 10));
}

TEST(SavitzkyGolay, FewerThanFiveValuesAreReturnedUnchangedWithAWarning)
{
    const std::vector<std::int32_t> x = {3, -1, 4, 1};
    const std::vector<float> xf = {3.5f, -1, 4, 1};
    std::vector<std::int32_t> smooth, slope;
    std::vector<float> slopef;
    EXPECT_EQ(stdoutOf([&] { smooth = *tools::savitzkyGolaySmooth(x); }), kShortWarning);
    EXPECT_EQ(stdoutOf([&] { slope = *tools::savitzkyGolayDerivative(x); }), kShortWarning);
    EXPECT_EQ(stdoutOf([&] { slopef = *tools::savitzkyGolayDerivative(xf); }), kShortWarning);
    EXPECT_EQ(smooth, x);
    EXPECT_EQ(slope, x);
    EXPECT_EQ(slopef, xf);
    EXPECT_EQ(stdoutOf([] { EXPECT_TRUE(tools::savitzkyGolaySmooth({})->empty()); }), kShortWarning);
}

// The kernel weight at e of half-width w, written out from the filter's
// definition.
double hatWeight(double e, double w)
{
    const double t = 4.0 * e / w;
    return 1.73 / std::sqrt(w) * (1.0 - t * t) * std::exp(-t * t / 2.0);
}

TEST(MexicanHat, InnerOutputsAreKernelSumsAndEdgesCopyTheNearestOne)
{
    std::vector<double> x(20);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.7 * i) * 50.0 + i;
    const std::size_t w = 3;
    const auto out = tools::mexicanHatFilter(x, w);
    ASSERT_EQ(out->size(), x.size());
    for (std::size_t j = w; j + w < x.size(); ++j) {
        double sum = 0.0;
        for (int e = -3; e <= 3; ++e)
            sum += x[j + e] * hatWeight(e, 3.0);
        EXPECT_NEAR((*out)[j], sum, 1e-9) << j;
    }
    for (std::size_t j = 0; j < w; ++j) {
        EXPECT_EQ((*out)[j], (*out)[w]);
        EXPECT_EQ((*out)[x.size() - 1 - j], (*out)[x.size() - 1 - w]);
    }
    // The weights are not normalised: the centre weight is 1.73/sqrt(w).
    const auto impulse = tools::mexicanHatFilter({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 3);
    EXPECT_DOUBLE_EQ((*impulse)[6], 1.73 / std::sqrt(3.0));
    EXPECT_DOUBLE_EQ((*impulse)[4], hatWeight(2, 3.0));   // (1 - (8/3)^2) exp(-(8/3)^2 / 2) * 1.73/sqrt(3)
}

TEST(MexicanHat, ShortSignalsAndDegenerateWidths)
{
    const std::vector<double> x = {1, 2, 3, 4, 5};
    // w >= n: zeros.
    EXPECT_EQ(*tools::mexicanHatFilter(x, 5), std::vector<double>(5, 0.0));
    EXPECT_EQ(*tools::mexicanHatFilter(x, 1u << 30), std::vector<double>(5, 0.0));
    // w = 0: a single weight 0/0, so every output is NaN.
    const auto degenerate = tools::mexicanHatFilter(x, 0);
    ASSERT_EQ(degenerate->size(), 5u);
    for (double v : *degenerate)
        EXPECT_TRUE(std::isnan(v));
    // n = 2w + 1: only the middle output is a full sum; all equal it.
    const auto middle = tools::mexicanHatFilter(x, 2);
    double full = 0.0;
    for (int e = -2; e <= 2; ++e)
        full += x[2 + e] * hatWeight(e, 2.0);
    EXPECT_EQ(*middle, std::vector<double>(5, full));
    // n < 2w + 1 < 2n: out[w] sums the kernel's first n weights; the right edge
    // copies out[n-w-1], which the left edge has replaced already.
    const auto clipped = tools::mexicanHatFilter(x, 3);
    double partial = 0.0;
    for (int l = 0; l < 5; ++l)
        partial += x[l] * hatWeight(l - 3, 3.0);
    EXPECT_EQ(*clipped, std::vector<double>(5, partial));
    EXPECT_TRUE(tools::mexicanHatFilter({}, 0)->empty());
}

} // namespace
