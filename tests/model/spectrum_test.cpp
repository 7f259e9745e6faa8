/*
 * Pins down the observable behaviour of gcms::Spectrum in memory: how its values and ions are
 * ordered, looked up, normalised, copied and refused. Most tests build a small spectrum, act on it
 * and compare the resulting vectors and the exact text it prints. Warnings are read from captured
 * stdout and errors from captured stderr, so a change of wording fails here as surely as a change
 * of arithmetic. The RI fallback is a static switch shared by all spectra of one instantiation, so
 * the test that flips it runs in a fixture that switches it off again.
 */
#include "gcms/model/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using IntSpectrum = gcms::Spectrum<int, float>;
using FloatSpectrum = gcms::Spectrum<float, float>;

// Counts a line by its text plus the closing newline. The start is not anchored, so a longer line
// ending in the same words counts too: "b" is found once in "ab\n".
int countLines(const std::string& text, const std::string& line)
{
    int count = 0;
    std::string::size_type pos = 0;
    const std::string needle = line + "\n";
    while ((pos = text.find(needle, pos)) != std::string::npos) {
        ++count;
        // Skipping the whole match moves the search forward on each pass. The needle holds at
        // least the newline, so the loop ends even for an empty line.
        pos += needle.size();
    }
    return count;
}

// Builds a spectrum on the heap while swallowing the warnings of its constructor; the caller owns
// the result. GoogleTest allows one stdout capture at a time, so this must not be called while a
// test is capturing stdout. An open stderr capture does not interfere.
template <typename S>
S* quietSpectrum(std::vector<typename S::value_type> values, std::vector<typename S::ion_type> ions)
{
    // The capture is closed again after the constructor returns, so the input must be data that
    // the constructor accepts; an exception would leave the capture open for the next test.
    testing::internal::CaptureStdout();
    S* s = new S(new std::vector<typename S::value_type>(values),
                 new std::vector<typename S::ion_type>(ions));
    testing::internal::GetCapturedStdout();
    return s;
}

const char* const kUnsorted = "WARNING: Ions are not sorted. Now sorting ions...";

TEST(Spectrum, ConstructionSortsIonsAndKeepsFirstOfDuplicates)
{
    // One input with the order expected after construction. Equal neighbours count as unsorted, so
    // {5, 5, 7} warns although nothing descends. In {7, 5, 5, 1} the two 5s carry 2 and 3; the
    // earlier one survives, which gives values {4, 2, 1}.
    struct Case {
        std::vector<float> ions;
        std::vector<int> values;
        std::vector<float> wantIons;
        std::vector<int> wantValues;
        int sortWarnings;
    };
    const Case cases[] = {
        {{3, 1, 2}, {30, 10, 20}, {1, 2, 3}, {10, 20, 30}, 1},
        {{5, 5, 7}, {1, 2, 3}, {5, 7}, {1, 3}, 1},
        {{7, 5, 5, 1}, {1, 2, 3, 4}, {1, 5, 7}, {4, 2, 1}, 1},
        {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}, 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The vectors are copied because the spectrum is handed raw pointers and the test still
        // needs the case's own data for comparison.
        IntSpectrum s(new std::vector<int>(c.values), new std::vector<float>(c.ions));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(*s.getIons(), c.wantIons);
        EXPECT_EQ(*s.getValues(), c.wantValues);
        EXPECT_EQ(countLines(out, kUnsorted), c.sortWarnings);
        EXPECT_EQ(s.getScan(), 0);
        // -1 marks a retention time or index that has not been set; the scan starts at 0 and the
        // bin width at 1.
        EXPECT_EQ(s.getRT(), -1);
        EXPECT_EQ(s.getRI(), -1);
        EXPECT_EQ(s.getBinWidth(), 1.0f);
        EXPECT_FALSE(s.hasBaselineStatistics());
    }
}

