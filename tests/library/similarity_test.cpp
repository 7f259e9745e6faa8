#include "gcms/library/Library.h"
#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using gcms::GCMSSettings;
typedef gcms::Spectrum<float, float> Weighted;

// The scores need an object; this library holds nothing.
class NoLibrary : public gcms::Library<int, float> {
public:
    std::vector<gcms::LibraryHit> search(const gcms::Compound<int, float>*, float) const override
    {
        return {};
    }
    LibraryIterator* createIterator() const override { return new LibraryIterator(); }
};

std::unique_ptr<Weighted> spectrum(std::vector<float> ions, std::vector<float> values)
{
    return std::unique_ptr<Weighted>(
        new Weighted(new std::vector<float>(values), new std::vector<float>(ions)));
}

// Restores the settings a test changes.
class SimilarityTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        GCMSSettings::unmatchedPeakWeight = 1.0;
        GCMSSettings::libraryIonExclusionRanges.clear();
        GCMSSettings::factor_mz = 2.0;
        GCMSSettings::factor_intensity = 0.6;
    }
    NoLibrary lib;
};

TEST_F(SimilarityTest, IdenticalSpectraScoreOneEverywhere)
{
    const auto a = spectrum({41, 43, 57, 58, 71, 85.5f, 999}, {120, 800, 1000, 44, 300, 7, 2});
    const auto b = spectrum({41, 43, 57, 58, 71, 85.5f, 999}, {120, 800, 1000, 44, 300, 7, 2});
    EXPECT_NEAR(lib.forwardSimilarity(a.get(), b.get()), 1.0, 1e-12);
    EXPECT_NEAR(lib.reverseSimilarity(a.get(), b.get()), 1.0, 1e-12);
    EXPECT_NEAR(lib.waveletSimilarity(a.get(), b.get()), 1.0, 1e-12);
    EXPECT_NEAR(lib.reverseWaveletSimilarity(a.get(), b.get()), 1.0, 1e-12);
}

TEST_F(SimilarityTest, ForwardCountsUnmatchedQueryPeaksReverseDoesNot)
{
    const auto a = spectrum({57, 58}, {10, 5});
    const auto b = spectrum({57}, {10});
    // 10 / sqrt(10^2 + 5^2), about 0.894.
    EXPECT_NEAR(lib.forwardSimilarity(a.get(), b.get()), 10.0 / std::sqrt(125.0), 1e-12);
    EXPECT_DOUBLE_EQ(lib.reverseSimilarity(a.get(), b.get()), 1.0);
    // Unmatched library peaks count in both.
    EXPECT_NEAR(lib.reverseSimilarity(b.get(), a.get()), 10.0 / std::sqrt(125.0), 1e-12);
    EXPECT_NEAR(lib.forwardSimilarity(b.get(), a.get()), 10.0 / std::sqrt(125.0), 1e-12);
    // Weight 0 ignores the unmatched peaks of both sides.
    GCMSSettings::unmatchedPeakWeight = 0.0;
    EXPECT_DOUBLE_EQ(lib.forwardSimilarity(a.get(), b.get()), 1.0);
    EXPECT_DOUBLE_EQ(lib.reverseSimilarity(b.get(), a.get()), 1.0);
    // With weight 2 an unmatched query peak of value 5 weighs (2*5)^2.
    GCMSSettings::unmatchedPeakWeight = 2.0;
    EXPECT_NEAR(lib.forwardSimilarity(a.get(), b.get()), 100.0 / (std::sqrt(200.0) * 10.0), 1e-12);
}

// Two library peaks within 0.01 of one query peak both match it; the query
// peak after it is still an unmatched query peak in the forward score.
TEST_F(SimilarityTest, QueryPeakMatchedTwiceLeavesTheNextOneUnmatched)
{
    const auto a = spectrum({57.0f, 58.0f}, {2, 3});
    const auto b = spectrum({57.0f, 57.005f}, {1, 1});
    // dot = 2*1 + 2*1, query norm 2^2 + 2^2 + 3^2, library norm 1 + 1.
    EXPECT_NEAR(lib.forwardSimilarity(a.get(), b.get()), 4.0 / (std::sqrt(17.0) * std::sqrt(2.0)),
                1e-12);
    EXPECT_NEAR(lib.reverseSimilarity(a.get(), b.get()), 4.0 / (std::sqrt(8.0) * std::sqrt(2.0)),
                1e-12);
}

