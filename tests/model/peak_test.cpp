#include "gcms/model/Exceptions.h"
#include "gcms/model/PeakEssential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

namespace {

using Essential = gcms::PeakEssential<float>;

// The merge count has no accessor; it is read back from its place in the record.
template <typename V>
std::uint32_t countOf(const gcms::PeakEssential<V>& p)
{
    std::ostringstream out;
    p.write(out);
    const std::string bytes = out.str();
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[sizeof(V) + 32 + i]);
    return v;
}

std::string thrownMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (gcms::PeakException e) {
        return e.getMessage();
    }
    return "<no exception>";
}

Essential measured(unsigned count, double sharpness, double quality, double integral, double sn,
                   unsigned begin, unsigned end)
{
    Essential p(50.0f, begin, end, begin);
    p.setSharpness(sharpness);
    p.setQuality(quality);
    p.setIntegral(integral);
    p.setSignalToNoise(sn);
    // Each merge of an equal description with integral 0 adds one to the count.
    for (unsigned i = 1; i < count; ++i) {
        Essential one(50.0f, begin, end, begin);
        one.setSharpness(sharpness);
        one.setQuality(quality);
        one.setIntegral(0);
        p += one;
    }
    return p;
}

TEST(PeakEssential, ConstructorsStartWithoutMeasuredValue)
{
    const Essential d;
    EXPECT_EQ(d.getQuality(), 100);
    EXPECT_EQ(d.getSharpness(), 0);
    EXPECT_EQ(d.getSignalToNoise(), 0);
    EXPECT_EQ(d.getIntegral(), -1);
    EXPECT_EQ(d.getModelParameter(), 1);
    EXPECT_EQ(countOf(d), 0u);

    const Essential r(73.0f, 5, 20, 12);
    EXPECT_EQ(r.getIon(), 73.0f);
    EXPECT_EQ(r.getSharpness(), -1);
    EXPECT_EQ(r.getQuality(), 0);
    EXPECT_EQ(r.getSignalToNoise(), -1);
    EXPECT_EQ(r.getBegin(), 5u);
    EXPECT_EQ(r.getEnd(), 20u);
    EXPECT_EQ(r.getMaxScan(), 12u);
    EXPECT_EQ(r.getInterpolatedMaxScan(), 0);
    EXPECT_EQ(countOf(r), 0u);
}

