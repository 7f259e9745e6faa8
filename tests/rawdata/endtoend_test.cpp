// From a scan cache to compounds: synthetic runs written as caches, opened
// as memory runs, analysed with the default detector and deconvoluted, and
// the compounds compared with the ones that generated the run (position,
// spectrum, integral). Also a run of noise only, a mode-0 copy of a run, and
// a run whose strongest ions are clipped at 30000 counts.

#include "gcms/rawdata/GCMSAnalyzer.h"
#include "gcms/rawdata/GCMSMemoryScan.h"

#include "RunTestSupport.h"

#include "gcms/rawdata/DefaultPeakDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using rawtest::CacheFiles;
using rawtest::stderrOf;
using rawtest::stdoutOf;
using rawtest::SyntheticCompound;
using rawtest::SyntheticRun;
typedef gcms::Compound<int, float> CompoundType;
typedef gcms::GCMSMemoryScan<int, float> MemoryScan;

// Owns the compounds an analysis hands out.
struct Analysis {
    // Deleted in the destructor. A copied Analysis would delete the same compounds twice, which is
    // why analyse fills one by reference and does not return it.
    std::vector<CompoundType*> compounds;
    std::size_t peaks = 0;
    double noiseFactor = 0;
    ~Analysis()
    {
        for (CompoundType* c : compounds)
            delete c;
    }
};

// Runs the whole chain on one cache. The steps depend on their order: peaks exist only after
// analyze, and compounds only after deconvolute. On an exception the result keeps what was filled
// in before it, and the failure text makes the calling test fail.
void analyse(const std::string& base, Analysis& result)
{
    std::string failure;
    stdoutOf([&] {
        stderrOf([&] {
            // Caught here: an exception must not leave while output is captured.
            try {
                MemoryScan run(base.c_str(), false);
                result.noiseFactor = run.getNoiseFactor();
                gcms::GCMSAnalyzer analyzer(&run, new gcms::DefaultPeakDetector<int, float>());
                // A cancelled analysis is only noted. The following steps still run, and the text
                // is reported after the capture has ended.
                if (!analyzer.analyze(false, 1.0f, 1.0f))
                    failure = "analysis cancelled";
                result.peaks = analyzer.getPeaks().size();
                analyzer.deconvolute();
                // The compounds are used and deleted by the caller after the analyzer and the run,
                // both local to this block, are gone.
                result.compounds = analyzer.getCompounds();
            } catch (const gcms::GCMSScanException& e) {
                failure = e.getMessage();
            }
        });
    });
    EXPECT_EQ(failure, "");
}

// Cosine of a compound's spectrum to the generating heights (ions of only
// one of them count as 0 in the other).
double cosine(const CompoundType& compound, const SyntheticCompound& generating)
{
    std::map<float, double> heights;
    for (std::size_t i = 0; i < generating.ions.size(); ++i)
        heights[generating.ions[i]] = generating.heights[i];
    double dot = 0, found = 0, expected = 0;
    for (const auto& h : heights)
        expected += h.second * h.second;
    for (std::size_t i = 0; i < compound.size(); ++i) {
        const double v = compound.getValues()->at(i);
        found += v * v;
        // Ions are matched by exact float equality, so a mass that differs in its last bit counts
        // as foreign and lowers the cosine.
        const auto it = heights.find(compound.getIons()->at(i));
        if (it != heights.end())
            dot += v * it->second;
    }
    return dot / std::sqrt(found * expected);
}

// The generating compound of each found one: the nearest centre, each used once.
std::vector<const SyntheticCompound*> pairUp(const std::vector<CompoundType*>& found, const SyntheticRun& run)
{
    std::vector<const SyntheticCompound*> pairs;
    std::set<const SyntheticCompound*> used;
    for (const CompoundType* c : found) {
        const SyntheticCompound* best = nullptr;
        for (const SyntheticCompound& g : run.compounds()) {
            // The comparison is strict, so of two equally near centres the one listed first is
            // kept.
            if (!best || std::fabs(g.centre - c->getScan()) < std::fabs(best->centre - c->getScan()))
                best = &g;
        }
        EXPECT_TRUE(used.insert(best).second) << "two compounds near scan " << best->centre;
        pairs.push_back(best);
    }
    return pairs;
}

