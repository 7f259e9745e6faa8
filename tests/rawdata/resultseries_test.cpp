// Pins down the result series: the two passes over compound-list files with
// their progress and cancellation, identification records kept per file,
// null samples for compounds not found, the filter, ion assignment, removals,
// the normaliser's ownership, a failed add that changes nothing, and the
// query errors.

#include "RawDataTestSupport.h"
#include "SeriesFixtures.h"

#include "gcms/rawdata/PoolNormalizer.h"
#include "gcms/rawdata/ResultSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using gcms::CompoundSeriesException;
using gcms::LibraryHit;
using gcms::ResultSeriesException;
using gcms::SpectrumException;
using rawtest::messageOf;
using namespace seriestest;

namespace {

typedef gcms::ResultSeries<int, float> Series;
typedef gcms::LibrarySearch<int, float> Library;

// Each test gets a fresh library, which matters because some tests change the quantification ions
// of its targets. library is declared first, as a, b and c are initialised from it; they are
// borrowed pointers.
struct TargetSeries : testing::Test {
    std::unique_ptr<Library> library = targetLibrary();
    LC* a = library->getCompoundByName("A");
    LC* b = library->getCompoundByName("B");
    LC* c = library->getCompoundByName("C");
};

TEST_F(TargetSeries, CompoundsOfOneIdInTwoFilesKeepTheirOwnTargets)
{
    // Same retention time and intensity sum, so the same id; the spectra
    // are those of two different targets.
    const Spec p{"P", 600000.0, {73.0f, 147.0f}, {1000, 500}, {73.0f}};
    const Spec q{"Q", 600000.0, {117.0f, 191.0f}, {1000, 500}, {117.0f}};
    auto tp = targetOf(p);
    auto tq = targetOf(q);
    std::unique_ptr<Library> lib = makeLibrary({tp.get(), tq.get()});
    auto x = sampleOf(p, {{73.0f, 111.0}});
    auto y = sampleOf(q, {{117.0f, 222.0}});
    // The premise of the test: with different ids it would pass without proving anything.
    ASSERT_EQ(x->getId(), y->getId());
    CompoundFile first("sameid1.cmp.gz", {x.get()});
    CompoundFile second("sameid2.cmp.gz", {y.get()});

    std::unique_ptr<Series> s;
    stdoutOf([&] {
        s.reset(Series::createFromFiles(lib.get(), {first.path, second.path}, 0.8, false, false, false, false, 0,
                                        0.0, 0.0));
    });
    ASSERT_TRUE(s);
    const LC* lp = lib->getCompoundByName("P");
    const LC* lq = lib->getCompoundByName("Q");
    ASSERT_EQ(s->getNumberOfCompounds(), 2u);
    // If the identification records were kept by id alone, the match from one file would replace
    // that from the other, and 111 and 222 would end up under the same target.
    EXPECT_EQ(s->getCompoundSeries(lp).getIntegrals(73.0f, 0), 111.0);
    EXPECT_EQ(s->getCompoundSeries(lp).getIntegrals(73.0f, 1), 0.0);
    EXPECT_EQ(s->getCompoundSeries(lq).getIntegrals(117.0f, 0), 0.0);
    EXPECT_EQ(s->getCompoundSeries(lq).getIntegrals(117.0f, 1), 222.0);
    EXPECT_EQ(s->getSampleName(1), second.path);
}

TEST_F(TargetSeries, PassesReportProgressAndReadEveryFileTwice)
{
    // The temporary compound lives only until the end of this statement, so the file has to be
    // written inside the constructor.
    CompoundFile one("progress1.cmp.gz", {sampleOf(kA).get()});
    CompoundFile two("progress2.cmp.gz", {sampleOf(kB).get()});
    RecordingListener listener;
    std::unique_ptr<Series> s;
    stdoutOf([&] {
        s.reset(Series::createFromFiles(library.get(), {one.path, two.path}, 0.8, false, false, false, false, 0,
                                        0.0, 0.0, &listener));
    });
    ASSERT_TRUE(s);
    // Two files in two passes make 4 steps. Progress is reported before a step with the number of
    // steps already done, so {4, 4} does not appear.
    EXPECT_EQ(listener.progress,
              (std::vector<std::pair<std::uint32_t, std::uint32_t> >{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
    // The first pass goes through all files before the second starts, so the quantification of the
    // first file comes after the identification of the last.
    EXPECT_EQ(listener.texts, (std::vector<std::string>{"Processing file: " + one.path,
                                                        "Processing file: " + two.path,
                                                        "Quantification of file: " + one.path,
                                                        "Quantification of file: " + two.path}));
    // One question per file in each pass and one more. The other counts in these tests fit this: 1
    // for an empty list, and 3 when two files are cancelled in the first pass.
    EXPECT_EQ(listener.canceledQuestions, 5);
    EXPECT_EQ(s->getNumberOfSamples(), 2u);
    EXPECT_EQ(s->getValue(a, 0), 1400.0);
    EXPECT_EQ(s->getValue(a, 1), 0.0);
    EXPECT_EQ(s->getValue(b, 1), 1600.0);
    EXPECT_EQ(s->getCompoundSeries(b).getRetentionTime(0), -1.0);
}

TEST_F(TargetSeries, EmptyListAndCancellation)
{
    RecordingListener listener;
    std::unique_ptr<Series> empty(
        Series::createFromFiles(library.get(), {}, 0.8, false, false, false, false, 0, 0.0, 0.0, &listener));
    // An empty list gives a series without samples. Null is kept for a cancelled run, so callers
    // can tell the two apart.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getNumberOfSamples(), 0u);
    EXPECT_EQ(empty->getNumberOfCompounds(), 0u);
    EXPECT_EQ(listener.canceledQuestions, 1);
    EXPECT_TRUE(listener.progress.empty());

    // Files that do not exist: reading one would throw.
    RecordingListener cancelling;
    cancelling.cancel = true;
    const std::vector<std::string> missing{"/nonexistent/one.cmp.gz", "/nonexistent/two.cmp.gz"};
    // Returning null without an exception shows that neither file was opened.
    EXPECT_EQ(Series::createFromFiles(library.get(), missing, 0.8, false, false, false, false, 0, 0.0, 0.0,
                                      &cancelling),
              nullptr);
    // Cancellation is asked for before anything is reported, so the listener sees no progress and
    // no text.
    EXPECT_TRUE(cancelling.progress.empty());
    EXPECT_TRUE(cancelling.texts.empty());
    EXPECT_EQ(cancelling.canceledQuestions, 3);
}

TEST_F(TargetSeries, AnUnreadableFileIsNamedInTheError)
{
    const std::string path = modeltest::tempPath("series", "broken.cmp.gz");
    modeltest::writeFile(path, "not a compound list");
    // The reader's own message is kept behind a prefix and passed on as a ResultSeriesException.
    const std::string message = messageOf<ResultSeriesException>(
        [&] { Series::createFromFiles(library.get(), {path}, 0.8, false, false, false, false, 0, 0.0, 0.0); });
    std::remove(path.c_str());
    EXPECT_EQ(message, "Error opening compound file: Error reading compounds: version mismatch.");
}

TEST(ResultSeriesFilter, WithTheFilterOffOnlyIonCountAndSignalToNoiseMatter)
{
    auto none = makePeakCompound(1000.0, {});
    std::unique_ptr<C> bare(new C(1000.0, new std::vector<int>{10, 20}, new std::vector<float>{73.0f, 147.0f}, 1.0f));
    auto single = makeCompound(1000.0, {73.0f}, {10});
    // The NaN signal-to-noise ratio belongs to the largest peak, and the other peak has only 3.
    auto noisyNaN = makePeakCompound(1000.0, {{73.0f, 10, 5.0, 0.1, std::nan("")}, {147.0f, 5, 5.0, 0.1, 3.0}});
    auto poor = makePeakCompound(1000.0, {{73.0f, 10, 5.0, 2000.0, 1.0}, {147.0f, 5, 5.0, 0.0, 1.0}});
    auto fine = makeCompound(1000.0, {73.0f, 147.0f}, {10, 20});
    const std::vector<C*> input{none.get(), bare.get(), single.get(), noisyNaN.get(), poor.get(), fine.get()};
    // The result holds the input pointers themselves in their input order, not copies. The ion
    // count has to exceed the limit: single, with one ion, fails at 1.
    EXPECT_EQ(Series::filterCompounds(input, 1000.0, 1, 0.0), (std::vector<C*>{noisyNaN.get(), fine.get()}));
    // Stricter limits.
    EXPECT_EQ(Series::filterCompounds(input, 0.05, 1, 0.0), (std::vector<C*>{}));
    // The two ions of noisyNaN and fine do not exceed 2.
    EXPECT_EQ(Series::filterCompounds(input, 1000.0, 2, 0.0), (std::vector<C*>{}));
    EXPECT_EQ(Series::filterCompounds(input, 1000.0, 1, 49.0), (std::vector<C*>{noisyNaN.get(), fine.get()}));
    // fine passes at 49 and fails at 50. noisyNaN stays in at either limit: a ratio of NaN is not
    // treated as too low.
    EXPECT_EQ(Series::filterCompounds(input, 1000.0, 1, 50.0), (std::vector<C*>{noisyNaN.get()}));
    // With the limits this wide only none is left out, as it has no ions and the count must exceed
    // 0. bare passes although it has a spectrum but no peaks.
    EXPECT_EQ(Series::filterCompounds(input, 1e9, 0, -2.0),
              (std::vector<C*>{bare.get(), single.get(), noisyNaN.get(), poor.get(), fine.get()}));

    // deleteCompounds frees the compounds and empties the vector. The test therefore hands it
    // fresh copies, since the originals belong to their unique_ptr.
    std::vector<C*> owned{new C(*fine), new C(*single)};
    Series::deleteCompounds(owned);
    EXPECT_TRUE(owned.empty());
}

TEST_F(TargetSeries, AFileWhoseCompoundsAllFailTheFilterAddsNullSamples)
{
    auto found = sampleOf(kA);
    // Placed at the retention time of B and carrying an ion of B, but with one ion only, so the
    // filter takes it out before it can be identified.
    auto single = makeCompound(kB.rt, {117.0f}, {1000});
    CompoundFile one("filter1.cmp.gz", {found.get()});
    CompoundFile two("filter2.cmp.gz", {single.get()});
    std::unique_ptr<Series> s;
    // The filter is off: the strict values passed are not used.
    stdoutOf([&] {
        s.reset(Series::createFromFiles(library.get(), {one.path, two.path}, 0.8, false, false, false, false, 99,
                                        0.0, 1e9));
    });
    ASSERT_TRUE(s);
    // A file with nothing usable still counts as a sample. Otherwise the indices of later files
    // would no longer match the list of paths.
    ASSERT_EQ(s->getNumberOfSamples(), 2u);
    EXPECT_EQ(s->getCompounds(), (std::set<LC*>{a}));
    EXPECT_EQ(s->getValue(a, 0), 1400.0);
    EXPECT_EQ(s->getCompoundSeries(a).getCompoundCount(1), 0.0);
}

TEST_F(TargetSeries, ACompoundFirstFoundInTheThirdSample)
{
    // Built by hand, without files: addSample identifies the given compounds against the library
    // and adds one sample per call.
    Series s(library.get(), 0.8, true, false);
    auto sa = sampleOf(kA);
    auto sc = sampleOf(kC, {{204.0f, 77.0}});
    stdoutOf([&] {
        s.addSample({sa.get()}, "s1");
        s.addSample({sa.get()}, "s2");
        s.addSample({sa.get(), sc.get()}, "s3");
    });
    ASSERT_EQ(s.getNumberOfSamples(), 3u);
    const auto& series = s.getCompoundSeries(c);
    // The series of C is created with the third sample and filled with two nulls in front, so one
    // index means the same sample in each compound series.
    ASSERT_EQ(series.getNumberOfSamples(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(series.getIntegrals(204.0f, i), 0.0);
        EXPECT_EQ(series.getPeakQuality(204.0f, i), -1.0);
        EXPECT_EQ(series.getRetentionTime(i), -1.0);
    }
    EXPECT_EQ(series.getIntegrals(204.0f, 2), 77.0);
    EXPECT_EQ(series.getRetentionTime(2), kC.rt);
    EXPECT_NEAR(series.getScore(2), 1.0, 1e-9);
    EXPECT_EQ(series.getSampleName(2), "s3");
    // The two getters take different indices. getSampleData(0) takes the position of a compound
    // and returns its value in each of the 3 samples, while getSampleValues(2) takes a sample and
    // returns one value for each of the 2 compounds.
    EXPECT_EQ(s.getSampleData(0).size(), 3u);
    EXPECT_EQ(s.getSampleValues(2).size(), 2u);
    // Adds up the values of all compounds in the sample, A and C here.
    EXPECT_EQ(s.getSampleSum(2), 1400.0 + 77.0);
    EXPECT_EQ(s.getSampleIndex("s2"), 1u);
}

TEST_F(TargetSeries, AFailedAddLeavesTheSeriesAsItWas)
{
    Series s(library.get(), 0.8, true, false);
    auto sa = sampleOf(kA);
    auto sb = sampleOf(kB);
    stdoutOf([&] { s.addSample({sa.get(), sb.get()}, "s1"); });
    ASSERT_EQ(s.getNumberOfCompounds(), 2u);

    // The last target in table order gets a compound with peaks, but none
    // at its ions, so the compounds before it have already been added.
    std::vector<LC*> targets{a, b, c};
    // Sorts by address, the order meant above, so back() is the target handled last however the
    // library was laid out in memory.
    std::sort(targets.begin(), targets.end());
    // Carries the ions of all three targets, so it works for whichever two come first. wrong has
    // none of them.
    auto good = makeCompound(600000.0, {73.0f, 117.0f, 147.0f, 191.0f, 204.0f}, {1, 2, 3, 4, 5});
    auto wrong = makeCompound(600000.0, {10.0f, 20.0f}, {1, 2});
    Series::HitMap hits;
    for (LC* t : targets)
        hits.emplace(t, LibraryHit(t == targets.back() ? wrong.get() : good.get()));
    // The exception comes from the spectrum and passes through addSeries unchanged.
    EXPECT_EQ(messageOf<SpectrumException>([&] { s.addSeries(hits, {}, "s2"); }), "No such ion.");

    EXPECT_EQ(s.getNumberOfSamples(), 1u);
    EXPECT_EQ(s.getSampleNames(), (std::vector<std::string>{"s1"}));
    // C had no series before the failed call. If the undo missed a series created during that
    // call, there would be 3 compounds here.
    EXPECT_EQ(s.getNumberOfCompounds(), 2u);
    // Integrals and retention times are checked apart, since a partial undo could shorten one list
    // and not the other.
    for (const auto* series : s.getCompoundSeriesList()) {
        EXPECT_EQ(series->getNumberOfSamples(), 1u);
        EXPECT_EQ(series->getRetentionTimes().size(), 1u);
    }
    // The next sample lands under index 1 everywhere.
    stdoutOf([&] { s.addSample({sb.get()}, "s2"); });
    EXPECT_EQ(s.getValue(a, 1), 0.0);
    EXPECT_EQ(s.getValue(b, 1), 1600.0);
    EXPECT_EQ(s.getCompoundSeries(b).getRetentionTime(1), kB.rt);
}

// A pool normaliser that tells when it is destroyed.
struct WatchedPool : gcms::PoolNormalizer<int, float> {
    // Refers to a flag of the test, which has to outlive the pool because the destructor writes to
    // it. The test replaces the pool before the flag goes out of scope.
    bool& destroyed;
    WatchedPool(bool& destroyed_, const std::vector<std::int64_t>& positions, const std::set<std::uint64_t>& pools)
        : gcms::PoolNormalizer<int, float>(positions, pools, 1), destroyed(destroyed_)
    {
    }
    ~WatchedPool() override { destroyed = true; }
};

TEST_F(TargetSeries, TheSameNormaliserInstalledTwiceKeepsWorking)
{
    Series s(library.get(), 0.8, true, false);
    auto one = sampleOf(kA, {{73.0f, 100.0}, {147.0f, 100.0}});
    auto two = sampleOf(kA, {{73.0f, 300.0}, {147.0f, 500.0}});
    stdoutOf([&] {
        s.addSample({one.get()}, "pool");
        s.addSample({two.get()}, "sample");
    });
    bool destroyed = false;
    // Sample 0 is the pool and sample 1 is divided by it. The pool sums to 200 and the sample to
    // 800, hence 4.0; ion 147 alone gives 500 / 100 = 5.0.
    auto* watched = new WatchedPool(destroyed, {0, 1}, {0});
    s.setNormalizer(watched);
    EXPECT_EQ(s.getValue(a, 1), 4.0);
    // The series owns its normaliser and deletes the old one when another is installed. Given the
    // same pointer again it must not do so, or it would keep a deleted object.
    s.setNormalizer(watched);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(s.getNormalizer(), watched);
    EXPECT_EQ(s.getValue(a, 1), 4.0);
    EXPECT_EQ(s.getCompoundSeries(a).getIntegral(147.0f, 1), 5.0);

    // A series created later reads through the normaliser too.
    auto sb = sampleOf(kB);
    // Position 2 is given before the third sample exists, so that sample is covered as soon as it
    // is added.
    auto* pool = new gcms::PoolNormalizer<int, float>({0, 1, 2}, {0}, 1);
    s.setNormalizer(pool);
    EXPECT_TRUE(destroyed); // the one it replaces
    stdoutOf([&] { s.addSample({sb.get()}, "third"); });
    // B appears only in the third sample, so its series is created while the normaliser is already
    // in place.
    EXPECT_TRUE(std::isnan(s.getValue(b, 1)));        // 0 / 0: B is null in the pool
    EXPECT_EQ(s.getValue(b, 2), std::numeric_limits<double>::infinity()); // over a pool value of 0

    s.removeSample(0);
    // Removing a sample also removes its position from the normaliser, so that the two keep the
    // same length.
    EXPECT_EQ(pool->getPositions().size(), 2u);
    // Null takes the normaliser out, after which pool must not be used any more. Index 0 is now
    // the former second sample, with its plain sum of 300 + 500.
    s.setNormalizer(nullptr);
    EXPECT_EQ(s.getValue(a, 0), 800.0);
}

TEST_F(TargetSeries, RemovingSamplesAndCompounds)
{
    Series s(library.get(), 0.8, true, false);
    auto sa = sampleOf(kA);
    auto sb = sampleOf(kB);
    stdoutOf([&] {
        s.addSample({sa.get()}, "s1");
        s.addSample({sa.get(), sb.get()}, "s2");
    });
    s.removeSample(0);
    EXPECT_EQ(s.getSampleNames(), (std::vector<std::string>{"s2"}));
    // The remaining sample has moved down to index 0, and the value of B moves with it.
    EXPECT_EQ(s.getValue(b, 0), 1600.0);
    s.removeSample(0);
    EXPECT_EQ(s.getNumberOfSamples(), 0u);
    // Removing the last sample leaves the compounds in place, with series of length 0.
    EXPECT_EQ(s.getCompoundSeries(a).getNumberOfSamples(), 0u);
    EXPECT_EQ(messageOf<ResultSeriesException>([&] { s.getSampleValues(0); }), "No such sample");
    EXPECT_EQ(messageOf<ResultSeriesException>([&] { s.removeSample(0); }), "No such sample");

    // Returns the number of compounds removed. A target that is already gone gives 0 and is not an
    // error.
    EXPECT_EQ(s.removeCompound(a), 1u);
    EXPECT_EQ(s.removeCompound(a), 0u);
    EXPECT_EQ(s.getCompounds(), (std::set<LC*>{b}));
    EXPECT_EQ(messageOf<ResultSeriesException>([&] { s.getCompoundSeries(a); }), "No such CompoundSeries object");
    // The parameter has the base type, so an ordinary compound compiles but fails the cast to a
    // library compound. Null is refused with the same message.
    auto plain = sampleOf(kA);
    for (C* refused : {plain.get(), static_cast<C*>(nullptr)})
        EXPECT_EQ(messageOf<ResultSeriesException>([&] { s.removeCompound(refused); }),
                  "ERROR: Error during casting to LibraryCompound in ResultSeries::removeCompound()");
}

TEST_F(TargetSeries, QueryErrors)
{
    Series s(library.get(), 0.8, true, false);
    auto sa = sampleOf(kA);
    stdoutOf([&] { s.addSample({sa.get()}, "s1"); });
    struct Case {
        const char* why;
        std::function<void()> call;
        const char* message;
    };
    // Texts are compared exactly, and they do differ: an unknown name gives "No such sample." with
    // a full stop, a bad sample index gives it without. The explicit std::size_t picks the lookup
    // by position over the one by compound.
    const Case cases[] = {
        {"name past the end", [&] { s.getSampleName(1); }, "No such index."},
        {"unknown name", [&] { s.getSampleIndex("s2"); }, "No such sample."},
        {"values past the end", [&] { s.getSampleValues(1); }, "No such sample"},
        {"sum past the end", [&] { s.getSampleSum(1); }, "No such sample"},
        {"data past the last compound", [&] { s.getSampleData(1); }, "No such compound"},
        {"series past the last position", [&] { s.getCompoundSeries(std::size_t(1)); }, "No such index: 1"},
        {"value of a compound without series", [&] { s.getValue(b, 0); }, "No such CompoundSeries object"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(messageOf<ResultSeriesException>(k.call), k.message);
    }
    // A has a series, so the bad sample index is only noticed inside it. Hence the other exception
    // type.
    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { s.getValue(a, 1); }), "No such index.");
    // Lookup by position and by target lead to the same object, not to copies.
    EXPECT_EQ(&s.getCompoundSeries(std::size_t(0)), &s.getCompoundSeries(a));
    EXPECT_EQ(s.getSampleData(0), (std::vector<double>{1400.0}));
}

TEST_F(TargetSeries, IonsAssignedFromTheMergedSpectra)
{
    // 73, 147 and 75 carry the largest integrals in both files.
    auto one = sampleOf(kA, {{73.0f, 600.0}, {147.0f, 400.0}, {45.0f, 10.0}, {75.0f, 150.0}});
    // Twice the integrals of the first file, so the ranking of the ions is the same in both.
    auto two = sampleOf(kA, {{73.0f, 1200.0}, {147.0f, 800.0}, {45.0f, 20.0}, {75.0f, 300.0}});
    CompoundFile f1("assign1.cmp.gz", {one.get()});
    CompoundFile f2("assign2.cmp.gz", {two.get()});
    std::unique_ptr<Series> s;
    stdoutOf([&] {
        // Unlike the calls in the tests above, this one passes true for the first two flags, and
        // ions are assigned to the identified targets.
        s.reset(Series::createFromFiles(library.get(), {f1.path, f2.path}, 0.8, true, true, false, false, 0, 0.0,
                                        0.0));
    });
    ASSERT_TRUE(s);
    // Three ions are taken. Ion 45, with only 10 and 20, comes last and is left out.
    EXPECT_EQ(a->getAutoQuantificationIons(), (std::set<float>{73.0f, 75.0f, 147.0f}));
    EXPECT_EQ(b->getAutoQuantificationIons(), (std::set<float>{})); // never identified
    EXPECT_EQ(s->getCompoundSeries(a).getQuantificationIons(), (std::set<float>{73.0f, 75.0f, 147.0f}));
    // Sums the assigned ions only: 1200 + 800 + 300. The 20 of ion 45 does not count.
    EXPECT_EQ(s->getValue(a, 1), 2300.0);
}

TEST_F(TargetSeries, AdoptedIonsOnlyForATargetWithoutAutomaticIons)
{
    auto source = sampleOf(kA, {{73.0f, 600.0}, {147.0f, 400.0}, {45.0f, 10.0}, {75.0f, 150.0}});
    // Takes the two ions with the largest integrals, 600 and 400, and returns how many were
    // adopted.
    EXPECT_EQ(Series::adoptQuantificationIons(source.get(), a, 2), 2u);
    EXPECT_EQ(a->getAutoQuantificationIons(), (std::set<float>{73.0f, 147.0f}));
    // The target now has automatic ions, so a second call changes nothing, even though a third ion
    // is asked for.
    EXPECT_EQ(Series::adoptQuantificationIons(source.get(), a, 3), 0u);
    EXPECT_EQ(a->getAutoQuantificationIons(), (std::set<float>{73.0f, 147.0f}));
    auto bare = makePeakCompound(1000.0, {});
    // A source without peaks has no ions to offer, so the target stays without.
    EXPECT_EQ(Series::adoptQuantificationIons(bare.get(), b, 3), 0u);
    EXPECT_TRUE(b->getAutoQuantificationIons().empty());
}

} // namespace