TEST_F(SimilarityTest, MatchingToleranceAndTies)
{
    struct Case {
        std::vector<float> a;
        float b;
        double reverse; // A = values 1 (first) and 3 (second); B one peak of value 1
    };
    // A peak of B matches the nearest A ion within 0.01; midway the lower ion wins.
    const Case cases[] = {
        {{57.0f}, 57.008f, 1.0},
        {{57.0f}, 57.011f, 0.0},
        {{56.995f, 57.005f}, 57.0f, 1.0}, // tie: the lower (value 1) is taken
        {{56.0f, 58.0f}, 57.0f, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        std::vector<float> values = {1.0f, 3.0f};
        values.resize(c.a.size());
        const auto a = spectrum(c.a, values);
        const auto b = spectrum({c.b}, {1.0f});
        EXPECT_NEAR(lib.reverseSimilarity(a.get(), b.get()), c.reverse, 1e-12);
    }
    // With the tie resolved downwards, the forward score sees value 1 matched
    // and value 3 unmatched: 1 / (sqrt(1 + 9) * 1).
    const auto a = spectrum({56.995f, 57.005f}, {1.0f, 3.0f});
    const auto b = spectrum({57.0f}, {1.0f});
    EXPECT_NEAR(lib.forwardSimilarity(a.get(), b.get()), 1.0 / std::sqrt(10.0), 1e-12);
}

TEST_F(SimilarityTest, ExclusionRangesIgnorePeaksOnBothSides)
{
    const auto a = spectrum({50, 100, 110, 120, 130}, {4, 7, 1, 9, 3});
    const auto b = spectrum({50, 100, 120, 130}, {4, 2, 5, 3});
    const double before = lib.forwardSimilarity(a.get(), b.get());
    EXPECT_LT(before, 0.99);
    GCMSSettings::libraryIonExclusionRanges.insert(std::make_pair(100.0f, 120.0f));
    float inRange = 100.0f, upper = 120.0f, below = 99.99f;
    EXPECT_TRUE(lib.isIonExcluded(&inRange));
    EXPECT_TRUE(lib.isIonExcluded(&upper));
    EXPECT_FALSE(lib.isIonExcluded(&below));
    // Only 50 and 130 remain, identical on both sides.
    EXPECT_NEAR(lib.forwardSimilarity(a.get(), b.get()), 1.0, 1e-12);
    EXPECT_NEAR(lib.reverseSimilarity(a.get(), b.get()), 1.0, 1e-12);
    // Everything excluded: zero norms give 0.
    GCMSSettings::libraryIonExclusionRanges.insert(std::make_pair(0.0f, 1000.0f));
    EXPECT_EQ(lib.forwardSimilarity(a.get(), b.get()), 0.0);
}

TEST_F(SimilarityTest, EmptyOrZeroSpectraScoreZero)
{
    const auto empty = spectrum({}, {});
    const auto zero = spectrum({57}, {0});
    const auto some = spectrum({57, 60}, {5, 1});
    // A stray ion at -1 against nothing must not meet the scan's end marker.
    const auto negative = spectrum({-1.0f}, {5});
    EXPECT_EQ(lib.forwardSimilarity(empty.get(), negative.get()), 0.0);
    EXPECT_EQ(lib.reverseSimilarity(empty.get(), negative.get()), 0.0);
    for (const Weighted* x : {empty.get(), zero.get()}) {
        EXPECT_EQ(lib.forwardSimilarity(x, some.get()), 0.0);
        EXPECT_EQ(lib.reverseSimilarity(some.get(), x), 0.0);
        EXPECT_EQ(lib.waveletSimilarity(x, some.get()), 0.0);
        EXPECT_EQ(lib.reverseWaveletSimilarity(some.get(), x), 0.0);
    }
}

TEST_F(SimilarityTest, WaveletAgainstHandComputedCoefficients)
{
    const double h0 = (1 + std::sqrt(3.0)) / (4 * std::sqrt(2.0));
    const double h1 = (3 + std::sqrt(3.0)) / (4 * std::sqrt(2.0));
    const double h2 = (3 - std::sqrt(3.0)) / (4 * std::sqrt(2.0));
    const double h3 = (1 - std::sqrt(3.0)) / (4 * std::sqrt(2.0));
    // A bin 10 feeds c4 through h2 and c5 through h0; bin 11 feeds c4 through
    // h3 and c5 through h1.
    const auto a = spectrum({10.4f}, {1.0f});
    const auto b = spectrum({11.0f}, {1.0f});
    const double expected = (h2 * std::fabs(h3) + h0 * h1)
                            / (std::sqrt(h2 * h2 + h0 * h0) * std::sqrt(h3 * h3 + h1 * h1));
    EXPECT_NEAR(lib.waveletSimilarity(a.get(), b.get()), expected, 1e-6);
    EXPECT_NEAR(lib.reverseWaveletSimilarity(a.get(), b.get()), expected, 1e-6);
    // Peaks below 2 and above 10 share no coefficient.
    const auto low = spectrum({0.0f, 1.0f}, {3, 4});
    const auto high = spectrum({11.0f, 20.0f}, {3, 4});
    EXPECT_EQ(lib.waveletSimilarity(low.get(), high.get()), 0.0);
    // Ions beyond the bins are left out rather than written outside them.
    const auto withOutside = spectrum({10.0f, 1000.0f, 5000.0f}, {1, 50, 60});
    const auto inside = spectrum({10.0f}, {1});
    EXPECT_NEAR(lib.waveletSimilarity(withOutside.get(), inside.get()), 1.0, 1e-12);
}

TEST_F(SimilarityTest, RetentionIndexWeight)
{
    struct Case {
        double a, b, sigma, expected;
    };
    const Case cases[] = {
        {100, 100, 20, 1.0},
        {100, 110, 20, std::exp(-100.0 / 800.0)},
        {100, 160, 20, std::exp(-4.5)}, // exactly 3 sigma still counts
        {160, 100, 20, std::exp(-4.5)},
        {100, 160.0001, 20, 0.0},
        {1000, 1023, 20, std::exp(-529.0 / 800.0)},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(NoLibrary::riSimilarity(c.a, c.b, c.sigma), c.expected)
            << c.a << " " << c.b;
}

TEST_F(SimilarityTest, WeightedSpectrumUsesTheSettingsExponents)
{
    gcms::Compound<int, float> c(12.5, new std::vector<int>({100, 32}), new std::vector<float>({50, 73}),
                                 1.0f);
    c.setRI(1234.0);
    std::unique_ptr<Weighted> w(NoLibrary::getWeightedSpectrum(&c));
    ASSERT_EQ(w->size(), 2u);
    EXPECT_FLOAT_EQ(w->valueAt(0), float(2500.0 * std::pow(100.0, 0.6)));
    EXPECT_FLOAT_EQ(w->valueAt(1), float(73.0 * 73.0 * std::pow(32.0, 0.6)));
    EXPECT_EQ(*w->getIons(), (std::vector<float>{50, 73}));
    EXPECT_DOUBLE_EQ(w->getRI(), 1234.0);
    EXPECT_DOUBLE_EQ(w->getRT(), 12.5);
    GCMSSettings::factor_mz = 1.0;
    GCMSSettings::factor_intensity = 1.0;
    std::unique_ptr<Weighted> plain(NoLibrary::getWeightedSpectrum(
        static_cast<const gcms::Spectrum<int, float>*>(&c)));
    EXPECT_FLOAT_EQ(plain->valueAt(0), 5000.0f);
}

// A spectrum of two isotope clusters (falling runs) and one lone peak.
std::unique_ptr<Weighted> clustered()
{
    return spectrum({40.0f, 100.0f, 101.0f, 102.0f, 200, 201},
                    {30, 900, 300, 40, 500, 100});
}

TEST_F(SimilarityTest, ClusterSimilarity)
{
    const auto s1 = clustered();
    gcms::IonClusterList members;
    const auto clusters = s1->getIonClusters(members, 0.1);
    ASSERT_EQ(clusters.size(), 2u);
    const gcms::IonClusterList membersBefore = members;

    // Identical spectra: no pattern distance; the paired clusters explain
    // 1840 of 1870, the rest (peak 40 alone on both sides) is identical.
    const auto same = clustered();
    EXPECT_NEAR(lib.clusterSimilarity(s1.get(), members, clusters, same.get()),
                1840.0 / 1870.0 + (1.0 - 1840.0 / 1870.0) * 1.0, 1e-9);
    EXPECT_EQ(members, membersBefore);

    // No cluster at the same fragment m/z.
    const auto other = spectrum({100.5f, 101.5f, 300, 301}, {900, 300, 500, 100});
    EXPECT_EQ(lib.clusterSimilarity(s1.get(), members, clusters, other.get()), 0.0);

    // One pair (200/201) with a different pattern: D = |1 - 1| + |0.2 - 0.5| over 2.
    const auto changed = spectrum({40.0f, 200, 201}, {30, 500, 250});
    const double shareX = 600.0 / 1870.0, shareY = 750.0 / 780.0;
    const double m = (0.5 * shareX + 0.5 * shareY) * (0.3 / 2.0);
    const double f = 0.5 * (shareX + shareY);
    // Residuals: S1 keeps 40, 100, 101, 102; S2 keeps 40.
    gcms::Spectrum<int, float> r1(new std::vector<int>({30, 900, 300, 40}),
                                  new std::vector<float>({40, 100, 101, 102}));
    gcms::Spectrum<int, float> r2(new std::vector<int>({30}), new std::vector<float>({40}));
    std::unique_ptr<Weighted> w1(NoLibrary::getWeightedSpectrum(&r1));
    std::unique_ptr<Weighted> w2(NoLibrary::getWeightedSpectrum(&r2));
    const double r = 0.5 * lib.reverseSimilarity(w1.get(), w2.get())
                     + 0.5 * lib.forwardSimilarity(w1.get(), w2.get());
    EXPECT_NEAR(lib.clusterSimilarity(s1.get(), members, clusters, changed.get()),
                (1 - m) * f + (1 - f) * r, 1e-9);

    // Clusters explaining at most 40 percent of the intensity.
    const auto weak = spectrum({50, 60, 70, 100, 101}, {500, 500, 500, 300, 100});
    gcms::IonClusterList weakMembers;
    const auto weakClusters = weak->getIonClusters(weakMembers, 0.1);
    ASSERT_EQ(weakClusters.size(), 1u);
    EXPECT_EQ(lib.clusterSimilarity(weak.get(), weakMembers, weakClusters, weak.get()), 0.0);
}

TEST(LibraryHit, LibraryCompoundAccessAndOrdering)
{
    gcms::LibraryCompound<int, float> lc(-1, new std::vector<int>({5}), new std::vector<float>({70}),
                                         1.0f, "no source");
    gcms::Compound<int, float> plain(-1, new std::vector<int>({5}), new std::vector<float>({70}), 1.0f);
    gcms::LibraryHit fromLibrary(&lc);
    EXPECT_EQ(fromLibrary.getLibraryCompound(), &lc);
    EXPECT_EQ(fromLibrary.getCompound(), &lc);
    EXPECT_EQ(fromLibrary.getScore(), 0.0);

    gcms::LibraryHit fromPlain(&plain);
    try {
        fromPlain.getLibraryCompound();
        ADD_FAILURE() << "a plain compound is no library compound";
    } catch (const gcms::SpectrumException& e) {
        EXPECT_EQ(e.getMessage(), "No LibraryCompound available.");
    }
    // A library compound passed as a plain compound is still found.
    gcms::LibraryHit viaBase(static_cast<gcms::Compound<int, float>*>(&lc));
    EXPECT_EQ(viaBase.getLibraryCompound(), &lc);

    fromLibrary.setScores(0.9, 0.5, 0.7);
    fromPlain.setScores(0.1, 0.2, 0.8);
    EXPECT_EQ(fromLibrary.getSpectralScore(), 0.9);
    EXPECT_EQ(fromLibrary.getRIScore(), 0.5);
    EXPECT_TRUE(fromLibrary < fromPlain);
    EXPECT_FALSE(fromPlain <= fromLibrary);
    viaBase.setScores(0.0, 0.0, 0.7);
    EXPECT_TRUE(viaBase == fromLibrary);
}

} // namespace
