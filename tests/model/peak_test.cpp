/*
 * Checks how peak descriptions and peaks with a trace derive their values, merge and refuse bad
 * input. Helpers turn awkward results into comparable ones: an exception becomes its text, and the
 * merge count is dug out of a written record. Description tests come first, then shape and trace
 * of one peak, then merging a list of peaks. The expected numbers are small enough to recompute by
 * hand. GoogleTest allows one stdout capture at a time, so a test has to end its own capture
 * before it builds a peak through the helper that silences the constructor.
 */
#include "gcms/model/Exceptions.h"
#include "gcms/model/Peak.h"
#include "gcms/model/PeakEssential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <sstream>
#include <string>
#include <vector>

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
    // The count follows the ion and four 8-byte doubles and is stored low byte first. Starting at
    // the highest byte and shifting gives the right number whatever the byte order of the host.
    // The cast to unsigned char keeps bytes from 0x80 upward from being sign-extended.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[sizeof(V) + 32 + i]);
    return v;
}

// Runs the call and returns the exception text, so that a test can pin the exact message. Another
// exception type passes through and fails the test, and a call that does not throw yields a marker
// that matches none of the expected messages.
std::string thrownMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (gcms::PeakException e) {
        return e.getMessage();
    }
    return "<no exception>";
}

// Builds a description whose merge count is the given number. Setting the sharpness brings the
// count to 1, and the loop merges in count - 1 equal ones. The weighted means of equal values do
// not move, so the fields keep the arguments. A count of 0 gives the same result as 1.
Essential measured(unsigned count, double sharpness, double quality, double integral, double sn,
                   unsigned begin, unsigned end)
{
    // The maximum is put on the first scan because it has to lie inside the range; the tests that
    // use this helper do not look at it.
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
        // The constructor leaves the integral at -1, and integrals are added in a merge. Without
        // this 0 each round would lower the sum by one.
        one.setIntegral(0);
        p += one;
    }
    return p;
}

// The two constructors mark "nothing measured" differently: quality is 100 by default but 0 with a
// range, and sharpness and signal to noise are 0 by default but -1 with a range. The count is 0 in
// both cases.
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
    // Signal to noise does not count as a measurement. The quality that follows moves the count
    // from 0 to 1, and the integral after it leaves the count at 1, so setting several values on
    // one description still weighs as a single peak.
    q.setSignalToNoise(30);
    EXPECT_EQ(countOf(q), 0u);
    q.setQuality(4);
    EXPECT_EQ(countOf(q), 1u);
    q.setIntegral(10);
    EXPECT_EQ(countOf(q), 1u);

    Essential nanQuality;
    testing::internal::CaptureStdout();
    // NaN is reported on stdout but still stored, and no exception is thrown. The exact line is
    // pinned.
    nanQuality.setQuality(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Double Error 3!\n");
    EXPECT_TRUE(std::isnan(nanQuality.getQuality()));
}

