// Label constraints: filter passes over hand-made candidates of a small
// molecule, unsafe selections, and the whole road from a MassBank 13C4
// spectrum through the fragment calculation to the filtered candidates.

#include "fragments/labelConstraint.h"
#include "fragments/lableIdentificator.h"
#include "fragments/structureCalculator.h"

#include "calculatorTestSupport.h"
#include "labelTestSupport.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

typedef std::vector<resultFragment> ResultList;
typedef std::vector<double> MID;

// Butane: four carbons (indices 0 to 3) and ten added hydrogens.
boost::shared_ptr<moleculeStructure> butane()
{
    const moleculeStructure::AtomList atoms{
        {"C", {0.0, 0.0}}, {"C", {1.0, 0.0}}, {"C", {2.0, 0.0}}, {"C", {3.0, 0.0}}};
    const moleculeStructure::BondList bonds{{{1, 2}, 1}, {{2, 3}, 1}, {{3, 4}, 1}};
    auto mol = boost::make_shared<moleculeStructure>(atoms, bonds);
    EXPECT_EQ(mol->getAtomCount(), 14);
    return mol;
}

const std::vector<int> kCarbons{0, 1, 2, 3};

// A candidate named `name` holding the listed atoms of a molecule of `bits` atoms.
resultFragment candidate(const std::string& name, const std::vector<int>& atoms, std::size_t bits = 14)
{
    resultFragment r;
    r.backboneAtoms = name;
    r.atomSet.resize(bits);
    for (int a : atoms)
        r.atomSet.set(static_cast<std::size_t>(a));
    return r;
}

// Candidates with 0, 1, 2, 3 and 4 carbons (hydrogens mixed in, they never
// count), and the 2-carbon one listed twice.
boost::shared_ptr<ResultList> candidates()
{
    return boost::make_shared<ResultList>(ResultList{
        candidate("c0", {4, 5}),
        candidate("c1", {0, 4, 12}),
        candidate("c2", {1, 2}),
        candidate("c3", {0, 1, 3, 13}),
        candidate("c2", {1, 2}),
        candidate("c4", {0, 1, 2, 3, 6}),
    });
}

std::vector<std::string> names(const ResultList& list)
{
    std::vector<std::string> out;
    for (const resultFragment& r : list)
        out.push_back(r.backboneAtoms);
    return out;
}

const std::vector<std::string> kAll{"c0", "c1", "c2", "c3", "c2", "c4"};

struct PassCase {
    const char* name;
    std::vector<MID> mids;
    std::vector<std::vector<int> > atoms;
    std::vector<bool> tracerMatchesMolecule;
    std::vector<std::string> expected;
};

TEST(LabelConstraint, FilterPasses)
{
    const double nan = std::nan("");
    const std::vector<PassCase> cases{
        {"fit MID allows one or two tracer atoms", {{0.05, 0.2, 0.75}}, {kCarbons}, {true},
         {"c1", "c2", "c2"}},
        {"an entry of exactly 0.1 allows its count", {{0.5, 0.1, 0.05, 0.35}}, {kCarbons}, {true},
         {"c0", "c1", "c3"}},
        {"a value that is not a number allows nothing", {{nan, 0.9}}, {kCarbons}, {true}, {"c1"}},
        {"fit MID without label information removes all", {{-1.0}}, {kCarbons}, {true}, {}},
        {"shift not found keeps all in order", {{-1.0}}, {kCarbons}, {false}, kAll},
        {"empty shift MID counts as no shift", {{}}, {kCarbons}, {false}, kAll},
        {"shift 3 keeps exactly three tracer atoms", {{0.0, 0.0, 1.0}}, {kCarbons}, {false}, {"c3"}},
        {"tracer listed twice cancels out", {{0.0, 1.0}}, {{0, 0, 1, 2}}, {false}, {"c2", "c2", "c4"}},
        {"hydrogen tracers count only hydrogens", {{1.0}}, {{4, 5, 6}}, {false}, {"c1", "c4"}},
        {"passes chain", {{0.05, 0.2, 0.75}, {0.0, 1.0}}, {kCarbons, kCarbons}, {true, false},
         {"c2", "c2"}},
        {"an emptied list stays empty", {{-1.0}, {-1.0}}, {kCarbons, kCarbons}, {true, false}, {}},
    };
    const auto mol = butane();
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = candidates();
        const addLabelConstraint constraint(mol, input, c.mids, c.atoms, c.tracerMatchesMolecule);
        ASSERT_TRUE(constraint.getResults());
        EXPECT_EQ(names(*constraint.getResults()), c.expected);
        EXPECT_EQ(names(*input), kAll); // the caller's list is never touched
    }
}

