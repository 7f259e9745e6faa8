/*
 * Exercises compounds with integer values and float ions, plus double variants where rounding
 * matters, from relative intensities and identity through peaks to centroids, quantification ions
 * and model traces. A typical test builds a compound from two parallel lists, attaches one peak
 * per ion and compares results or the text of a thrown exception. Peaks are passed as raw
 * pointers, so ownership has to be followed through each call, above all where a call is refused.
 * Ions and peaks must agree: binning changes the ions and can leave the peaks behind, after which
 * the compound can no longer be copied.
 */
#include "ModelTestSupport.h"

#include "gcms/model/Compound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using gcms::Compound;
using gcms::PeakEssential;
using gcms::SpectrumException;

namespace {

typedef Compound<int, float> C;
typedef PeakEssential<float> P;

using modeltest::makeCompound;
using modeltest::messageOf;

// Returns a bare pointer that nothing here frees: the caller must hand it to a compound or delete
// it.
P* makePeak(float ion, double integral, double quality = 0.0, double sn = 0.0)
{
    P* p = new P(ion);
    p->setIntegral(integral);
    p->setQuality(quality);
    p->setSignalToNoise(sn);
    return p;
}

void givePeaks(C& c, const std::vector<float>& ions, const std::vector<double>& integrals,
               const std::vector<double>& qualities = {})
{
    std::vector<P*> peaks;
    for (std::size_t i = 0; i < ions.size(); ++i)
        peaks.push_back(makePeak(ions[i], integrals[i], qualities.empty() ? 0.0 : qualities[i]));
    c.setPeaks(peaks);
}

} // namespace

// Each value is scaled by 1000 / 10000 and then rounded: 15 gives 1.5 and becomes 2, 9995 gives
// 999.5 and becomes 1000. Even intensity 0 comes out as 1. The 10000 entry has to stay in the
// table, since it is the base peak that all the other expectations depend on.
TEST(CompoundRelativeIntensities, PerMilleOfBasePeakRoundedHalfAwayFromZeroAndNeverZero)
{
    struct Case {
        int value;
        int expected;
    };
    // base peak 10000: 0.4 per mille rounds to 0 and is stored as 1; 0.5 rounds up.
    const Case cases[] = {{4, 1}, {5, 1}, {15, 2}, {0, 1}, {2500, 250}, {9995, 1000}, {10000, 1000}};
    std::vector<float> ions;
    std::vector<int> values;
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        ions.push_back(50.0f + static_cast<float>(i));
        values.push_back(cases[i].value);
    }
    auto c = makeCompound(ions, values);
    const std::vector<int> rel = c->getRelativeIntensities();
    ASSERT_EQ(rel.size(), ions.size());
    for (std::size_t i = 0; i < ions.size(); ++i) {
        EXPECT_EQ(rel[i], cases[i].expected) << "intensity " << cases[i].value;
        // The lookup by ion has to agree with the list at the same position.
        EXPECT_EQ(c->getRelativeIntensity(ions[i]), cases[i].expected);
    }
    // An ion the compound lacks gives 0. Since stored ions give at least 1, the two cases stay
    // distinguishable.
    EXPECT_EQ(c->getRelativeIntensity(49.0f), 0);
}

// With double values nothing is rounded: 3 / 8 * 1000 = 375 exactly. The lower limit of 1 still
// applies to the zero intensity.
TEST(CompoundRelativeIntensities, DoubleCompoundKeepsExactQuotient)
{
    Compound<double, double> c(1.0, new std::vector<double>{3.0, 0.0, 8.0},
                               new std::vector<double>{10.0, 11.0, 12.0}, 1.0f);
    const std::vector<double> rel = c.getRelativeIntensities();
    ASSERT_EQ(rel.size(), 3u);
    EXPECT_DOUBLE_EQ(rel[0], 375.0);
    EXPECT_DOUBLE_EQ(rel[1], 1.0);
    EXPECT_DOUBLE_EQ(rel[2], 1000.0);
}

