// The in-memory library: its order, the search with its retention window,
// the one-to-one identification of compound sets, growing by new spectra,
// the iterator and lookups, and the list files.

#include "gcms/library/LibrarySearch.h"
#include "gcms/model/Exceptions.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using gcms::GCMSSettings;
using libtest::compound;
using libtest::libraryCompound;
using libtest::messageOf;
using libtest::Peaks;
using libtest::ScratchDir;
typedef gcms::LibrarySearch<int, float> Library;
typedef gcms::LibraryCompound<int, float> LibraryCompound;
typedef gcms::Compound<int, float> Compound;

// The three spectra have no m/z in common, so a query made from one of them matches its own kind
// and nothing else.
const Peaks kSpectrumA = {{73, 999}, {147, 500}, {221, 100}};
const Peaks kSpectrumB = {{75, 300}, {103, 999}, {191, 200}};
const Peaks kSpectrumC = {{117, 999}, {205, 450}};

// Names in library order, through the iterator.
std::vector<std::string> namesOf(const Library& lib)
{
    std::vector<std::string> names;
    for (const LibraryCompound* c : libtest::inLibraryOrder(lib))
        names.push_back(c->getName());
    return names;
}

// Records every report it receives, so that a test can compare the whole sequence, and can ask for
// cancellation at a chosen report.
class Progress : public gcms::ProgressListener {
public:
    explicit Progress(int cancelAt = -1) : cancelAt(cancelAt) {}
    void setProgress(std::uint32_t done, std::uint32_t total, std::uint32_t third) override
    {
        calls.push_back({done, total, third});
    }
    void setText(const std::string&) override {}
    // True just while the number of reports equals cancelAt, so it depends on setProgress being
    // called first. The default -1 matches no count and lets the run finish.
    bool isCanceled() override { return int(calls.size()) == cancelAt; }
    std::vector<std::vector<std::uint32_t> > calls;
    int cancelAt;
};

TEST(LibrarySearchTms, SearchFindsItselfAndTheOtherRecordFirst)
{
    testing::internal::CaptureStdout();
    std::unique_ptr<Library> lib(
        Library::importMSL(libtest::dataPath("msl/tms_library.msl").c_str()));
    testing::internal::GetCapturedStdout();
    const LibraryCompound* cholesterol = lib->getCompoundByName("Cholesterol (C27D5St) TMS");
    ASSERT_TRUE(cholesterol);
    EXPECT_DOUBLE_EQ(cholesterol->getRI(), 3184.8); // the first of the two records

    // The expected number of hits is counted here from the retention indices, with the limit of 60
    // itself included, independently of the search.
    std::size_t inWindow = 0;
    for (const LibraryCompound* c : lib->getCompounds())
        inWindow += std::fabs(c->getRI() - 3184.8) <= 60.0;
    // The second argument is the bin width for the comparison, not a minimum score.
    const std::vector<gcms::LibraryHit> hits = lib->search(cholesterol, 1.0f);
    EXPECT_EQ(hits.size(), inWindow);
    EXPECT_EQ(hits.size(), 31u);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[0].getCompound(), cholesterol);
    EXPECT_NEAR(hits[0].getScore(), 1.0, 1e-12);
    EXPECT_EQ(hits[1].getCompound()->getName(), "Cholesterol (C27D5St) TMS");
    EXPECT_DOUBLE_EQ(hits[1].getCompound()->getRI(), 3189.7);
    // Two records share this name. The second lies 4.9 index units away, which lowers the
    // retention score only to exp(-24.01 / 800), about 0.97.
    EXPECT_NEAR(hits[1].getScore(), 0.9146, 5e-5);
    for (std::size_t k = 1; k < hits.size(); ++k)
        EXPECT_GE(hits[k - 1].getScore(), hits[k].getScore());
    EXPECT_EQ(hits[0].getLibraryCompound(), cholesterol);
}

