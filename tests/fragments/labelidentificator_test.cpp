// Label distributions from a labelled spectrum: dense intensities, the fit
// mode per ion cluster and the mass-shift search, on small hand-made spectra
// and on unlabelled / 13C4-labelled MassBank spectra.

#include "fragments/lableIdentificator.h"
#include "fragments/labelSelection.h"

#include "labelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using labeltest::spectrumOf;
typedef std::vector<double> MID;
typedef std::vector<std::pair<float, int> > Peaks;

MID shiftMid(std::size_t shift)
{
    MID mid(shift, 0.0);
    mid.back() = 1.0;
    return mid;
}

const MID kNoLabel{-1.0};

TEST(LableIdentificatorDense, NormalizedByWholeMzWithLaterIonReplacing)
{
    const auto s = spectrumOf({{50.0f, 10}, {52.2f, 60}, {52.7f, 30}});
    const MID dense = lableIdentificator::denseIntensities(s);
    MID expected(53, 0.0);
    expected[50] = 0.1;
    expected[52] = 0.3; // 52.7 replaces 52.2
    ASSERT_EQ(dense.size(), expected.size());
    for (std::size_t i = 0; i < dense.size(); ++i)
        EXPECT_NEAR(dense[i], expected[i], 1e-7) << i;

    // The normalised intensities are held in single precision on their way.
    const MID thirds = lableIdentificator::denseIntensities(spectrumOf({{1.0f, 1}, {2.0f, 2}}));
    ASSERT_EQ(thirds.size(), 3u);
    EXPECT_EQ(thirds[1], static_cast<double>(static_cast<float>(1.0 / 3.0)));
    EXPECT_EQ(thirds[2], static_cast<double>(static_cast<float>(2.0 / 3.0)));

    // An empty spectrum goes the same road as any other: its copy is an empty
    // spectrum and normalising it is refused, each with its warning.
    const auto empty = spectrumOf({});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(lableIdentificator::denseIntensities(empty).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Creating empty spectrum.\n"
              "WARNING: Spectrum normalization by 0 requested! Leaving Spectrum unchanged.\n");
    EXPECT_EQ(lableIdentificator::denseIntensities(spectrumOf({{100000.0f, 5}})).size(), 100001u);
}

TEST(LableIdentificatorDense, RefusesAbsurdMz)
{
    for (float mz : {100001.0f, 3.0e9f, -1.0f}) { // the spectrum itself refuses NaN
        SCOPED_TRACE(mz);
        const auto s = spectrumOf({{1.0f, 10}, {mz, 5}});
        EXPECT_THROW(lableIdentificator::denseIntensities(s), gcms::SpectrumException);
        EXPECT_THROW(lableIdentificator(s, spectrumOf({{1.0f, 10}}), 2, true), gcms::GCMSScanException);
    }
}

TEST(LableIdentificatorFit, OneMidPerClusterFromDenseWindows)
{
    // Clusters (100, 101) and (200, 201), one following ion each; the loose
    // ion 150 only adds to the total. Window 1 gives windows of two: the
    // first is the worked fit of {0.6, 0.4} by {0.9, 0.1}, the second finds
    // no labelled intensity and carries what the fit makes of that.
    const auto unlabelled = spectrumOf({{100, 900}, {101, 100}, {150, 1000}, {200, 500}, {201, 50}});
    const auto labelled = spectrumOf({{100, 600}, {101, 400}});
    const auto mids = lableIdentificator(unlabelled, labelled, 1, true).getMIDs();
    ASSERT_EQ(mids.size(), 2u);
    ASSERT_EQ(mids[0].size(), 2u);
    EXPECT_NEAR(mids[0][0], 0.666667, 5e-7);
    EXPECT_NEAR(mids[0][1], 0.366726, 5e-7);
    ASSERT_EQ(mids[1].size(), 2u);
    EXPECT_TRUE(std::isnan(mids[1][0]) && std::isnan(mids[1][1]));

    // No labelled data at all still gives one MID per cluster.
    EXPECT_EQ(lableIdentificator(unlabelled, spectrumOf({}), 1, true).getMIDs().size(), 2u);
}

TEST(LableIdentificatorFit, WindowBeyondTheLastIonReadsZeros)
{
    // Window 2 + one following ion = 3 positions, 102 lies beyond the end of
    // the unlabelled spectrum. U = {0.9, 0.1, 0}; with the correction entries
    // worked by hand the lower-triangular system is solved by substitution.
    const auto unlabelled = spectrumOf({{100, 900}, {101, 100}});
    const auto labelled = spectrumOf({{100, 600}, {101, 300}, {102, 100}});
    const auto mids = lableIdentificator(unlabelled, labelled, 2, true).getMIDs();
    ASSERT_EQ(mids.size(), 1u);
    const double c0 = 0.6 / 0.9;
    const double c1 = (0.3 - 0.1 * c0) / 0.9089445598355174;
    const double c2 = (0.1 - 0.0910554401644826 * c1) / 0.9180686935719279;
    ASSERT_EQ(mids[0].size(), 3u);
    // Dense intensities pass through single precision.
    EXPECT_NEAR(mids[0][0], c0, 1e-6);
    EXPECT_NEAR(mids[0][1], c1, 1e-6);
    EXPECT_NEAR(mids[0][2], c2, 1e-6);
}

struct ShiftCase {
    const char* name;
    Peaks unlabelled;
    Peaks labelled;
    std::size_t window;
    std::vector<MID> expected;
};

