/*
 * Runs small synthetic records through the SDF import into a scratch library and checks what the
 * two query stages give back. getCandidates is the prefilter: it compares only the fragments of
 * isotope clusters and ignores the retention index. search then scores the candidates by spectrum
 * and, while GCMSSettings::useRIWeight is set, by retention index, and returns the hits in falling
 * order of score. The peak lists, lines and query feed the same data to both sides, so the
 * expected scores can be worked out by hand. The library file has to be imported before the first
 * query, which the fixture or the test itself does.
 */
#include "gcms/library/SQLLibrary.h"
#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace {

using gcms::GCMSSettings;
using libtest::ScratchDir;
// Pairs of m/z and intensity, in ascending m/z, so that neighbouring masses with falling
// intensities form a cluster.
typedef std::vector<std::pair<float, int> > Peaks;

// Five isotope clusters (falling runs) and one lone peak.
const Peaks kFive = {{75, 100},  {100, 1000}, {101, 400}, {102, 50},  {150, 800},
                     {151, 300}, {152, 40},   {200, 600}, {201, 200}, {202, 30},
                     {250, 900}, {251, 350},  {252, 45},  {300, 700}, {301, 250}, {302, 35}};
// Shares only three of those clusters.
const Peaks kThreeShared = {{100, 1000}, {101, 400}, {150, 800}, {151, 300},
                            {200, 600},  {201, 200}, {260, 900}, {261, 350},
                            {310, 700},  {311, 250}};

// Writes each peak as the text line an SDF record holds, {75, 100} as "75 100". The cast cuts off
// the decimals of an m/z, so this serves only for peaks at whole masses.
std::vector<std::string> lines(const Peaks& peaks)
{
    std::vector<std::string> out;
    for (const auto& p : peaks)
        out.push_back(std::to_string(int(p.first)) + " " + std::to_string(p.second));
    return out;
}

// Builds an unstored compound (id -1) of unit bin width as the query. An ri of -1 stands for a
// query without retention index.
std::unique_ptr<gcms::Compound<int, float> > query(const Peaks& peaks, double ri)
{
    std::unique_ptr<std::vector<int> > values(new std::vector<int>());
    std::unique_ptr<std::vector<float> > ions(new std::vector<float>());
    for (const auto& p : peaks) {
        ions->push_back(p.first);
        values->push_back(p.second);
    }
    // Both vectors stay in smart pointers until this call, so a push_back that throws leaks
    // nothing; from here on the compound has them.
    std::unique_ptr<gcms::Compound<int, float> > c(
        new gcms::Compound<int, float>(-1, values.release(), ions.release(), 1.0f));
    c->setRI(ri);
    return c;
}

// The set drops the order and the duplicates of the hits; tests of the ranking have to look at the
// hits themselves.
std::set<std::string> names(const std::vector<gcms::LibraryHit>& hits)
{
    std::set<std::string> out;
    for (const auto& h : hits)
        out.insert(h.getCompound()->getName());
    return out;
}

// Gives each test a fresh library of four compounds. Three of them have the peaks of kFive and
// differ in the retention index alone: 1500, 1510 and none.
class SpectrumSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Twin" has the same peaks (hence the same compound id of the data
        // model) as "Five" at another retention index.
        const std::string sdf = dir.write(
            "s.sdf", libtest::sdfRecord("Five", lines(kFive), 1500)
                         + libtest::sdfRecord("Three", lines(kThreeShared), 1500)
                         + libtest::sdfRecord("Twin", lines(kFive), 1510)
                         + libtest::sdfRecord("NoRI", lines(kFive)));
        lib.reset(new gcms::SQLLibrary(dir.file("s.lbr").c_str()));
        // The import writes progress to standard output, which is kept out of the test log.
        testing::internal::CaptureStdout();
        lib->importNistSDF(sdf.c_str());
        testing::internal::GetCapturedStdout();
    }
    // The setting is global to the process, so it is put back here, where it also happens after a
    // failed assertion.
    void TearDown() override { GCMSSettings::useRIWeight = true; }

    // Declared before lib, because members are destroyed in reverse order: the library goes first,
    // and then the folder its file lies in.
    ScratchDir dir;
    std::unique_ptr<gcms::SQLLibrary> lib;
};

