/*
 * Checks how a spectrum is split into ion clusters and how a cluster is summed up as a
 * reducedFragment. Cases worked out by hand come first: counts, centroid, the share limit and the
 * rules that end a chain. Then referenceClusters, a slower but direct second implementation, is
 * compared with getIonClusters on seeded random spectra and one measured spectrum. clusterIons
 * reduces a cluster to its m/z values so that both sides can be compared as plain vectors.
 */
#include "gcms/model/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using IntSpectrum = gcms::Spectrum<int, float>;

std::unique_ptr<IntSpectrum> makeSpectrum(const std::vector<float>& ions, const std::vector<int>& values)
{
    // Whatever the constructor prints is captured and dropped. Googletest allows one stdout
    // capture at a time, so this helper must not be called while another capture is open.
    testing::internal::CaptureStdout();
    // The constructor takes intensities first and ions second, the reverse of this helper's
    // parameters.
    std::unique_ptr<IntSpectrum> s(new IntSpectrum(new std::vector<int>(values), new std::vector<float>(ions)));
    testing::internal::GetCapturedStdout();
    return s;
}

std::vector<float> clusterIons(const gcms::IonCluster& cluster)
{
    std::vector<float> out;
    for (const auto& e : cluster)
        out.push_back(e.first);
    return out;
}

// Clusters 40-44, 50 alone, 55-58 and 73-75; total intensity 561.
std::unique_ptr<IntSpectrum> threeClusterSpectrum()
{
    return makeSpectrum({40, 41, 42, 43, 44, 50, 55, 56, 57, 58, 73, 74, 75},
                        {5, 20, 100, 10, 2, 30, 8, 8, 40, 4, 300, 25, 9});
}

TEST(IonClusters, ThreeClustersWithPrecedingIonsAndShapes)
{
    const auto s = threeClusterSpectrum();
    gcms::IonClusterList clusters;
    const std::list<reducedFragment> fragments = s->getIonClusters(clusters, 0.1);
    // Sizes are asserted before the loop below, which would otherwise step its iterators past the
    // end of a shorter list.
    ASSERT_EQ(fragments.size(), 3u);
    ASSERT_EQ(clusters.size(), 3u);

    struct Want {
        std::vector<float> ions;
        float frag;
        double intensity;
        double centroid;   // sum(intensity * m/z) / sum(intensity), by hand
        int preceding;
        int following;
        double maxIntensity;
    };
    // Ion 50 has no neighbour at distance 1 and gets no cluster. In the second cluster 57-58 is
    // the falling run, with 56 and 55 put in front of it. Preceding, following and the greatest
    // ion itself add up to the cluster size, here 1 + 2 + 1 = 4.
    const Want want[] = {
        {{40, 41, 42, 43, 44}, 42, 137, 5738.0 / 137, 2, 2, 100},
        {{55, 56, 57, 58}, 57, 60, 3400.0 / 60, 1, 2, 40},   // the tie at 56 counts as following
        {{73, 74, 75}, 73, 334, 24425.0 / 334, 0, 2, 300},
    };
    // A fragment and a cluster at the same position belong together, so the two lists are walked
    // in step.
    auto f = fragments.begin();
    auto c = clusters.begin();
    for (const Want& w : want) {
        EXPECT_EQ(clusterIons(*c), w.ions);
        EXPECT_EQ(f->getFrag(), w.frag);
        EXPECT_EQ(f->getIntensity(), w.intensity);
        EXPECT_NEAR(f->getCentroid(), w.centroid, 1e-9);
        EXPECT_EQ(f->getPrecedingCount(), w.preceding);
        EXPECT_EQ(f->getFollowingCount(), w.following);
        EXPECT_EQ(f->getMaxIntensity(), w.maxIntensity);
        EXPECT_TRUE(f->hasIntensity());
        ++f;
        ++c;
    }
    // The spectrum is left as it was.
    EXPECT_EQ(s->size(), 13u);
}

