// Pins down the compound series: which ions it quantifies, what a null sample
// and a found sample read as, summing several compounds into one sample,
// that a failing add changes nothing, removals and the error texts; and the
// pool normaliser's assignment, division and renumbering.

#include "RawDataTestSupport.h"
#include "SeriesTestSupport.h"

#include "gcms/library/Library.h"
#include "gcms/rawdata/CompoundSeries.h"
#include "gcms/rawdata/PoolNormalizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using gcms::CompoundSeriesException;
using gcms::LibraryHit;
using gcms::SpectrumException;
using rawtest::messageOf;
using seriestest::C;
using seriestest::LC;
using seriestest::makeCompound;
using seriestest::makeLibraryCompound;
using seriestest::makePeakCompound;

namespace {

// Builds small compounds with known integrals, feeds them to a series as samples, and compares the
// readings with values worked out by hand. A series takes its ions from a library compound, and
// samples are then appended as nulls, as single compounds or as a group summed into one. Raw
// readings come straight from the stored integrals, while getIntegral and getValue also pass
// through a pool normaliser when one is set. The normaliser holds positions and pool indices of
// its own, so its numbering has to match the sample order of the series. Two fixtures supply the
// targets, one with two ions and one with a single ion that keeps the division easy to follow.
typedef gcms::CompoundSeries<int, float> Series;
typedef gcms::PoolNormalizer<int, float> Pool;

// Stored as an integral further down, to show that a value that is not a number does not count as
// a zero integral.
const double nan = std::numeric_limits<double>::quiet_NaN();

// A library compound at 600 s with ions 73 and 147 (user ions).
struct TwoIonTarget : testing::Test {
    // Retention times are in milliseconds, so 600000 is the 600 s named above. The spectrum is
    // declared before the target because the target is built from it, and members are initialised
    // in order of declaration.
    std::unique_ptr<C> spectrum = makeCompound(600000.0, {73.0f, 147.0f}, {1000, 400}, "A");
    std::unique_ptr<LC> target = makeLibraryCompound(*spectrum, {73.0f, 147.0f});
    // Handed to a series by address in the tests that need names. As a fixture member it outlives
    // a series declared in a test body.
    std::vector<std::string> names{"s0", "s1", "s2"};
};

// The flag only states a preference. Without it the user ions win, and the automatic ions step in
// when there are no user ions. With it the stored automatic ions win, and if there are none the
// three strongest are worked out from the integrals.
TEST(CompoundSeriesIons, ChosenByTheFlagAndTheCompoundsIons)
{
    // Integrals decide which ions the automatic choice takes: 147, 117, 73.
    auto c = makeCompound(600000.0, {73.0f, 117.0f, 147.0f, 191.0f, 204.0f}, {300, 500, 900, 100, 50});
    struct Case {
        const char* why;
        std::set<float> user;
        std::set<float> automatic;
        bool useAutomatic;
        std::set<float> expected;
    };
    // The fourth and fifth rows belong together: both lack automatic ions, but only the one with
    // the flag set has ions computed. Without the flag the set stays empty, even though the
    // compound has five usable masses.
    const Case cases[] = {
        {"user ions without the flag", {73, 147}, {117, 191, 204}, false, {73, 147}},
        {"automatic ions with the flag", {73, 147}, {117, 191, 204}, true, {117, 191, 204}},
        {"automatic ions when there are no user ions", {}, {191, 204}, false, {191, 204}},
        {"three chosen on the spot", {73}, {}, true, {73, 117, 147}},
        {"no ions at all", {}, {}, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        auto l = makeLibraryCompound(*c, k.user, k.automatic);
        Series s(l.get(), k.useAutomatic);
        EXPECT_EQ(s.getQuantificationIons(), k.expected);
        EXPECT_EQ(l->getAutoQuantificationIons(), k.automatic); // the compound is not changed
        EXPECT_EQ(s.getNumberOfSamples(), 0u);
    }
}

// A null sample keeps its place in the numbering, so the found compound is sample 2 and not sample
// 0. Integrals of a null sample read 0, while its quality, signal to noise, times and score read
// -1 to mark them as absent.
TEST_F(TwoIonTarget, NullSamplesThenAFoundOne)
{
    Series s(target.get(), &names, false);
    s.addNullIntegrals(2);
    // The last three numbers of a peak are its integral, quality and signal to noise. The integral
    // of ion 73 therefore reads 600 below, and not the 1000 in front of it.
    auto found = makePeakCompound(610000.0, {{73.0f, 1000, 600.0, 0.2, 40.0}, {147.0f, 400, 400.0, 0.4, 20.0}});
    found->setRI(1500.0);
    s.addCompoundIntegrals(found.get());

    ASSERT_EQ(s.getNumberOfSamples(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.getIntegral(73.0f, i), 0.0);
        EXPECT_EQ(s.getValue(i), 0.0);
        EXPECT_EQ(s.getPeakQuality(73.0f, i), -1.0);
        EXPECT_EQ(s.getPeakSignalToNoise(147.0f, i), -1.0);
        EXPECT_EQ(s.getRetentionTime(i), -1.0);
        EXPECT_EQ(s.getRetentionIndex(i), -1.0);
        EXPECT_EQ(s.getScore(i), -1.0);
        EXPECT_EQ(s.getCompoundCount(i), 0.0);
        EXPECT_TRUE(s.getAlternativeHits(i).empty());
        EXPECT_TRUE(s.hasZeroIntegral(i));
        // The two means treat a null sample differently: the quality mean is not a number, whereas
        // the signal to noise mean is -1. A caller has to test for each in its own way.
        EXPECT_TRUE(std::isnan(s.getMeanPeakQuality(i)));
        EXPECT_EQ(s.getMeanSignalToNoiseOfSample(i), -1.0);
    }
    EXPECT_EQ(s.getIntegrals(73.0f, 2), 600.0);
    EXPECT_EQ(s.getIntegrals(147.0f, 2), 400.0);
    EXPECT_EQ(s.getRawSum(2), 1000.0);
    EXPECT_EQ(s.getRetentionTime(2), 610000.0);
    EXPECT_EQ(s.getRetentionIndex(2), 1500.0);
    EXPECT_DOUBLE_EQ(s.getPeakQuality(147.0f, 2), 0.4);
    // Mean of the two ions' qualities, (0.2 + 0.4) / 2 = 0.3. The signal to noise below is
    // averaged the same way, (40 + 20) / 2 = 30.
    EXPECT_DOUBLE_EQ(s.getMeanPeakQuality(2), 0.3);
    EXPECT_DOUBLE_EQ(s.getMeanSignalToNoiseOfSample(2), 30.0);
    // The -1 of the two null samples is averaged in, which pulls the 40 of the found sample down
    // to about 12.67.
    EXPECT_DOUBLE_EQ(s.getMeanSignalToNoiseOfIon(73.0f), (-1.0 - 1.0 + 40.0) / 3.0);
    EXPECT_EQ(s.getCompoundCount(2), 1.0);
    EXPECT_FALSE(s.hasZeroIntegral(2));
    // Null samples are left out here, unlike in the signal to noise mean of an ion. Counting their
    // -1 would give about 203332.67 instead of 610000.
    EXPECT_EQ(s.getMeanRetentionTime(), 610000.0);
    EXPECT_EQ(s.getMeanRetentionIndex(), 1500.0);
    EXPECT_EQ(s.getRetentionTimes(), (std::vector<double>{-1.0, -1.0, 610000.0}));
    EXPECT_EQ(s.getSampleName(2), "s2");
}

// What a mean reads when there is nothing to average depends on the getter: not a number, -1 or 0.
// Callers may tell the cases apart by these values, so they are fixed here one by one.
TEST_F(TwoIonTarget, EmptyReadings)
{
    Series s(target.get(), false);
    EXPECT_TRUE(std::isnan(s.getMeanSignalToNoiseOfIon(73.0f)));
    EXPECT_TRUE(std::isnan(s.getMeanSignalToNoiseOfIon(74.0f))); // no sample, so no ion is looked up
    EXPECT_EQ(s.getMeanRetentionTime(), -1.0);
    s.addNullIntegrals(3);
    EXPECT_EQ(s.getMeanRetentionIndex(), -1.0);
    // Found, but the index stored is -1: not taken into the mean.
    auto found = makeCompound(600000.0, {73.0f, 147.0f}, {10, 20});
    s.addCompoundIntegrals(found.get());
    EXPECT_EQ(s.getMeanRetentionIndex(), -1.0);
    // Three null samples and one found at 600000 give exactly 600000. The same compound counts for
    // the time mean but not for the index mean, since each mean looks at its own stored value.
    EXPECT_EQ(s.getMeanRetentionTime(), 600000.0);

    auto noIons = makeLibraryCompound(*spectrum);
    Series none(noIons.get(), false);
    none.addNullIntegrals(1);
    // Without ions the mean quality is 0, whereas a null sample of a series that has ions gives a
    // value that is not a number.
    EXPECT_EQ(none.getMeanPeakQuality(0), 0.0);
    EXPECT_EQ(none.getMeanPeakQuality(7), 0.0); // index unchecked without ions
    EXPECT_EQ(none.getMeanSignalToNoiseOfSample(7), -1.0);
    // A sample without any ion counts as having a zero integral, although no stored integral
    // equals 0.
    EXPECT_TRUE(none.hasZeroIntegral(0));
}

// Integrals of the group are added up, while quality, signal to noise, time and index are averaged
// over the compounds. The compound count of 2 is what turns the stored sums back into means.
TEST_F(TwoIonTarget, SeveralCompoundsMakeOneSample)
{
    Series s(target.get(), false);
    auto a = makePeakCompound(600000.0, {{73.0f, 10, 600.0, 0.2, 40.0}, {147.0f, 5, 400.0, 0.4, 20.0}});
    auto b = makePeakCompound(602000.0, {{73.0f, 10, 100.0, 0.6, 10.0}, {147.0f, 5, 50.0, 0.0, 30.0}});
    a->setRI(1500.0);
    b->setRI(1510.0);
    std::unique_ptr<LC> la(new LC(*a, "no source"));
    std::unique_ptr<LC> lb(new LC(*b, "no source"));
    LibraryHit hit(target.get());
    hit.setScores(0.9, 0.8, 0.85);
    s.addCompoundIntegrals(std::vector<LC*>{la.get(), lb.get()}, {hit});

    // 600 + 100 = 700 for ion 73, and 400 + 50 = 450 for ion 147.
    EXPECT_EQ(s.getIntegrals(73.0f, 0), 700.0);
    EXPECT_EQ(s.getIntegrals(147.0f, 0), 450.0);
    EXPECT_EQ(s.getCompoundCount(0), 2.0);
    // (0.2 + 0.6) / 2 = 0.4, and for the signal to noise of ion 147 (20 + 30) / 2 = 25.
    EXPECT_DOUBLE_EQ(s.getPeakQuality(73.0f, 0), 0.4);
    EXPECT_DOUBLE_EQ(s.getPeakSignalToNoise(147.0f, 0), 25.0);
    // (600000 + 602000) / 2 = 601000. The single getter divides by the compound count, but the
    // getter for the whole list does not, so the two differ once a sample holds more than one
    // compound.
    EXPECT_EQ(s.getRetentionTime(0), 601000.0);
    EXPECT_EQ(s.getRetentionIndex(0), 1505.0);
    EXPECT_EQ(s.getRetentionTimes()[0], 1202000.0); // stored as the sum
    // The score of a sample is the third value given to setScores, not the first or second.
    EXPECT_EQ(s.getScore(0), 0.85);
    EXPECT_EQ(s.getAlternativeHits(0).size(), 1u);

    // An empty group is an error and not a null sample. The count below stays at 1, so the call
    // appended nothing; a missing compound has to be added with addNullIntegrals.
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.addCompoundIntegrals(std::vector<C*>()); }),
              "Empty vector.");
    EXPECT_EQ(s.getNumberOfSamples(), 1u);
}