// A compound passes with at least four cluster fragments in common with the query. "Three" shares
// 100, 150 and 200 only and stays out, while "Twin" and "NoRI" pass whatever their retention
// index.
TEST_F(SpectrumSearch, PrefilterNeedsMoreThanThreeSharedFragments)
{
    const auto q = query(kFive, 1500);
    std::list<gcms::LibraryCompound<int, float>*> candidates = lib->getCandidates(q.get());
    std::set<std::string> found;
    for (auto* c : candidates) {
        found.insert(c->getName());
        if (c->getName() == "Five") {
            EXPECT_EQ(c->getRI(), 1500.0);
            EXPECT_EQ(c->getFeature("formula"), "");
            // A candidate carries its whole stored spectrum, all 16 peaks with the lone one at 75,
            // and not just the cluster fragments it was found by.
            ASSERT_EQ(c->size(), kFive.size());
            EXPECT_EQ(c->getBinWidth(), 1.0f);
        }
        // getCandidates hands over its objects, so the caller deletes them.
        delete c;
    }
    EXPECT_EQ(found, (std::set<std::string>{"Five", "Twin", "NoRI"}));

    // Three clusters cannot share four fragments.
    const Peaks three(kFive.begin(), kFive.begin() + 10);
    // The first ten peaks are the lone 75 and the clusters at 100, 150 and 200.
    EXPECT_TRUE(lib->getCandidates(query(three, 1500).get()).empty());
    // Fragments that are not whole m/z values meet none of the imported ones.
    Peaks shifted = kFive;
    for (auto& p : shifted)
        p.first += 0.5f;
    EXPECT_TRUE(lib->getCandidates(query(shifted, 1500).get()).empty());
}

TEST_F(SpectrumSearch, FindsTheCompoundByItsOwnSpectrumAndRetentionIndex)
{
    const auto q = query(kFive, 1500);
    const std::vector<gcms::LibraryHit> hits = lib->search(q.get(), 1.0f);
    // "NoRI" has the same peaks and passes the prefilter, but without a retention index it is no
    // hit while the weight is on.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].getCompound()->getName(), "Five");
    EXPECT_NEAR(hits[0].getSpectralScore(), 1.0, 1e-9);
    EXPECT_NEAR(hits[0].getRIScore(), 1.0, 1e-12);
    EXPECT_NEAR(hits[0].getScore(), 1.0, 1e-9);
    // The twin of equal peaks is its own hit, 10 units away.
    EXPECT_EQ(hits[1].getCompound()->getName(), "Twin");
    // Ten units at a sigma of 20 give exp(-100 / 800), about 0.882, and its cube root is about
    // 0.959.
    EXPECT_NEAR(hits[1].getScore(), std::cbrt(std::exp(-100.0 / 800.0)), 1e-9);
    EXPECT_NE(hits[0].getCompound(), hits[1].getCompound());

    // A later search returns the same objects.
    const std::vector<gcms::LibraryHit> again = lib->search(q.get(), 1.0f);
    ASSERT_EQ(again.size(), 2u);
    // The compounds behind hits stay with the library, unlike candidates. They are compared by
    // address and not deleted here.
    EXPECT_EQ(again[0].getCompound(), hits[0].getCompound());
    EXPECT_EQ(again[1].getLibraryCompound(), hits[1].getLibraryCompound());
}

