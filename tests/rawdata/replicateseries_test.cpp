// Pins down the replicate series: the whole road from six compound-list
// files to group statistics, the value selection of each statistic, the
// t-test and analysis of variance, the sample-sum and reference divisions,
// groups under sample removal, and the replicate filter.

#include "RawDataTestSupport.h"
#include "SeriesFixtures.h"

#include "gcms/rawdata/ReplicateResultSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using gcms::CompoundSeriesException;
using gcms::LibraryHit;
using gcms::ResultSeriesException;
using rawtest::messageOf;
using namespace seriestest;

namespace {

typedef gcms::ReplicateResultSeries<int, float> Replicates;
typedef gcms::CompoundSeries<int, float> Series;
typedef gcms::LibrarySearch<int, float> Library;
typedef Replicates::GroupMap Groups;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// p of the two-sided pooled t-test of {1, 2, 3} against {4, 5, 6} (t =
// 3 sqrt(1.5), 4 degrees of freedom), from the t distribution; the scaled
// groups {1000, 2000, 3000} and {4000, 5000, 6000} give the same.
const double kPooledTTestP = 0.0213116;

// The six files are laid out for the filter at the end: A is in each of them, B is missing from
// the third, C is in the first only, and two files also carry a compound that should match no
// target.
TEST(ReplicateSeriesEndToEnd, SixFilesToGroupStatistics)
{
    std::unique_ptr<Library> library = targetLibrary();
    const LC* a = library->getCompoundByName("A");
    const LC* b = library->getCompoundByName("B");
    const LC* c = library->getCompoundByName("C");

    std::vector<std::unique_ptr<CompoundFile> > files;
    std::vector<std::string> paths;
    // i counts files from 1 while sample indices start at 0, so file i becomes sample i - 1. A
    // sums to 1000 * i over its two ions and B to 110 * i.
    for (int i = 1; i <= 6; ++i) {
        std::vector<std::unique_ptr<C> > compounds;
        compounds.push_back(sampleOf(kA, {{73.0f, 600.0 * i}, {147.0f, 400.0 * i}}));
        // Leaves B without a compound in the third file, which makes sample index 2 a null sample
        // for B.
        if (i != 3)
            compounds.push_back(sampleOf(kB, {{117.0f, 100.0 * i}, {191.0f, 10.0 * i}}));
        if (i == 1)
            compounds.push_back(sampleOf(kC, {{204.0f, 50.0}}));
        if (i == 2 || i == 5)
            compounds.push_back(sampleOf(kUnlike));
        files.emplace_back(new CompoundFile("e2e" + std::to_string(i) + ".cmp.gz", pointers(compounds)));
        // The order of paths fixes the sample indices, and the paths themselves become the sample
        // names used for the groups below.
        paths.push_back(files.back()->path);
    }

    std::unique_ptr<Replicates> s;
    // stdoutOf runs the call and returns what it printed. The text is dropped here, to keep the
    // test log short.
    stdoutOf([&] {
        s.reset(Replicates::createReplicateSeriesFromFiles(library.get(), paths, 0.8, false, false, false, false,
                                                           0, 0.0, 0.0));
    });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getNumberOfSamples(), 6u);
    EXPECT_EQ(s->getSampleNames(), paths);
    // The unlike compound of files 2 and 5 leaves no trace: only library targets become compounds
    // of the series.
    EXPECT_EQ(s->getCompounds(), (std::set<LC*>{library->getCompoundByName("A"), library->getCompoundByName("B"),
                                               library->getCompoundByName("C")}));