TEST(IonClusters, MinimumShareCountsOnlyTheFallingRun)
{
    const auto s = threeClusterSpectrum();
    struct Case {
        double share;
        std::vector<float> frags;
    };
    // Runs: 42-44 hold 112/561 (19.96 %), 57-58 hold 44/561 (7.84 %), 73-75 334/561.
    const Case cases[] = {
        {10, {42, 73}},
        {7.84, {42, 57, 73}},
        {7.85, {42, 73}},
        {19.96, {42, 73}},
        {19.97, {73}},
        {100, {}},
    };
    for (const Case& c : cases) {
        gcms::IonClusterList clusters;
        std::vector<float> frags;
        for (const reducedFragment& f : s->getIonClusters(clusters, c.share))
            frags.push_back(f.getFrag());
        EXPECT_EQ(frags, c.frags) << "share " << c.share;
        EXPECT_EQ(clusters.size(), c.frags.size());
    }
    // A third argument is accepted and has no effect.
    gcms::IonClusterList clusters;
    EXPECT_EQ(s->getIonClusters(clusters, 10, 42).size(), 2u);
}

TEST(IonClusters, ChainsValleysAndLooseIons)
{
    struct Case {
        const char* what;
        std::vector<float> ions;
        std::vector<int> values;
        std::vector<std::vector<float> > clusters;
    };
    // In the first case 101 ends the run from 100 and is then not available to the run at 102. In
    // the fourth, 99 is prepended at distance 1, then 98.5 turns up where distance 2 is expected,
    // and that miss keeps 98 out. Runs need a strict fall, so 50 next to 50 gives nothing.
    const Case cases[] = {
        {"valley closes a cluster", {100, 101, 102, 103}, {1000, 500, 800, 200}, {{100, 101}, {102, 103}}},
        {"half-integer ion above the chain is skipped", {99, 99.5f, 100, 101}, {10, 50, 100, 20}, {{99, 100, 101}}},
        {"rising ions are prepended", {98, 99, 100, 101}, {10, 50, 100, 20}, {{98, 99, 100, 101}}},
        {"loose ion inside the chain ends it", {98, 98.5f, 99, 100, 101}, {10, 5, 50, 100, 20}, {{99, 100, 101}}},
        {"gap ends the chain", {97, 99, 100}, {10, 100, 20}, {{99, 100}}},
        {"isolated ions", {100, 200}, {50, 1000}, {}},
        {"equal neighbours", {100, 101}, {50, 50}, {}},
        {"no unit steps", {100, 101.5f, 103}, {50, 20, 10}, {}},
        {"empty", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto s = makeSpectrum(c.ions, c.values);
        gcms::IonClusterList clusters;
        const auto fragments = s->getIonClusters(clusters, 0.1);
        std::vector<std::vector<float> > got;
        for (const auto& cluster : clusters)
            got.push_back(clusterIons(cluster));
        EXPECT_EQ(got, c.clusters) << c.what;
        EXPECT_EQ(fragments.size(), c.clusters.size()) << c.what;
    }
}

// Fractions are cut per ion before summing: 10 + 3 = 13, where the raw values would give 14.6.
TEST(IonClusters, FloatIntensitiesEnterClustersTruncated)
{
    testing::internal::CaptureStdout();
    gcms::Spectrum<float, float> s(new std::vector<float>{10.9f, 3.7f}, new std::vector<float>{50, 51});
    testing::internal::GetCapturedStdout();
    gcms::IonClusterList clusters;
    const auto fragments = s.getIonClusters(clusters, 0.1);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters.front().front().second, 10);
    EXPECT_EQ(clusters.front().back().second, 3);
    EXPECT_EQ(fragments.front().getIntensity(), 13.0);
}

TEST(ReducedFragment, TiesAndEmptyCluster)
{
    // Ties before and at the maximum: the first greatest gives frag.
    const reducedFragment tie({{10.0f, 5}, {11.0f, 5}, {12.0f, 9}, {13.0f, 9}, {14.0f, 1}});
    EXPECT_EQ(tie.getFrag(), 12.0f);
    // The second 5 ties with the first and counts as following, together with 13 and 14, although
    // it lies below the greatest ion.
    EXPECT_EQ(tie.getPrecedingCount(), 1);
    EXPECT_EQ(tie.getFollowingCount(), 3);
    EXPECT_EQ(tie.getIntensity(), 29.0);
    EXPECT_NEAR(tie.getCentroid(), (50.0 + 55 + 108 + 117 + 14) / 29, 1e-12);

    const reducedFragment empty(gcms::IonCluster{});
    EXPECT_EQ(empty.getFrag(), -1.0f);
    EXPECT_EQ(empty.getIntensity(), 0.0);
    // With no ions the centroid is 0/0. NaN compares unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(empty.getCentroid()));
    EXPECT_EQ(empty.getPrecedingCount(), -1);
    EXPECT_EQ(empty.getFollowingCount(), 0);
    EXPECT_FALSE(empty.hasIntensity());
}