// Replacing the data must sort and warn as construction does, yet leave scan and retention time
// alone. assignData prints the warnings worded for setData, one for each of the two zeros.
TEST(Spectrum, SetDataSortsAndReportsLikeConstruction)
{
    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({1}, {1}));
    s->setScan(4);
    s->setRT(2.5);
    testing::internal::CaptureStdout();
    s->assignData(new std::vector<int>{0, 7, 0}, new std::vector<float>{9, 8, 7});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countLines(out, kUnsorted), 1);
    EXPECT_EQ(countLines(out, "WARNING: Zero values during Spectrum::setData()."), 2);
    EXPECT_EQ(*s->getIons(), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(*s->getValues(), (std::vector<int>{0, 7, 0}));
    EXPECT_EQ(s->getScan(), 4);
    EXPECT_EQ(s->getRT(), 2.5);

    testing::internal::CaptureStdout();
    s->setData(new std::vector<int>(), new std::vector<float>());
    // Comparing the complete output shows that empty data yields this single line, worded
    // differently from the one an empty construction prints.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: setting empty data to spectrum.\n");
    EXPECT_EQ(s->size(), 0u);
}

TEST(Spectrum, LengthMismatchThrowsAndLeavesSpectrumUnchanged)
{
    // This capture spans both refusals. One exception puts its message on stderr twice, so two of
    // them make the 4 lines counted below.
    testing::internal::CaptureStderr();
    EXPECT_THROW(IntSpectrum(new std::vector<int>{1, 2, 3}, new std::vector<float>{1, 2}),
                 gcms::SpectrumException);

    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({10, 20}, {100, 101}));
    // The replacement ions {5, 4} are also descending, so a sort warning would show up here if the
    // lengths were compared too late.
    testing::internal::CaptureStdout();
    EXPECT_THROW(s->setData(new std::vector<int>{1, 2, 3}, new std::vector<float>{5, 4}),
                 gcms::SpectrumException);
    // Refused before any sorting.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(err, "Size of values and ions array does not match!"), 4);
    EXPECT_EQ(*s->getIons(), (std::vector<float>{100, 101}));
    EXPECT_EQ(*s->getValues(), (std::vector<int>{10, 20}));
}

// NaN compares false with every number, so it has no place in a sorted ion list and cannot be
// found by a search. Both ways of supplying data must refuse it, and a refused setData leaves the
// old ion 100 in place.
TEST(Spectrum, NaNIonIsRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_THROW(IntSpectrum(new std::vector<int>{1, 2}, new std::vector<float>{1, std::nanf("")}),
                 gcms::SpectrumException);
    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({10}, {100}));
    EXPECT_THROW(s->setData(new std::vector<int>{1}, new std::vector<float>{std::nanf("")}),
                 gcms::SpectrumException);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(*s->getIons(), std::vector<float>{100});
}

// A zero intensity is worth a warning, one line per zero, but it is still a data point: its ion
// must not be dropped.
TEST(Spectrum, ZeroValuesAreReportedAndKept)
{
    testing::internal::CaptureStdout();
    IntSpectrum s(new std::vector<int>{0, 5, 0}, new std::vector<float>{1, 2, 3});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countLines(out, "WARNING: Zero values during Spectrum construction."), 2);
    EXPECT_EQ(*s.getValues(), (std::vector<int>{0, 5, 0}));
}

