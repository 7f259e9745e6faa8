// The calculator's enumeration works on flat arrays and bridge structure for
// speed. This test holds it to a plain implementation of the bond-cut rules
// written here: a LEMON filter map and connectedComponents for every cut set,
// per-component maps, leaving-group pruning in enumeration order. Both must
// give identical result lists, component maps included.

#include "calculatorTestSupport.h"

#include "fragments/structureCalculator.h"

#include <lemon/adaptors.h>
#include <lemon/connectivity.h>

#include <functional>
#include <map>
#include <numeric>

using calctest::MeasuredSpectrum;

namespace {

struct ReferenceRun {
    std::vector<resultFragment> results;
    long evaluated = 0;
    long skipped = 0;
};

ReferenceRun referenceCalculate(structureCalculator& scorer, const moleculeStructure& mol, int target,
                                int maxCutsize)
{
    typedef lemon::ListGraph Graph;
    const Graph& g = *mol.getGraph();
    const auto& symbols = *mol.getAtomSymbols();
    const auto& labels = *mol.getAtomLabels();
    const auto& masses = *mol.getAtomNominalMasses();
    const auto& indices = *mol.getAtomIndices();
    const auto& backboneBonds = *mol.getBackboneBonds();
    const auto& leaving = *mol.getLeavingGroupAtoms();
    const std::size_t atomCount = static_cast<std::size_t>(mol.getAtomCount());
    const structureCalculator::IonList cluster =
        structureCalculator::selectTargetClusters(scorer.getIonClusters(), target);

    std::vector<Graph::Edge> bonds;
    for (Graph::EdgeIt e(g); e != lemon::INVALID; ++e)
        bonds.push_back(e);

    ReferenceRun run;
    structureCalculator::FragmentMap fragments;
    boost::dynamic_bitset<> visited(atomCount);

    auto evaluate = [&](const std::vector<int>& set, int k) {
        Graph::EdgeMap<bool> filter(g, true);
        for (int p : set)
            filter[bonds[p]] = false;
        lemon::FilterEdges<const Graph, Graph::EdgeMap<bool> > sub(g, filter);
        boost::shared_ptr<Graph::NodeMap<int> > components(new Graph::NodeMap<int>(g));
        const int n = lemon::connectedComponents(sub, *components);
        std::vector<int> compMass(n, 0);
        std::vector<std::string> compLabels(n);
        std::vector<boost::dynamic_bitset<> > compAtoms(n, boost::dynamic_bitset<>(atomCount));
        std::vector<std::map<std::string, int> > compCounts(n);
        for (Graph::NodeIt a(g); a != lemon::INVALID; ++a) {
            const int c = (*components)[a];
            compMass[c] += masses[a];
            compLabels[c] += labels[a];
            compAtoms[c].set(indices[a]);
            compCounts[c][symbols[a]] += 1;
        }
        auto offer = [&](const std::vector<int>& ids) {
            std::map<std::string, int> counts;
            boost::dynamic_bitset<> atoms(atomCount);
            std::string backboneLabels;
            for (int c : ids) {
                for (const auto& entry : compCounts[c])
                    counts[entry.first] += entry.second;
                atoms |= compAtoms[c];
                backboneLabels += compLabels[c];
            }
            std::string formula;
            for (const auto& entry : counts)
                formula += entry.first + std::to_string(entry.second);
            const structureCalculator::CandidateKey key(formula, atoms & *mol.getBackboneAtoms());
            if (fragments.count(key))
                return;
            const double score = scorer.scoreFormula(cluster, formula, target);
            fragments.emplace(key, resultFragment(components, ids, formula, score, backboneLabels,
                                                  scorer.getLastAverageError(), scorer.getLastMaxError(),
                                                  scorer.getLastErrors(), std::to_string(k), atoms,
                                                  scorer.evenElectronText(formula)));
        };
        for (int c = 0; c < n; ++c)
            if (compMass[c] == target)
                offer({c});
        if (k < 3)
            return;
        for (int a = 0; a + 1 < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (compMass[a] + compMass[b] == target)
                    offer({a, b});
        for (int a = 0; a + 2 < n; ++a)
            for (int b = a + 1; b + 1 < n; ++b)
                for (int c = b + 1; c < n; ++c)
                    if (compMass[a] + compMass[b] + compMass[c] == target)
                        offer({a, b, c});
    };

    const int maxK = maxCutsize > 3 ? 4 : 3;
    for (int k = 1; k <= maxK; ++k) {
        visited.reset();
        const int nb = static_cast<int>(bonds.size());
        if (nb < k)
            continue;
        std::vector<int> set(k);
        std::iota(set.begin(), set.end(), 0);
        while (true) {
            bool doEvaluate = true;
            boost::dynamic_bitset<> u(atomCount);
            if (!backboneBonds[bonds[set[k - 1]]]) {
                for (int p : set)
                    if (!backboneBonds[bonds[p]]) {
                        // Every non-backbone bond has its leaving group by now.
                        EXPECT_EQ(leaving[bonds[p]].size(), atomCount);
                        u |= leaving[bonds[p]];
                    }
                doEvaluate = !u.is_subset_of(visited);
            }
            if (doEvaluate) {
                ++run.evaluated;
                evaluate(set, k);
                visited |= u;
            } else {
                ++run.skipped;
            }
            int i = k - 1;
            while (i >= 0 && set[i] == nb - k + i)
                --i;
            if (i < 0)
                break;
            ++set[i];
            for (int j = i + 1; j < k; ++j)
                set[j] = set[j - 1] + 1;
        }
    }
    for (const auto& entry : fragments)
        run.results.push_back(entry.second);
    return run;
}

// Spectrum with one falling cluster (target, target+1, target+2) per target.
boost::shared_ptr<MeasuredSpectrum> clustersAt(std::vector<int> targets)
{
    std::sort(targets.begin(), targets.end());
    std::vector<std::pair<float, int> > peaks;
    for (int t : targets) {
        // Targets closer than a cluster's width share the earlier cluster.
        if (!peaks.empty() && peaks.back().first >= t)
            continue;
        peaks.emplace_back(static_cast<float>(t), 1000);
        peaks.emplace_back(static_cast<float>(t + 1), 150);
        peaks.emplace_back(static_cast<float>(t + 2), 40);
    }
    return calctest::spectrumOf(peaks);
}

std::vector<int> atomsWhere(const moleculeStructure& mol,
                            const std::function<bool(lemon::ListGraph::Node)>& keep)
{
    std::vector<int> picked;
    const auto& g = *mol.getGraph();
    for (lemon::ListGraph::NodeIt n(g); n != lemon::INVALID; ++n)
        if (keep(n))
            picked.push_back((*mol.getAtomIndices())[n]);
    return picked;
}

// Carbons, nitrogens and oxygens that are not part of a silyl group: the
// metabolite skeleton an analyst would mark.
std::vector<int> skeletonOutsideSilyl(const moleculeStructure& mol)
{
    const auto& g = *mol.getGraph();
    const auto& sym = *mol.getAtomSymbols();
    return atomsWhere(mol, [&](lemon::ListGraph::Node n) {
        if (sym[n] == "O" || sym[n] == "N")
            return true;
        if (sym[n] != "C")
            return false;
        for (lemon::ListGraph::IncEdgeIt e(g, n); e != lemon::INVALID; ++e)
            if (sym[g.oppositeNode(n, e)] == "Si")
                return false;
        return true;
    });
}

struct Case {
    const char* name;
    std::function<boost::shared_ptr<moleculeStructure>()> molecule;
    // Backbone to set; the fresh molecule (every atom a backbone atom) when
    // not given.
    std::function<std::vector<int>(const moleculeStructure&)> backbone;
    std::vector<int> targets;
    int maxCutsize;
    bool expectPruning;
};

boost::shared_ptr<moleculeStructure> fromLists(const moleculeStructure::AtomList& atoms,
                                               const moleculeStructure::BondList& bonds)
{
    return boost::make_shared<moleculeStructure>(atoms, bonds);
}

// Cubane: every carbon in three rings, so three or four cuts can leave the
// cage in one piece.
boost::shared_ptr<moleculeStructure> cubane()
{
    moleculeStructure::AtomList atoms = {
        {"C", {0, 0}}, {"C", {2, 0}}, {"C", {2, 2}}, {"C", {0, 2}},
        {"C", {0.5, 0.5}}, {"C", {1.5, 0.5}}, {"C", {1.5, 1.5}}, {"C", {0.5, 1.6}}};
    moleculeStructure::BondList bonds = {{{1, 2}, 1}, {{2, 3}, 1}, {{3, 4}, 1}, {{4, 1}, 1},
                                         {{5, 6}, 1}, {{6, 7}, 1}, {{7, 8}, 1}, {{8, 5}, 1},
                                         {{1, 5}, 1}, {{2, 6}, 1}, {{3, 7}, 1}, {{4, 8}, 1}};
    return fromLists(atoms, bonds);
}

// Cyclopentyl-CH2-O-TMS: with CH2 and O as backbone the ring lies outside
// the backbone, so its bonds have empty leaving groups.
boost::shared_ptr<moleculeStructure> cyclopentylmethoxyTms()
{
    moleculeStructure::AtomList atoms = {
        {"C", {0, 0}},   {"C", {1, 0.3}},  {"C", {0.8, 1.3}}, {"C", {-0.2, 1.4}}, {"C", {-0.5, 0.5}},
        {"C", {-1, -1}}, {"O", {-2, -1.2}}, {"Si", {-3, -1.5}}, {"C", {-3.5, -0.5}},
        {"C", {-3.2, -2.6}}, {"C", {-4, -1.7}}};
    moleculeStructure::BondList bonds = {{{1, 2}, 1}, {{2, 3}, 1}, {{3, 4}, 1},  {{4, 5}, 1},
                                         {{5, 1}, 1}, {{1, 6}, 1}, {{6, 7}, 1},  {{7, 8}, 1},
                                         {{8, 9}, 1}, {{8, 10}, 1}, {{8, 11}, 1}};
    return fromLists(atoms, bonds);
}

// Two pieces without rings: ethanol and water.
boost::shared_ptr<moleculeStructure> ethanolWater()
{
    moleculeStructure::AtomList atoms = {{"C", {0, 0}}, {"C", {1, 0.5}}, {"O", {2, 0}}, {"O", {5, 5}}};
    moleculeStructure::BondList bonds = {{{1, 2}, 1}, {{2, 3}, 1}};
    return fromLists(atoms, bonds);
}

// The same with one bond listed twice, which closes a cycle.
boost::shared_ptr<moleculeStructure> ethanolWaterDoubledBond()
{
    moleculeStructure::AtomList atoms = {{"C", {0, 0}}, {"C", {1, 0.5}}, {"O", {2, 0}}, {"O", {5, 5}}};
    moleculeStructure::BondList bonds = {{{1, 2}, 1}, {{2, 3}, 1}, {{1, 2}, 1}};
    return fromLists(atoms, bonds);
}

// Many pieces: the molecule with ten lone carbons, three lone silicons
// between them and a water, so that unions of two and three pieces are
// looked up by mass. Triples of a carbon, a carbon and a silicon then come
// from both mass groups (C + Si after a C, and Si + C), in position order.
std::vector<std::string> strayAtoms()
{
    return {"C", "C", "Si", "C", "C", "C", "Si", "C", "C", "Si", "C", "C", "C", "O"};
}

boost::shared_ptr<moleculeStructure> alanineWithStrays()
{
    return fixtures::withStrayAtoms(*calctest::molFromData("alanine_2TMS.mol"), strayAtoms());
}

boost::shared_ptr<moleculeStructure> cubaneWithStrays() { return fixtures::withStrayAtoms(*cubane(), strayAtoms()); }

// Cyclopropanol with lone atoms listed between its own, so that in atom
// order the strays lie among the molecule's pieces rather than before them.
// H2S and PH3 weigh 34 both, HS and PH2 33: mass groups hold pieces of
// different formulas.
boost::shared_ptr<moleculeStructure> cyclopropanolAmongStrays()
{
    moleculeStructure::AtomList atoms = {
        {"Si", {5, 0}}, {"O", {0, 0}},   {"C", {6, 0}},  {"C", {1, 0}},  {"S", {7, 0}},   {"P", {8, 0}},
        {"C", {2, 0.5}}, {"Si", {9, 0}}, {"C", {2, -0.5}}, {"C", {10, 0}}, {"P", {11, 0}}, {"S", {12, 0}},
        {"C", {13, 0}},  {"Si", {14, 0}}, {"C", {15, 0}}, {"C", {16, 0}}, {"Si", {17, 0}}, {"C", {18, 0}}};
    // The ring as in calctest::cyclopropanol: O 2, ring carbons 4, 7, 9.
    moleculeStructure::BondList bonds = {{{2, 4}, 1}, {{4, 7}, 1}, {{9, 4}, 1}, {{9, 7}, 1}};
    return fromLists(atoms, bonds);
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"alanine 2TMS, alanine carbons and nitrogen", [] { return calctest::molFromData("alanine_2TMS.mol"); },
         [](const moleculeStructure&) { return std::vector<int>{0, 1, 2, 7}; },
         {15, 45, 59, 73, 100, 116, 147, 190, 218}, 4, true},
        {"alanine 2TMS, every atom", [] { return calctest::molFromData("alanine_2TMS.mol"); }, nullptr,
         {73, 116, 218}, 4, false},
        {"alanine 2TMS, empty backbone", [] { return calctest::molFromData("alanine_2TMS.mol"); },
         [](const moleculeStructure&) { return std::vector<int>{}; }, {15, 73, 116}, 5, true},
        {"glycine 3TMS, skeleton", [] { return calctest::molFromData("glycine_3TMS.mol"); },
         skeletonOutsideSilyl, {73, 86, 147, 174, 248, 276}, 4, true},
        {"fumaric acid 2TMS, skeleton", [] { return calctest::molFromData("fumaric_acid_2TMS.mol"); },
         skeletonOutsideSilyl, {73, 147, 217, 245}, 3, true},
        {"glucose MeOx 5TMS, skeleton", [] { return calctest::molFromData("glucose_MeOx_5TMS.mol"); },
         skeletonOutsideSilyl, {73, 160, 205, 217, 319}, 3, true},
        {"glucopyranose 5TMS, every atom", fixtures::glucopyranose5Tms, nullptr, {73, 204}, 3, false},
        {"glucopyranose 5TMS, skeleton", fixtures::glucopyranose5Tms, skeletonOutsideSilyl,
         {73, 147, 204, 217}, 3, true},
        {"cubane, every atom", cubane, nullptr, {13, 26, 39, 52, 65, 78, 91}, 4, false},
        {"cubane, four carbons", cubane,
         [](const moleculeStructure&) { return std::vector<int>{0, 1, 4, 5}; }, {13, 26, 39, 52, 65}, 4, true},
        {"cyclopentylmethoxy TMS, CH2 and O", cyclopentylmethoxyTms,
         [](const moleculeStructure&) { return std::vector<int>{5, 6}; }, {15, 69, 73, 89, 103, 157}, 4, true},
        {"cyclopropanol, oxygen", calctest::cyclopropanol,
         [](const moleculeStructure&) { return std::vector<int>{0}; }, {1, 2, 3, 14, 15, 16, 17, 29}, 4, true},
        {"trimethylsilanol, oxygen", calctest::trimethylsilanol,
         [](const moleculeStructure&) { return std::vector<int>{0}; }, {15, 17, 30, 45, 60, 75}, 4, true},
        {"ethanol and water", ethanolWater, nullptr, {1, 15, 18, 29, 33, 45}, 4, false},
        {"ethanol and water, oxygens", ethanolWater,
         [](const moleculeStructure&) { return std::vector<int>{2, 3}; }, {1, 15, 18, 29, 33, 45}, 4, true},
        {"ethanol and water, doubled bond", ethanolWaterDoubledBond, nullptr, {1, 15, 17, 29, 45}, 4, false},
        {"ethanol and water, carbons", ethanolWaterDoubledBond,
         [](const moleculeStructure&) { return std::vector<int>{0, 1}; }, {1, 15, 17, 31, 45}, 4, true},
        // Two or three strays (56, 68), a fragment with one stray (85, 101,
        // 128, 144), with two (97, 129, 140) or with water (91, 134).
        {"alanine 2TMS with stray atoms, every atom", alanineWithStrays, nullptr,
         {56, 68, 85, 91, 97, 101, 128, 129, 134, 140, 144}, 3, false},
        // Strays outside the backbone: of the unions that differ only in
        // their strays, the first in enumeration order must stay.
        {"alanine 2TMS with stray atoms, alanine carbons and nitrogen", alanineWithStrays,
         [](const moleculeStructure&) { return std::vector<int>{0, 1, 2, 7}; }, {40, 52, 85, 97, 128, 129, 140, 144},
         3, true},
        {"cubane with stray atoms, every atom", cubaneWithStrays, nullptr, {25, 38, 41, 54, 80}, 4, false},
        // Strays by pairs and triples (40, 45, 46, 52, 62, 68, 74) and with
        // the alcohol (70, 86, 92, 98); the oxygen, the ring carbons, two
        // lone carbons and one sulfur as backbone, so that some strays count
        // for the key and others do not, and which union of one formula is
        // found first depends on merging the mass groups in atom order.
        {"cyclopropanol among stray atoms, ring and some strays", cyclopropanolAmongStrays,
         [](const moleculeStructure&) { return std::vector<int>{1, 2, 3, 4, 6, 8, 9}; },
         {40, 45, 46, 52, 62, 68, 70, 74, 86, 92, 98}, 4, true},
    };
    return all;
}

