/*
 * Checks how profile points of a spectrum collapse into centroids, how ions are gathered into
 * bins, and which fields survive either conversion. Helpers ahead of the tests build spectra and
 * run the centroid step with console output captured, so a test can compare the error text while
 * other output stays out of the log. Expected m/z values are worked out separately with the same
 * rounding, which allows exact comparison. GoogleTest accepts one capture per stream at a time, so
 * these helpers must not be called while a test has its own stdout capture open. One fixture
 * changes a process-wide setting and puts it back after the test.
 */
#include "gcms/model/CentroidSpectrum.h"
#include "gcms/model/GCMSSettings.h"
#include "gcms/model/Spectrum.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using IntSpectrum = gcms::Spectrum<int, float>;
using SpectrumPtr = std::unique_ptr<IntSpectrum>;

// The lists are copied to the heap because the constructor takes raw pointers to them. Captured
// text is thrown away: an empty spectrum, which one test builds on purpose, announces itself on
// stdout.
SpectrumPtr makeSpectrum(const std::vector<float>& ions, const std::vector<int>& values)
{
    testing::internal::CaptureStdout();
    SpectrumPtr s(new IntSpectrum(new std::vector<int>(values), new std::vector<float>(ions)));
    testing::internal::GetCapturedStdout();
    return s;
}

// The unique_ptr takes over the raw pointer that getCentroidSpectrum returns. Without err the
// error text is captured and lost, so a test that expects silence has to pass a string and compare
// it with the empty one.
SpectrumPtr centroid(const IntSpectrum& s, int mode, std::string* err = nullptr)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SpectrumPtr c(s.getCentroidSpectrum(mode));
    const std::string e = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    if (err)
        *err = e;
    return c;
}

// Points 0.05 apart from `start`.
std::vector<float> profile(float start, std::size_t n)
{
    std::vector<float> ions;
    // Each point is computed from start, not from its predecessor, so rounding errors do not add
    // up along the list.
    for (std::size_t i = 0; i < n; ++i)
        ions.push_back(start + 0.05f * static_cast<float>(i));
    return ions;
}

// m/z of a centroid as the code forms it: single-precision products summed
// in double.
double weightedMz(const std::vector<float>& ions, const std::vector<int>& v, std::vector<std::size_t> used)
{
    // For 40, 60, 40 at 50, 50.05 and 50.1 the sums are 2000 + 3003 + 2004 = 7007 and 140, which
    // gives 50.05. The used intensities must not add up to zero, or the division has no meaning.
    double w = 0, s = 0;
    for (std::size_t i : used) {
        w += static_cast<double>(static_cast<float>(v[i]) * ions[i]);
        s += v[i];
    }
    return w / s;
}