TEST(Spectrum, EmptySpectrumHasNoIntensityAndRefusesNormalisation)
{
    testing::internal::CaptureStdout();
    IntSpectrum s(new std::vector<int>(), new std::vector<float>());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Creating empty spectrum.\n");
    EXPECT_EQ(s.getTotalIntensity(), 0.0);
    EXPECT_EQ(s.getNorm(), 0.0);
    // With no values the result is the end iterator, so callers have to compare it with cend()
    // before dereferencing.
    EXPECT_TRUE(s.getMaxValue() == s.getValues()->cend());
    // Each of these modes divides by a figure taken from the values (largest value, sum or norm),
    // and all three figures are 0 here.
    for (int mode : {0, 1, 2}) {
        testing::internal::CaptureStdout();
        s.normalize(mode, 5.0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WARNING: Spectrum normalization by 0 requested! Leaving Spectrum unchanged.\n");
        EXPECT_EQ(s.size(), 0u);
    }
}

// Mode 0 scales by the largest value, 1 by the sum and 2 by the Euclidean norm; the result is then
// multiplied by the factor. For {1, 3} in mode 1 the sum is 4, so 1 becomes 1 / 4 * 1000 = 250. An
// unknown mode such as 7 just multiplies by the factor: {3, 5} times 2 gives {6, 10}.
TEST(Spectrum, NormalizeIntegerValuesRoundsHalfUp)
{
    struct Case {
        std::vector<int> values;
        int mode;
        double factor;
        std::vector<int> want;
        bool warns;
    };
    const Case cases[] = {
        {{3, 6}, 0, 100, {50, 100}, false},
        {{1, 3}, 1, 1000, {250, 750}, false},
        {{1, 2}, 0, 5, {3, 5}, false},      // 2.5 rounds up to 3
        {{3, 4}, 2, 10, {6, 8}, false},     // norm 5
        {{0, 0}, 1, 1, {0, 0}, true},
        {{3, 5}, 7, 2.0, {6, 10}, false},
        {{3, 5}, 7, 1.0, {3, 5}, false},
    };
    for (const Case& c : cases) {
        // Ascending, distinct ions (100, 101, ...) keep the constructor from reordering or
        // dropping the values under test.
        std::vector<float> ions;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            ions.push_back(100.0f + i);
        std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>(c.values, ions));
        // Capturing starts after construction, because the {0, 0} row already prints zero-value
        // warnings there and would spoil the check that only normalize() speaks.
        testing::internal::CaptureStdout();
        s->normalize(c.mode, c.factor);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(*s->getValues(), c.want) << "mode " << c.mode << " factor " << c.factor;
        EXPECT_EQ(!out.empty(), c.warns);
    }
}

// Floating-point values are scaled without rounding: {3, 4} has norm 5 and becomes 0.6 and 0.8,
// while {1, 3} has sum 4 and becomes 0.25 and 0.75.
TEST(Spectrum, NormalizeFloatValues)
{
    std::unique_ptr<FloatSpectrum> byNorm(quietSpectrum<FloatSpectrum>({3, 4}, {1, 2}));
    byNorm->normalize(2, 1.0);
    EXPECT_FLOAT_EQ(byNorm->valueAt(0), 0.6f);
    EXPECT_FLOAT_EQ(byNorm->valueAt(1), 0.8f);
    EXPECT_NEAR(byNorm->getNorm(), 1.0, 1e-6);

    std::unique_ptr<FloatSpectrum> bySum(quietSpectrum<FloatSpectrum>({1, 3}, {1, 2}));
    bySum->normalize(1, 1.0);
    EXPECT_FLOAT_EQ(bySum->valueAt(0), 0.25f);
    EXPECT_FLOAT_EQ(bySum->valueAt(1), 0.75f);
}

// The tolerance is inclusive: 99.5 is exactly 0.5 from ion 100 and finds 10, while 99.4 is about
// 0.6 away and finds nothing. No hit returns 0, which a caller cannot tell from a stored intensity
// of 0.
TEST(Spectrum, NearestValueWithinTolerance)
{
    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({10, 20, 30}, {100, 101, 103}));
    struct Case {
        float ion;
        double tolerance;
        int want;
    };
    const Case cases[] = {
        {101, 0, 20},
        {102, 1.0, 20},   // tie goes to the lower ion
        {102.6f, 0.5, 30},
        {104, 0.5, 0},
        {104, 1.0, 30},
        {99.5f, 0.5, 10},
        {99.4f, 0.5, 0},
        {102, 0.9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->getNearestValue(c.ion, c.tolerance), c.want) << c.ion << " " << c.tolerance;

    std::unique_ptr<IntSpectrum> empty(quietSpectrum<IntSpectrum>({}, {}));
    EXPECT_EQ(empty->getNearestValue(100, 10), 0);

    // Integral ions far apart must not overflow when their distance is formed.
    testing::internal::CaptureStdout();
    // From 1999999999 to the lower ion is 3999999999, beyond a 32-bit int, whereas the upper ion
    // is 1 away and just within tolerance. An overflowing difference could turn negative and pass
    // for the closer one.
    gcms::Spectrum<float, int> wide(new std::vector<float>{1, 2},
                                    new std::vector<int>{-2000000000, 2000000000});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wide.getNearestValue(1999999999, 1.0), 2.0f);
    EXPECT_EQ(wide.getNearestValue(0, 1.0), 0.0f);
}