TEST(LabelConstraint, NoSelectionReturnsTheCallersList)
{
    const auto input = candidates();
    const addLabelConstraint constraint(butane(), input, {}, {}, {});
    EXPECT_EQ(constraint.getResults(), input);
    EXPECT_FALSE(addLabelConstraint().getResults());
}

TEST(LabelConstraint, SelectionsForAnotherMoleculeAreSkippedWithAWarning)
{
    struct Case {
        const char* name;
        boost::shared_ptr<ResultList> list;
        std::vector<int> atoms;
    };
    const std::vector<Case> cases{
        {"tracer index at the atom count", candidates(), {0, 14}},
        {"negative tracer index", candidates(), {-1, 2}},
        {"atom set of another molecule", boost::make_shared<ResultList>(ResultList{
                                             candidate("c1", {0}), candidate("big", {0, 1, 20}, 30)}),
         kCarbons},
    };
    const auto mol = butane();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = names(*c.list);
        for (bool tracerMatchesMolecule : {true, false}) {
            testing::internal::CaptureStdout();
            const addLabelConstraint constraint(mol, c.list, {{0.0, 0.0, 1.0}}, {c.atoms},
                                                {tracerMatchesMolecule});
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(out.rfind("WARNING: ", 0), 0u) << out;
            EXPECT_EQ(names(*constraint.getResults()), before);
        }
    }

    // A later valid pass still runs after a skipped one.
    testing::internal::CaptureStdout();
    const addLabelConstraint mixed(mol, candidates(), {{0.0, 1.0}, {0.0, 1.0}}, {{99}, kCarbons}, {false, false});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(names(*mixed.getResults()), std::vector<std::string>({"c2", "c2"}));
}

TEST(LabelConstraint, SelectionListsOfDifferentLengthsApplyOnlyCompleteEntries)
{
    const auto mol = butane();
    testing::internal::CaptureStdout();
    const addLabelConstraint constraint(mol, candidates(), {{0.0, 1.0}, {-1.0}}, {kCarbons}, {false, true});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("WARNING: ", 0), 0u) << out;
    EXPECT_EQ(names(*constraint.getResults()), std::vector<std::string>({"c2", "c2"}));
}

std::size_t tracerCount(const resultFragment& r, const std::vector<int>& tracers)
{
    std::size_t n = 0;
    for (int t : tracers)
        n += r.atomSet.test(static_cast<std::size_t>(t)) ? 1 : 0;
    return n;
}

// Label MID of the unlabelled cluster whose fragment m/z is `frag`, in fit
// mode with one window position per tracer atom.
MID labelMidAt(const boost::shared_ptr<labeltest::MeasuredSpectrum>& unlabelled,
               const boost::shared_ptr<labeltest::MeasuredSpectrum>& labelled, std::size_t tracers, float frag)
{
    gcms::IonClusterList clusters;
    const auto reduced = unlabelled->getIonClusters(clusters, 0.1);
    const auto mids = lableIdentificator(unlabelled, labelled, tracers, true).getMIDs();
    EXPECT_EQ(mids.size(), reduced.size());
    std::size_t i = 0;
    for (const reducedFragment& r : reduced) {
        if (r.getFrag() == frag && i < mids.size())
            return mids[i];
        ++i;
    }
    ADD_FAILURE() << "no cluster at " << frag;
    return MID();
}

boost::shared_ptr<ResultList> candidatesAt(const boost::shared_ptr<moleculeStructure>& mol,
                                           const boost::shared_ptr<labeltest::MeasuredSpectrum>& spectrum,
                                           int mz)
{
    structureCalculator calc(mol, spectrum, mz, 3);
    calc.runCalculation();
    EXPECT_FALSE(calc.hasFailed()) << calc.getFailureMessage();
    return calc.getResults() ? calc.getResults() : boost::make_shared<ResultList>();
}

std::size_t countOf(const ResultList& list, const std::string& formula, std::size_t tracerAtoms,
                    const std::vector<int>& tracers)
{
    std::size_t n = 0;
    for (const resultFragment& r : list)
        n += (*r.formula == formula && tracerCount(r, tracers) == tracerAtoms) ? 1 : 0;
    return n;
}

