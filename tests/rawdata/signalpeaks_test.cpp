// Peak picking in a signal: where peaks start, turn and end, which candidates
// are dropped, widening, the apex, centroid, area and baseline of each peak,
// the peak record's checks, and centroiding of a profile spectrum with it.
// Expected positions were worked out by hand from the 5-point derivative,
// which each case prints in its comment.

#include "gcms/rawdata/SignalPeaks.h"

#include "RawDataTestSupport.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/SignalFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using gcms::BaselineStatistics;
using gcms::SpectrumPeak;
using rawtest::messageOf;
using rawtest::stdoutOf;

const BaselineStatistics kZeroBaseline(0, 1, 0, 1, 100);   // mean 0, sd 1

// The three positions of a peak as indexes into the signal; begin and end both belong to the peak.
struct Found {
    std::uint64_t begin, end, max;
};

// Reduces peaks to their positions, so a whole result can be compared with one expected list,
// including the number of peaks.
template <typename T>
std::vector<Found> positions(const std::vector<SpectrumPeak<T>>& peaks)
{
    std::vector<Found> out;
    for (const auto& p : peaks)
        out.push_back({p.getBegin(), p.getEnd(), p.getMax()});
    return out;
}

// Needed by EXPECT_EQ on Found and on vectors of it.
bool operator==(const Found& a, const Found& b)
{
    return a.begin == b.begin && a.end == b.end && a.max == b.max;
}

// GoogleTest finds this through the argument's namespace and prints readable positions when a
// comparison fails, instead of raw bytes.
void PrintTo(const Found& f, std::ostream* os)
{
    *os << "(" << f.begin << ", " << f.end << ", " << f.max << ")";
}

// The derivative first exceeds the start threshold 10 at position 4 (22, after 9), crosses zero at
// the apex 6, and the signal is back at 0 at position 9. The int and the double version must
// agree.
TEST(SignalPeaks, TheFourteenValueSignalGivesOnePeak)
{
    const std::vector<int> x = {0, 0, 0, 0, 10, 40, 90, 40, 10, 0, 0, 0, 0, 0};
    EXPECT_EQ(*tools::savitzkyGolayDerivative(x),
              (std::vector<int>{0, 0, 2, 9, 22, 16, 0, -16, -22, -9, -2, 0, 0, 0}));
    const auto ints = gcms::findSignalPeaks(x, 10.0, -5.0, 3.0, false, &kZeroBaseline);
    const auto doubles = gcms::findSignalPeaks(std::vector<double>(x.begin(), x.end()), 10.0, -5.0, 3.0, false,
                                               &kZeroBaseline);
    ASSERT_EQ(ints.size(), 1u);
    ASSERT_EQ(doubles.size(), 1u);
    // A generic lambda, because the two peaks have different types. Half of the apex is 45, so
    // only the 90 counts for the centroid: one point, exactly at 6. The area is 10 + 40 + 90 + 40
    // + 10 + 0 = 190.
    const auto check = [](const auto& peak) {
        EXPECT_EQ(peak.getBegin(), 4u);
        EXPECT_EQ(peak.getEnd(), 9u);
        EXPECT_EQ(peak.getMax(), 6u);
        EXPECT_EQ(peak.getCentroid(), 6.0);
        EXPECT_EQ(peak.getCentroidPoints(), 1.0);
        EXPECT_EQ(peak.getArea(), 190.0);
        EXPECT_EQ(peak.getBaselineSlope(), 0.0);
        EXPECT_EQ(peak.getBaselineIntercept(), 0.0);
    };
    check(ints[0]);
    check(doubles[0]);
    EXPECT_EQ(ints[0].getValues(), (std::vector<int>{10, 40, 90, 40, 10, 0}));
}

// The bounds are not symmetric. The start depends on the slope, about 6.6 at 90 and 15.4 at 91.
// The end waits for the signal to come within 3 of the baseline: 3.87 at 110 is too high, 1.2 at
// 111 is not.
TEST(SignalPeaks, AGaussianOfSigmaThreeEndsThreeSigmaFromItsCentre)
{
    std::vector<double> x(201);
    double area = 0.0;
    for (int i = 0; i < 201; ++i) {
        x[i] = 1000.0 * std::exp(-(i - 100.0) * (i - 100.0) / 18.0);
        // Sums exactly the points of the expected peak, both ends included, in signal order.
        if (i >= 91 && i <= 111)
            area += x[i];
    }
    const auto peaks = gcms::findSignalPeaks(x, 10.0, -5.0, 3.0, false, &kZeroBaseline);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(positions(peaks)[0], (Found{91, 111, 100}));
    // The values above half the apex lie at 97 to 103, evenly around 100, so their weighted mean
    // is the centre itself.
    EXPECT_DOUBLE_EQ(peaks[0].getCentroid(), 100.0);
    EXPECT_NEAR(peaks[0].getArea(), 7513.93, 0.005);
    EXPECT_DOUBLE_EQ(peaks[0].getArea(), area);
}