TEST(PeakEssential, MaxScanMovesWithinTheRangeAndKeepsTheOffset)
{
    Essential p(73.5f, 5, 20, 10);
    // The interpolated maximum is 0.3 above scan 10. Moving the maximum has to carry that offset
    // along, giving 12.3, 5.3 and 20.3, because an interpolated value left behind would be more
    // than one scan away. Both ends of the range are allowed.
    p.setInterpolatedMaxScan(10.3);
    p.setMaxScan(12);
    EXPECT_EQ(p.getMaxScan(), 12u);
    EXPECT_DOUBLE_EQ(p.getInterpolatedMaxScan(), 12.3);
    p.setMaxScan(5);
    EXPECT_DOUBLE_EQ(p.getInterpolatedMaxScan(), 5.3);
    p.setMaxScan(20);
    EXPECT_DOUBLE_EQ(p.getInterpolatedMaxScan(), 20.3);

    // The failure writes the scan, range and ion to stderr, followed by the message itself. The
    // ion 73.5 is exact in float, so it prints without stray digits.
    testing::internal::CaptureStderr();
    EXPECT_EQ(thrownMessage([&] { p.setMaxScan(21); }), "Invalid max scan.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "scan: 21 begin: 5 end: 20 ion: 73.5\nInvalid max scan.\n");
    EXPECT_EQ(thrownMessage([&] { p.setMaxScan(4); }), "Invalid max scan.");
    // A refused scan changes neither the maximum nor the interpolated value; both stay where the
    // last accepted call put them.
    EXPECT_EQ(p.getMaxScan(), 20u);
    EXPECT_DOUBLE_EQ(p.getInterpolatedMaxScan(), 20.3);
}

TEST(PeakEssential, InterpolatedMaxScanStaysWithinOneScan)
{
    Essential p(73.0f, 5, 20, 10);
    // A distance of exactly one scan is accepted on either side of the maximum at 10.
    p.setInterpolatedMaxScan(11);
    EXPECT_EQ(p.getInterpolatedMaxScan(), 11);
    p.setInterpolatedMaxScan(9);
    EXPECT_EQ(p.getInterpolatedMaxScan(), 9);
    // NaN is in the list because it compares false with everything: a plain test for "distance
    // greater than 1" would let it through. After each refusal the last good value, 9, has to
    // remain.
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

    // Sharpness and quality are means weighted by count, the quality being (8 + 3 * 4) / 4 = 5.
    // Integrals are added, the larger signal to noise wins, and the model parameter goes back to
    // 1. The sum belongs to no single maximum, so both maximum fields are 0.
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

    // In contrast to operator+, the in-place merge keeps the maximum and interpolated maximum of
    // the left side, while the model parameter is still reset to 1.
    mine += other;
    EXPECT_DOUBLE_EQ(mine.getSharpness(), 3.0);
    EXPECT_EQ(countOf(mine), 4u);
    EXPECT_EQ(mine.getMaxScan(), 15u);
    EXPECT_DOUBLE_EQ(mine.getInterpolatedMaxScan(), 15.4);
    EXPECT_EQ(mine.getModelParameter(), 1);
}

TEST(PeakEssential, MergeIntoAnEmptyDescriptionTakesTheOther)
{
    // With a count of 0 the receiver has no weight, so its sharpness of -1 and its range 0 to 0 do
    // not enter the means; the result has the other's 7, 3 and 30 to 41.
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

// Ordering looks at the integral. A NaN integral is neither before nor after another description,
// since both comparisons are false. compareIntegral gives the same order through pointers, as
// needed for sorting containers of pointers.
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

// From 1 upward one leading digit is kept in addition to the given number, below 1 just the given
// number. The results fit a half-up step one digit further on followed by a cut: 1234.5678 with 3
// goes to 1234.6 and then 1234, not 1235, and 0.25 with 1 stays 0.2.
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
        // 3 - 1/2048: the half-up step at the third decimal carries into the kept digits
        {2.99951171875, 2, 3.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Essential::roundToSignificantDigits(c.value, c.digits), c.expected)
            << c.value << " to " << c.digits;

    // Far below 1 the decimal scale would leave the double range.
    const double tiny = Essential::roundToSignificantDigits(1.234e-305, 8);
    EXPECT_TRUE(std::isfinite(tiny));
    EXPECT_NEAR(tiny, 1.234e-305, 1e-312);
}

// ---------------------------------------------------------------------------
// Peaks with their trace

using IntPeak = gcms::Peak<int, float>;
using RealPeak = gcms::Peak<double, double>;

// Builds a peak while keeping the console lines it writes out of the test log.
template <typename P, typename... Args>
P quietly(Args&&... args)
{
    testing::internal::CaptureStdout();
    P p(std::forward<Args>(args)...);
    testing::internal::GetCapturedStdout();
    return p;
}

// Scans 5 to 8 need four values, so three are refused. In the second case 4 - 5 + 1 is 0 and
// equals the size of the empty list, so comparing sizes alone would accept it; a range that ends
// before it begins has to be refused as well.
TEST(Peak, ValuesMustCoverTheRange)
{
    EXPECT_EQ(thrownMessage([] { IntPeak(50.0f, 5, 8, 6, {1, 2, 3}, 1.0); }),
              "Size of values does not match end, begin.");
    EXPECT_EQ(thrownMessage([] { IntPeak(50.0f, 5, 4, 5, {}, 1.0); }),
              "Size of values does not match end, begin.");
}

// An ion of 0 makes this constructor skip quality, sharpness and interpolation. The fields keep
// their starting values and the count stays 0, although the trace has a usable maximum.
TEST(Peak, IonZeroComputesNoShape)
{
    const IntPeak p(0.0f, 9, 11, 10, {2, 8, 5}, 1.0);
    EXPECT_EQ(p.getSharpness(), -1);
    EXPECT_EQ(p.getQuality(), 0);
    EXPECT_EQ(p.getInterpolatedMaxScan(), 0);
    EXPECT_EQ(countOf(p), 0u);
}

// Quality is 100 * W / R, where W adds up the steps against the expected rise and fall and R the
// steps that follow it. For 1, 3, 2, 5, 4, 2 the drop of 1 is set against 2 + 3 + 1 + 2, giving
// 12.5. Lower is better, and values above 100 are possible.
TEST(Peak, QualityCountsStepsAgainstTheExpectedShape)
{
    struct Case {
        unsigned begin, maxScan;
        std::vector<int> values;
        double quality;
    };
    const Case cases[] = {
        {10, 12, {1, 3, 5, 4, 2}, 0.0},
        {0, 3, {1, 3, 2, 5, 4, 2}, 12.5},   // W = 1, R = 8
        {0, 2, {0, -8, 16, 4, 0}, 20.0},    // W = 8, R = 8 + 24 + 12 + 4 - 8
        {0, 1, {9, 4, 6, 1}, 140.0},      // W = 5 + 2, R = 5
        {7, 7, {4}, 100.0},                 // no steps
    };
    for (const Case& c : cases) {
        // The values must not be empty, or the unsigned subtraction would put the end one scan
        // before the begin.
        const unsigned end = c.begin + static_cast<unsigned>(c.values.size()) - 1;
        const auto p = quietly<IntPeak>(50.0f, c.begin, end, c.maxScan, c.values, 1.0);
        EXPECT_DOUBLE_EQ(p.getQuality(), c.quality) << "maximum at " << c.maxScan;
        EXPECT_EQ(countOf(p), 1u);
    }
}

// Each side contributes its steepest drop from the maximum, divided by distance and unit, and the
// result is the mean of the two. A side without scans contributes -1, so a maximum on the first
// scan gives (-1 + 3) / 2 = 1. Halving the noise doubles the result.
TEST(Peak, SharpnessIsTheSteepestNoiseNormalisedSlope)
{
    struct Case {
        unsigned maxScan;
        std::vector<int> values;
        double noise;
        double sharpness;
    };
    const Case cases[] = {
        // unit = noise * sqrt(16) = 4; steepest slopes 12 / 4 on both sides.
        {2, {0, 4, 16, 4, 0}, 1.0, 3.0},
        {2, {0, 4, 16, 4, 0}, 0.5, 6.0},
        // the negative value is skipped: left = 16 / (2 * 4) = 2, right = 3
        {2, {0, -8, 16, 4, 0}, 1.0, 2.5},
        // maximum first: no left side (-1), right = 3
        {0, {16, 4, 0}, 1.0, 1.0},
        // a single value: both sides -1, clamped to 0
        {0, {4}, 1.0, 0.0},
        // rounded to 9 significant digits from 1 upward, 8 below: (3 + 1/3) / 2 and 1/3
        {1, {0, 9, 8}, 1.0, 1.66666666},
        {1, {8, 9, 8}, 1.0, 0.33333333},
    };
    for (const Case& c : cases) {
        const unsigned end = static_cast<unsigned>(c.values.size()) - 1;
        const auto p = quietly<IntPeak>(50.0f, 0u, end, c.maxScan, c.values, c.noise);
        EXPECT_DOUBLE_EQ(p.getSharpness(), c.sharpness) << "noise " << c.noise;
    }

    // A noise factor of 0 makes every slope infinite.
    testing::internal::CaptureStderr();
    // The infinite result is not stored. An error line goes to stderr and the sharpness is set to
    // 0, without an exception.
    const IntPeak flat(50.0f, 0, 4, 2, {0, 4, 16, 4, 0}, 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "peak sharpness error.\n");
    EXPECT_EQ(flat.getSharpness(), 0);
}

TEST(Peak, PreciseMaximumFromTheParabolaVertex)
{
    struct Case {
        unsigned maxScan;
        std::vector<int> values; // at the maximum and its two neighbours
        double expected;
    };
    // Vertex offset (y2 - y0) / (2 (2 y1 - y0 - y2)), rounded half up to 0.1 scan.
    const Case cases[] = {
        {10, {2, 8, 5}, 10.2},  // +1/6
        {10, {5, 8, 2}, 9.8},   // -1/6
        {10, {5, 8, 5}, 10.0},
        {10, {1, 8, 9}, 10.7},  // +2/3
        {10, {0, 8, 7}, 10.4},  // +7/18
        // exactly half-way between two steps: up, also below the maximum
        {10, {0, 11, 2}, 10.1},  // +2/40 -> 10.05
        {10, {2, 11, 0}, 10.0},  // -2/40 -> 9.95
        // late in a run the large scan numbers must not cost precision
        {100000, {2, 8, 5}, 100000.2},
        {100000, {0, 11, 2}, 100000.1},
        {100000, {2, 11, 0}, 100000.0},
    };
    for (const Case& c : cases) {
        // The range is one scan on either side of the maximum, so that both neighbours needed for
        // the parabola exist. The tolerance is far below the 0.1 step, so a tie rounded the wrong
        // way fails.
        const auto p = quietly<IntPeak>(50.0f, c.maxScan - 1, c.maxScan + 1, c.maxScan, c.values, 1.0);
        EXPECT_NEAR(p.getInterpolatedMaxScan(), c.expected, 1e-9)
            << c.values[0] << ", " << c.values[1] << ", " << c.values[2] << " at " << c.maxScan;
    }
    // The vector type is spelled out because a forwarding template cannot deduce an argument type
    // from a bare braced list.
    const auto real = quietly<RealPeak>(50.0, 9u, 11u, 10u, std::vector<double>{2.5, 8.0, 5.5}, 1.0);
    EXPECT_NEAR(real.getInterpolatedMaxScan(), 10.2, 1e-9); // +0.15 -> 10.15 -> 10.2
}

TEST(Peak, FlatTopLeavesTheInterpolatedMaximumUnchanged)
{
    // For 8, 8, 8 and for 4, 6, 8 the divisor 2 * y1 - y0 - y2 is 0, so there is no vertex. The
    // constructor warns and leaves 0.
    for (const std::vector<int>& top : {std::vector<int>{8, 8, 8}, std::vector<int>{4, 6, 8}}) {
        testing::internal::CaptureStdout();
        IntPeak p(50.0f, 9, 11, 10, top, 1.0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.getInterpolatedMaxScan(), 0);
        EXPECT_NE(out.find("WARNING: Timeshift is greater or equal 1"), std::string::npos);

        // Calling the method again on the same flat trace has to leave a value set by hand alone,
        // not reset it to 0.
        p.setInterpolatedMaxScan(10.4);
        testing::internal::CaptureStdout();
        p.determinePreciseMaximizationTime();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.getInterpolatedMaxScan(), 10.4);
    }
    // A vertex that is really a minimum far off is refused the same way.
    auto p = quietly<IntPeak>(50.0f, 9u, 11u, 10u, std::vector<int>{2, 4, 9}, 1.0);
    EXPECT_EQ(p.getInterpolatedMaxScan(), 0);
}