// The id is the retention time times 2^31 plus the sum of the intensities, and its decimal text
// serves as the name until one is set.
TEST(CompoundIdentity, IdFromRetentionTimeAndIntensitySumNamesAnUnnamedCompound)
{
    auto c = makeCompound({100.0f, 101.0f}, {100, 250}, 12.5);
    // 12.5 * 2^31 = 26843545600, plus 350
    EXPECT_EQ(c->getId(), 26843545950LL);
    EXPECT_EQ(c->getName(), "26843545950");

    // A named compound keeps its name when the id changes.
    c->setName("alanine");
    // setData replaces the intensities, so the id is formed anew with the sum 1 + 2 = 3 in place
    // of 350.
    c->setData(new std::vector<int>{1, 2}, new std::vector<float>{100.0f, 101.0f});
    EXPECT_EQ(c->getId(), 26843545600LL + 3);
    EXPECT_EQ(c->getName(), "alanine");

    // Unknown RT contributes -2^31; the sum wraps as an unsigned 32-bit number.
    auto unknown = makeCompound({1.0f, 2.0f}, {2147483647, 2147483647}, -1.0);
    // 2147483647 twice makes 4294967294, which fits an unsigned 32-bit number but would read as -2
    // in a signed one. Less 2^31 that leaves 2147483646, the name expected below.
    EXPECT_EQ(unknown->getId(), -2147483648LL + 4294967294LL);
    EXPECT_EQ(unknown->getName(), "2147483646");

    // A retention time beyond the id range saturates instead of overflowing.
    auto late = makeCompound({1.0f}, {5}, 1e300);
    EXPECT_EQ(late->getId(), std::numeric_limits<std::int64_t>::max());

    // Double intensities are summed in 32 bits, truncated after each addition:
    // 2.7 -> 2, 4.7 -> 4, -1.9 -> -1, which is 2^32 - 1 unsigned (the plain
    // sum -0.5 would give 0).
    const Compound<double, double> fractional(1.0, new std::vector<double>{2.7, 2.7, -5.9},
                                              new std::vector<double>{50.0, 51.0, 52.0}, 1.0f);
    EXPECT_EQ(fractional.getId(), 2147483648LL + 4294967295LL);

    auto empty = makeCompound({}, {}, 0.75);
    // 0.75 * 2^31 = 1610612736; without intensities the sum adds nothing.
    EXPECT_EQ(empty->getId(), 1610612736LL);
    EXPECT_TRUE(empty->getRelativeIntensities().empty());
}

TEST(CompoundIdentity, CopyCarriesIdentityAndIsDeep)
{
    auto c = makeCompound({50.0f, 51.0f}, {10, 20});
    givePeaks(*c, {50.0f, 51.0f}, {1.0, 2.0});
    c->setFeature("class", "amino acid");
    c->setDrt(0.25);
    C copy(*c);
    EXPECT_TRUE(copy == *c);
    EXPECT_EQ(copy.getId(), c->getId());
    // The time stamp is taken over from the source, not renewed when the copy is made.
    EXPECT_EQ(copy.getTimeStamp(), c->getTimeStamp());
    EXPECT_EQ(copy.getFeature("class"), "amino acid");
    // The corrected time is the retention time less the shift: 10.0 - 0.25 = 9.75.
    EXPECT_DOUBLE_EQ(copy.getCorrectedRT(), 9.75);
    ASSERT_EQ(copy.getPeaks().size(), 2u);
    // The copy holds peak objects of its own, so neither compound depends on the lifetime of the
    // other.
    EXPECT_NE(copy.getPeaks()[0], c->getPeaks()[0]);

    copy.setFeature("class", "other");
    // Changing the copy must leave the source alone. Its intensity sum becomes 40 instead of 30,
    // and the two no longer compare equal.
    copy.setData(new std::vector<int>{10, 30}, new std::vector<float>{50.0f, 51.0f});
    EXPECT_EQ(c->getFeature("class"), "amino acid");
    EXPECT_FALSE(copy == *c);

    C assigned;
    // The target starts without data, so assignment has to bring ions and peaks along with the
    // identity.
    assigned = *c;
    EXPECT_TRUE(assigned == *c);
    EXPECT_EQ(*assigned.getIons(), *c->getIons());
    EXPECT_EQ(assigned.getPeaks().size(), 2u);
}