TEST(SignalPeaks, CandidatesDroppedWidenedAndTheirApex)
{
    // One signal per rule, with the positions expected for every peak found. An empty list means
    // that the candidate must be dropped.
    struct Case {
        const char* name;
        std::vector<int> x;
        // Widening moves both ends outwards by end - begin, cut at the signal's bounds: 10..14
        // would become 6..18. The apex does not move with it.
        bool widen;
        std::vector<Found> expected;
    };
    const Case cases[] = {
        // d = 0 0 0 10 20 -10 -10 25 85 65 -10 -70 -85 -60 -20 0 ...: a
        // candidate 4..6 (too short) ends at 6; scanning goes on at 8, so the
        // start at 7 (d = 25) is skipped.
        {"short candidate, resumed two after its end",
         {0, 200, 0, 0, 100, 200, 0, 0, 150, 250, 300, 250, 100, 0, 0, 0, 0, 0, 0, 0}, false, {{8, 14, 10}}},
        // d = 0 0 22 16 0 -16 -22 -9 -2 0 ...: 2..7 of width 5 widens to 0..12.
        {"widened at the start", {0, 0, 10, 40, 90, 40, 10, 0, 0, 0, 0, 0, 0, 0}, true, {{0, 12, 4}}},
        // 20..25 of width 5 reaches 30 > n - 1 = 27.
        {"widened at the end", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                10, 40, 90, 40, 10, 0, 0, 0}, true, {{15, 27, 22}}},
        // d = 0 0 2 11 15 6 -6 -15 ...: the derivative points at 5, the first 50.
        {"equal maxima, first", {0, 0, 0, 0, 10, 50, 50, 10, 0, 0, 0, 0, 0}, false, {{3, 8, 5}}},
        // d = 0 0 10 7 11 10 4 -2 -15 ...: it points at 6; the 50 at 4 and
        // the equal ones after 6 do not move the apex.
        {"equal maxima, the derivative's", {0, 0, 0, 0, 50, 10, 50, 50, 50, 0, 0, 0, 0, 0}, false, {{4, 10, 6}}},
        // The turn never levels out before the end of the signal.
        {"no end", {0, 0, 0, 0, 0, 0, 0, 10, 40, 90, 40, 10, 0}, false, {}},
        {"four values", {0, 90, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(positions(gcms::findSignalPeaks(c.x, 10.0, -5.0, 3.0, c.widen, &kZeroBaseline)), c.expected);
    }
}

// The derivative's weights cancel a constant, so the pedestal leaves start and apex where they
// would be without it. Only the end depends on the level, and the four baselines used here differ
// in nothing but mean and sd.
TEST(SignalPeaks, TheBaselineDecidesWhereAPeakEnds)
{
    // On a pedestal of 1000 the descent ends only near the baseline's mean.
    std::vector<int> x(6, 1000);
    for (int v : {1010, 1040, 1090, 1040, 1010, 1000})
        x.push_back(v);
    x.resize(20, 1000);
    const BaselineStatistics pedestal(1000, 1, 0, 1, 100);
    auto peaks = gcms::findSignalPeaks(x, 10.0, -5.0, 3.0, false, &pedestal);
    ASSERT_EQ(peaks.size(), 1u);
    // The bump begins at 6, so this is the peak of the fourteen-value signal moved by two
    // positions.
    EXPECT_EQ(positions(peaks)[0], (Found{6, 11, 8}));
    // The area is the plain sum; the baseline is subtracted only on request.
    EXPECT_EQ(peaks[0].getArea(), 6190.0);
    EXPECT_EQ(peaks[0].getBaselineIntercept(), 1000.0);
    // The argument is an offset into the peak: offset 2 is the 1090 at position 8, less the
    // baseline of 1000.
    EXPECT_EQ(peaks[0].getCorrectedValue(2), 90.0);
    // A baseline mean of 0 never lets it end; an sd of 0 lets any value end it.
    EXPECT_TRUE(gcms::findSignalPeaks(x, 10.0, -5.0, 3.0, false, &kZeroBaseline).empty());
    const BaselineStatistics noSpread(0, 0, 0, 1, 100);
    EXPECT_EQ(gcms::findSignalPeaks(x, 10.0, -5.0, 3.0, false, &noSpread).size(), 1u);
    // The limit computed from a NaN is NaN, and no value compares as being below it, so the
    // descent never ends.
    const BaselineStatistics nanSpread(1000, std::numeric_limits<double>::quiet_NaN(), 0, 1, 100);
    EXPECT_TRUE(gcms::findSignalPeaks(x, 10.0, -5.0, 3.0, false, &nanSpread).empty());
}

// Leaves out the statistics argument. Too few values give a warning and use all of them, while an
// empty signal is an exception, since it has no statistics at all.
TEST(SignalPeaks, WithoutABaselineRecordOneIsComputed)
{
    std::vector<SpectrumPeak<int>> peaks;
    EXPECT_EQ(stdoutOf([&] { peaks = gcms::findSignalPeaks(std::vector<int>{0, 90, 0, 0}, 10.0, -5.0, 3.0, false); }),
              "WARNING: Not enough values for analyzing the baseline. Using all values.\n");
    EXPECT_TRUE(peaks.empty());
    EXPECT_EQ(messageOf<gcms::SpectrumException>(
                  [] { gcms::findSignalPeaks(std::vector<double>(), 10.0, -5.0, 3.0, false); }),
              "ERROR: Can not analyze empty baseline.");
    // Flat noise of 20 +- 5 (sd of the windows about 5): the peak ends once
    // the signal is back within 3 sd.
    std::vector<int> x(120);
    // Alternates between 15 and 25, which gives mean 20 and sd 5. The limit is then about 20 + 3 *
    // 5 = 35.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = i % 2 ? 25 : 15;
    const int bump[] = {30, 120, 400, 120, 30};
    for (int i = 0; i < 5; ++i)
        x[80 + i] = bump[i];
    peaks = gcms::findSignalPeaks(x, 10.0, -5.0, 3.0, false);
    ASSERT_EQ(peaks.size(), 1u);
    // The ends depend on the computed statistics; the apex is the 400 at 80 + 2 whatever they are.
    EXPECT_EQ(peaks[0].getMax(), 82u);
}

// The line under a peak comes from two medians. The left side takes as many values as the peak
// has, the right side one fewer. The intercept is the left median, and the slope is the difference
// of the medians divided by the number of values in the peak.
TEST(SignalPeaks, BaselineOfAPeakFromTheMediansBesideIt)
{
    // The 100 on the left is an outlier: the mean of that side would be 27.25, while the median
    // stays at 4.
    std::vector<int> signal(20, 0);
    const int left[] = {5, 1, 3, 100};
    const int right[] = {20, 10, 30};
    for (int i = 0; i < 4; ++i)
        signal[6 + i] = left[i];
    for (int i = 0; i < 3; ++i)
        signal[14 + i] = right[i];
    struct Case {
        const char* name;
        std::uint64_t begin, end;
        double intercept, slope;
    };
    const Case cases[] = {
        // 4 values: left 6..9 (median of 1 3 5 100 = 4), right 14..16 (20).
        {"both sides", 10, 13, 4.0, (20.0 - 4.0) / 4.0},
        // At 0 the left side is empty (level 0); right 4..6 = 0 0 5.
        {"at the start", 0, 3, 0.0, 0.0},
        // Left 13..15 = 0 20 10 (10); right side cut at the signal's end:
        // 19 only (0).
        {"at the end", 16, 18, 10.0, -10.0 / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The + 1 is needed because end is the peak's last position, whereas the iterator range
        // excludes its upper bound.
        std::vector<int> values(signal.begin() + c.begin, signal.begin() + c.end + 1);
        SpectrumPeak<int> peak(values, c.begin, c.end, c.begin + 1);
        ASSERT_TRUE(gcms::estimatePeakBaseline(peak, signal));
        EXPECT_DOUBLE_EQ(peak.getBaselineIntercept(), c.intercept);
        EXPECT_DOUBLE_EQ(peak.getBaselineSlope(), c.slope);
        // At offset 1 the line has the height intercept + slope. In the first case the value 0
        // becomes 0 - (4 + 4) = -8, so corrected values can be negative.
        EXPECT_DOUBLE_EQ(peak.getCorrectedValue(1), values[1] - (c.slope + c.intercept));
    }
    // Left 0..1 = 1 2 (an even count: 1.5), right 5..6 = 0 0.
    std::vector<double> d = {1, 2, 9, 9, 9, 0, 0};
    // The left side would need three values but only two exist before position 2, so it is cut
    // there. The slope is (0 - 1.5) / 3 = -0.5.
    SpectrumPeak<double> peak({9, 9, 9}, 2, 4, 3);
    ASSERT_TRUE(gcms::estimatePeakBaseline(peak, d));
    EXPECT_DOUBLE_EQ(peak.getBaselineIntercept(), 1.5);
    EXPECT_DOUBLE_EQ(peak.getBaselineSlope(), -0.5);
    // Two values are too few: the function returns false and leaves the record's baseline at its
    // initial 0.
    SpectrumPeak<double> tiny({9, 9}, 2, 3, 3);
    EXPECT_FALSE(gcms::estimatePeakBaseline(tiny, d));
    EXPECT_EQ(tiny.getBaselineIntercept(), 0.0);
}

// The constructor refuses an apex outside begin..end and fewer than end - begin values. Later
// access is bounds-checked, and operator< compares the values at the two apexes.
TEST(SpectrumPeak, RecordChecksAndAccess)
{
    std::string message;
    // The positions are printed before the exception is thrown, so both are collected from the
    // same call.
    EXPECT_EQ(stdoutOf([&] {
                  message = messageOf<gcms::SpectrumPeakException>(
                      [] { SpectrumPeak<int>(std::vector<int>{1}, 5, 5, 3); });
              }),
              "max: 3 begin: 5 end: 5 int.size: 1\n");
    EXPECT_EQ(message, "Invalid peak.");
    // Positions 2 to 5 need at least 5 - 2 = 3 values and only two are given.
    EXPECT_EQ(messageOf<gcms::SpectrumPeakException>([] { SpectrumPeak<int>({1, 2}, 2, 5, 3); }), "Invalid peak.");
    // Here the number of values fits, but the apex 5 lies after the end 4.
    EXPECT_EQ(messageOf<gcms::SpectrumPeakException>([] { SpectrumPeak<int>({1, 2, 3}, 2, 4, 5); }),
              "Invalid peak.");
    // end - begin values are enough.
    SpectrumPeak<int> low({1, 7}, 2, 4, 3);
    // Centroid, area and point count hold -1 until they are computed, so -1 must not be read as a
    // result.
    EXPECT_EQ(low.getCentroid(), -1.0);
    EXPECT_EQ(low.getArea(), -1.0);
    EXPECT_EQ(low.getCentroidPoints(), -1.0);
    EXPECT_EQ(low.at(1), 7);
    EXPECT_THROW(low.at(2), std::out_of_range);
    EXPECT_THROW(low.getCorrectedValue(2), std::out_of_range);
    SpectrumPeak<int> high({1, 2, 8}, 10, 12, 12);
    EXPECT_TRUE(low < high);    // 7 < 8
    EXPECT_FALSE(high < low);
    // An apex at offset 2 of two values.
    SpectrumPeak<int> edge({1, 7}, 2, 4, 4);
    // The apex value is looked up with a bounds check on either side of the comparison, so both
    // orders throw.
    EXPECT_THROW((void)(edge < high), std::out_of_range);
    EXPECT_THROW((void)(high < edge), std::out_of_range);
}

// Values of at least half the apex value are averaged, weighted by intensity. With masses the
// result is a mass, without them an offset into the peak; the record itself stores a position in
// the signal.
TEST(SignalPeaks, CentroidOverTheValuesAboveHalfTheApex)
{
    SpectrumPeak<int> peak({10, 60, 100, 80, 40}, 20, 24, 22);
    // Masses are looked up by signal position, not by offset: the value at offset 1 belongs to
    // index 21, or 105.25. Steps of 0.25 are exact in float, so the expected result has no
    // rounding from the axis.
    const std::vector<float> masses = [] {
        std::vector<float> m(30);
        for (int i = 0; i < 30; ++i)
            m[i] = 100.0f + 0.25f * i;
        return m;
    }();
    // 60, 100, 80 at offsets 1, 2, 3 (>= 50).
    const double mz = gcms::calculatePeakCentroid(peak, &masses);
    EXPECT_DOUBLE_EQ(mz, (105.25 * 60 + 105.5 * 100 + 105.75 * 80) / 240.0);
    // Unlike the returned offset of 500 / 240 = 2.083, the stored centroid includes the peak's
    // begin: 22.083.
    EXPECT_DOUBLE_EQ(peak.getCentroid(), 20 + (60.0 + 200 + 240) / 240.0);
    EXPECT_EQ(peak.getCentroidPoints(), 3.0);
    EXPECT_DOUBLE_EQ(gcms::calculatePeakCentroid(peak), 500.0 / 240.0);
    const std::vector<int> intMasses(30, 7);
    EXPECT_DOUBLE_EQ(gcms::calculatePeakCentroid(peak, &intMasses), 7.0);
    // A negative apex admits every value not below half of it.
    SpectrumPeak<double> negative({-10, -3, -8, -5, -2}, 0, 4, 2);
    EXPECT_DOUBLE_EQ(gcms::calculatePeakCentroid(negative), (1 * -3.0 + 4 * -2.0) / -5.0);
    EXPECT_EQ(negative.getCentroidPoints(), 2.0);
    // Nothing admitted: NaN, count 0.
    SpectrumPeak<double> none({-10, -12, -8}, 0, 2, 1);
    EXPECT_TRUE(std::isnan(gcms::calculatePeakCentroid(none)));
    EXPECT_TRUE(std::isnan(none.getCentroid()));
    EXPECT_EQ(none.getCentroidPoints(), 0.0);
    // The peak's positions start at 20, far beyond three masses, so the lookup throws instead of
    // reading past the end.
    const std::vector<float> shortMasses(3, 1.0f);
    EXPECT_THROW(gcms::calculatePeakCentroid(peak, &shortMasses), std::out_of_range);
}

// Builds one peak from given bounds. The two flags switch the centroid and the area on; without
// them the record keeps its -1 markers.
TEST(SignalPeaks, MakeSignalPeakComputesWhatIsAsked)
{
    const std::vector<int> x = {0, 0, 0, 0, 10, 40, 90, 40, 10, 0, 0, 0, 0, 0};
    // The apex passed in is 5, where the signal is 40. The record ends up with 6, where the 90 is.
    SpectrumPeak<int> both = gcms::makeSignalPeak(x, 4, 9, 5, true, true);
    EXPECT_EQ(both.getMax(), 6u);
    EXPECT_EQ(both.getCentroid(), 6.0);
    EXPECT_EQ(both.getArea(), 190.0);
    SpectrumPeak<int> neither = gcms::makeSignalPeak(x, 4, 9, 5, false, false);
    EXPECT_EQ(neither.getCentroid(), -1.0);
    EXPECT_EQ(neither.getArea(), -1.0);
    // The signal ends at index 13, so an end of 14 throws.
    EXPECT_THROW(gcms::makeSignalPeak(x, 10, 14, 11, true, true), std::out_of_range);
    // Counts of 1e9 and more: the derivative sums in 64 bits, the area exceeds
    // the int range.
    const std::vector<int> big = {0, 0, 0, 0, 1000000000, 1500000000, 2000000000, 1500000000, 1000000000, 0,
                                  0, 0, 0, 0};
    const auto peaks = gcms::findSignalPeaks(big, 10.0, -5.0, 3.0, false, &kZeroBaseline);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].getMax(), 6u);
    EXPECT_EQ(peaks[0].getArea(), 7e9);
}