    const Series& sa = s->getCompoundSeries(a);
    EXPECT_EQ(sa.getQuantificationIons(), (std::set<float>{73.0f, 147.0f}));
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sa.getIntegrals(73.0f, i), 600.0 * (i + 1));
        EXPECT_EQ(sa.getIntegrals(147.0f, i), 400.0 * (i + 1));
        // The value of a sample is the sum over the quantification ions: index 2 holds 1800 + 1200
        // = 3000.
        EXPECT_EQ(sa.getValue(i), 1000.0 * (i + 1));
        EXPECT_EQ(sa.getRetentionTime(i), kA.rt);
        // The compound is compared with the target of the same spectrum, so the score is 1 up to
        // rounding.
        EXPECT_NEAR(sa.getScore(i), 1.0, 1e-9);
        EXPECT_EQ(sa.getCompoundCount(i), 1.0);
        EXPECT_DOUBLE_EQ(sa.getPeakQuality(73.0f, i), 0.1);
    }
    const Series& sb = s->getCompoundSeries(b);
    // The second file holds 200 at ion 117 and 20 at ion 191.
    EXPECT_EQ(sb.getValue(1), 220.0);
    // A null sample has integral and compound count 0, but quality, retention time and score of
    // -1. The -1 tells a target that was not found apart from one measured as 0.
    EXPECT_EQ(sb.getValue(2), 0.0);
    EXPECT_EQ(sb.getPeakQuality(117.0f, 2), -1.0);
    EXPECT_EQ(sb.getRetentionTime(2), -1.0);
    EXPECT_EQ(sb.getScore(2), -1.0);
    EXPECT_EQ(sb.getCompoundCount(2), 0.0);
    // C was found in the first file only, so the samples after it are filled with nulls as well.
    EXPECT_EQ(s->getCompoundSeries(c).getValue(0), 50.0);
    EXPECT_EQ(s->getCompoundSeries(c).getValue(1), 0.0);

    // Groups name their samples by path. Control holds 1000, 2000 and 3000, treated 4000, 5000 and
    // 6000. With n - 1 as divisor the variance of either is 2,000,000 / 2, so the standard
    // deviation is 1000.
    s->setGroups({{"control", {paths[0], paths[1], paths[2]}}, {"treated", {paths[3], paths[4], paths[5]}}});
    EXPECT_DOUBLE_EQ(s->getGroupMean("control", sa, false), 2000.0);
    EXPECT_DOUBLE_EQ(s->getGroupMean("treated", sa, false), 5000.0);
    EXPECT_DOUBLE_EQ(s->getGroupStandardDeviation("control", sa, false), 1000.0);
    EXPECT_DOUBLE_EQ(s->getGroupStandardDeviation("treated", sa, false), 1000.0);
    EXPECT_NEAR(s->tTest("control", "treated", sa), kPooledTTestP, 1e-6);
    // With two groups the F statistic is the square of the pooled t, so both tests must give the
    // same p.
    EXPECT_NEAR(s->anova(sa), kPooledTTestP, 1e-6);

    // The best group decides. A reaches 3 of 3, B 2 of 3 in control and 3 of 3 in treated, while C
    // has only 1 of 3 in control and falls below 0.5.
    s->filterByReplicates(0.5);
    EXPECT_EQ(s->getNumberOfCompounds(), 2u);
    // The key c is still a valid pointer, since the library holds the target. Only its series is
    // gone.
    EXPECT_EQ(messageOf<ResultSeriesException>([&] { s->getCompoundSeries(c); }), "No such CompoundSeries object");
    EXPECT_EQ(s->getCompoundSeries(b).getValue(5), 660.0);
}

// A replicate series of one-ion targets in which sample j of target t holds
// values[t][j]; 0 stands for a null sample (the target not found).
struct ValueTable {
    std::unique_ptr<Library> library{new Library()};
    std::vector<std::unique_ptr<LC> > targets;
    // Declared last and so destroyed first, before the library and the targets it refers to by raw
    // pointer.
    std::unique_ptr<Replicates> series;