// The first hit supplies the score, so the caller has to pass the list with the best hit in front.
// The whole list is still kept as alternatives. An empty list and no list at all both leave the
// score at -1.
TEST_F(TwoIonTarget, AHitListGivesItsFirstScore)
{
    Series s(target.get(), false);
    auto c = makeCompound(600000.0, {73.0f, 147.0f}, {10, 20});
    LibraryHit best(target.get());
    best.setScores(0.9, 1.0, 0.95);
    LibraryHit second(target.get());
    second.setScores(0.8, 1.0, 0.85);
    s.addCompoundIntegrals(c.get(), {best, second});
    s.addCompoundIntegrals(c.get(), {});
    s.addCompoundIntegrals(c.get());
    EXPECT_EQ(s.getScore(0), 0.95);
    EXPECT_EQ(s.getAlternativeHits(0).size(), 2u);
    EXPECT_EQ(s.getScore(1), -1.0);
    EXPECT_EQ(s.getScore(2), -1.0);
}

// An add has to work on all ions or on none. If the value read for ion 73 stayed behind when ion
// 147 failed, the two ions would hold different numbers of samples and later indices would point
// at the wrong sample.
TEST_F(TwoIonTarget, AFailingAddLeavesTheSeriesAsItWas)
{
    Series s(target.get(), &names, false);
    s.addNullIntegrals(1);
    // Peaks, but none within 0.5 of 147: the first ion reads, the second fails.
    auto wrong = makeCompound(600000.0, {73.0f, 148.0f}, {10, 20});
    auto good = makeCompound(605000.0, {73.0f, 147.0f}, {30, 40});
    EXPECT_EQ(messageOf<SpectrumException>([&] { s.addCompoundIntegrals(wrong.get()); }), "No such ion.");
    // Here the first compound of the group reads without trouble and the second one fails, so sums
    // already begun for the new sample have to be dropped as well.
    EXPECT_EQ(messageOf<SpectrumException>([&] {
                  s.addCompoundIntegrals(std::vector<C*>{good.get(), wrong.get()});
              }),
              "No such ion.");
    ASSERT_EQ(s.getNumberOfSamples(), 1u);
    s.addCompoundIntegrals(good.get());
    ASSERT_EQ(s.getNumberOfSamples(), 2u);
    // A leftover from the failed adds would show up here, as 10 from the wrong compound or as a
    // sum of 40 for ion 73 instead of 30.
    EXPECT_EQ(s.getIntegrals(73.0f, 1), 30.0);
    EXPECT_EQ(s.getIntegrals(147.0f, 1), 40.0);
    EXPECT_EQ(s.getRetentionTime(1), 605000.0);
    EXPECT_EQ(s.getRetentionTimes().size(), 2u);
    EXPECT_EQ(s.getScore(1), -1.0);
}

