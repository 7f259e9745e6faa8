// Nitrogen-rule helpers: a parser that never throws, counts by valence and
// the ring-plus-double-bond value, and a constructor that leaves the
// candidate list untouched.

#include "calculatorTestSupport.h"

#include "fragments/addNitrogenConstraint.h"
#include "fragments/structureCalculator.h"

#include <sstream>

namespace {

TEST(NitrogenConstraint, ParserCountsAndNeverThrows)
{
    typedef addNitrogenConstraint::ElementCounts Counts;
    // A missing count means 1 and repeated symbols add up, so CH3CH2 gives C 1+1 and H 3+2. An
    // explicit zero keeps its entry. One unreadable character or an overflowing count empties the
    // whole result, with no partial counts left.
    const std::pair<const char*, Counts> rows[] = {
        {"CH3CH2", {{"C", 2}, {"H", 5}}},
        {"C10", {{"C", 10}}},
        {"Cl2", {{"Cl", 2}}},
        {"C0H4", {{"C", 0}, {"H", 4}}},
        {"", {}},
        {"c2", {}},
        {"C2 H4", {}},
        {"(CH3)2", {}},
        {"C99999999999999999999999", {}},  // count beyond 64 bits
        {"H18446744073709551615H1", {}},   // sum beyond 64 bits
    };
    for (const auto& row : rows) {
        // Starts empty for each row, so a throw would still match the rows that expect an empty
        // map; only the EXPECT_NO_THROW tells the two apart.
        Counts counts;
        EXPECT_NO_THROW(counts = addNitrogenConstraint::parseFormula(row.first)) << row.first;
        EXPECT_EQ(counts, row.second) << row.first;
    }
}

TEST(NitrogenConstraint, ParserTakesFormulasOfAnyLength)
{
    // Tens of thousands of tokens once made the pattern matcher throw.
    const std::string carbons(200000, 'C');
    addNitrogenConstraint::ElementCounts counts;
    EXPECT_NO_THROW(counts = addNitrogenConstraint::parseFormula(carbons));
    EXPECT_EQ(counts, (addNitrogenConstraint::ElementCounts{{"C", 200000}}));
    // counts still holds the 200000 carbons here, so the empty map below shows that a single bad
    // last character discards everything read before it.
    EXPECT_NO_THROW(counts = addNitrogenConstraint::parseFormula(carbons + "-"));
    EXPECT_TRUE(counts.empty());
}

TEST(NitrogenConstraint, ValenceCountsAndRingsPlusDoubleBonds)
{
    addNitrogenConstraint constraint(boost::make_shared<std::vector<resultFragment> >(),
                                     boost::shared_ptr<moleculeStructure>());
    const auto counts = addNitrogenConstraint::parseFormula("C2H6O1S2N1Xx3");
    // One O and two S make 3. Xx is not in the table and adds to none of the valences asked for.
    EXPECT_EQ(constraint.countAtomsWithValence(counts, 2), 3u);  // O and S
    EXPECT_EQ(constraint.countAtomsWithValence(counts, 4), 2u);
    EXPECT_EQ(constraint.countAtomsWithValence(counts, 3), 1u);
    EXPECT_EQ(constraint.countAtomsWithValence(counts, 7), 0u);
    // The values follow 1 + sum of n(v-2)/2 over the atoms: C8H24O4PSi3 gives 1 + 11 - 12 + 1.5 =
    // 1.5. Text that does not parse has no atoms and leaves the 1.
    const std::pair<const char*, float> rows[] = {
        {"C6H6", 4.0f}, {"C2H6", 0.0f}, {"CH4", 0.0f}, {"CH3", 0.5f},
        {"C3H9Si", 0.5f}, {"C8H24O4PSi3", 1.5f}, {"not a formula", 1.0f}};
    for (const auto& row : rows)
        EXPECT_EQ(constraint.ringsPlusDoubleBonds(addNitrogenConstraint::parseFormula(row.first)), row.second)
            << row.first;
}

TEST(NitrogenConstraint, EmptyTableCountsNothing)
{
    addNitrogenConstraint empty;
    std::istringstream failed;
    failed.setstate(std::ios::failbit);
    empty.readElementTable(failed);
    EXPECT_TRUE(empty.getElementProperties().empty());
    const auto counts = addNitrogenConstraint::parseFormula("C6H6");
    EXPECT_EQ(empty.countAtomsWithValence(counts, 4), 0u);
    // Without a table no atom has a valence, so only the constant 1 remains.
    EXPECT_EQ(empty.ringsPlusDoubleBonds(counts), 1.0f);
}

TEST(NitrogenConstraint, MalformedFieldEndsTheTable)
{
    const char* rows[] = {"C 12 12 98.9184 4.5 2.5", "C 12 12 98.9184 -4 2.5", "C 12 12 98.9184 4 2.5x"};
    for (const char* row : rows) {
        addNitrogenConstraint constraint;
        // The valid O row after the bad one shows that reading ends there instead of skipping a
        // row: only H remains.
        std::istringstream in(std::string("H 1 1.007825 99.9844 1 2.2\n") + row + "\nO 16 15.9949 99.758 2 3.5\n");
        constraint.readElementTable(in);
        EXPECT_EQ(constraint.getElementProperties().size(), 1u) << row;
        EXPECT_EQ(constraint.getElementProperties().count("H"), 1u) << row;
    }
}

TEST(NitrogenConstraint, LeavesTheCandidateListAsItWas)
{
    auto mol = calctest::molFromData("alanine_2TMS.mol");
    auto spectrum = calctest::spectrumOf({{116, 1000}, {117, 120}, {118, 40}});
    structureCalculator calc(mol, spectrum, 116, 3);
    calc.runCalculation();
    auto candidates = calc.getResults();
    ASSERT_FALSE(candidates->empty());
    // Copied before the constructor runs, so records that are removed, reordered or replaced show
    // up as differences.
    const std::vector<resultFragment> before = *candidates;
    addNitrogenConstraint constraint(candidates, mol);
    EXPECT_EQ(constraint.getElementProperties().size(), 8u);
    ASSERT_EQ(candidates->size(), before.size());
    calctest::expectSameResults(before, *candidates, *mol->getGraph(), "after the constraint");
    // formula is a pointer, so this checks that each record still holds the same string object,
    // not just equal text.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ((*candidates)[i].formula, before[i].formula);
}

} // namespace