    // Builds the series from ready-made hits, so no library search takes part and the library can
    // stay empty. The first row sets the number of samples, and the other rows must be at least as
    // long. Target t gets retention time 1000 * (t + 1) and the single ion 100 + t.
    explicit ValueTable(const std::vector<std::vector<double> >& values)
    {
        for (std::size_t t = 0; t < values.size(); ++t)
            targets.push_back(makeLibraryCompound(*makeCompound(1000.0 * (t + 1), {ionOf(t)}, {100}), {ionOf(t)}));
        series.reset(new Replicates(library.get(), 0.8, true, false));
        for (std::size_t j = 0; j < values.at(0).size(); ++j) {
            // The hits point into found, so it has to live until addSeries returns. It is freed at
            // the end of each pass.
            std::vector<std::unique_ptr<C> > found;
            Replicates::HitMap hits;
            for (std::size_t t = 0; t < values.size(); ++t) {
                // NaN and infinities are not equal to 0, so they do become found compounds
                // carrying that integral. Only a true 0 leaves the target out of the hits.
                if (values[t][j] == 0)
                    continue;
                found.push_back(makePeakCompound(1000.0 * (t + 1), {{ionOf(t), 100, values[t][j], 0.1, 50.0}}));
                hits.emplace(targets[t].get(), LibraryHit(found.back().get()));
            }
            stdoutOf([&] { series->addSeries(hits, {}, name(j)); });
        }
    }
    static float ionOf(std::size_t t) { return 100.0f + static_cast<float>(t); }
    static std::string name(std::size_t j) { return "s" + std::to_string(j); }
    // Needs a row with at least one value other than 0, because a target gets its series with its
    // first hit.
    const Series& of(std::size_t t) const { return series->getCompoundSeries(targets[t].get()); }
};

