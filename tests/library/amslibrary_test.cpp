// The impure-spectrum library: Gaussian peak distances, the greedy peak
// assignment, the two scores, their cache and the RI-weighted search.
// Expected scores are worked out here from the distance formula.

#include "gcms/library/AMSLibrary.h"
#include "gcms/model/Exceptions.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using gcms::GCMSSettings;
using libtest::compound;
using libtest::libraryCompound;
using libtest::Peaks;
typedef gcms::AMSLibrary<int, float> AMS;
typedef gcms::LibraryCompound<int, float> LibraryCompound;
typedef gcms::Compound<int, float> Compound;

// The distance of two peaks of widths (full widths at half maximum) w1, w2.
double g(double mz1, double mz2, double w1 = 1, double w2 = 1)
{
    // A full width at half maximum is 2 * sqrt(2 ln 2) standard deviations. For two widths of 1, d
    // reduces to ln 2 times the squared m/z difference, so peaks 1.0 apart have a distance of
    // about 0.75.
    const double s1 = w1 / (2 * std::sqrt(2 * std::log(2.0)));
    const double s2 = w2 / (2 * std::sqrt(2 * std::log(2.0)));
    const double d = std::pow(mz1 - mz2, 2) / (4 * (s1 * s1 + s2 * s2))
                     + 0.5 * std::log((s1 * s1 + s2 * s2) / (2 * s1 * s2));
    return std::sqrt(1 - std::exp(-std::sqrt(d)));
}

// impure averages the distances over the library peaks alone; pure also charges 1 for each sample
// peak left without a partner.
struct Scores {
    double impure, pure;
};

// Both scores of a pair, from a library of its own (nothing cached).
Scores scoresOf(const Compound& q, const LibraryCompound& l)
{
    AMS ams;
    // GoogleTest allows one stdout capture at a time, so a caller has to end its own capture
    // before it calls scoresOf.
    testing::internal::CaptureStdout();
    Scores s{ams.calculateImpureSpecSimScore(&q, &l), ams.getSpecSimScore(&q, &l)};
    testing::internal::GetCapturedStdout();
    return s;
}

TEST(AMSLibraryTms, SearchRanksItselfFirst)
{
    testing::internal::CaptureStdout();
    std::unique_ptr<gcms::LibrarySearch<int, float> > text(gcms::LibrarySearch<int, float>::importMSL(
        libtest::dataPath("msl/tms_library.msl").c_str()));
    const std::vector<LibraryCompound*> compounds = libtest::inLibraryOrder(*text);
    text->releaseCompounds();
    AMS ams(compounds);
    const LibraryCompound* cholesterol = ams.getCompoundByName("Cholesterol (C27D5St) TMS");
    ASSERT_TRUE(cholesterol);
    const std::vector<gcms::LibraryHit> hits = ams.search(cholesterol, 0);
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(hits.size(), 331u);
    EXPECT_EQ(hits[0].getCompound(), cholesterol);
    EXPECT_NEAR(hits[0].getScore(), 1.0, 1e-12);
    EXPECT_EQ(hits[1].getCompound()->getName(), "Cholesterol 502 Isomer (C27D5St) TMS?");
    EXPECT_NEAR(hits[1].getScore(), 0.3022, 5e-5);
    // Two independent counts have to agree: scores of exactly 0, and records more than 60 index
    // units away. The weight exp(-d * d / 800) has a sigma of 20 and is cut to 0 beyond three of
    // them.
    std::size_t zero = 0, outside = 0;
    for (const auto& h : hits) {
        zero += h.getScore() == 0.0;
        outside += std::fabs(h.getCompound()->getRI() - 3184.8) > 60.0;
    }
    EXPECT_EQ(zero, 300u);
    EXPECT_EQ(outside, 300u);
}