// At a distance of 23 the score is about 0.802 and "Five" stays; at 24 it is about 0.787 and drops
// out. 1561 is more than three sigma (60) away, where the weight itself is 0, and -1 is a query
// without index.
TEST_F(SpectrumSearch, RetentionIndexWindow)
{
    struct Case {
        double queryRI;
        bool fiveFound;
    };
    // Identical spectra: kept while cbrt(exp(-d^2/800)) >= 0.8, i.e. d <= 23.14.
    const Case cases[] = {{1500, true}, {1523, true}, {1477, true}, {1524, false},
                          {1476, false}, {1561, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queryRI);
        const auto hits = lib->search(query(kFive, c.queryRI).get(), 1.0f);
        EXPECT_EQ(names(hits).count("Five"), c.fiveFound ? 1u : 0u);
        EXPECT_EQ(names(hits).count("NoRI"), 0u);
        // Starts at the second hit, so an empty or single result has nothing to compare.
        for (std::size_t k = 1; k < hits.size(); ++k)
            EXPECT_GE(hits[k - 1].getScore(), hits[k].getScore());
    }
    // At the edge the score is the RI weight alone, cbrt(exp(-23^2/800)), about 0.802.
    const auto at23 = lib->search(query(kFive, 1523).get(), 1.0f);
    // Looked up by name since "Five" is not first here: "Twin" at 1510 is only 13 units from the
    // query and scores about 0.932.
    const auto five = std::find_if(at23.begin(), at23.end(), [](const gcms::LibraryHit& h) {
        return h.getCompound()->getName() == "Five";
    });
    ASSERT_NE(five, at23.end());
    EXPECT_NEAR(five->getScore(), std::cbrt(std::exp(-529.0 / 800.0)), 1e-9);
}