// Literal form of the cluster rules: every loose ion is visited from the top
// for every cluster, with the step counter reset on each miss.
std::vector<std::vector<float> > referenceClusters(const std::vector<float>& ions, const std::vector<int>& v,
                                                   double share)
{
    double total = 0;
    for (int x : v)
        total += x;
    std::vector<std::vector<float> > found;
    std::vector<float> loose;
    std::vector<float> run;
    double sum = 0;
    for (std::size_t k = 0; k < ions.size(); ++k) {
        // The bounds check comes first so that ions[k + 1] is not read past the end. Exact
        // comparison with 1 works because the spectra used here have whole or half m/z values,
        // which float holds without rounding.
        if (k + 1 < ions.size() && ions[k + 1] - ions[k] == 1.0f && v[k] > v[k + 1]) {
            run.push_back(ions[k]);
            sum += v[k];
        } else if (!run.empty()) {
            run.push_back(ions[k]);
            // The ion that ends the fall belongs to the run but is not yet in sum, so it is added
            // here. A run below the share is dropped whole; its ions do not become loose.
            if ((sum + v[k]) / total * 100 >= share)
                found.push_back(run);
            run.clear();
            sum = 0;
        } else {
            loose.push_back(ions[k]);
        }
    }
    for (auto& cluster : found) {
        const float first = cluster.front();
        // d is the distance expected next, counted from the original front and not from ions
        // already prepended: below a run at 100, loose ions 99 and 98 match d = 1 and d = 2. Loose
        // ions above the run give negative distances and cannot match.
        float d = 1;
        for (auto it = loose.rbegin(); it != loose.rend(); ++it) {
            if (first - *it == d) {
                cluster.insert(cluster.begin(), *it);
                d += 1;
            } else {
                d = 1;
            }
        }
    }
    return found;
}

TEST(IonClusters, AgreeWithLiteralRulesOnRandomAndMeasuredSpectra)
{
    std::vector<std::pair<std::vector<float>, std::vector<int> > > spectra;

    // The seed is fixed and the standard defines this generator's sequence, so a failing spectrum
    // can be reproduced.
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<float> ions;
        std::vector<int> values;
        float x = 40;
        const int n = 5 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            const unsigned r = rng() % 10;
            // Steps of 1 build chains in about seven of ten draws; steps of 0.5 and 3 break them.
            x += r < 7 ? 1.0f : (r < 9 ? 0.5f : 3.0f);
            ions.push_back(x);
            values.push_back(static_cast<int>(rng() % 1000));
        }
        spectra.emplace_back(ions, values);
    }

    // A measured GC-EI spectrum with its m/z rounded to whole numbers.
    std::ifstream file(TEST_DATA_DIR "/massbank/MSBNK-MSSJ-MSJ00690.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    // The loop also consumes the PK$PEAK: line, so the next line read is the first peak.
    while (std::getline(file, line) && line.rfind("PK$PEAK:", 0) != 0) {
    }
    std::vector<float> ions;
    std::vector<int> values;
    while (std::getline(file, line) && line.rfind("//", 0) != 0) {
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        double mz = 0, intensity = 0;
        in >> mz >> intensity;
        // Clusters need steps of exactly 1, which unrounded masses would rarely give; 72.6 becomes
        // 73.
        ions.push_back(std::floor(static_cast<float>(mz) + 0.5f));
        values.push_back(static_cast<int>(intensity));
    }
    // Without a peak block both loops would run to the end of the file and the comparison would
    // pass on an empty spectrum.
    ASSERT_GT(ions.size(), 20u);
    spectra.emplace_back(ions, values);

    int clustersSeen = 0;
    for (const auto& sp : spectra) {
        const auto s = makeSpectrum(sp.first, sp.second);
        for (double share : {0.1, 1.0}) {
            gcms::IonClusterList clusters;
            s->getIonClusters(clusters, share);
            std::vector<std::vector<float> > got;
            for (const auto& cluster : clusters)
                got.push_back(clusterIons(cluster));
            // The reference works on what the spectrum holds, so the comparison does not rely on
            // the constructor keeping its input unchanged.
            EXPECT_EQ(got, referenceClusters(*s->getIons(), *s->getValues(), share));
            clustersSeen += static_cast<int>(got.size());
        }
    }
    // Two sides that both find nothing would agree as well, so a minimum number of clusters is
    // required.
    EXPECT_GT(clustersSeen, 100);
}

} // namespace