// A compound with no peaks at all is accepted, whereas one that has peaks but lacks the wanted ion
// is refused. It reads like a null sample for integrals and quality, and only the compound count
// of 1 tells the two apart.
TEST_F(TwoIonTarget, ACompoundWithoutPeaksGivesZeroAndMinusOne)
{
    Series s(target.get(), false);
    auto bare = makePeakCompound(600000.0, {});
    s.addCompoundIntegrals(bare.get());
    EXPECT_EQ(s.getIntegrals(73.0f, 0), 0.0);
    EXPECT_EQ(s.getPeakQuality(73.0f, 0), -1.0);
    EXPECT_EQ(s.getPeakSignalToNoise(147.0f, 0), -1.0);
    EXPECT_EQ(s.getCompoundCount(0), 1.0);
}

// Sample i - 1 gets the integrals 100 * i and 10 * i, so the raw sums 110, 220 and 330 show which
// sample sits at an index after a removal.
TEST_F(TwoIonTarget, SetIntegralAndRemoveSample)
{
    Series s(target.get(), &names, false);
    for (int i = 1; i <= 3; ++i) {
        auto c = makeCompound(600000.0 + i, {73.0f, 147.0f}, {100 * i, 10 * i});
        s.addCompoundIntegrals(c.get());
    }
    // The raw sum of sample 1 drops from 220 to 200. One zero ion is enough for hasZeroIntegral,
    // even though ion 73 still has a value.
    s.setIntegral(147.0f, 1, 0.0);
    EXPECT_TRUE(s.hasZeroIntegral(1));
    EXPECT_EQ(s.getRawSum(1), 200.0);
    EXPECT_EQ(s.getPeakQuality(147.0f, 1), 0.1); // only the integral changes

    s.setIntegral(73.0f, 2, nan);
    EXPECT_FALSE(s.hasZeroIntegral(2)); // NaN is not 0
    // Put back so that the raw sum of this sample can be checked as 330 after the removal.
    s.setIntegral(73.0f, 2, 300.0);

    // Later samples move down by one: the old samples 1 and 2 answer to 0 and 1 from here on.
    // Times and indices have to shift together with the integrals.
    s.removeSample(0);
    ASSERT_EQ(s.getNumberOfSamples(), 2u);
    EXPECT_EQ(s.getRawSum(0), 200.0);
    EXPECT_EQ(s.getRawSum(1), 330.0);
    EXPECT_EQ(s.getRetentionTime(1), 600003.0);
    EXPECT_EQ(s.getRetentionIndices().size(), 2u);
    // The higher index goes first, because removing sample 0 would renumber the other one.
    s.removeSample(1);
    s.removeSample(0);
    EXPECT_EQ(s.getNumberOfSamples(), 0u);
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.removeSample(0); }), "No such index.");
}