// getValue() wants an exact ion, so 100.5 between two stored ions is refused rather than rounded.
// The two index lookups differ in what they throw: valueAt() a SpectrumException with text on
// stderr, ionAt() a std::out_of_range.
TEST(Spectrum, LookupsByIonAndIndex)
{
    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({7, 9}, {100, 101}));
    EXPECT_EQ(s->getValue(101), 9);
    EXPECT_EQ(s->valueAt(1), 9);
    EXPECT_EQ(s->ionAt(0), 100.0f);
    testing::internal::CaptureStderr();
    EXPECT_THROW(s->getValue(100.5f), gcms::SpectrumException);
    EXPECT_THROW(s->valueAt(2), gcms::SpectrumException);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(err, "Error during Spectrum<T,V>::getValue(): No such ion."), 2);
    EXPECT_EQ(countLines(err, "No such index."), 2);
    EXPECT_THROW(s->ionAt(2), std::out_of_range);

    // A binary search over no ions ends at the end position, which must be recognised before
    // anything is read from it.
    std::unique_ptr<IntSpectrum> empty(quietSpectrum<IntSpectrum>({}, {}));
    testing::internal::CaptureStderr();
    EXPECT_THROW(empty->getValue(100), gcms::SpectrumException);
    testing::internal::GetCapturedStderr();
}

TEST(Spectrum, SumsNormAndFirstLargestValue)
{
    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({2, 9, 1, 9}, {1, 2, 3, 4}));
    EXPECT_EQ(s->getTotalIntensity(), 21.0);
    EXPECT_DOUBLE_EQ(s->getNorm(), std::sqrt(4.0 + 81 + 1 + 81));
    // 9 occurs at positions 1 and 3; the first one wins.
    EXPECT_EQ(s->getMaxValue() - s->getValues()->cbegin(), 1);

    // Sums in double: no 32-bit overflow of large intensities.
    std::unique_ptr<IntSpectrum> big(quietSpectrum<IntSpectrum>({2000000000, 2000000000}, {1, 2}));
    EXPECT_EQ(big->getTotalIntensity(), 4e9);
}

class SpectrumRIFallback : public testing::Test {
protected:
    // The switch is static and would leak into later tests of this instantiation. TearDown runs
    // even when an assertion has failed, unlike a reset at the end of the test body.
    void TearDown() override { IntSpectrum::setRIFallback(false); }
};

// With the switch on, an unset index (-1) is replaced on reading by the retention time divided by
// 1000, so 600 gives 0.6. The stored value stays -1.
TEST_F(SpectrumRIFallback, MissingRIFollowsRetentionTimeOnlyWhenSwitchedOn)
{
    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({1}, {1}));
    s->setRT(600);
    EXPECT_EQ(s->getRI(), -1);
    IntSpectrum::setRIFallback(true);
    EXPECT_DOUBLE_EQ(s->getRI(), 0.6);
    // Switches are per instantiation.
    std::unique_ptr<FloatSpectrum> f(quietSpectrum<FloatSpectrum>({1}, {1}));
    f->setRT(600);
    EXPECT_EQ(f->getRI(), -1);

    IntSpectrum copy(*s);   // the copy takes the derived index
    IntSpectrum assigned(*s);
    assigned = *s;          // assignment keeps the stored one
    // Switching off exposes what each object really stores. The assigned one held 0.6 from its
    // copy construction, so -1 shows that the assignment overwrote it.
    IntSpectrum::setRIFallback(false);
    EXPECT_DOUBLE_EQ(copy.getRI(), 0.6);
    EXPECT_EQ(assigned.getRI(), -1);

    IntSpectrum::setRIFallback(true);
    // An index that was set explicitly wins over the fallback.
    s->setRI(1200);
    EXPECT_EQ(s->getRI(), 1200);
}