TEST(PeakEssential, FirstMeasuredValueSetsCount)
{
    Essential q;
    q.setSignalToNoise(30);
    EXPECT_EQ(countOf(q), 0u);
    q.setQuality(4);
    EXPECT_EQ(countOf(q), 1u);
    q.setIntegral(10);
    EXPECT_EQ(countOf(q), 1u);

    Essential nanQuality;
    testing::internal::CaptureStdout();
    nanQuality.setQuality(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Double Error 3!\n");
    EXPECT_TRUE(std::isnan(nanQuality.getQuality()));
}

TEST(PeakEssential, MaxScanMovesWithinTheRangeAndKeepsTheOffset)
{
    Essential p(73.5f, 5, 20, 10);
    p.setInterpolatedMaxScan(10.3);
    p.setMaxScan(12);
    EXPECT_EQ(p.getMaxScan(), 12u);
    EXPECT_DOUBLE_EQ(p.getInterpolatedMaxScan(), 12.3);
    p.setMaxScan(5);
    EXPECT_DOUBLE_EQ(p.getInterpolatedMaxScan(), 5.3);
    p.setMaxScan(20);
    EXPECT_DOUBLE_EQ(p.getInterpolatedMaxScan(), 20.3);

    testing::internal::CaptureStderr();
    EXPECT_EQ(thrownMessage([&] { p.setMaxScan(21); }), "Invalid max scan.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "scan: 21 begin: 5 end: 20 ion: 73.5\nInvalid max scan.\n");
    EXPECT_EQ(thrownMessage([&] { p.setMaxScan(4); }), "Invalid max scan.");
    EXPECT_EQ(p.getMaxScan(), 20u);
    EXPECT_DOUBLE_EQ(p.getInterpolatedMaxScan(), 20.3);
}

TEST(PeakEssential, InterpolatedMaxScanStaysWithinOneScan)
{
    Essential p(73.0f, 5, 20, 10);
    p.setInterpolatedMaxScan(11);
    EXPECT_EQ(p.getInterpolatedMaxScan(), 11);
    p.setInterpolatedMaxScan(9);
    EXPECT_EQ(p.getInterpolatedMaxScan(), 9);
    for (double bad : {11.0001, 8.9999, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(thrownMessage([&] { p.setInterpolatedMaxScan(bad); }), "Time shift is greater than 1!");
        EXPECT_EQ(p.getInterpolatedMaxScan(), 9);
    }
}

TEST(PeakEssential, MergeWeightsByCount)
{
    // this: count 1, sharpness 6; other: count 3, sharpness 2 -> (6 + 3 * 2) / 4.
    Essential mine(50.0f, 10, 20, 15);
    mine.setSharpness(6);
    mine.setQuality(8);
    mine.setIntegral(100);
    mine.setSignalToNoise(5);
    mine.setInterpolatedMaxScan(15.4);
    mine.setModelParameter(3);
    const Essential other = measured(3, 2, 4, 30, 9, 14, 24);
    EXPECT_EQ(countOf(other), 3u);

    const Essential sum = mine + other;
    EXPECT_DOUBLE_EQ(sum.getSharpness(), 3.0);
    EXPECT_DOUBLE_EQ(sum.getQuality(), 5.0);
    EXPECT_DOUBLE_EQ(sum.getIntegral(), 130.0);
    EXPECT_EQ(sum.getSignalToNoise(), 9);
    EXPECT_EQ(sum.getBegin(), 13u); // 10 / 4 + 14 * 3 / 4 = 13
    EXPECT_EQ(sum.getEnd(), 23u);   // 20 / 4 + 24 * 3 / 4 = 23
    EXPECT_EQ(sum.getModelParameter(), 1);
    EXPECT_EQ(sum.getIon(), 50.0f);
    EXPECT_EQ(sum.getMaxScan(), 0u);
    EXPECT_EQ(sum.getInterpolatedMaxScan(), 0);
    EXPECT_EQ(countOf(sum), 4u);
    // operands unchanged
    EXPECT_EQ(mine.getSharpness(), 6);
    EXPECT_EQ(countOf(mine), 1u);

    mine += other;
    EXPECT_DOUBLE_EQ(mine.getSharpness(), 3.0);
    EXPECT_EQ(countOf(mine), 4u);
    EXPECT_EQ(mine.getMaxScan(), 15u);
    EXPECT_DOUBLE_EQ(mine.getInterpolatedMaxScan(), 15.4);
    EXPECT_EQ(mine.getModelParameter(), 1);
}

TEST(PeakEssential, MergeIntoAnEmptyDescriptionTakesTheOther)
{
    Essential empty(50.0f, 0, 0, 0);
    empty.setSignalToNoise(12);
    const Essential other = measured(2, 7, 3, -1, 4, 30, 41);
    empty += other;
    EXPECT_EQ(empty.getSharpness(), 7);
    EXPECT_EQ(empty.getQuality(), 3);
    EXPECT_EQ(empty.getBegin(), 30u);
    EXPECT_EQ(empty.getEnd(), 41u);
    EXPECT_EQ(empty.getSignalToNoise(), 12); // larger sn kept
    EXPECT_EQ(empty.getIntegral(), -2);      // undetermined integrals still add
    EXPECT_EQ(countOf(empty), 3u);

    // Half-way begin rounds up: counts 1 and 1, begins 10 and 11.
    Essential a(50.0f, 10, 20, 10);
    a.setSharpness(1);
    Essential b(50.0f, 11, 20, 11);
    b.setSharpness(1);
    a += b;
    EXPECT_EQ(a.getBegin(), 11u);
}

TEST(PeakEssential, OrderByIntegral)
{
    Essential small, large, undetermined;
    small.setIntegral(1);
    large.setIntegral(2);
    undetermined.setIntegral(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(small < large);
    EXPECT_FALSE(large < small);
    EXPECT_FALSE(small < undetermined);
    EXPECT_FALSE(undetermined < small);
    EXPECT_TRUE(Essential::compareIntegral(&small, &large));
    EXPECT_FALSE(Essential::compareIntegral(&large, &small));
}

TEST(PeakEssential, RoundToSignificantDigits)
{
    struct Case {
        double value;
        unsigned digits;
        double expected;
    };
    const Case cases[] = {
        {3.14159, 2, 3.14},
        {123.456, 2, 123},
        {1234.5678, 3, 1234},
        {0.0123456, 3, 0.0123},
        {0.25, 1, 0.2},
        {0, 8, 0},
        {2.718281828459045, 8, 2.71828182},
        {1.5e12, 8, 1.5e12},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Essential::roundToSignificantDigits(c.value, c.digits), c.expected)
            << c.value << " to " << c.digits;

    // Far below 1 the decimal scale would leave the double range.
    const double tiny = Essential::roundToSignificantDigits(1.234e-305, 8);
    EXPECT_TRUE(std::isfinite(tiny));
    EXPECT_NEAR(tiny, 1.234e-305, 1e-312);
}

} // namespace