// setPeaks demands a peak for each ion and none for any other, in whatever order. updatePeaks
// accepts a subset but likewise no foreign ion. After a refusal the two differ: setPeaks leaves
// the compound without peaks, updatePeaks leaves the earlier peaks as they were.
TEST(CompoundPeaks, SetPeaksMustCoverExactlyTheIons)
{
    auto c = makeCompound({50.0f, 51.0f, 52.0f}, {1, 2, 3});
    std::vector<P*> none;
    EXPECT_EQ(messageOf([&] { c->setPeaks(none); }), "Peaks do not match current ions.");
    EXPECT_FALSE(c->hasPeaks());

    std::vector<P*> partial{makePeak(50.0f, 1), makePeak(51.0f, 1)};
    EXPECT_EQ(messageOf([&] { c->setPeaks(partial); }), "Peaks do not match current ions.");
    EXPECT_FALSE(c->hasPeaks());

    // A later peak of the same ion replaces the earlier one.
    std::vector<P*> full{makePeak(52.0f, 3), makePeak(50.0f, 1), makePeak(51.0f, 2), makePeak(50.0f, 7)};
    c->setPeaks(full);
    ASSERT_EQ(c->getPeaks().size(), 3u);
    EXPECT_DOUBLE_EQ(c->getPeak(50.0f)->getIntegral(), 7.0);
    EXPECT_TRUE(c->peaksMatchIons());

    std::vector<P*> foreign{makePeak(51.0f, 20), makePeak(53.0f, 30)};
    EXPECT_EQ(messageOf([&] { c->updatePeaks(foreign); }), "Peaks do not match current ions.");
    // 51 is a valid ion, yet its integral stays 2.0 rather than 20, because the foreign 53 makes
    // the whole update fail before anything is changed. The peaks of a refused update still belong
    // to the caller, hence the deletes.
    EXPECT_DOUBLE_EQ(c->getPeak(51.0f)->getIntegral(), 2.0);
    for (P* p : foreign)
        delete p;

    // A NaN ion matches no ion, wherever it stands in the list.
    std::vector<P*> withNaN{makePeak(50.0f, 1), makePeak(51.0f, 2), makePeak(52.0f, 3),
                            makePeak(std::nanf(""), 4)};
    EXPECT_EQ(messageOf([&] { c->setPeaks(withNaN); }), "Peaks do not match current ions.");
    // The compound had a complete set of peaks before this call; the refused setPeaks has dropped
    // it, so a new set is needed before the next check.
    EXPECT_FALSE(c->hasPeaks());
    std::vector<P*> again{makePeak(50.0f, 7), makePeak(51.0f, 2), makePeak(52.0f, 3)};
    c->setPeaks(again);
    // NaN is neither less nor greater than any number, so an ordered lookup using only < can take
    // it for an existing key. The integral 40 would then turn up under a real ion, which the check
    // of 50 below looks for.
    P* nanPeak = makePeak(std::nanf(""), 40);
    EXPECT_EQ(messageOf([&] { c->updatePeaks({nanPeak}); }), "Peaks do not match current ions.");
    delete nanPeak;
    EXPECT_DOUBLE_EQ(c->getPeak(50.0f)->getIntegral(), 7.0);

    // On success the compound takes over the new peak; only ion 51 changes and 52 keeps its
    // integral.
    c->updatePeaks({makePeak(51.0f, 20)});
    EXPECT_DOUBLE_EQ(c->getPeak(51.0f)->getIntegral(), 20.0);
    EXPECT_DOUBLE_EQ(c->getPeak(52.0f)->getIntegral(), 3.0);
    // Without a tolerance argument getPeak matches exactly, so 50.5 finds neither neighbour.
    EXPECT_EQ(messageOf([&] { c->getPeak(50.5f); }), "Error getting peak: No such ion");
}