TEST(LabelConstraintRealSpectra, FumarateMethylLossKeepsFourLabelledCarbons)
{
    // [M-CH3]+ of fumarate 2TMS is C9H17O4Si2 at m/z 245 (M = C10H20O4Si2,
    // 260) and moves to 249 in the 13C4 spectrum: a methyl leaves from a
    // silicon, all four backbone carbons stay.
    auto mol = calctest::molFromData("fumaric_acid_2TMS.mol");
    const auto unlabelled = labeltest::nominalMassbankSpectrum(labeltest::kFumarate);
    const auto labelled = labeltest::nominalMassbankSpectrum(labeltest::kFumarate13C4);
    const std::vector<int>& tracers = labeltest::kFumarateBackboneCarbons;
    for (int t : tracers)
        ASSERT_EQ((*mol->getAtomSymbols())[mol->getGraph()->nodeFromId(t)], "C");

    const auto at245 = candidatesAt(mol, unlabelled, 245);
    const std::size_t methylLoss = countOf(*at245, "C9H17O4Si2", 4, tracers);
    ASSERT_GT(methylLoss, 0u);
    // Only a methyl makes up the 15 mass units, so every candidate at 245
    // keeps the four carbons; the [M-COOTMS]+ candidates at 143 (C6H11O2Si1,
    // annotated in the unlabelled record) keep three.
    const auto at143 = candidatesAt(mol, unlabelled, 143);
    const std::size_t carboxylLoss = countOf(*at143, "C6H11O2Si1", 3, tracers);
    ASSERT_GT(carboxylLoss, 0u);

    const MID mid = labelMidAt(unlabelled, labelled, tracers.size(), 245.0f);
    ASSERT_FALSE(mid.empty());

    const addLabelConstraint constraint(mol, at245, {mid}, {tracers}, {true});
    EXPECT_EQ(countOf(*constraint.getResults(), "C9H17O4Si2", 4, tracers), methylLoss);
    EXPECT_EQ(constraint.getResults()->size(), at245->size());

    // The same label information turns away candidates with another number
    // of labelled carbons.
    auto mixed = boost::make_shared<ResultList>(*at245);
    mixed->insert(mixed->end(), at143->begin(), at143->end());
    const addLabelConstraint mixedConstraint(mol, mixed, {mid}, {tracers}, {true});
    const ResultList& kept = *mixedConstraint.getResults();
    EXPECT_EQ(countOf(kept, "C9H17O4Si2", 4, tracers), methylLoss);
    EXPECT_EQ(countOf(kept, "C6H11O2Si1", 3, tracers), 0u);
    for (const resultFragment& r : kept)
        EXPECT_EQ(tracerCount(r, tracers), 4u) << *r.formula;
}

TEST(LabelConstraintRealSpectra, SuccinateFragmentWithTwoLabelledCarbons)
{
    // The 13C4 succinate record annotates m/z 118 as C2(13C2)H8O2Si+, so the
    // unlabelled ion at 116 is C4H8O2Si1 with two backbone carbons. Backbone
    // carbons of succinic_acid_2TMS.mol: MOL atoms 2, 8, 9 and 10.
    auto mol = calctest::molFromData("succinic_acid_2TMS.mol");
    const auto unlabelled = labeltest::nominalMassbankSpectrum(labeltest::kSuccinate);
    const auto labelled = labeltest::nominalMassbankSpectrum(labeltest::kSuccinate13C4);
    const std::vector<int> tracers{1, 7, 8, 9};

    const auto at116 = candidatesAt(mol, unlabelled, 116);
    const std::size_t annotated = countOf(*at116, "C4H8O2Si1", 2, tracers);
    ASSERT_GT(annotated, 0u);
    // The whole succinic acid skeleton (C4H4O4) also weighs 116 but carries
    // all four labelled carbons.
    ASSERT_GT(countOf(*at116, "C4H4O4", 4, tracers), 0u);

    const MID mid = labelMidAt(unlabelled, labelled, tracers.size(), 116.0f);
    ASSERT_GE(mid.size(), 5u);
    EXPECT_EQ(std::max_element(mid.begin(), mid.end()) - mid.begin(), 2);

    const addLabelConstraint constraint(mol, at116, {mid}, {tracers}, {true});
    const ResultList& kept = *constraint.getResults();
    EXPECT_EQ(countOf(kept, "C4H8O2Si1", 2, tracers), annotated);
    EXPECT_EQ(countOf(kept, "C4H4O4", 4, tracers), 0u);
    EXPECT_LT(kept.size(), at116->size());
}

} // namespace