TEST(ReplicateSeriesStatistics, ValueSelectionPerStatistic)
{
    // One row serves all groups: s0, s10 and s11 are null samples, s3 holds NaN and s12 negative
    // infinity.
    ValueTable table({{0, 2, 4, nan, 5, 1, 3, 9, 1, 5, 0, 0, -inf, 7}});
    Replicates& s = *table.series;
    s.setGroups({{"zero-two-four", {"s0", "s1", "s2"}},
                 {"nan-five-one-three", {"s3", "s4", "s5", "s6"}},
                 {"nine-one-five", {"s7", "s8", "s9"}},
                 {"zeros", {"s10", "s11"}},
                 {"infinite", {"s12", "s13"}},
                 {"empty", {}}});
    const Series& v = table.of(0);
    // The six statistics in the table share this signature. The quantile and the count of positive
    // values do not, so they are checked after the loop.
    typedef double (Replicates::*Statistic)(const std::string&, const Series&, bool) const;
    struct Case {
        const char* group;
        const char* statistic;
        Statistic f;
        // Drops more than zeros: NaN and infinite values go too.
        bool excludeZeros;
        double expected;
    };
    // Zeros excluded, {0, 2, 4} becomes {2, 4}: mean 3, standard deviation sqrt(2), standard error
    // sqrt(2) / sqrt(2) = 1. Median, minimum and maximum drop values that are not finite even
    // without the flag, whereas the mean keeps them, so one NaN makes it NaN. With the flag,
    // {-inf, 7} shrinks to a single value, which has no standard deviation. A selection with
    // nothing left gives NaN, not 0 and not an exception.
    const Case cases[] = {
        {"zero-two-four", "mean", &Replicates::getGroupMean, false, 2.0},
        {"zero-two-four", "mean", &Replicates::getGroupMean, true, 3.0},
        {"zero-two-four", "sd", &Replicates::getGroupStandardDeviation, false, 2.0},
        {"zero-two-four", "sd", &Replicates::getGroupStandardDeviation, true, std::sqrt(2.0)},
        {"zero-two-four", "se", &Replicates::getGroupStandardError, false, 2.0 / std::sqrt(3.0)},
        {"zero-two-four", "se", &Replicates::getGroupStandardError, true, 1.0},
        {"zero-two-four", "median", &Replicates::getGroupMedian, false, 2.0},
        {"zero-two-four", "minimum", &Replicates::getGroupMinimum, false, 0.0},
        {"zero-two-four", "minimum", &Replicates::getGroupMinimum, true, 2.0},
        {"zero-two-four", "maximum", &Replicates::getGroupMaximum, false, 4.0},
        {"nan-five-one-three", "median drops NaN", &Replicates::getGroupMedian, false, 3.0},
        {"nan-five-one-three", "mean keeps NaN", &Replicates::getGroupMean, false, nan},
        {"nan-five-one-three", "mean without NaN", &Replicates::getGroupMean, true, 3.0},
        {"nan-five-one-three", "minimum", &Replicates::getGroupMinimum, false, 1.0},
        {"nine-one-five", "median of sorted values", &Replicates::getGroupMedian, false, 5.0},
        {"infinite", "maximum drops -inf", &Replicates::getGroupMaximum, false, 7.0},
        {"infinite", "minimum drops -inf", &Replicates::getGroupMinimum, false, 7.0},
        {"infinite", "one value left: no sd", &Replicates::getGroupStandardDeviation, true, nan},
        {"zeros", "mean", &Replicates::getGroupMean, false, 0.0},
        {"zeros", "median", &Replicates::getGroupMedian, false, 0.0},
        {"zeros", "all excluded: mean", &Replicates::getGroupMean, true, nan},
        {"zeros", "all excluded: sd", &Replicates::getGroupStandardDeviation, true, nan},
        {"zeros", "all excluded: se", &Replicates::getGroupStandardError, true, nan},
        {"zeros", "all excluded: median", &Replicates::getGroupMedian, true, nan},
        {"zeros", "all excluded: minimum", &Replicates::getGroupMinimum, true, nan},
        {"zeros", "all excluded: maximum", &Replicates::getGroupMaximum, true, nan},
        {"empty", "mean", &Replicates::getGroupMean, false, nan},
        {"empty", "sd", &Replicates::getGroupStandardDeviation, false, nan},
        {"empty", "median", &Replicates::getGroupMedian, false, nan},
        {"empty", "maximum", &Replicates::getGroupMaximum, false, nan},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.group) + ": " + k.statistic + (k.excludeZeros ? " without zeros" : ""));
        const double got = (s.*k.f)(k.group, v, k.excludeZeros);
        // NaN compares unequal to itself, so an expected NaN needs its own check.
        if (std::isnan(k.expected))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_DOUBLE_EQ(got, k.expected);
    }

    // The group lists 9, 1, 5. The quantile works on the sorted values, and fractions 0 and 1 give
    // the smallest and the largest.
    EXPECT_DOUBLE_EQ(s.getGroupQuantile("nine-one-five", v, 0.5, false), 5.0);
    EXPECT_DOUBLE_EQ(s.getGroupQuantile("nine-one-five", v, 0.0, false), 1.0);
    EXPECT_DOUBLE_EQ(s.getGroupQuantile("nine-one-five", v, 1.0, false), 9.0);
    // Interpolates between neighbours: over 0, 2, 4 the fraction 0.25 falls at position 0.25 * 2 =
    // 0.5, halfway from 0 to 2.
    EXPECT_DOUBLE_EQ(s.getGroupQuantile("zero-two-four", v, 0.25, false), 1.0);
    EXPECT_TRUE(std::isnan(s.getGroupQuantile("zeros", v, 0.5, true)));
    EXPECT_TRUE(std::isnan(s.getGroupQuantile("empty", v, 0.5, false)));
    // NaN is among the refused fractions, so the range check must reject whatever does not lie
    // within 0 and 1, not just what compares below or above.
    for (double refused : {-0.1, 1.5, nan}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.getGroupQuantile("nine-one-five", v, refused, false); }),
                  "ERROR: Quantile fraction must lie between 0 and 1.");
    }
    EXPECT_EQ(s.countPositiveValues("infinite", v), 1u);
    EXPECT_EQ(s.countPositiveValues("empty", v), 0u);
    // An unknown group throws, unlike a known but empty one, which gives NaN.
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.getGroupMean("absent", v, false); }),
              "ERROR: No such group.");
}