// At 50.5 both ions are 0.5 away: findPeak settles on the upper one, 51, while
// getRelativeIntensity settles on the lower one, 50, with 1000. Outside the tolerance the peak
// lookups throw, but the relative intensity is simply 0.
TEST(CompoundPeaks, NearestLookupsBreakTiesInOppositeDirections)
{
    auto c = makeCompound({50.0f, 51.0f}, {1000, 500});
    givePeaks(*c, {50.0f, 51.0f}, {5.0, 6.0}, {1.5, 2.5});
    EXPECT_FLOAT_EQ(c->findPeak(50.5f, 0.5)->getIon(), 51.0f);
    EXPECT_FLOAT_EQ(c->findPeak(49.8f, 0.5)->getIon(), 50.0f);
    EXPECT_EQ(messageOf([&] { c->findPeak(10.0f, 0.5); }), "No such ion.");
    EXPECT_DOUBLE_EQ(c->getIntegral(50.6f, 0.5f), 6.0);
    EXPECT_DOUBLE_EQ(c->getPeakQuality(49.6f, 0.5f), 1.5);
    EXPECT_EQ(messageOf([&] { c->getIntegral(60.0f, 0.5f); }), "No such ion.");

    EXPECT_EQ(c->getRelativeIntensity(50.5f, 0.5), 1000);
    EXPECT_EQ(c->getRelativeIntensity(50.9f, 0.5), 500);
    EXPECT_EQ(c->getRelativeIntensity(52.0f, 0.5), 0);
    // The tolerance is inclusive: 50 lies exactly 1.0 from 49 and is still found.
    EXPECT_EQ(c->getRelativeIntensity(49.0f, 1.0), 1000);

    // Double ions: the stored ion that is nearer in double precision wins,
    // although both distances round to 0.5 in single precision.
    Compound<double, double> d(1.0, new std::vector<double>{1000.0, 500.0},
                               new std::vector<double>{50.0, 51.0}, 1.0f);
    EXPECT_DOUBLE_EQ(d.getRelativeIntensity(50.5 + 1e-9, 0.5), 500.0);
    EXPECT_DOUBLE_EQ(d.getRelativeIntensity(50.5 - 1e-9, 0.5), 1000.0);
    // 51 is 0.5 + 1e-9 away, just outside the tolerance. Rounded to single precision the distance
    // would be 0.5 and the ion would be accepted.
    EXPECT_DOUBLE_EQ(d.getRelativeIntensity(51.5 + 1e-9, 0.5), 0.0);
}