// The texts are compared in full, so rewording a message in the class breaks this table. One null
// sample is present, which makes index 0 valid and index 1 the first one past the end.
TEST_F(TwoIonTarget, ErrorTexts)
{
    Series s(target.get(), false);
    s.addNullIntegrals(1);
    // It has names but no samples. Names are checked against the name list alone, so index 0 gives
    // a name and index 3 is the first one refused.
    Series named(target.get(), &names, false);
    struct Case {
        const char* why;
        std::function<void()> call;
        const char* message;
    };
    // Sample and ion are both wrong in the second row, and the sample is the one reported. The
    // mean signal to noise of an ion fails with the text of getPeakSignalToNoise, so the two rows
    // share one message.
    const Case cases[] = {
        {"sample past the end", [&] { s.getIntegrals(73.0f, 1); }, "No such index."},
        {"sample checked before the ion", [&] { s.getIntegrals(74.0f, 1); }, "No such index."},
        {"raw integral of an unknown ion", [&] { s.getIntegrals(74.0f, 0); },
         "ERROR: No such ion. Was not able to find integral in CompoundSeries::getIntegrals"},
        {"quality of an unknown ion", [&] { s.getPeakQuality(74.0f, 0); },
         "ERROR: No such ion. Was not able to find peak quality in CompoundSeries::getPeakQuality()"},
        {"s/n of an unknown ion", [&] { s.getPeakSignalToNoise(74.0f, 0); },
         "ERROR: No such ion. Was not able to find peak s/n in CompoundSeries::getPeakSignalToNoise()"},
        {"mean s/n of an unknown ion", [&] { s.getMeanSignalToNoiseOfIon(74.0f); },
         "ERROR: No such ion. Was not able to find peak s/n in CompoundSeries::getPeakSignalToNoise()"},
        {"set an unknown ion", [&] { s.setIntegral(74.0f, 0, 1.0); },
         "ERROR: No such ion. Was not able to find peak integral in CompoundSeries::setIntegral()"},
        {"set past the end", [&] { s.setIntegral(73.0f, 1, 1.0); }, "No such index."},
        {"value past the end", [&] { s.getValue(1); }, "No such index."},
        {"retention time past the end", [&] { s.getRetentionTime(1); }, "No such index."},
        {"hits past the end", [&] { s.getAlternativeHits(1); }, "No such index."},
        {"zero test past the end", [&] { s.hasZeroIntegral(1); }, "No such index."},
        {"mean quality past the end", [&] { s.getMeanPeakQuality(1); }, "No such index."},
        {"third of two ions", [&] { s.getQuantificationIon(2); }, "No such index for quantification ion."},
        {"no names", [&] { s.getSampleName(0); }, "Names were not set."},
        {"name past the end", [&] { named.getSampleName(3); }, "No such index."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(messageOf<CompoundSeriesException>(k.call), k.message);
    }
    // Ions are numbered in ascending order of mass, so index 1 is 147.
    EXPECT_EQ(s.getQuantificationIon(1), 147.0f);
    EXPECT_EQ(named.getSampleName(0), "s0");
}

// ------------------------------------------------------------ pool normaliser

// A series of one ion whose sample i has the integral values[i].
struct PoolFixture : testing::Test {
    std::unique_ptr<C> spectrum = makeCompound(600000.0, {73.0f}, {1000});
    std::unique_ptr<LC> target = makeLibraryCompound(*spectrum, {73.0f});
    // Built from the target, so it has to stay the last of the three members.
    Series series{target.get(), false};

    // Null samples come first because setIntegral only changes samples that exist. Values are
    // written from sample 0 on, so this is meant for one call per test: a second call would append
    // samples but overwrite the first ones.
    void fill(const std::vector<double>& values)
    {
        series.addNullIntegrals(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            series.setIntegral(73.0f, i, values[i]);
    }
};

// A sample is divided by the mean integral of its assigned pools, and a pool sample keeps its own
// integral. In the first row sample 1 sits at 5, 3 away from pool 0 and 4 from pool 3, which gives
// 30 / 10 = 3.
TEST_F(PoolFixture, NearestPoolsDivideTheOtherSamples)
{
    fill({10.0, 30.0, 60.0, 20.0});
    struct Case {
        const char* why;
        std::vector<std::int64_t> positions;
        std::set<std::uint64_t> pools;
        std::uint64_t perSample;
        std::vector<std::list<std::uint64_t> > assigned;
        std::vector<double> normalised;
    };
    // With two pools the divisor is (10 + 20) / 2 = 15, so 30 becomes 2 and 60 becomes 4. In the
    // last row sample 1 at 0 is 2^63 from the lowest position and 2^63 - 1 from the highest, so it
    // goes to pool 3. The first distance does not fit a signed 64-bit number.
    const Case cases[] = {
        {"positions 2, 5, 6, 9: sample 1 nearer pool 0, sample 2 nearer pool 3",
         {2, 5, 6, 9}, {0, 3}, 1, {{0}, {0}, {3}, {3}}, {10.0, 3.0, 3.0, 20.0}},
        {"equal distance goes to the lower pool", {2, 5, 8, 11}, {0, 2}, 1, {{0}, {0}, {2}, {2}},
         {10.0, 3.0, 60.0, 20.0 / 60.0}},
        {"two pools per sample, nearest first", {2, 5, 6, 9}, {0, 3}, 2, {{0, 3}, {0, 3}, {3, 0}, {3, 0}},
         {10.0, 2.0, 4.0, 20.0}},
        {"more pools asked than exist", {0, 1, 2, 3}, {1}, 5, {{1}, {1}, {1}, {1}}, {1.0 / 3.0, 30.0, 2.0, 2.0 / 3.0}},
        {"extreme positions do not overflow", {std::numeric_limits<std::int64_t>::min(), 0, 1,
                                               std::numeric_limits<std::int64_t>::max()},
         {0, 3}, 1, {{0}, {3}, {3}, {3}}, {10.0, 1.5, 3.0, 20.0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        Pool pool(k.positions, k.pools, k.perSample);
        // Pool samples have an assignment too, with themselves in first place, although they are
        // not divided.
        EXPECT_EQ(pool.getAssignedPools(), k.assigned);
        series.setNormalizer(&pool);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(series.getIntegral(73.0f, i), k.normalised[i]) << "sample " << i;
            EXPECT_DOUBLE_EQ(series.getValue(i), k.normalised[i]) << "sample " << i;
            // The raw getter bypasses the normaliser, so the stored integrals must be the same
            // after every row.
            EXPECT_EQ(series.getIntegrals(73.0f, i), (std::vector<double>{10.0, 30.0, 60.0, 20.0}[i]));
        }
        // The pool ends with this pass of the loop while the series lives on, so the series must
        // not keep pointing at it.
        series.setNormalizer(nullptr);
    }
}

// With no pools assigned there is nothing to divide by, and the result is not a number. The pool
// sample itself still reads 10, because pools are returned undivided.
TEST_F(PoolFixture, NoPoolsPerSampleGivesNaN)
{
    fill({10.0, 30.0});
    Pool pool({0, 1}, {0}, 0);
    series.setNormalizer(&pool);
    EXPECT_EQ(series.getValue(0), 10.0);
    EXPECT_TRUE(std::isnan(series.getValue(1)));
    EXPECT_FALSE(series.hasZeroIntegral(1));
    // The sample's own integral is still read, so an unknown ion fails.
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { series.getIntegral(74.0f, 1); }),
              "ERROR: No such ion. Was not able to find integral in CompoundSeries::getIntegrals");
}

// Pools are stored as sample indices, so a removal has to lower the ones behind it: {2, 5} becomes
// {1, 4}. Positions keep their values and only lose an entry, which leaves the distances between
// the remaining samples as they were.
TEST_F(PoolFixture, RemovingASampleRenumbersThePools)
{
    Pool pool({0, 1, 2, 3, 4, 5}, {2, 5}, 1);
    pool.removeSample(0);
    EXPECT_EQ(pool.getPoolSamples(), (std::set<std::uint64_t>{1, 4}));
    EXPECT_EQ(pool.getPositions(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pool.getAssignedPools().size(), 5u);
    EXPECT_EQ(pool.getAssignedPools()[0], (std::list<std::uint64_t>{1}));

    pool.removeSample(1); // a pool itself
    // Old pool 4 becomes 3 and is the only one left, so sample 0 has to be assigned to it afresh.
    EXPECT_EQ(pool.getPoolSamples(), (std::set<std::uint64_t>{3}));
    EXPECT_EQ(pool.getAssignedPools()[0], (std::list<std::uint64_t>{3}));

    // Four samples remain, so 4 is the first index out of range. The refused call leaves positions
    // and pools alone.
    EXPECT_THROW(pool.removeSample(4), std::out_of_range);
    EXPECT_EQ(pool.getPositions().size(), 4u);
    EXPECT_EQ(pool.getPoolSamples(), (std::set<std::uint64_t>{3}));
}

// The range is checked when the normaliser is built and again on use. The series has three samples
// but the pool knows two positions, so index 2 is valid for the series and still refused here.
TEST_F(PoolFixture, IndicesOutsideThePositionsAreRefused)
{
    EXPECT_THROW(Pool({0, 1}, {2}, 1), std::out_of_range);
    fill({10.0, 30.0, 5.0});
    Pool pool({0, 1}, {0}, 1);
    EXPECT_THROW(pool.normalize(series, 73.0f, 2), std::out_of_range);
    EXPECT_THROW(pool.getNormalizedSum(series, 2), std::out_of_range);
}

} // namespace