TEST(ReplicateSeriesStatistics, TTestAndAnova)
{
    // s0 to s5 hold 1 to 6, s6 is the lone 7, and s7 and s8 are equal to give a group without
    // spread.
    ValueTable table({{1, 2, 3, 4, 5, 6, 7, 8, 8}});
    Replicates& s = *table.series;
    const Series& v = table.of(0);
    s.setGroups({{"low", {"s0", "s1", "s2"}}, {"high", {"s3", "s4", "s5"}}});
    EXPECT_NEAR(s.tTest("low", "high", v), kPooledTTestP, 1e-6);
    // Two-sided, so the order of the groups must not change p.
    EXPECT_DOUBLE_EQ(s.tTest("low", "high", v), s.tTest("high", "low", v));
    // anova takes no group names: it compares the groups set at that moment, here low and high.
    EXPECT_NEAR(s.anova(v), kPooledTTestP, 1e-6);

    // Equal means: t = 0, p = 1. No spread at all: t is infinite, p = 0.
    s.setGroups({{"low", {"s0", "s1", "s2"}}, {"same", {"s2", "s1", "s0"}}, {"flat", {"s7", "s8"}}});
    EXPECT_DOUBLE_EQ(s.tTest("low", "same", v), 1.0);
    // setGroups replaces the former groups and does not add to them.
    s.setGroups({{"one", {"s6"}}, {"flat", {"s7", "s8"}}});
    EXPECT_TRUE(std::isnan(s.tTest("one", "flat", v))); // a group of one has no standard deviation

    // Two groups of one sample: no degrees of freedom.
    s.setGroups({{"a", {"s0"}}, {"b", {"s5"}}});
    EXPECT_TRUE(std::isnan(s.tTest("a", "b", v)));
    EXPECT_TRUE(std::isnan(s.anova(v)));
    // Empty groups are accepted by setGroups, and the test on them gives NaN, not an exception.
    s.setGroups({{"a", {}}, {"b", {}}});
    EXPECT_TRUE(std::isnan(s.tTest("a", "b", v)));

    ValueTable flat({{2, 2, 5, 5}});
    // Means of 2 and 5 with no spread inside either group, the case of an infinite t.
    flat.series->setGroups({{"a", {"s0", "s1"}}, {"b", {"s2", "s3"}}});
    EXPECT_EQ(flat.series->tTest("a", "b", flat.of(0)), 0.0);
}