// Runs the same profile with int and float ions. The int ion is the weighted mass rounded to the
// nearest whole number, so 100.5 becomes 101 and 100.4949 stays 100; the float ion keeps the
// fraction.
TEST(CentroidSpectrum, CentroidsAtThePeaksWeightedMass)
{
    // Apex 90, 90 at ions 100 and 101: weighted mass 100.5; apex 100, 98:
    // (100*100 + 101*98) / 198 = 100.4949...
    struct Case {
        std::vector<int> values;
        int intIon;
        float floatIon;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 10, 40, 90, 90, 40, 10, 0, 0, 0, 0, 0}, 101, 100.5f},
        {{0, 0, 0, 0, 10, 40, 100, 98, 40, 10, 0, 0, 0, 0, 0}, 100, static_cast<float>(19898.0 / 198.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intIon);
        std::vector<int> ions;
        std::vector<float> floatIons;
        for (int i = 0; i < 15; ++i) {
            ions.push_back(94 + i);
            floatIons.push_back(94.0f + i);
        }
        int area = 0;
        for (int v : c.values)
            area += v;
        std::unique_ptr<gcms::Spectrum<int, int>> s;
        std::unique_ptr<gcms::Spectrum<int, float>> f;
        stdoutOf([&] {
            // Each spectrum gets vectors of its own, and whatever construction prints is swallowed
            // here.
            s.reset(new gcms::Spectrum<int, int>(new std::vector<int>(c.values), new std::vector<int>(ions)));
            f.reset(new gcms::Spectrum<int, float>(new std::vector<int>(c.values), new std::vector<float>(floatIons)));
        });
        s->setRT(12.5);
        s->setRI(1234.0);
        s->setScan(77);
        const auto ci = gcms::pickCentroidSpectrum(*s, &kZeroBaseline, 10.0, -5.0, 3.0);
        const auto cf = gcms::pickCentroidSpectrum(*f, &kZeroBaseline, 10.0, -5.0, 3.0);
        ASSERT_EQ(ci->size(), 1u);
        ASSERT_EQ(cf->size(), 1u);
        EXPECT_EQ(ci->ionAt(0), c.intIon);
        EXPECT_EQ(cf->ionAt(0), c.floatIon);
        EXPECT_EQ(ci->valueAt(0), area);       // the peak 4..10 holds every value
        // The number of values averaged for the centroid: the two highest reach half of the apex,
        // while the neighbouring 40s do not.
        EXPECT_EQ((*ci->getCentroidValues())[0], 2.0);
        // Retention time, retention index and scan number have to pass from the profile spectrum
        // to the centroided one.
        EXPECT_EQ(ci->getRT(), 12.5);
        EXPECT_EQ(ci->getRI(), 1234.0);
        EXPECT_EQ(ci->getScan(), 77);
        EXPECT_EQ(ci->getBinWidth(), 1.0f);
    }
}