TEST(Peak, MaximumAtTheEdgeCannotBeInterpolated)
{
    testing::internal::CaptureStdout();
    const IntPeak p(50.0f, 10, 12, 10, {9, 5, 1}, 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: Strange peak: Begin: 10 End: 12 Max: 10 Can not calculate precise maximization time!\n");
    EXPECT_EQ(p.getInterpolatedMaxScan(), 0);
}

// Three values fit scans 10 to 12, so the size check passes and the failure comes later, as a
// standard exception that thrownMessage does not handle. EXPECT_THROW catches it here, so the
// capture below is still closed.
TEST(Peak, MaximumOutsideTheTraceFails)
{
    testing::internal::CaptureStdout();
    EXPECT_THROW(IntPeak(50.0f, 10, 12, 13, {9, 5, 1}, 1.0), std::out_of_range);
    testing::internal::GetCapturedStdout();
}

TEST(Peak, TraceAccess)
{
    auto p = quietly<IntPeak>(50.0f, 10u, 14u, 12u, std::vector<int>{1, 3, 5, 4, 2}, 1.0);
    EXPECT_EQ(p.getValue(10), 1);
    EXPECT_EQ(p.getValue(14), 2);
    EXPECT_EQ(p.getMaxValue(), 5);
    EXPECT_EQ(p.getValueCount(), 5u);
    EXPECT_EQ(thrownMessage([&] { p.getValue(15); }), "Requested scan is not part of this peak.");
    EXPECT_EQ(thrownMessage([&] { p.getValue(9); }), "Requested scan is not part of this peak.");

    // A trace shorter than the range is never read past its end.
    p.setValues({1, 3, 5});
    EXPECT_EQ(p.getValue(12), 5);
    EXPECT_EQ(thrownMessage([&] { p.getValue(13); }), "Requested scan is not part of this peak.");

    // setValues recomputes quality and sharpness but not the maximum.
    const double interpolated = p.getInterpolatedMaxScan();
    p.setValues({1, 6, 5, 4, 2});
    EXPECT_DOUBLE_EQ(p.getQuality(), 12.5); // W = 1 (6 to 5 before the maximum), R = 5 + 1 + 2
    EXPECT_EQ(p.getInterpolatedMaxScan(), interpolated);
}

// The first template argument is the value type and the second the ion type. The extra parentheses
// keep the preprocessor from splitting the macro argument at the comma between them.
TEST(Peak, FloatingPointFlags)
{
    EXPECT_TRUE((gcms::Peak<double, double>::ionIsFloatingPoint()));
    EXPECT_TRUE((gcms::Peak<double, double>::valueIsFloatingPoint()));
    EXPECT_FALSE((gcms::Peak<double, short>::ionIsFloatingPoint()));
    EXPECT_TRUE((gcms::Peak<double, short>::valueIsFloatingPoint()));
    EXPECT_TRUE((gcms::Peak<int, float>::ionIsFloatingPoint()));
    EXPECT_FALSE((gcms::Peak<int, float>::valueIsFloatingPoint()));
    EXPECT_FALSE((gcms::Peak<int, short>::ionIsFloatingPoint()));
    EXPECT_FALSE((gcms::Peak<int, short>::valueIsFloatingPoint()));
}

// Scans 6 and 7 are shared and give 5 + 3 and 2 + 4; the others come from one member. Signal to
// noise is the mean of 10 and 20 here, whereas += keeps the larger. The ion is 0, yet this
// constructor does compute the shape.
TEST(PeakMerge, SumsTracesOverTheUnionOfRanges)
{
    auto a = quietly<IntPeak>(50.0f, 5u, 7u, 6u, std::vector<int>{1, 5, 2}, 1.0);
    auto b = quietly<IntPeak>(51.0f, 6u, 9u, 7u, std::vector<int>{3, 4, 1, 0}, 1.0);
    a.setSignalToNoise(10);
    b.setSignalToNoise(20);
    // The list points at local objects, so the merge may read its members but must not delete
    // them.
    const std::list<IntPeak*> members = {&a, &b};
    const auto merged = quietly<IntPeak>(members);
    EXPECT_EQ(merged.getBegin(), 5u);
    EXPECT_EQ(merged.getEnd(), 9u);
    EXPECT_EQ(merged.getValues(), (std::vector<int>{1, 8, 6, 1, 0}));
    EXPECT_EQ(merged.getMaxScan(), 6u);
    EXPECT_EQ(merged.getSignalToNoise(), 15);
    EXPECT_EQ(merged.getIon(), 0.0f);
    // vertex of 1, 8, 6: +5/18 -> 6.28 -> 6.3
    EXPECT_NEAR(merged.getInterpolatedMaxScan(), 6.3, 1e-9);
    // W = 0, R = 7 + 2 + 5 + 1
    EXPECT_EQ(merged.getQuality(), 0);
    // unit sqrt(8); left 7 / unit, right max(2, 7 / 2, 8 / 3) / unit
    EXPECT_NEAR(merged.getSharpness(), (7.0 + 3.5) / 2 / std::sqrt(8.0), 1e-7);
}

TEST(PeakMerge, SinglePeakGapsAndTies)
{
    // maximum given at the last of the two equal tops: the merge picks the first
    auto single = quietly<IntPeak>(50.0f, 3u, 7u, 5u, std::vector<int>{1, 7, 7, 2, 0}, 1.0);
    const auto one = quietly<IntPeak>(std::list<IntPeak*>{&single});
    EXPECT_EQ(one.getBegin(), 3u);
    EXPECT_EQ(one.getEnd(), 7u);
    EXPECT_EQ(one.getValues(), single.getValues());
    EXPECT_EQ(one.getMaxScan(), 4u);
    EXPECT_EQ(one.getQuality(), 0);

    // Scans 3 and 4 belong to neither member and are filled with 0, so that the trace covers the
    // whole range from 1 to 6.
    auto left = quietly<IntPeak>(50.0f, 1u, 2u, 2u, std::vector<int>{2, 3}, 1.0);
    auto right = quietly<IntPeak>(50.0f, 5u, 6u, 5u, std::vector<int>{4, 1}, 1.0);
    const auto gap = quietly<IntPeak>(std::list<IntPeak*>{&left, &right});
    EXPECT_EQ(gap.getValues(), (std::vector<int>{2, 3, 0, 0, 4, 1}));
    EXPECT_EQ(gap.getMaxScan(), 5u);
}

TEST(PeakMerge, Failures)
{
    EXPECT_EQ(thrownMessage([] { IntPeak(std::list<IntPeak*>{}); }), "List of peaks is empty.");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With ion 0 this peak can be built without its shape being computed. In the merge no NaN
    // compares greater than another value, so no maximum is found.
    RealPeak undefined(0.0, 2, 3, 2, {nan, nan}, 1.0);
    EXPECT_EQ(thrownMessage([&] { RealPeak(std::list<RealPeak*>{&undefined}); }),
              "No maximum found. Can not create peak.");

    // A member whose trace does not cover its range is refused, not read past.
    auto broken = quietly<IntPeak>(50.0f, 2u, 4u, 3u, std::vector<int>{1, 5, 2}, 1.0);
    broken.setValues({1, 5});
    EXPECT_EQ(thrownMessage([&] { IntPeak(std::list<IntPeak*>{&broken}); }),
              "Size of values does not match end, begin.");
}

} // namespace