TEST(ReplicateSeriesStatistics, DivisionBySampleSumOrReference)
{
    // The samples sum to 15, 18 and 13 over the three targets, and these are the divisors expected
    // below. Target 1 is null in the last sample, which makes it a reference that divides by zero
    // there.
    ValueTable table({{1, 2, 3}, {4, 6, 0}, {10, 10, 10}});
    Replicates& s = *table.series;
    s.setGroups({{"all", {"s0", "s1", "s2"}}});
    const Series& v = table.of(0);
    EXPECT_EQ(s.getGroupValues("all", v), (std::vector<double>{1, 2, 3}));

    s.setNormalizeBySampleSum(true);
    EXPECT_EQ(s.getGroupValues("all", v), (std::vector<double>{1.0 / 15, 2.0 / 18, 3.0 / 13}));
    // A null sample stays 0 after the division, since the sum of its sample is 13 and not 0.
    EXPECT_EQ(s.getGroupValues("all", table.of(1)), (std::vector<double>{4.0 / 15, 6.0 / 18, 0.0}));

    // Sample sum and reference exclude each other: setting one turns the other off, in both
    // directions.
    s.setReferenceSeries(&table.of(1));
    EXPECT_FALSE(s.getNormalizeBySampleSum());
    const std::vector<double> divided = s.getGroupValues("all", v);
    EXPECT_EQ(divided[0], 0.25);
    EXPECT_EQ(divided[1], 2.0 / 6);
    EXPECT_EQ(divided[2], inf); // divided by a null sample
    // The ratios are 0.25, 2/6 and infinity. The maximum drops the infinite one by itself, the
    // mean only when zeros are excluded.
    EXPECT_DOUBLE_EQ(s.getGroupMaximum("all", v, false), 2.0 / 6);
    EXPECT_TRUE(std::isinf(s.getGroupMean("all", v, false)));
    EXPECT_DOUBLE_EQ(s.getGroupMean("all", v, true), (0.25 + 2.0 / 6) / 2);
    EXPECT_EQ(s.countPositiveValues("all", table.of(1)), 2u); // counted undivided

    s.setNormalizeBySampleSum(true);
    EXPECT_EQ(s.getReferenceSeries(), nullptr);
    s.setReferenceSeries(&table.of(2));
    // Null clears the reference but does not bring the sample sum back, so the plain values
    // return.
    s.setReferenceSeries(nullptr);
    EXPECT_EQ(s.getGroupValues("all", v), (std::vector<double>{1, 2, 3}));

    // A reference of another length is refused and leaves none.
    Series shorter(table.targets[0].get(), false);
    // Two samples against the three of the table.
    shorter.addNullIntegrals(2);
    s.setReferenceSeries(&table.of(2));
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.setReferenceSeries(&shorter); }),
              "ERROR: Dimension mismatch.");
    // The earlier, valid reference is gone too: a refused call does not fall back to it.
    EXPECT_EQ(s.getReferenceSeries(), nullptr);
    s.setNormalizeBySampleSum(true);
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.setReferenceSeries(&shorter); }),
              "ERROR: Dimension mismatch.");
    // The failed call has also switched the sample sum off, so the values below come back
    // undivided.
    EXPECT_FALSE(s.getNormalizeBySampleSum());
    EXPECT_EQ(s.getGroupValues("all", v), (std::vector<double>{1, 2, 3}));

    // One that loses its length later fails the reading.
    Series outside(table.targets[0].get(), false);
    outside.addNullIntegrals(3);
    // The reference is borrowed, not owned. This one is a local object outside the table, so
    // removing a sample there does not shorten it: it keeps 3 samples against 2, and the next
    // reading notices.
    s.setReferenceSeries(&outside);
    s.removeSample(2);
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.getGroupValues("all", v); }), "ERROR: Dimension mismatch.");
}

TEST(ReplicateSeriesStatistics, RemovingTheReferenceCompoundClearsTheReference)
{
    ValueTable table({{1, 2, 3}, {4, 6, 8}, {5, 0, 0}});
    Replicates& s = *table.series;
    s.setGroups({{"all", {"s0", "s1", "s2"}}});
    s.setReferenceSeries(&table.of(1));
    // Without this the reference would be left pointing at a series that has been removed. The
    // caller is told through a warning on standard output.
    const std::string out = stdoutOf([&] { s.removeCompound(table.targets[1].get()); });
    EXPECT_EQ(out.rfind("WARNING: ", 0), 0u) << out;
    EXPECT_EQ(s.getReferenceSeries(), nullptr);
    EXPECT_EQ(s.getGroupValues("all", table.of(0)), (std::vector<double>{1, 2, 3}));

    // This reference is found in 1 of 3 samples, below 0.5, so the filter removes it. The filter
    // has to clear the reference just as a direct removal does.
    s.setReferenceSeries(&table.of(2));
    stdoutOf([&] { s.filterByReplicates(0.5); });
    EXPECT_EQ(s.getNumberOfCompounds(), 1u);
    EXPECT_EQ(s.getReferenceSeries(), nullptr);
}