// Mode 0 expects the sum of the points that reach the threshold, mode 1 the largest of them; the
// m/z is the same weighted mean in both.
TEST(Centroid, GroupsProfilePoints)
{
    struct Case {
        const char* what;
        std::vector<float> ions;
        std::vector<int> values;
        int mode;
        std::vector<double> wantIons;
        std::vector<int> wantValues;
    };
    // Steps of 0.05 stay within one group, while the step of 0.20 opens another.
    const std::vector<float> gap{100.00f, 100.05f, 100.10f, 100.30f};
    const std::vector<float> three{50.0f, 50.05f, 50.1f};
    const std::vector<float> seven = profile(200.0f, 7);
    const std::vector<float> six = profile(300.0f, 6);
    // Half of 50 is 25, so 10, 20 and 5 drop out of the first group and its centroid sits exactly
    // on seven[1]. In the second group half of 90 is 45, which 30 and 40 miss, leaving seven[5].
    const std::vector<int> twoPeaks{10, 50, 20, 5, 30, 90, 40};
    // The 30 is followed by 10, so all six points form one group. The threshold of 50 includes
    // equality: the second and third points enter and sum to 150.
    const std::vector<int> shoulder{10, 100, 50, 20, 30, 10};
    const Case cases[] = {
        // Only 100 reaches half of the group maximum; 100.30 is a group of its own.
        {"gap, sum", gap, {10, 100, 10, 50}, 0, {100.05f, 100.30f}, {100, 50}},
        {"gap, maximum", gap, {10, 100, 10, 50}, 1, {100.05f, 100.30f}, {100, 50}},
        {"all points enter, sum", three, {40, 60, 40}, 0, {weightedMz(three, {40, 60, 40}, {0, 1, 2})}, {140}},
        {"all points enter, maximum", three, {40, 60, 40}, 1, {weightedMz(three, {40, 60, 40}, {0, 1, 2})}, {60}},
        // The falling phase ends at the 5 because 5 < 30 < 90 rises.
        {"two peaks", seven, twoPeaks, 0, {seven[1], seven[5]}, {50, 90}},
        // A single rise inside the fall does not end the group.
        {"shoulder", six, shoulder, 0, {weightedMz(six, shoulder, {1, 2})}, {150}},
        {"shoulder, maximum", six, shoulder, 1, {weightedMz(six, shoulder, {1, 2})}, {100}},
        {"lone zero point is kept", {70.0f}, {0}, 0, {70.0f}, {0}},
        {"lone point at m/z 0 is kept", {0.0f}, {7}, 1, {0.0f}, {7}},
    };
    for (const Case& c : cases) {
        const SpectrumPtr s = makeSpectrum(c.ions, c.values);
        std::string err;
        const SpectrumPtr r = centroid(*s, c.mode, &err);
        EXPECT_EQ(err, "") << c.what;
        // The loop below is bounded by the expected count, so a different size has to stop the
        // test before ionAt is called.
        ASSERT_EQ(r->size(), c.wantIons.size()) << c.what;
        // The expected m/z is rounded to float just as the stored ion is, so exact equality can be
        // asked for.
        for (std::size_t i = 0; i < c.wantIons.size(); ++i)
            EXPECT_EQ(r->ionAt(i), static_cast<float>(c.wantIons[i])) << c.what << " #" << i;
        EXPECT_EQ(*r->getValues(), c.wantValues) << c.what;
    }
    // The weighted m/z of the three equal-spaced points is their middle.
    EXPECT_NEAR(weightedMz(three, {40, 60, 40}, {0, 1, 2}), 50.05, 1e-5);
}

// Saves the static fraction before each test and restores it afterwards. TearDown also runs after
// a failed ASSERT, so a broken case cannot pass its threshold on to later tests.
class CentroidFraction : public testing::Test {
protected:
    void SetUp() override { saved = gcms::GCMSSettings::centroidIntensityFraction; }
    void TearDown() override { gcms::GCMSSettings::centroidIntensityFraction = saved; }
    double saved = 0;
};

// The group maximum is 100. A fraction of 0.5 asks for 50 and admits one point; 0.3 asks for 30,
// which the last point just reaches, giving 130; 0.05 asks for 5 and admits all three, giving 140.
TEST_F(CentroidFraction, ThresholdFollowsTheSetting)
{
    const std::vector<float> ions{100.00f, 100.05f, 100.10f};
    const std::vector<int> values{10, 100, 30};
    const SpectrumPtr s = makeSpectrum(ions, values);
    struct Case {
        double fraction;
        std::vector<std::size_t> used;
        int sum;
    };
    const Case cases[] = {
        {0.5, {1}, 100},
        {0.3, {1, 2}, 130},
        {0.05, {0, 1, 2}, 140},
    };
    for (const Case& c : cases) {
        // One spectrum serves all cases, because the setting takes effect at the next centroid
        // call and not when the spectrum is built.
        gcms::GCMSSettings::centroidIntensityFraction = c.fraction;
        const SpectrumPtr r = centroid(*s, 0);
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ(r->ionAt(0), static_cast<float>(weightedMz(ions, values, c.used))) << c.fraction;
        EXPECT_EQ(r->valueAt(0), c.sum) << c.fraction;
    }
}

// When no group survives, the result is a copy of the source, not an empty spectrum or an
// exception, and stderr gets one line. Two zero points fall out as a group, whereas the lone zero
// point in GroupsProfilePoints is kept without an error.
TEST(Centroid, NothingLeftGivesPlainCopyAndErrorLine)
{
    const char* const line = "ERROR: Error getting centroid spectrum, no ions.\n";
    struct Case {
        std::vector<float> ions;
        std::vector<int> values;
    };
    const Case cases[] = {
        {{}, {}},
        {{60.0f, 60.05f}, {0, 0}},   // S = 0 drops the group
        {{-5.0f}, {7}},              // negative m/z is dropped
    };
    for (const Case& c : cases) {
        const SpectrumPtr s = makeSpectrum(c.ions, c.values);
        s->setScan(9);
        std::string err;
        const SpectrumPtr r = centroid(*s, 1, &err);
        EXPECT_EQ(err, line);
        EXPECT_EQ(*r->getIons(), c.ions);
        EXPECT_EQ(*r->getValues(), c.values);
        // The scan number shows that the fallback copies more than the two lists.
        EXPECT_EQ(r->getScan(), 9);
    }
}