// The edge cases of the impure-spectrum score, one row each.
TEST(AMSLibrary, ScoreCases)
{
    struct Case {
        const char* label;
        Peaks query, library;
        double impure, pure;
    };
    // Peaks hold m/z as float, and 100.2f is about 3e-6 below 100.2. Expected values start from
    // the rounded number, or they would miss the 1e-12 tolerance.
    const double near = double(100.2f) - 100.0;
    // Each score is 1 minus a mean of peak distances. Two foreign sample peaks leave the impure
    // mean at 0 but make the pure one (0 + 0 + 1 + 1) / 4. For the sample peak 100.2 the library
    // peak 100 wins, 0.2 away against 0.3; 100.5 is left with 1, or with 101.4 where present, 0.9
    // away and so within the 1.0 limit. Half the intensity at equal m/z costs 0.5 on one of two
    // peaks, hence 0.75.
    const Case cases[] = {
        {"identical", {{100, 1000}, {150, 400}}, {{100, 1000}, {150, 400}}, 1, 1},
        {"n foreign sample peaks",
         {{100, 1000}, {150, 400}, {300, 50}, {350, 50}},
         {{100, 1000}, {150, 400}},
         1,
         0.5},
        {"no sample peak within 1.0", {{100, 1000}}, {{100, 1000}, {200, 1000}}, 0.5, 0.5},
        {"two library peaks, one sample peak",
         {{100.2f, 1000}},
         {{100, 1000}, {100.5f, 1000}},
         1 - (g(near, 0) + 1) / 2,
         1 - (g(near, 0) + 1) / 2},
        {"the loser takes its next partner",
         {{100.2f, 1000}, {101.4f, 1000}},
         {{100, 1000}, {100.5f, 1000}},
         1 - (g(near, 0) + g(double(101.4f), 100.5)) / 2,
         1 - (g(near, 0) + g(double(101.4f), 100.5)) / 2},
        {"intensity ratio above 1", {{100, 1000}, {200, 250}}, {{100, 1000}, {200, 500}}, 0.75,
         0.75},
        {"intensity ratio below 1", {{100, 1000}, {200, 500}}, {{100, 1000}, {200, 250}}, 0.75,
         0.75},
        {"library compound without peaks", {{100, 1000}}, {}, 0, 0},
        {"query without peaks", {}, {{100, 1000}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::internal::CaptureStdout();
        std::unique_ptr<Compound> q(compound("q", -1, c.query));
        std::unique_ptr<LibraryCompound> l(libraryCompound("l", -1, c.library));
        testing::internal::GetCapturedStdout();
        const Scores s = scoresOf(*q, *l);
        EXPECT_NEAR(s.impure, c.impure, 1e-12);
        EXPECT_NEAR(s.pure, c.pure, 1e-12);
    }
}

TEST(AMSLibrary, WidthsAreTheCentroidCounts)
{
    AMS ams;
    EXPECT_EQ(ams.peakDistance(100, 100, 1, 1), 0.0);
    EXPECT_NEAR(ams.peakDistance(100, 101, 1, 1), std::sqrt(1 - std::exp(-std::sqrt(std::log(2.0)))),
                1e-12);
    EXPECT_NEAR(ams.peakDistance(100, 100, 1, 2),
                std::sqrt(1 - std::exp(-std::sqrt(0.5 * std::log(1.25)))), 1e-12);
    // A width of 0 against 2 makes the logarithm infinite and the distance exactly 1; two widths
    // of 0 divide 0 by 0 and yield NaN.
    EXPECT_EQ(ams.peakDistance(100, 100, 0, 2), 1.0);
    EXPECT_TRUE(std::isnan(ams.peakDistance(100, 100, 0, 0)));

    // Three profile points make one centroid of width 3 at 73 + 1/256.
    testing::internal::CaptureStdout();
    // Steps of 1/256 are exact in float, and the symmetric intensities 100, 200, 100 put the
    // centre on the middle point.
    std::unique_ptr<Compound> q(
        compound("q", -1, {{73.0f, 100}, {73.00390625f, 200}, {73.0078125f, 100}}));
    std::unique_ptr<LibraryCompound> l(libraryCompound("l", -1, {{73, 999}}));
    testing::internal::GetCapturedStdout();
    const Scores s = scoresOf(*q, *l);
    // Nearly the whole distance comes from the widths 1 and 3: the logarithm takes 10 / 6, which
    // leaves a score of about 0.37.
    EXPECT_NEAR(s.impure, 1 - g(73, 73.00390625, 1, 3), 1e-12);
    EXPECT_NEAR(s.pure, s.impure, 1e-12);

    // Widths of 0 give no distance at all ("NAN!"): such partners, however
    // many, never beat the no-partner distance 1.
    l->setCentroidCounts(new std::vector<double>({0.0}));
    Peaks around;
    for (int k = 0; k <= 40; ++k)
        around.push_back({72.6f + 0.02f * float(k), 1000});
    testing::internal::CaptureStdout();
    q.reset(compound("q", -1, around));
    testing::internal::GetCapturedStdout();
    // One zero width for each of the 41 peaks, all of them close enough to 73 to be candidates for
    // the single library peak.
    q->setCentroidCounts(new std::vector<double>(around.size(), 0.0));
    testing::internal::CaptureStderr();
    const Scores nan = scoresOf(*q, *l);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.substr(0, 5), "NAN!\n");
    EXPECT_EQ(nan.impure, 0.0);
    EXPECT_EQ(nan.pure, 0.0);
}

// Ids repeat (retention time and summed intensities): the cache must tell the
// compounds apart.
TEST(AMSLibrary, CacheKnowsTheCompounds)
{
    testing::internal::CaptureStdout();
    std::unique_ptr<Compound> q1(compound("q1", -1, {{100, 10}, {200, 20}}));
    std::unique_ptr<Compound> q2(compound("q2", -1, {{100, 10}, {200, 15}, {400, 5}}));
    std::unique_ptr<LibraryCompound> l(libraryCompound("l", -1, {{100, 10}, {200, 20}}));
    // Both queries sum to 30 at the same retention time, so a cache keyed by id alone would answer
    // q2 with the distance of q1.
    ASSERT_EQ(q1->getId(), q2->getId());
    AMS ams;
    EXPECT_NEAR(ams.calculateImpureSpecSimScore(q1.get(), l.get()), 1.0, 1e-12);
    EXPECT_NEAR(ams.getSpecSimScore(q1.get(), l.get()), 1.0, 1e-12);
    // q2 per mille: 667, 1000, 333; l: 500, 1000. Peak 100 is off by 500/667.
    const double d = 1 - 500.0 / 667.0;
    // Asked right after q1 filled the cache. With d about 0.25 the foreign peak 400 lowers the
    // pure score to about 0.583, while the impure score leaves it out and stays near 0.875.
    EXPECT_NEAR(ams.getSpecSimScore(q2.get(), l.get()), 1 - (1 + d) / 3, 1e-12);
    EXPECT_NEAR(ams.calculateImpureSpecSimScore(q2.get(), l.get()), 1 - d / 2, 1e-12);

    // A width list shorter than the ions fails the computation, which leaves
    // no distance for that pair: the next call fails again instead of
    // answering with the distance of the pair before.
    std::unique_ptr<LibraryCompound> shortWidths(new LibraryCompound(*l));
    shortWidths->setCentroidCounts(new std::vector<double>({1.0}));
    EXPECT_THROW(ams.calculateImpureSpecSimScore(q1.get(), shortWidths.get()), std::out_of_range);
    EXPECT_THROW(ams.getSpecSimScore(q1.get(), shortWidths.get()), std::out_of_range);
    testing::internal::GetCapturedStdout();
}

TEST(AMSLibrary, SearchWeightsByRetentionIndex)
{
    // useRIWeight is static and shared with other tests, so restore is declared before the first
    // change to it.
    libtest::SearchSettings restore;
    const Peaks s = {{100, 1000}, {150, 400}};
    // An index of -1 stands for none. The order of entry matters, since hits with equal scores are
    // expected in this order.
    std::unique_ptr<AMS> ams(new AMS({libraryCompound("no RI", -1, s),
                                      libraryCompound("RI 1000", 1000, s),
                                      libraryCompound("RI 1010", 1010, s),
                                      libraryCompound("empty", 1000, {})}));
    struct Case {
        const char* label;
        double queryRI;
        bool useRI;
        std::vector<std::pair<std::string, double> > hits; // name and score
    };
    // Ten units away give 100 / 800 = 0.125 and a weight of about 0.88, which is the whole score
    // here because the spectra are identical.
    const double f10 = std::exp(-100.0 / 800.0);
    // No index on either side counts as a full match, but an index on one side alone gives 0. The
    // empty compound scores 0 even at the query's own index.
    const Case cases[] = {
        {"query without RI", -1, true, {{"no RI", 1}, {"RI 1000", 0}, {"RI 1010", 0}, {"empty", 0}}},
        {"query at 1000", 1000, true, {{"RI 1000", 1}, {"RI 1010", f10}, {"no RI", 0}, {"empty", 0}}},
        {"without the RI weight", 1000, false,
         {{"no RI", 1}, {"RI 1000", 1}, {"RI 1010", 1}, {"empty", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GCMSSettings::useRIWeight = c.useRI;
        testing::internal::CaptureStdout();
        std::unique_ptr<Compound> q(compound("q", c.queryRI, s));
        const auto hits = ams->search(q.get(), 1.0f);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(hits.size(), c.hits.size());
        for (std::size_t k = 0; k < hits.size(); ++k) {
            EXPECT_EQ(hits[k].getCompound()->getName(), c.hits[k].first);
            EXPECT_NEAR(hits[k].getScore(), c.hits[k].second, 1e-12);
        }
    }
    // The retention score is the weight even where the combined score ignores it.
    std::unique_ptr<Compound> q(compound("q", -1, s));
    testing::internal::CaptureStdout();
    // useRIWeight is still false from the last case, yet the hits carry their retention scores.
    const auto hits = ams->search(q.get(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hits.front().getRIScore(), 1.0);
    EXPECT_EQ(hits.back().getRIScore(), 0.0);

    // A compound changed through the library is centroided again.
    LibraryCompound* noRI = ams->getCompoundByName("no RI");
    std::unique_ptr<Compound> replacement(compound("no RI", -1, {{300, 1000}}));
    // The name is taken, so the compound is changed in place and noRI stays valid.
    ams->addCompound(replacement.get(), "run");
    GCMSSettings::useRIWeight = true;
    testing::internal::CaptureStdout();
    const auto after = ams->search(q.get(), 0);
    testing::internal::GetCapturedStdout();
    // Every hit now scores 0: noRI because of its peak at 300, the others because of the weight,
    // and entry order puts noRI first. Centroids kept from the old spectrum would give it 1.
    EXPECT_EQ(after.front().getCompound(), noRI);
    EXPECT_NEAR(after.front().getScore(), 0.0, 1e-12);
}

} // namespace