TEST_F(SpectrumSearch, FineBinnedQueryIsCentroidedAndBinnedFirst)
{
    // The prefilter reads the query as it is; the scores its unit-binned centroids.
    auto q = query(kFive, 1500);
    // Only the declared bin width changes; the peaks are still those of kFive, so the same two
    // compounds must come out as for the unit-binned query.
    q->setBinWidth(0.1f);
    testing::internal::CaptureStdout();
    const auto hits = lib->search(q.get(), 0.1f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(names(hits), (std::set<std::string>{"Five", "Twin"}));
}

// With the weight off, a missing index on either side no longer excludes a compound: "NoRI"
// appears, and the score is the spectral one alone. The RI score of -1 marks it as not used.
TEST_F(SpectrumSearch, WithoutRetentionWeightTheSpectrumAloneCounts)
{
    GCMSSettings::useRIWeight = false;
    const auto hits = lib->search(query(kFive, -1).get(), 1.0f);
    EXPECT_EQ(names(hits), (std::set<std::string>{"Five", "Twin", "NoRI"}));
    for (const auto& h : hits) {
        EXPECT_EQ(h.getRIScore(), -1.0);
        EXPECT_NEAR(h.getScore(), 1.0, 1e-9);
    }
}

TEST_F(SpectrumSearch, IteratorWalksAllCompounds)
{
    std::unique_ptr<gcms::Library<int, float>::LibraryIterator> it(lib->createIterator());
    // The iterator starts before the first row, so next() must have returned true before a
    // compound can be fetched.
    EXPECT_THROW(it->getCompound(), gcms::SpectrumException);
    std::vector<std::string> seen;
    while (it->next()) {
        // Each fetched compound is a new object that belongs to the caller.
        std::unique_ptr<gcms::LibraryCompound<int, float> > c(it->getCompound());
        seen.push_back(c->getName());
        if (c->getName() == "Three") {
            ASSERT_EQ(c->size(), kThreeShared.size());
            // Index 9 is the last of the ten peaks, which shows that the ions and values are read
            // back in step and to the end.
            EXPECT_EQ(c->ionAt(9), 311.0f);
            EXPECT_EQ(c->valueAt(9), 250);
            EXPECT_EQ(c->getRI(), 1500.0);
            EXPECT_EQ(c->getRT(), -1.0);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Five", "Three", "Twin", "NoRI"}));
    try {
        it->getCompound();
        ADD_FAILURE() << "no current row";
    } catch (const gcms::SpectrumException& e) {
        EXPECT_EQ(e.getMessage(), "ERROR: No such element.");
    }
}

// The prefilter reduces the query at a 1 percent share: a fourth cluster of
// 25 in 3525 (0.7 percent) is stored with the compound (0.1 percent) but is
// no query fragment, so three shared fragments remain, too few.
TEST(SpectrumSearchShare, ClustersBelowOnePercentAreNoQueryFragments)
{
    const Peaks strong = {{100, 1000}, {101, 400}, {150, 800}, {151, 300}, {200, 600}, {201, 200}};
    Peaks weak = strong;
    weak.push_back({250, 20});
    weak.push_back({251, 5});
    Peaks fourth = strong; // the same fourth cluster at 2.5 percent
    fourth.push_back({250, 70});
    fourth.push_back({251, 20});
    ScratchDir dir;
    gcms::SQLLibrary lib(dir.file("w.lbr").c_str());
    testing::internal::CaptureStdout();
    lib.importNistSDF(dir.write("w.sdf", libtest::sdfRecord("Weak", lines(weak), 1500)
                                             + libtest::sdfRecord("Fourth", lines(fourth), 1500))
                          .c_str());
    testing::internal::GetCapturedStdout();
    libtest::Db db(dir.file("w.lbr"));
    // All four clusters of "Weak" are stored, so the empty results below come from the reduction
    // of the query and not from the import.
    EXPECT_EQ(db.count("SELECT count(*) FROM red_spectrum WHERE comp_id=(SELECT comp_id FROM "
                       "compound WHERE name='Weak')"),
              4);
    EXPECT_TRUE(lib.getCandidates(query(weak, 1500).get()).empty());
    EXPECT_TRUE(lib.search(query(weak, 1500).get(), 1.0f).empty());
    // At 2.5 percent the fourth cluster counts: both compounds share four.
    const auto hits = lib.search(query(fourth, 1500).get(), 1.0f);
    EXPECT_EQ(names(hits), (std::set<std::string>{"Weak", "Fourth"}));
}

// Clusters (m, v) + (m + 1, v / 2) for each (m, v).
Peaks clusters(const std::vector<std::pair<int, int> >& tops)
{
    Peaks peaks;
    for (const auto& t : tops) {
        peaks.push_back({float(t.first), t.second});
        // Integer division rounds down: a top of 5 gets a second peak of 2. The second peak is
        // below the first, which makes the pair a falling run.
        peaks.push_back({float(t.first + 1), t.second / 2});
    }
    return peaks;
}

// The query's six clusters hold 1500, 1200, 900, 600, 450 and 450: of the two
// equal last ones the later in the reduction (350) ranks first and is the
// fifth query fragment, so four shared fragments need 350, not 300.
TEST(SpectrumSearchShare, EqualClustersRankInReverseOrderOfTheReduction)
{
    const Peaks q =
        clusters({{100, 1000}, {150, 800}, {200, 600}, {250, 400}, {300, 300}, {350, 300}});
    ScratchDir dir;
    gcms::SQLLibrary lib(dir.file("t.lbr").c_str());
    testing::internal::CaptureStdout();
    // Both compounds share 100, 150 and 200 with the query; the fourth cluster alone decides which
    // of them reaches four.
    const Peaks later = clusters({{100, 1000}, {150, 800}, {200, 600}, {350, 300}});
    const Peaks earlier = clusters({{100, 1000}, {150, 800}, {200, 600}, {300, 300}});
    lib.importNistSDF(dir.write("t.sdf", libtest::sdfRecord("Later", lines(later), 1500)
                                             + libtest::sdfRecord("Earlier", lines(earlier), 1500))
                          .c_str());
    testing::internal::GetCapturedStdout();
    std::set<std::string> found;
    for (auto* c : lib.getCandidates(query(q, 1500).get())) {
        found.insert(c->getName());
        delete c;
    }
    EXPECT_EQ(found, (std::set<std::string>{"Later"}));
}

TEST(SpectrumSearchEmpty, EmptyLibraryFindsNothing)
{
    ScratchDir dir;
    gcms::SQLLibrary lib(dir.file("e.lbr").c_str());
    // Without rows the first next() already returns false, and the iterator has no current
    // compound.
    std::unique_ptr<gcms::Library<int, float>::LibraryIterator> it(lib.createIterator());
    EXPECT_FALSE(it->next());
    EXPECT_THROW(it->getCompound(), gcms::SpectrumException);
    EXPECT_TRUE(lib.search(query(kFive, 1500).get(), 1.0f).empty());
    testing::internal::CaptureStdout();
    const auto empty = query({}, 1500);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(lib.search(empty.get(), 1.0f).empty());
}

} // namespace