// Entry order, not the compounds' addresses, decides every order: the
// compounds below are allocated in the opposite order to their entry.
TEST(LibrarySearch, OrderIsTheOrderOfEntry)
{
    LibraryCompound* early = libraryCompound("X", 1000, kSpectrumA);
    LibraryCompound* late = libraryCompound("X", 1000, kSpectrumB);
    {
        // late is entered first although it was allocated second, and both carry the same name and
        // index. A library ordered by pointer or by name could not tell them apart in the expected
        // way.
        Library lib({late, early}, true);
        EXPECT_EQ(lib.getCompoundByName("X"), late);
        // A new iterator already stands on the first compound, so getCompound comes before the
        // first next.
        std::unique_ptr<gcms::Library<int, float>::LibraryIterator> it(lib.createIterator());
        EXPECT_EQ(it->getCompound(), late);
        ASSERT_TRUE(it->next());
        EXPECT_EQ(it->getCompound(), early);
    }

    // Equal scores in the identification go to the library compound entered first.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        LibraryCompound* first = libraryCompound("P", 1000, kSpectrumA);
        LibraryCompound* second = libraryCompound("Q", 1000, kSpectrumA);
        Library lib(reversed ? std::vector<LibraryCompound*>{second, first}
                             : std::vector<LibraryCompound*>{first, second},
                    true);
        std::unique_ptr<Compound> query(compound("q", 1000, kSpectrumA));
        // One query can take one library compound, so the tie between P and Q has to be broken.
        // The result is keyed by the library compound, and its hit holds the query, the reverse of
        // a hit from search.
        const auto result = lib.addCompoundSpectra({query.get()}, 0.9, nullptr);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result.begin()->first->getName(), reversed ? "Q" : "P");
        EXPECT_EQ(result.begin()->second.getCompound(), query.get());
    }

    // A compound replaced by name keeps its place.
    Library lib;
    for (const char* name : {"A", "B", "C"}) {
        std::unique_ptr<Compound> c(compound(name, 1000, kSpectrumA));
        // c is destroyed at the end of each pass, so the library has to keep a compound of its
        // own.
        lib.addCompound(c.get(), "run");
    }
    const LibraryCompound* b = lib.getCompoundByName("B");
    std::unique_ptr<Compound> replacement(compound("B", 1200, kSpectrumC));
    // The same pointer comes back: the compound is overwritten with the new ions and index, and
    // pointers held by callers stay valid.
    EXPECT_EQ(lib.addCompound(replacement.get(), "run 2"), b);
    EXPECT_EQ(namesOf(lib), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(*b->getIons(), (std::vector<float>{117, 205}));
    EXPECT_DOUBLE_EQ(b->getRI(), 1200);
}