TEST(Spectrum, CopiesDropBaselineStatisticsAssignmentKeepsThem)
{
    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({5, 6}, {50, 51}));
    s->setScan(3);
    s->setRT(1.5);
    s->setRI(900);
    s->setBinWidth(0.5f);
    s->setBaselineStatistics(gcms::BaselineStatistics(1.0, 2.0, 3.0, 4.0, 5));

    IntSpectrum copy(*s);
    EXPECT_FALSE(copy.hasBaselineStatistics());
    testing::internal::CaptureStderr();
    EXPECT_THROW(copy.getBaselineStatistics(), gcms::SpectrumException);
    // One exception, two lines: the message reaches stderr twice here as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "No BaselineStatistics object was set.\nNo BaselineStatistics object was set.\n");
    EXPECT_EQ(*copy.getIons(), *s->getIons());
    EXPECT_EQ(*copy.getValues(), *s->getValues());
    EXPECT_EQ(copy.getScan(), 3);
    EXPECT_EQ(copy.getRT(), 1.5);
    EXPECT_EQ(copy.getRI(), 900);
    EXPECT_EQ(copy.getBinWidth(), 0.5f);
    // Different addresses show that the copy has its own vectors, so changing or destroying one
    // spectrum leaves the other intact.
    EXPECT_NE(copy.getIons(), s->getIons());

    std::unique_ptr<IntSpectrum> target(quietSpectrum<IntSpectrum>({1}, {1}));
    *target = *s;
    ASSERT_TRUE(target->hasBaselineStatistics());
    s->setBaselineStatistics(gcms::BaselineStatistics());
    EXPECT_EQ(target->getBaselineStatistics().msd, 3.0);   // its own copy
    EXPECT_EQ(target->getBaselineStatistics().numberOfPoints, 5);
    EXPECT_EQ(*target->getValues(), (std::vector<int>{5, 6}));
    EXPECT_EQ(target->getBinWidth(), 0.5f);

    *target = *target;
    // Self-assignment must not lose the data, as would happen if the old vectors were released
    // before the source was read.
    EXPECT_EQ(*target->getValues(), (std::vector<int>{5, 6}));
}

// Conversion to int cuts the fraction off, so 100.7 becomes 100 and not 101. Widening to double
// keeps the float's exact value, which is why the expected ion is cast from 100.7f instead of
// being written as 100.7.
TEST(Spectrum, ConvertingCopyTruncatesToIntegralTypes)
{
    std::unique_ptr<IntSpectrum> s(quietSpectrum<IntSpectrum>({1000, 80}, {100.7f, 101.2f}));
    s->setScan(2);
    s->setRT(3.0);
    gcms::Spectrum<float, int> toInt(*s);
    EXPECT_EQ(*toInt.getIons(), (std::vector<int>{100, 101}));
    EXPECT_EQ(*toInt.getValues(), (std::vector<float>{1000, 80}));
    EXPECT_EQ(toInt.getScan(), 2);
    EXPECT_EQ(toInt.getRT(), 3.0);
    gcms::Spectrum<double, double> toDouble(*s);
    EXPECT_EQ(toDouble.ionAt(0), static_cast<double>(100.7f));
    EXPECT_EQ(toDouble.valueAt(1), 80.0);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
// The virtual operations sit in the table in a fixed order: the destructor
// (two entries in this ABI), getRT, getRI, setData. A pointer to a virtual
// member holds 1 + the byte offset of its entry.
template <typename F>
std::uintptr_t tableOffset(F member)
{
    // Mirrors the two words of a member pointer in this ABI: the function address or table offset,
    // then the adjustment of the object pointer.
    struct Raw {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    } raw;
    static_assert(sizeof(F) == sizeof(Raw), "two-word member pointer");
    // Copying the bytes is the defined way to look inside, as a member pointer cannot be cast to
    // an integer.
    std::memcpy(&raw, &member, sizeof(raw));
    return raw.ptr - 1;
}

// With 8-byte pointers the expected offsets are 16, 24 and 32. A virtual function added ahead of
// these, or a change in their order, shifts the entries and fails here.
TEST(Spectrum, VirtualTableOrder)
{
    const std::uintptr_t slot = sizeof(void*);
    EXPECT_EQ(tableOffset(&IntSpectrum::getRT), 2 * slot);
    EXPECT_EQ(tableOffset(&IntSpectrum::getRI), 3 * slot);
    EXPECT_EQ(tableOffset(&IntSpectrum::setData), 4 * slot);
}
#endif

} // namespace