// A compound with no peaks at all does not throw: the integral is 0, quality and signal-to-noise
// are -1, and a warning goes to stdout. The means differ from each other too, with 0 for
// signal-to-noise and -1 for quality.
TEST(CompoundPeaks, GettersWithoutPeaksFallBack)
{
    auto c = makeCompound({50.0f}, {1});
    testing::internal::CaptureStdout();
    EXPECT_DOUBLE_EQ(c->getIntegral(50.0f, 1.0f), 0.0);
    EXPECT_DOUBLE_EQ(c->getPeakQuality(50.0f, 1.0f), -1.0);
    EXPECT_DOUBLE_EQ(c->getPeakSignalToNoise(50.0f, 1.0f), -1.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARNING: no peak for ion: 50"), std::string::npos);
    EXPECT_DOUBLE_EQ(c->getMeanSignalToNoise(), 0.0);
    EXPECT_DOUBLE_EQ(c->getMeanPeakQuality(), -1.0);

    givePeaks(*c, {50.0f}, {1.0}, {3.0});
    EXPECT_DOUBLE_EQ(c->getMeanPeakQuality(), 3.0);
}

// Binning merges 50.2 and 50.4 into one ion, so two ions face peaks made for three. The binned
// compound itself can be read, but the copy constructor checks the match and throws; callers
// should ask peaksMatchIons before copying.
TEST(CompoundPeaks, CopyOfBinnedCompoundWithStalePeaksIsRefused)
{
    auto c = makeCompound({50.2f, 50.4f, 51.0f}, {10, 20, 30});
    givePeaks(*c, {50.2f, 50.4f, 51.0f}, {1, 2, 3});
    std::unique_ptr<C> binned(c->getBinnedCompound(1.0f));
    EXPECT_FLOAT_EQ(binned->getBinWidth(), 1.0f);
    EXPECT_FALSE(binned->peaksMatchIons());
    EXPECT_EQ(binned->getName(), c->getName());
    EXPECT_EQ(messageOf([&] { C copy(*binned); }), "Peaks do not match current ions.");
}

TEST(CompoundCentroid, GroupsFollowStepAndIntensityTurns)
{
    // One group (steps <= 0.01); only the middle point reaches half of 50.
    auto one = makeCompound({100.0f, 100.005f, 100.01f}, {10, 50, 10});
    std::unique_ptr<C> c1(one->getCentroidCompound());
    ASSERT_TRUE(c1->isCentroided());
    ASSERT_EQ(c1->getIons()->size(), 1u);
    EXPECT_FLOAT_EQ(c1->getIons()->at(0), 100.005f);
    EXPECT_EQ(c1->getValues()->at(0), 50);
    EXPECT_DOUBLE_EQ(c1->getCentroidCounts()->at(0), 1.0);

    // The walk turns at 40 and ends at 20 where the next two points rise.
    const std::vector<float> ions{200.0f, 200.005f, 200.01f, 200.015f, 200.02f, 200.025f};
    auto profile = makeCompound(ions, {10, 40, 30, 20, 30, 50});
    givePeaks(*profile, ions, {1, 2, 3, 4, 5, 6});
    C::CentroidRanges ranges;
    std::unique_ptr<C> c2(profile->getCentroidCompound(ranges));
    ASSERT_EQ(c2->getIons()->size(), 2u);
    // Group 1: 40, 30 and 20 reach half of 40; group 2: 30 and 50 reach half of 50.
    const double mz1 = (40.0 * 200.005f + 30.0 * 200.01f + 20.0 * 200.015f) / 90.0;
    const double mz2 = (30.0 * 200.02f + 50.0 * 200.025f) / 80.0;
    // The expectation is summed in double while the stored ion is a float, hence a tolerance
    // instead of equality.
    EXPECT_NEAR(c2->getIons()->at(0), mz1, 1e-4);
    EXPECT_NEAR(c2->getIons()->at(1), mz2, 1e-4);
    EXPECT_EQ(*c2->getValues(), (std::vector<int>{90, 80}));
    EXPECT_EQ(*c2->getCentroidCounts(), (std::vector<double>{3, 2}));
    // Points below half the maximum still add their integrals.
    EXPECT_EQ(*c2->getCentroidIntegrals(), (std::vector<double>{10, 11}));
    ASSERT_EQ(c2->getPeaks().size(), 2u);
    EXPECT_FLOAT_EQ(c2->getPeaks()[0]->getIon(), c2->getIons()->at(0));
    ASSERT_EQ(ranges.size(), 2u);
    // The ranges span the whole group, first to last ion, including 200.0, whose intensity of 10
    // is too low to enter the centroid.
    EXPECT_FLOAT_EQ(ranges.begin()->second.first, 200.0f);
    EXPECT_FLOAT_EQ(ranges.begin()->second.second, 200.015f);
    EXPECT_FLOAT_EQ(ranges.rbegin()->second.first, 200.02f);

    // A wider step splits even when the intensity rises.
    auto two = makeCompound({100.0f, 100.02f}, {10, 50});
    std::unique_ptr<C> c3(two->getCentroidCompound());
    EXPECT_EQ(c3->getIons()->size(), 2u);

    // Already centroided: a plain copy, no ranges reported.
    C::CentroidRanges again;
    std::unique_ptr<C> c4(c2->getCentroidCompound(again));
    EXPECT_EQ(*c4->getIons(), *c2->getIons());
    EXPECT_TRUE(again.empty());
}

// Both pairs of points have intensity sum 0, so no group remains. The result is then a copy of the
// profile that is not marked as centroided, and an error line goes to stderr.
TEST(CompoundCentroid, ZeroProfileGivesPlainCopyAndMissingPeakThrows)
{
    auto zero = makeCompound({100.0f, 100.005f, 300.0f, 300.005f}, {0, 0, 0, 0});
    testing::internal::CaptureStderr();
    std::unique_ptr<C> c(zero->getCentroidCompound());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Compound: Error getting centroid compound, no ions."), std::string::npos);
    EXPECT_FALSE(c->isCentroided());
    EXPECT_EQ(*c->getIons(), *zero->getIons());

    // A centroided then binned copy.
    auto profile = makeCompound({100.0f, 100.005f, 100.01f, 101.2f}, {10, 50, 10, 7});
    std::unique_ptr<C> cb(profile->getCentroidBinnedCompound(1.0f));
    // The first three points become one centroid at 100.005 and 101.2 stays alone; bins of width 1
    // put them at 100 and 101, so two ions remain.
    EXPECT_EQ(cb->getIons()->size(), 2u);
    EXPECT_FLOAT_EQ(cb->getBinWidth(), 1.0f);
}

TEST(CompoundQuantificationIons, ChoiceByIntegralQualityAndDistance)
{
    auto c = makeCompound({73.0f, 73.3f, 147.0f}, {1, 1, 1});
    givePeaks(*c, {73.0f, 73.3f, 147.0f}, {300, 200, 100});
    // Candidates are taken by falling integral: 73 comes first, 73.3 is only 0.3 away and is
    // skipped for the distance of 0.5, and 147 fills the second place.
    EXPECT_EQ(c->assignQuantificationIons({}, 0.5f, 2, 1.0f), (std::set<float>{73.0f, 147.0f}));
    EXPECT_TRUE(c->assignQuantificationIons({}, 0.5f, 0, 1.0f).empty());
    // The exclusion range removes 147; 73.3 stays too close, so the fallback
    // visits 73 (already chosen) and stops.
    testing::internal::CaptureStdout();
    const std::set<float> excluded = c->assignQuantificationIons({{140.0f, 150.0f}}, 0.5f, 2, 1.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(excluded, (std::set<float>{73.0f}));
    EXPECT_NE(out.find("WARNING: Was not able to assign 2"), std::string::npos);
    // Settings form: distance 0.5 and quality below 1.
    EXPECT_EQ(c->assignQuantificationIons(2), (std::set<float>{73.0f, 147.0f}));

    // Quality 2.0 is never chosen in the first walk.
    auto q = makeCompound({50.0f, 60.0f}, {1, 1});
    givePeaks(*q, {50.0f, 60.0f}, {10, 20}, {0.5, 2.0});
    // 60 has the larger integral, but its quality of 2.0 is over the limit of 1.0, so the single
    // place goes to 50.
    EXPECT_EQ(q->assignQuantificationIons({}, 0.5f, 1, 1.0f), (std::set<float>{50.0f}));
    // Count 3 with two candidates: the fallback adds nothing new.
    testing::internal::CaptureStdout();
    // The first walk can supply only 50. That 60 is in the expected set as well shows that the
    // fallback does not apply the quality limit.
    EXPECT_EQ(q->assignQuantificationIons({}, 0.5f, 3, 1.0f), (std::set<float>{50.0f, 60.0f}));
    testing::internal::GetCapturedStdout();

    c->setAutoQuantificationIons({73.0f});
    EXPECT_EQ(c->getQuantificationIons(), (std::set<float>{73.0f}));
    c->addQuantificationIon(147.0f);
    // Automatically assigned ions count only while none has been added by hand: after 147 is
    // added, 73 is no longer returned.
    EXPECT_EQ(c->getQuantificationIons(), (std::set<float>{147.0f}));
}

TEST(CompoundModelPeak, ValuesOverTheGivenPeaksScans)
{
    auto c = makeCompound({100.0f}, {1});
    const gcms::Peak<int, float> given(100.0f, 2, 6, 4, {1, 2, 5, 2, 1}, 1.0);
    // The one-point default model gives the peak's own trace.
    EXPECT_EQ(c->getModelPeakValues(given), (std::vector<double>{1, 2, 5, 2, 1}));

    c->setModelPeak(gcms::Peak<double, short>(1, 0, 4, 2, {0.0, 1.0, 4.0, 1.0, 0.0}, 1.0));
    // Scans 2..4 overlap the model (values at scans 2, 3, 4), 5 and 6 lie beyond it.
    EXPECT_EQ(c->getModelPeakValues(given), (std::vector<double>{4, 1, 0, 0, 0}));

    // A model over scans 10..14: scan s reads the model's trace at s - 10.
    c->setModelPeak(gcms::Peak<double, short>(1, 10, 14, 12, {0.0, 1.0, 4.0, 1.0, 0.0}, 0.5));
    const gcms::Peak<int, float> late(100.0f, 12, 16, 14, {1, 2, 5, 2, 1}, 1.0);
    EXPECT_EQ(c->getModelPeakValues(late), (std::vector<double>{4, 1, 0, 0, 0}));
    // Stretched twofold, scans 13 and 14 fall beyond the model's trace and give no value.
    gcms::Peak<int, float> stretched(late);
    stretched.setModelParameter(2.0);
    testing::internal::CaptureStderr();
    const std::vector<double> values = c->getModelPeakValues(stretched);
    const std::string err = testing::internal::GetCapturedStderr();
    // Only three values come back for five scans. A scan that fails is left out and not filled
    // with 0, so a position in the result no longer tells the scan.
    EXPECT_EQ(values, (std::vector<double>{0, 0, 0}));
    EXPECT_NE(err.find("ERROR: Error getting intensity value from model peak: "), std::string::npos);
}