class EnumerationReference : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EnumerationReference, SameResultListsAsPlainImplementation)
{
    const Case& c = cases()[GetParam()];
    auto mol = c.molecule();
    ASSERT_GT(mol->getAtomCount(), 0);
    if (c.backbone)
        mol->setBackbone(c.backbone(*mol));
    auto spectrum = clustersAt(c.targets);

    long skipped = 0;
    std::size_t candidates = 0;
    for (int target : c.targets) {
        structureCalculator scorer(mol, spectrum, target, c.maxCutsize);
        ReferenceRun expected = referenceCalculate(scorer, *mol, target, c.maxCutsize);
        skipped += expected.skipped;
        candidates += expected.results.size();
        // Threads evaluate runs of cut sets out of order; the merge must
        // restore enumeration order exactly.
        for (int threads : {1, 3, 0}) {
            structureCalculator calc(mol, spectrum, target, c.maxCutsize);
            if (threads > 0)
                calc.setThreadCount(threads);
            calc.runCalculation();
            ASSERT_FALSE(calc.hasFailed()) << calc.getFailureMessage();
            ASSERT_TRUE(calc.getResults());
            calctest::expectSameResults(expected.results, *calc.getResults(), *mol->getGraph(),
                                        std::string(c.name) + " m/z " + std::to_string(target) + ", "
                                            + std::to_string(calc.getThreadCount()) + " threads");
        }
    }
    // The case must actually exercise what it is named for.
    EXPECT_GT(candidates, 0u) << c.name;
    if (c.expectPruning)
        EXPECT_GT(skipped, 0) << c.name;
    else
        EXPECT_EQ(skipped, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Molecules, EnumerationReference, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = cases()[info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