TEST(EndToEnd, ASyntheticRunGivesItsCompounds)
{
    const SyntheticRun synthetic;   // 3000 scans x 500 masses, 20 compounds
    CacheFiles cache("end_to_end");
    rawtest::writeRun(synthetic, cache.base, 2);
    Analysis analysis;
    analyse(cache.base, analysis);
    // Asserted before pairing: with 20 found and 20 generated, pairing each one once also proves
    // that no generated compound was missed.
    ASSERT_EQ(analysis.compounds.size(), 20u);
    const std::vector<const SyntheticCompound*> pairs = pairUp(analysis.compounds, synthetic);
    const double sigma = synthetic.parameters().sigma;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const CompoundType& c = *analysis.compounds[i];
        const SyntheticCompound& g = *pairs[i];
        SCOPED_TRACE(g.centre);
        EXPECT_LE(std::fabs(c.getScan() - g.centre), 1.0);
        // The time must be exactly that of the scan the compound reports, not one interpolated
        // around the maximum.
        EXPECT_EQ(c.getRT(), synthetic.retentionTime(static_cast<std::uint32_t>(c.getScan())));
        EXPECT_GE(cosine(c, g), 0.99);
        // Area of a Gaussian peak with scans as the unit of width. An apex of 1000 with a sigma of
        // 2 would give about 5013, and the check would allow 251 either way.
        const double area = g.apex * sigma * std::sqrt(2.0 * M_PI);
        EXPECT_NEAR(c.getIntegral(g.baseIon, 0.5f), area, 0.05 * area);
    }
}

TEST(EndToEnd, ARunOfNoiseGivesNoPeak)
{
    rawtest::RunParameters p;
    p.compounds = 0;
    CacheFiles cache("noise_only");
    rawtest::writeRun(SyntheticRun(p), cache.base, 2);
    Analysis analysis;
    analyse(cache.base, analysis);
    // A positive factor shows that the noise really was measured, so the absence of peaks below
    // does not stem from a run that never got that far.
    EXPECT_GT(analysis.noiseFactor, 0.0);
    EXPECT_EQ(analysis.peaks, 0u);
    EXPECT_TRUE(analysis.compounds.empty());
}

TEST(EndToEnd, AModeZeroCopyOpensWithTheSourcesNoiseAndGivesItsCompounds)
{
    const SyntheticRun synthetic(rawtest::smallRunParameters());
    CacheFiles source("copy_whole_source"), copy("copy_whole_target");
    rawtest::writeRun(synthetic, source.base, 2);
    Analysis original;
    analyse(source.base, original);
    stdoutOf([&] {
        MemoryScan run(source.c_str(), false);
        // The last scan belongs to the range, hence the - 1; the full count would be refused as an
        // invalid range.
        run.copyScans(0u, run.getNumberOfScans() - 1, copy.c_str());
    });
    Analysis copied;
    analyse(copy.base, copied);
    // The extra parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the comma in <int, float>.
    EXPECT_EQ((gcms::DataProvider<int, float>(copy.c_str()).getDataMode()), 0u);
    EXPECT_GT(original.noiseFactor, 0.0);
    // Equality is exact because the copy holds the same signals; even a small difference would
    // mean that other data or another sampling had been used.
    EXPECT_EQ(copied.noiseFactor, original.noiseFactor);
    ASSERT_EQ(original.compounds.size(), 5u);
    ASSERT_EQ(copied.compounds.size(), original.compounds.size());
    // Compounds are compared index by index, so the copy must also deliver them in the same order.
    for (std::size_t i = 0; i < original.compounds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copied.compounds[i]->getScan(), original.compounds[i]->getScan());
        EXPECT_EQ(*copied.compounds[i]->getIons(), *original.compounds[i]->getIons());
        EXPECT_EQ(*copied.compounds[i]->getValues(), *original.compounds[i]->getValues());
    }
}

TEST(EndToEnd, AClippedBaseIonStaysInItsCompound)
{
    // Base ions of 35000 to 50000 counts, clipped at 30000: their peaks have
    // flat tops without an interpolated maximum.
    rawtest::RunParameters p = rawtest::smallRunParameters(3);
    p.minApex = 35000;
    p.maxApex = 50000;
    const SyntheticRun synthetic(p);
    CacheFiles cache("clipped");
    {
        gcms::GCMSDiskScanWriter writer(cache.c_str(), 2);
        for (std::uint32_t s = 0; s < p.scans; ++s) {
            std::vector<float> masses = synthetic.massAxis();
            std::vector<int> values = synthetic.scanCounts(s);
            for (int& v : values)
                v = std::min(v, 30000);
            writer.addScan(s, synthetic.retentionTime(s), &masses, &values);
        }
        // The writer is closed, and its block left, before the cache is opened for analysis.
        writer.close();
    }
    Analysis analysis;
    analyse(cache.base, analysis);
    ASSERT_EQ(analysis.compounds.size(), synthetic.compounds().size());
    const std::vector<const SyntheticCompound*> pairs = pairUp(analysis.compounds, synthetic);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i]->centre);
        const std::vector<float>& ions = *analysis.compounds[i]->getIons();
        // The search relies on the compound's ions being in ascending order and finds the base ion
        // only as an exactly equal float.
        EXPECT_TRUE(std::binary_search(ions.begin(), ions.end(), pairs[i]->baseIon));
        EXPECT_LE(std::fabs(analysis.compounds[i]->getScan() - pairs[i]->centre), 1.0);
    }
}

} // namespace