TEST(LableIdentificatorShift, SearchesTheBestShiftOfIsolatedClusters)
{
    const Peaks one{{100, 1000}, {101, 100}};
    const std::vector<ShiftCase> cases{
        {"same shape three units up", one, {{103, 1000}, {104, 100}}, 3, {shiftMid(3)}},
        {"candidate beyond the window", one, {{103, 1000}, {104, 100}}, 2, {kNoLabel}},
        {"labelled at the same m/z wins with shift 0", one,
         {{100, 1000}, {101, 100}, {103, 1000}, {104, 300}}, 3, {kNoLabel}},
        {"first of equal differences wins", one,
         {{103, 1000}, {104, 100}, {106, 1000}, {107, 100}}, 6, {shiftMid(3)}},
        // d: 103 -> 0.5, 105 -> 0.1 (shift 5, not a multiple of 3), 109 ->
        // 0.3. The closer match at 105 must not raise the bar for 109.
        {"shift not divisible by 3 neither wins nor lowers the bar", one,
         {{103, 1000}, {104, 600}, {105, 1000}, {106, 200}, {109, 1000}, {110, 400}}, 9, {shiftMid(9)}},
        {"clusters 4 apart are not investigated", {{100, 1000}, {101, 100}, {104, 1000}, {105, 100}},
         {{103, 1000}, {104, 100}, {107, 1000}, {108, 100}}, 3, {kNoLabel, kNoLabel}},
        {"4.5 apart truncates to 4", {{100, 1000}, {101, 100}, {104.5f, 1000}, {105.5f, 100}},
         {{103, 1000}, {104, 100}}, 3, {kNoLabel, kNoLabel}},
        {"clusters 5 apart are both investigated", {{100, 1000}, {101, 100}, {105, 1000}, {106, 100}},
         {{103, 1000}, {104, 100}, {108, 1000}, {109, 100}}, 3, {shiftMid(3), shiftMid(3)}},
        {"fragment m/z that is not whole finds no record", {{100.5f, 1000}, {101.5f, 100}},
         {{103.5f, 1000}, {104.5f, 100}}, 3, {kNoLabel}},
        {"labelled spectrum without clusters", one, {}, 3, {kNoLabel}},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const auto mids = lableIdentificator(spectrumOf(c.unlabelled), spectrumOf(c.labelled), c.window, false)
                              .getMIDs();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(mids, c.expected);
    }
}

TEST(LableIdentificatorShift, ProgressLines)
{
    // Ratios 101/100 = 0.1 unlabelled, 104/103 = 0.25 labelled.
    testing::internal::CaptureStdout();
    lableIdentificator(spectrumOf({{100, 1000}, {101, 100}}), spectrumOf({{103, 1000}, {104, 250}}), 3, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*********************\nFrag to investigate: 100\n103 0.15\nBest match: 103\n");

    const auto empty = spectrumOf({});
    testing::internal::CaptureStdout();
    lableIdentificator(spectrumOf({{100, 1000}, {101, 100}}), empty, 3, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*********************\nFrag to investigate: 100\nBest match: 0\n");

    // No isolated cluster: nothing written.
    testing::internal::CaptureStdout();
    lableIdentificator(spectrumOf({{100, 1000}, {101, 100}, {103, 1000}, {104, 100}}),
                       spectrumOf({{103, 1000}, {104, 100}}), 3, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LabelSelection, CopyIsIndependentOfTheSource)
{
    auto* source = new labelSelection{{{0.1, 0.9}, {-1.0}}, {0, 2}, false};
    const labelSelection copy(*source);
    delete source;
    EXPECT_EQ(copy.mids, std::vector<MID>({{0.1, 0.9}, {-1.0}}));
    EXPECT_EQ(copy.atoms, std::vector<int>({0, 2}));
    EXPECT_FALSE(copy.tracerMatchesMolecule);
}

// Index of the cluster whose fragment m/z is `frag`, or -1.
int clusterIndex(const labeltest::MeasuredSpectrum& spectrum, float frag)
{
    gcms::IonClusterList clusters;
    int i = 0;
    for (const reducedFragment& r : spectrum.getIonClusters(clusters, 0.1)) {
        if (r.getFrag() == frag)
            return i;
        ++i;
    }
    return -1;
}

std::size_t argmax(const MID& mid)
{
    return static_cast<std::size_t>(std::max_element(mid.begin(), mid.end()) - mid.begin());
}

TEST(LableIdentificatorRealSpectra, MethylLossOfC4DicarboxylatesCarriesFourLabelledCarbons)
{
    // [M-CH3]+ of the 2TMS derivatives keeps all four backbone carbons:
    // fumarate 245 -> 249, succinate 247 -> 251 in the 13C4 spectra.
    struct Case {
        const char* unlabelled;
        const char* labelled;
        float frag;
    };
    for (const Case& c : {Case{labeltest::kFumarate, labeltest::kFumarate13C4, 245.0f},
                          Case{labeltest::kSuccinate, labeltest::kSuccinate13C4, 247.0f}}) {
        SCOPED_TRACE(c.unlabelled);
        const auto unlabelled = labeltest::nominalMassbankSpectrum(c.unlabelled);
        const auto labelled = labeltest::nominalMassbankSpectrum(c.labelled);
        const int index = clusterIndex(*unlabelled, c.frag);
        ASSERT_GE(index, 0);
        const auto mids = lableIdentificator(unlabelled, labelled, 4, true).getMIDs();
        gcms::IonClusterList clusters;
        ASSERT_EQ(mids.size(), unlabelled->getIonClusters(clusters, 0.1).size());
        const MID& mid = mids[static_cast<std::size_t>(index)];
        ASSERT_GE(mid.size(), 5u);
        EXPECT_EQ(argmax(mid), 4u);
        EXPECT_GT(mid[4], 0.7);
        for (std::size_t k = 1; k < mid.size(); ++k) {
            if (k != 4) {
                EXPECT_LT(mid[k], 0.1) << "k = " << k;
            }
        }
    }
}

} // namespace