TEST(ReplicateSeriesGroups, GroupsFollowTheSamplesByName)
{
    ValueTable table({{1, 2, 3, 4, 5}});
    Replicates& s = *table.series;
    // The samples of "rest" are listed out of order on purpose: indices and values must come back
    // in the order given, not sorted.
    const Groups groups{{"first", {"s0"}}, {"rest", {"s4", "s2", "s3"}}};
    s.setGroups(groups);
    EXPECT_EQ(s.getGroupNames(), (std::list<std::string>{"first", "rest"}));
    EXPECT_EQ(s.getGroupSampleIndices("rest"), (std::list<std::size_t>{4, 2, 3}));
    EXPECT_EQ(s.getGroupValues("rest", table.of(0)), (std::vector<double>{5, 3, 4}));

    // s1 belongs to no group, yet the indices after it move down: s4 from 4 to 3, s2 from 2 to 1,
    // s3 from 3 to 2.
    s.removeSample(1);
    EXPECT_EQ(s.getGroupSampleIndices("rest"), (std::list<std::size_t>{3, 1, 2}));
    s.removeSample(0); // the only member of "first"
    // A group that loses its last sample disappears, although setGroups itself accepts an empty
    // group.
    EXPECT_FALSE(s.hasGroup("first"));
    EXPECT_EQ(s.getNumberOfGroups(), 1u);
    EXPECT_EQ(s.getGroupSize("rest"), 3u);
    // Three samples are left, so 3 is one past the end. The failed removal must leave samples and
    // groups alone.
    EXPECT_EQ(messageOf<ResultSeriesException>([&] { s.removeSample(3); }), "No such index.");
    EXPECT_EQ(s.getNumberOfSamples(), 3u);

    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.setGroups({{"ok", {"s2"}}, {"bad", {"s9"}}}); }),
              "ERROR: File name is not contained in ResultSeries.");
    // One unknown name undoes the whole call: neither the valid group "ok" nor the former "rest"
    // remains.
    EXPECT_EQ(s.getNumberOfGroups(), 0u);
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.getGroupSize("rest"); }), "ERROR: No such group.");
    // Same bad index as before, but without groups the error text is a different one. Both texts
    // are pinned.
    EXPECT_EQ(messageOf<ResultSeriesException>([&] { s.removeSample(3); }), "No such sample");

    Replicates none(table.library.get(), 0.8, true, false);
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { none.setGroups({{"g", {"s0"}}}); }),
              "ERROR: File name is not contained in ResultSeries.");
}

TEST(ReplicateSeriesFilter, KeepsWhatOneGroupHoldsInEnoughSamples)
{
    // Groups of 4 and 3 samples. Target 0: 2 of 4 in the first group.
    // Target 1: 1 of 4 and 1 of 3. Target 2: negative values only.
    ValueTable table({{7, 0, 7, 0, 0, 0, 0}, {0, 0, 0, 5, 5, 0, 0}, {-1, -1, -1, -1, -1, -1, -1}});
    Replicates& s = *table.series;
    // The empty group can keep no compound and must not upset the filter.
    s.setGroups({{"four", {"s0", "s1", "s2", "s3"}}, {"three", {"s4", "s5", "s6"}}, {"empty", {}}});
    stdoutOf([&] { s.filterByReplicates(0.5); });
    // Exactly 0.5 is enough, so target 0 stays with 2 of 4. Target 1 reaches 1/4 and 1/3, and its
    // samples are not pooled across groups. Target 2 was found everywhere, but only positive
    // values count.
    EXPECT_EQ(s.getCompounds(), (std::set<LC*>{table.targets[0].get()}));

    stdoutOf([&] { s.filterByReplicates(0.75); });
    EXPECT_EQ(s.getNumberOfCompounds(), 0u);

    // Without groups there is none that could hold a compound, so everything goes, even at a
    // threshold of 0.
    ValueTable ungrouped({{1, 2}});
    stdoutOf([&] { ungrouped.series->filterByReplicates(0.0); });
    EXPECT_EQ(ungrouped.series->getNumberOfCompounds(), 0u);
}

} // namespace