// 100.0 and 100.05 form a group with maximum 20, and 101.0 stands alone with 5, so mode 1 gives
// {20, 5}. The scalar fields set here carry over; the baseline statistics do not.
TEST(Centroid, ResultIsPlainSpectrumWithThisSpectrumsFields)
{
    const SpectrumPtr s = makeSpectrum({100.0f, 100.05f, 101.0f}, {10, 20, 5});
    s->setScan(5);
    s->setRT(7.25);
    s->setRI(1234);
    s->setBinWidth(0.25f);
    s->setBaselineStatistics(gcms::BaselineStatistics(1, 2, 3, 4, 5));
    const SpectrumPtr r = centroid(*s, 1);
    EXPECT_EQ(r->getScan(), 5);
    EXPECT_EQ(r->getRT(), 7.25);
    EXPECT_EQ(r->getRI(), 1234);
    EXPECT_EQ(r->getBinWidth(), 0.25f);
    EXPECT_FALSE(r->hasBaselineStatistics());
    EXPECT_EQ(*r->getValues(), (std::vector<int>{20, 5}));
    EXPECT_EQ(s->size(), 3u);   // source untouched
}

TEST(Centroid, IntegerIonsStayAsTheyAre)
{
    // Whole-number ions are always more than 0.1 apart: every point is its own
    // group, whatever its intensity.
    testing::internal::CaptureStdout();
    // Merging the first two points in sum mode would need 3500000000, more than a 32-bit int
    // holds; each value is expected back unchanged.
    gcms::Spectrum<int, int> s(new std::vector<int>{2000000000, 1500000000, 7},
                               new std::vector<int>{100, 101, 102});
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    std::unique_ptr<gcms::Spectrum<int, int> > r(s.getCentroidSpectrum(0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(*r->getIons(), *s.getIons());
    EXPECT_EQ(*r->getValues(), *s.getValues());
}

// The ions are 0.01 apart and 2.0 lies above half of 3.0, so both points enter: (20 + 30.03) / 5 =
// 10.006, with value 5. Products rounded to single precision would miss this comparison.
TEST(Centroid, DoubleSpectrumSumsInDouble)
{
    testing::internal::CaptureStdout();
    gcms::Spectrum<double, double> s(new std::vector<double>{2.0, 3.0}, new std::vector<double>{10.0, 10.01});
    testing::internal::GetCapturedStdout();
    std::unique_ptr<gcms::Spectrum<double, double> > r(s.getCentroidSpectrum(0));
    ASSERT_EQ(r->size(), 1u);
    EXPECT_DOUBLE_EQ(r->ionAt(0), (2.0 * 10.0 + 3.0 * 10.01) / 5.0);
    EXPECT_EQ(r->valueAt(0), 5.0);
}

// An ion goes to the nearest multiple of the width, ties going up, and values in a bin are not
// summed: the largest wins. With width 0.5, 10.1 / 0.5 = 20.2 rounds to 20, so the centre is 10.0;
// 10.2 lands there too and its 9 displaces the 4.
TEST(Binning, KeepsLargestValuePerBin)
{
    struct Case {
        const char* what;
        std::vector<float> ions;
        std::vector<int> values;
        float width;
        std::vector<float> wantIons;
        std::vector<int> wantValues;
    };
    const Case cases[] = {
        // 101.5 rounds up to the bin at 102; no bin at 101.
        {"width 1", {99.6f, 100.2f, 100.4f, 101.5f}, {5, 10, 7, 3}, 1.0f, {100, 102}, {10, 3}},
        {"width 0.5", {10.1f, 10.2f}, {4, 9}, 0.5f, {10.0f}, {9}},
        {"upper edge opens the next bin", {10.0f, 10.5f}, {4, 1}, 1.0f, {10, 11}, {4, 1}},
        {"single ion", {57.3f}, {12}, 1.0f, {57}, {12}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        std::unique_ptr<IntSpectrum> r(IntSpectrum::getBinnedSpectrum(c.values, c.ions, c.width));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(*r->getIons(), c.wantIons) << c.what;
        EXPECT_EQ(*r->getValues(), c.wantValues) << c.what;
        // The static form knows no source spectrum, so the retention time is -1. The bin width
        // reads 1.0 even in the case that asked for 0.5.
        EXPECT_EQ(r->getRT(), -1) << c.what;
        EXPECT_EQ(r->getBinWidth(), 1.0f) << c.what;
    }

    // Integral ions: centres truncate into the ion type.
    std::unique_ptr<gcms::Spectrum<int, int> > r(
        gcms::Spectrum<int, int>::getBinnedSpectrum({1, 8, 2}, {10, 11, 14}, 4.0f));
    // 10 / 4 = 2.5 rounds up to 3 and 11 / 4 = 2.75 joins it at centre 12, where 8 beats 1; 14 / 4
    // = 3.5 rounds to 4, centre 16.
    EXPECT_EQ(*r->getIons(), (std::vector<int>{12, 16}));
    EXPECT_EQ(*r->getValues(), (std::vector<int>{8, 2}));
}

TEST(Binning, BadInputIsRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_THROW(IntSpectrum::getBinnedSpectrum({1, 2, 3}, {10, 11}, 1.0f), gcms::SpectrumException);
    // NaN fails every ordered comparison and infinity is positive, so a plain test for width <= 0
    // would let both through.
    for (float width : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()})
        EXPECT_THROW(IntSpectrum::getBinnedSpectrum({1}, {10}, width), gcms::SpectrumException) << width;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Size of values and ions does not match.\n"), std::string::npos);

    testing::internal::CaptureStdout();
    std::unique_ptr<IntSpectrum> empty(IntSpectrum::getBinnedSpectrum({}, {}, 1.0f));
    // Empty lists are accepted, unlike lists of different length. The whole text is compared, so
    // the order counts: the binning warning comes before the one about the empty spectrum.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning, spectrum empty during getBinnedSpectrum().\nWARNING: Creating empty spectrum.\n");
    EXPECT_EQ(empty->size(), 0u);
}

// Both ions round to bin 100, where the larger value 10 stays. RI falls back to -1 and the
// source's bin width of 0.3 gives way to 1.0.
TEST(Binning, BinnedCopyCarriesRetentionTimeAndScanOnly)
{
    const SpectrumPtr s = makeSpectrum({99.6f, 100.2f}, {5, 10});
    s->setRT(12.5);
    s->setRI(1000);
    s->setScan(7);
    s->setBinWidth(0.3f);
    std::unique_ptr<IntSpectrum> r(s->getBinnedSpectrum(1.0f));
    EXPECT_EQ(r->getRT(), 12.5);
    EXPECT_EQ(r->getScan(), 7);
    EXPECT_EQ(r->getRI(), -1);
    EXPECT_EQ(r->getBinWidth(), 1.0f);
    EXPECT_FALSE(r->hasBaselineStatistics());
    EXPECT_EQ(*r->getValues(), std::vector<int>{10});
}

TEST(CentroidSpectrum, OwnsItsExtraValuesAndCopiesThemDeeply)
{
    testing::internal::CaptureStdout();
    gcms::CentroidSpectrum<int, float> c(new std::vector<int>{5, 6}, new std::vector<float>{50, 51},
                                         new std::vector<double>{0.1, 0.2});
    testing::internal::GetCapturedStdout();
    ASSERT_NE(c.getCentroidValues(), nullptr);
    EXPECT_EQ(*c.getCentroidValues(), (std::vector<double>{0.1, 0.2}));

    gcms::CentroidSpectrum<int, float> copy(c);
    // Different addresses with equal contents show a deep copy; a shared list would end up with
    // two owners.
    EXPECT_NE(copy.getCentroidValues(), c.getCentroidValues());
    EXPECT_EQ(*copy.getCentroidValues(), *c.getCentroidValues());
    EXPECT_EQ(*copy.getValues(), *c.getValues());

    testing::internal::CaptureStdout();
    gcms::CentroidSpectrum<int, int> other(new std::vector<int>{1}, new std::vector<int>{7},
                                           new std::vector<double>{9.5});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(other.getCentroidValues()->front(), 9.5);

    testing::internal::CaptureStderr();
    // Two values against one ion must throw from the constructor. The extra parentheses keep the
    // preprocessor from splitting the macro argument at the commas of the template list.
    EXPECT_THROW((gcms::CentroidSpectrum<int, float>(new std::vector<int>{1, 2}, new std::vector<float>{1},
                                                     new std::vector<double>{1, 2})),
                 gcms::SpectrumException);
    testing::internal::GetCapturedStderr();
}

} // namespace