// The edge cases of the in-memory library, one row each.
TEST(LibrarySearch, EdgeCases)
{
    struct Case {
        const char* label;
        // A fatal assertion returns from its own function, here the lambda, so a failing row does
        // not keep the later rows from running.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"empty library",
         [] {
             Library lib;
             std::unique_ptr<Compound> q(compound("q", 1000, kSpectrumA));
             EXPECT_TRUE(lib.search(q.get(), 0).empty());
         }},
        {"no minimum score",
         [] {
             // Equal indices but no common peak: the retention score is 1 and the combined score
             // still 0. Such a hit is reported all the same, as search has no lower limit on the
             // score.
             Library lib({libraryCompound("far spectrum", 1000, kSpectrumB)}, true);
             std::unique_ptr<Compound> q(compound("q", 1000, kSpectrumA));
             const auto hits = lib.search(q.get(), 0);
             ASSERT_EQ(hits.size(), 1u);
             EXPECT_EQ(hits[0].getScore(), 0.0);
             EXPECT_EQ(hits[0].getRIScore(), 1.0);
         }},
        {"retention window of 3 sigma",
         [] {
             // Declared before useRIWeight is changed further down, since that setting is static
             // and outlives this row.
             libtest::SearchSettings restore;
             // With a sigma of 20 the window ends at 60, inclusive: 1060 is kept and 1060.5
             // dropped.
             Library lib({libraryCompound("edge", 1060, kSpectrumA),
                          libraryCompound("outside", 1060.5, kSpectrumA)},
                         true);
             std::unique_ptr<Compound> q(compound("q", 1000, kSpectrumA));
             auto hits = lib.search(q.get(), 0);
             ASSERT_EQ(hits.size(), 1u);
             EXPECT_EQ(hits[0].getCompound()->getName(), "edge");
             EXPECT_NEAR(hits[0].getRIScore(), std::exp(-4.5), 1e-15);
             // The spectra are identical, so the combined score is the cube root of the retention
             // score: exp(-4.5) is about 0.011 and its cube root exp(-1.5) about 0.223.
             EXPECT_NEAR(hits[0].getScore(), std::cbrt(std::exp(-4.5)), 1e-12);
             // Without the weight the window no longer filters. The compound outside it comes back
             // with a retention score of exactly 0, not the small value the Gaussian would give at
             // 60.5.
             GCMSSettings::useRIWeight = false;
             hits = lib.search(q.get(), 0);
             ASSERT_EQ(hits.size(), 2u);
             EXPECT_EQ(hits[1].getCompound()->getName(), "outside");
             EXPECT_EQ(hits[1].getRIScore(), 0.0);
             EXPECT_NEAR(hits[1].getScore(), 1.0, 1e-12); // the spectral score alone
         }},
        {"query without RI compared by retention time",
         [] {
             // Times in milliseconds; the window is 60 s.
             Library lib({libraryCompound("10 s later", 1000, kSpectrumA, 610000),
                          libraryCompound("100 s later", 1000, kSpectrumA, 700000)},
                         true);
             // The library compounds have an index but the query has none, so times are compared
             // instead. 10000 ms are 10 s, and the weight is exp(-10 * 10 / 800), with the same 20
             // as for indices but in seconds.
             std::unique_ptr<Compound> q(compound("q", -1, kSpectrumA, 600000));
             const auto hits = lib.search(q.get(), 0);
             ASSERT_EQ(hits.size(), 1u);
             EXPECT_EQ(hits[0].getCompound()->getName(), "10 s later");
             EXPECT_NEAR(hits[0].getRIScore(), std::exp(-100.0 / 800.0), 1e-15);
         }},
        {"two queries, one best library compound",
         [] {
             // q1 is A itself; q2 is closest to A too, but A goes to q1.
             const Peaks a2 = {{73, 999}, {147, 500}, {221, 300}};
             Library lib({libraryCompound("A", 1000, kSpectrumA), libraryCompound("A2", 1000, a2)},
                         true);
             std::unique_ptr<Compound> q1(compound("q1", 1000, kSpectrumA));
             // The peak at 221 has 130, nearer to the 100 of A than to the 300 of A2, so both
             // queries prefer A. q1 fits it perfectly and wins; q2 falls back to A2, which is
             // still above the minimum of 0.5.
             std::unique_ptr<Compound> q2(compound("q2", 1000, {{73, 999}, {147, 500}, {221, 130}}));
             std::map<Compound*, std::list<gcms::LibraryHit> > alternatives;
             const auto result = lib.addCompoundSpectra({q1.get(), q2.get()}, 0.5, &alternatives);
             ASSERT_EQ(result.size(), 2u);
             EXPECT_EQ(result.at(lib.getCompoundByName("A")).getCompound(), q1.get());
             EXPECT_NEAR(result.at(lib.getCompoundByName("A")).getScore(), 1.0, 1e-12);
             EXPECT_EQ(result.at(lib.getCompoundByName("A2")).getCompound(), q2.get());
             // The alternatives keep each candidate above the minimum, best first, even one that
             // was given to another query. So A leads the list of q2 although q2 was assigned A2.
             ASSERT_EQ(alternatives[q2.get()].size(), 2u);
             EXPECT_EQ(alternatives[q2.get()].front().getCompound()->getName(), "A");
             EXPECT_EQ(alternatives[q2.get()].back().getScore(),
                       result.at(lib.getCompoundByName("A2")).getScore());
         }},
        {"progress of 25 queries",
         [] {
             Library lib({libraryCompound("A", 1000, kSpectrumA)}, true);
             // queries holds bare pointers, so owned keeps the compounds alive during the call.
             std::vector<std::unique_ptr<Compound> > owned;
             std::set<Compound*> queries;
             for (int k = 0; k < 25; ++k) {
                 owned.emplace_back(compound("q" + std::to_string(k), 1000, kSpectrumB));
                 queries.insert(owned.back().get());
             }
             Progress progress;
             lib.addProgressListener(&progress);
             EXPECT_TRUE(lib.addCompoundSpectra(queries, 0.5, nullptr).empty());
             // One report after every ten queries, then two closing ones. The total is the 25
             // queries plus those two steps, 27, which gives 10, 20, 26 and 27.
             EXPECT_EQ(progress.calls,
                       (std::vector<std::vector<std::uint32_t> >{
                           {10, 27, 0}, {20, 27, 0}, {26, 27, 0}, {27, 27, 0}}));
         }},
        {"unique name for an unmatched spectrum",
         [] {
             Library lib({libraryCompound("X", 1000, kSpectrumA),
                          libraryCompound("X_2", 1000, kSpectrumB)},
                         true);
             std::unique_ptr<Compound> c(compound("X", 1000, kSpectrumC));
             // Nothing matches at 0.9, so the spectrum becomes a new compound. X and X_2 are both
             // taken, and the counter moves on to X_3, placed at the end.
             const LibraryCompound* added = lib.addCompoundSpectrum(c.get(), 0.9, "run");
             ASSERT_TRUE(added);
             EXPECT_EQ(added->getName(), "X_3");
             EXPECT_EQ(namesOf(lib), (std::vector<std::string>{"X", "X_2", "X_3"}));
             EXPECT_TRUE(added->hasSource("run"));
         }},
        {"a source added before is not added again",
         [] {
             Library lib;
             std::unique_ptr<Compound> first(compound("A", 1000, kSpectrumA));
             LibraryCompound* a = lib.addCompound(first.get(), "run 1");
             // The match goes by spectrum and retention index, not by name, so this one is led to
             // A. There the source is checked, and run 1 is already listed.
             std::unique_ptr<Compound> again(compound("A again", 1000, kSpectrumA));
             testing::internal::CaptureStdout();
             const auto received = lib.mergeCompoundSpectra({again.get()}, 0.9, "run 1");
             EXPECT_EQ(testing::internal::GetCapturedStdout(),
                       "Information: Not adding this compound spectrum since it was added "
                       "before.\n");
             // The returned set holds the compounds that received a spectrum; a refused one leaves
             // it empty.
             EXPECT_TRUE(received.empty());
             EXPECT_EQ(lib.size(), 1u);
             EXPECT_EQ(a->getSpectrumCount(), 1u);
             EXPECT_EQ(a->getSources(), (std::list<std::string>{"run 1"}));
             // From another source the spectrum is merged.
             EXPECT_EQ(lib.mergeCompoundSpectra({again.get()}, 0.9, "run 2"),
                       (std::set<LibraryCompound*>{a}));
             EXPECT_EQ(a->getSpectrumCount(), 2u);
         }},
        {"setBinWidth with the current width rebuilds nothing",
         [] {
             testing::internal::CaptureStdout();
             Library lib; // bin width librarySearchBinWidth (0.3)
             std::unique_ptr<Compound> c(compound("A", 1000, kSpectrumA));
             LibraryCompound* a = lib.addCompound(c.get(), "run");
             // A width below 0.5 gives the following rebuild something to bin, so that the scaled
             // copy shows the new width.
             a->setBinWidth(0.1f);
             lib.setBinWidth(0.5); // rebuilt: binned to 0.5
             EXPECT_EQ(lib.getScaledIntensities(a)->getBinWidth(), 0.5f);
             // Changed behind the library's back: only a rebuild sees it.
             a->setData(new std::vector<int>({10}), new std::vector<float>({80}));
             lib.setBinWidth(0.5);
             EXPECT_EQ(lib.getScaledIntensities(a)->getIons()->size(), 3u);
             lib.setBinWidth(0.6);
             EXPECT_EQ(lib.getScaledIntensities(a)->getIons()->size(), 1u);
             testing::internal::GetCapturedStdout();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.check();
    }
}

TEST(LibrarySearch, MergingAndGrowing)
{
    Library lib({libraryCompound("A", 1000, kSpectrumA), libraryCompound("B", 1500, kSpectrumB)},
                true);
    LibraryCompound* a = lib.getCompoundByName("A");
    // A matching query merges into A; one named A that matches nothing is
    // added as A_2, one that matches nothing under a new name keeps it.
    std::unique_ptr<LibraryCompound> matching(libraryCompound("A from run 2", 1001, kSpectrumA));
    std::unique_ptr<LibraryCompound> sameName(libraryCompound("A", 1000, kSpectrumC));
    // It has the same spectrum as sameName, but an index 1000 units away, far outside the window,
    // so it does not merge into the A_2 added in the same call.
    std::unique_ptr<LibraryCompound> newOne(libraryCompound("N", 2000, kSpectrumC));
    EXPECT_EQ(messageOf([&] {
                  // The null comes second, after a query that would merge. That A still has one
                  // spectrum afterwards shows that the whole list is checked before anything is
                  // changed.
                  lib.mergeCompounds(std::vector<LibraryCompound*>{matching.get(), nullptr}, 0.9);
              }),
              "CRITICAL: Error casting to LibraryCompound.");
    EXPECT_EQ(a->getSpectrumCount(), 1u);
    const auto received = lib.mergeCompounds(
        std::vector<LibraryCompound*>{matching.get(), sameName.get(), newOne.get()}, 0.9);
    // Newly added compounds are not in the returned set, just those that merged a query, here A.
    EXPECT_EQ(received, (std::set<LibraryCompound*>{a}));
    EXPECT_EQ(a->getSpectrumCount(), 2u);
    EXPECT_EQ(namesOf(lib), (std::vector<std::string>{"A", "B", "A_2", "N"}));
    EXPECT_NE(lib.getCompoundByName("N"), newOne.get()); // a copy

    // Into a named compound.
    std::unique_ptr<Compound> spectrum(compound("s", 1500, kSpectrumB));
    // An unknown name returns null and adds nothing, unlike addCompoundSpectrum, which creates a
    // compound when it finds no match.
    EXPECT_EQ(lib.addSpectrumToCompound(spectrum.get(), "missing", "run 3"), nullptr);
    LibraryCompound* b = lib.getCompoundByName("B");
    EXPECT_EQ(lib.addSpectrumToCompound(spectrum.get(), "B", "run 3"), b);
    EXPECT_EQ(b->getSpectrumCount(), 2u);
    testing::internal::CaptureStdout();
    // The compound is returned even when the spectrum is refused, so the return value does not
    // tell a merge from a refusal; the spectrum count does.
    EXPECT_EQ(lib.addSpectrumToCompound(spectrum.get(), "B", "run 3"), b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Information: Not adding this compound spectrum since it was added before.\n");
    EXPECT_EQ(b->getSpectrumCount(), 2u);

    // A match above the minimum merges; the same source again is refused.
    std::unique_ptr<Compound> again(compound("again", 1000, kSpectrumA));
    EXPECT_EQ(lib.addCompoundSpectrum(again.get(), 0.9, "run 4"), a);
    EXPECT_EQ(a->getSpectrumCount(), 3u);
    testing::internal::CaptureStdout();
    // Here a refusal returns null, the opposite of addSpectrumToCompound above.
    EXPECT_EQ(lib.addCompoundSpectrum(again.get(), 0.9, "run 4"), nullptr);
    testing::internal::GetCapturedStdout();

    // Removing hands the compound back.
    LibraryCompound* n = lib.getCompoundByName("N");
    // The return value is the number of compounds left: A, B and A_2. From here on the caller has
    // to delete n, so owned takes it; the checks below still use the pointer.
    EXPECT_EQ(lib.removeCompound(n), 3u);
    std::unique_ptr<LibraryCompound> owned(n);
    EXPECT_EQ(lib.getCompoundByName("N"), nullptr);
    EXPECT_EQ(messageOf([&] { lib.removeCompound(n); }), "Warning: No such compound.");
    EXPECT_EQ(messageOf([&] { lib.removeCompound(spectrum.get()); }), "Warning: No such compound.");
    EXPECT_EQ(messageOf([&] { lib.getScaledIntensities(spectrum.get()); }),
              "CRITICAL: Error casting to LibraryCompound in "
              "LibrarySearch::getScaledIntensities().");
    // A library compound that is not held gives another message than a plain Compound, which
    // already fails at the cast.
    EXPECT_EQ(messageOf([&] { lib.getScaledIntensities(n); }), "No such Compound.");
    EXPECT_EQ(lib.getCompoundById(a->getId()), a);
    EXPECT_EQ(lib.getCompoundById(-12345), nullptr);
    EXPECT_TRUE(lib.hasCompound("A_2"));
    // Names are compared with regard to case.
    EXPECT_FALSE(lib.hasCompound("a_2"));
}

TEST(LibrarySearch, CancelEmptiesTheResult)
{
    Library lib({libraryCompound("A", 1000, kSpectrumA)}, true);
    std::unique_ptr<Compound> q(compound("q", 1000, kSpectrumA));
    std::map<Compound*, std::list<gcms::LibraryHit> > alternatives;
    // A leftover entry, so that the map being empty afterwards proves that a cancelled call clears
    // it and does not merely leave it untouched.
    alternatives[nullptr];
    // A single query does not reach the report after ten, which leaves just the two closing
    // reports.
    for (int at : {1, 2}) { // at the first or the last report
        SCOPED_TRACE(at);
        Progress cancel(at);
        Progress later;
        lib.addProgressListener(&cancel);
        // Listeners are called in the order they were added. later is registered second, so it
        // misses the report at which cancel stops the run: none seen for 1, one for 2.
        lib.addProgressListener(&later);
        EXPECT_TRUE(lib.addCompoundSpectra({q.get()}, 0.5, &alternatives).empty());
        EXPECT_TRUE(alternatives.empty());
        // The listener after the cancelling one is not asked.
        EXPECT_EQ(later.calls.size(), std::size_t(at - 1));
        // Both listeners live on the stack of this pass, so they have to be taken out before it
        // ends or the library would call dead objects.
        lib.removeProgressListener(&cancel);
        lib.removeProgressListener(&later);
    }
    // A cancelled run leaves the library usable: the same query now finds A, and the map is filled
    // again.
    EXPECT_EQ(lib.addCompoundSpectra({q.get()}, 0.5, &alternatives).size(), 1u);
    EXPECT_EQ(alternatives.size(), 1u);
}

TEST(LibrarySearch, IteratorAndQueryBinning)
{
    Library empty;
    // On an empty library the iterator is at its end from the start, so getCompound throws before
    // any next.
    std::unique_ptr<gcms::Library<int, float>::LibraryIterator> none(empty.createIterator());
    EXPECT_FALSE(none->next());
    EXPECT_EQ(messageOf([&] { none->getCompound(); }), "ERROR: No such element.");

    Library lib({libraryCompound("A", 1000, kSpectrumA), libraryCompound("B", 1000, kSpectrumB)},
                true);
    std::unique_ptr<gcms::Library<int, float>::LibraryIterator> it(lib.createIterator());
    EXPECT_EQ(it->getCompound()->getName(), "A");
    EXPECT_TRUE(it->next());
    EXPECT_FALSE(it->next());
    // Going past the end again changes nothing, and getCompound then throws instead of repeating
    // the last compound.
    EXPECT_FALSE(it->next());
    EXPECT_EQ(messageOf([&] { it->getCompound(); }), "ERROR: No such element.");

    // A query of finer bins is centroided and binned to the width asked for.
    std::unique_ptr<Compound> q(compound("q", 1000, {{72.9f, 999}, {147.2f, 500}, {221.1f, 100}}));
    q->setBinWidth(0.1f);
    testing::internal::CaptureStdout();
    const auto hits = lib.search(q.get(), 1.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind from position 0 tests whether the output begins with this message.
    EXPECT_EQ(out.rfind("INFORMATION: Binning compound to bin width 1\n", 0), 0u) << out;
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].getCompound()->getName(), "A");
    EXPECT_NEAR(hits[0].getScore(), 1.0, 1e-12);
}

// A compound whose binning fails keeps no scaled spectrum and is left out of
// searches; a library holding it cannot be saved, and the file saved before
// stays as it was.
TEST(LibrarySearch, BrokenCompoundAndSavedFiles)
{
    ScratchDir dir;
    const std::string path = dir.file("lib.gz");
    {
        // The library goes out of scope before the file is read, so the names checked below come
        // from the file alone.
        Library lib({libraryCompound("A", 1000, kSpectrumA), libraryCompound("B", 1000, kSpectrumB)},
                    true);
        lib.save(path.c_str());
    }
    std::unique_ptr<Library> loaded(Library::loadLibrary(path.c_str()));
    EXPECT_EQ(loaded->getPath(), path);
    // The loaded library knows its path but reports -1 as its bin width.
    EXPECT_EQ(loaded->getBinWidth(), -1.0);
    EXPECT_EQ(namesOf(*loaded), (std::vector<std::string>{"A", "B"}));

    // Peaks left behind by new data make the centroiding fail.
    LibraryCompound* broken = libraryCompound("broken", 1000, kSpectrumC);
    std::vector<gcms::PeakEssential<float>*> peaks = {new gcms::PeakEssential<float>(117),
                                                      new gcms::PeakEssential<float>(205)};
    // The peaks go in while the ions are still 117 and 205, which they fit. setData then changes
    // the ions to 73 and 147 and leaves the peaks behind, and that mismatch is the defect this
    // test needs.
    broken->setPeaks(peaks);
    broken->setData(new std::vector<int>({999, 450}), new std::vector<float>({73, 147}));
    Library lib({libraryCompound("A", 1000, kSpectrumA), broken,
                 libraryCompound("B", 1000, kSpectrumB)},
                true);
    testing::internal::CaptureStderr();
    // The failure is reported on stderr and does not stop the rebuild, so A and B still get their
    // scaled spectra.
    lib.setBinWidth(2.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Error binning compound during construction of scaled library!"),
              std::string::npos);
    // Null tells a compound that is held but could not be binned from one that is not held, for
    // which the call throws.
    EXPECT_EQ(lib.getScaledIntensities(broken), nullptr);
    // The query repeats the ions and intensities of broken, so that compound would appear among
    // the hits if it were compared at all.
    std::unique_ptr<Compound> q(compound("q", 1000, {{73, 999}, {147, 450}}));
    testing::internal::CaptureStdout();
    const auto hits = lib.search(q.get(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hits.size(), 2u);
    for (const auto& h : hits)
        EXPECT_NE(h.getCompound(), broken);

    const std::string before = libtest::bytesOf(path);
    // Points the library at the good file from above, so that the failing save has something to
    // damage.
    lib.setPath(path);
    EXPECT_EQ(messageOf([&] { lib.save(); }), "Peaks do not match current ions.");
    EXPECT_EQ(libtest::bytesOf(path), before);
    // One directory entry means that the failed save left no partial or temporary file beside the
    // old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                            std::filesystem::directory_iterator()),
              1);
    // Once removed, the compound belongs to the caller, hence the delete. The rest of the library
    // can then be saved to the path set before.
    EXPECT_EQ(lib.removeCompound(broken), 2u);
    delete broken;
    lib.save();
    EXPECT_EQ(namesOf(*std::unique_ptr<Library>(Library::loadLibrary(path.c_str()))),
              (std::vector<std::string>{"A", "B"}));
    // Saving into a directory that does not exist throws and does not create it.
    EXPECT_THROW(lib.save(dir.file("missing/lib.gz").c_str()), gcms::GCMSScanException);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

} // namespace