// Covers two results that cannot be used as computed: a centroid that is NaN, and an area that
// does not fit into the int intensity.
TEST(CentroidSpectrum, FallsBackToTheApexIonAndSaturatesIntensities)
{
    // Apex -100: no value reaches half of it.
    std::vector<int> values(6, -1000);
    for (int v : {-900, -600, -100, -600, -900})
        values.push_back(v);
    values.resize(19, -1000);
    std::vector<float> ions;
    for (std::size_t i = 0; i < values.size(); ++i)
        ions.push_back(200.0f + i);
    gcms::Spectrum<int, float> s(new std::vector<int>(values), new std::vector<float>(ions));
    // The baseline sits at the signal's floor of -1000. With a mean of 0 even the floor would
    // count as back on the baseline.
    const BaselineStatistics low(-1000, 1, 0, 1, 100);
    std::unique_ptr<gcms::CentroidSpectrum<int, float>> c;
    EXPECT_EQ(stdoutOf([&] { c = gcms::pickCentroidSpectrum(s, &low, 10.0, -5.0, 3.0); }),
              "WARNING: Was not able to calculate centroid. Using ion at scan 8 / 208\n");
    ASSERT_EQ(c->size(), 1u);
    // Half of -100 is -50 and nothing reaches it, so the ion at the apex is used: index 8, or 200
    // + 8.
    EXPECT_EQ(c->ionAt(0), 208.0f);

    const std::vector<int> big = {0, 0, 0, 0, 1000000000, 1500000000, 2000000000, 1500000000, 1000000000, 0,
                                  0, 0, 0, 0};
    // Takes only the first 14 ions, to match the 14 values.
    gcms::Spectrum<int, float> loud(new std::vector<int>(big), new std::vector<float>(ions.begin(), ions.begin() + 14));
    std::unique_ptr<gcms::CentroidSpectrum<int, float>> saturated;
    stdoutOf([&] { saturated = gcms::pickCentroidSpectrum(loud, &kZeroBaseline, 10.0, -5.0, 3.0); });
    ASSERT_EQ(saturated->size(), 1u);
    // The area of 7e9 is clamped to the largest int instead of wrapping. The centroid is not
    // affected: the five values from 1e9 up lie evenly around index 6, hence ion 206.
    EXPECT_EQ(saturated->valueAt(0), std::numeric_limits<int>::max());
    EXPECT_EQ(saturated->ionAt(0), 206.0f);
}

} // namespace
