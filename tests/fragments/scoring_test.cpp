// Candidate scoring, the even-electron text, the element table and the small
// counting helpers of the calculation worker, with expected values worked
// out by hand from the isotope abundances (C: 98.9184 % and 1.0816 %).

#include "calculatorTestSupport.h"

#include "fragments/structureCalculator.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace {

// The two fractions add up to 1, so the binomial terms built from them below do too.
const double p12 = 0.989184;
const double p13 = 0.010816;

// Propane: three carbons, eight hydrogens, ten bonds.
boost::shared_ptr<moleculeStructure> propane()
{
    // Only the carbons are listed; the molecule fills the free valences with 3 + 2 + 3 hydrogens.
    // Bonds name their atoms by 1-based position in the atom list.
    moleculeStructure::AtomList atoms = {{"C", {0, 0}}, {"C", {1, 0.5}}, {"C", {2, 0}}};
    moleculeStructure::BondList bonds = {{{1, 2}, 1}, {{2, 3}, 1}};
    return boost::make_shared<moleculeStructure>(atoms, bonds);
}

// Each test gets its own calculator, so the last errors and averages of one test cannot reach
// another.
class Scoring : public ::testing::Test {
protected:
    Scoring() : calc(propane(), calctest::spectrumOf({{44, 100}, {45, 3}}), 44, 3) {}
    structureCalculator calc;
};

// errors holds one entry per compared peak: a fixed 100 for the first, then the absolute
// differences between the calculated and measured intensities, both in percent of the first peak.
struct ScoreCase {
    const char* name;
    structureCalculator::IonList cluster;
    const char* formula;
    int target;
    double score;
    std::vector<double> errors;
};

TEST_F(Scoring, CosineAndPerPeakErrorsAgainstHandValues)
{
    // Length of the C1 pattern. Zeros that lengthen the pattern add nothing to it, so the same
    // norm serves both C1 cases.
    const double cNorm = std::sqrt(p12 * p12 + p13 * p13);
    const double c2[3] = {p12 * p12, 2 * p12 * p13, p13 * p13};
    const double c2Norm = std::sqrt(c2[0] * c2[0] + c2[1] * c2[1] + c2[2] * c2[2]);
    // For C2 the calculated second peak is 2 p13/p12 = 2.187 % of the first and the measured one
    // 30/1000 = 3 %, an error of 0.813. The score is the cosine between the two intensity vectors,
    // so their overall scale does not matter.
    const std::vector<ScoreCase> cases = {
        // An ion below the target lengthens the MID but is not compared:
        // T = (p12, p13, 0) meets M = (100, 2).
        {"ion below target", {{99, 5}, {100, 100}, {101, 2}}, "C1", 100,
         (p12 * 100 + p13 * 2) / (cNorm * std::sqrt(100.0 * 100 + 2 * 2)),
         {100, std::fabs(p13 / p12 * 100 - 2)}},
        // C2: binomial (p12^2, 2 p12 p13, p13^2) against (1000, 30, 1).
        {"three ions", {{50, 1000}, {51, 30}, {52, 1}}, "C2", 50,
         (c2[0] * 1000 + c2[1] * 30 + c2[2] * 1) / (c2Norm * std::sqrt(1000.0 * 1000 + 30 * 30 + 1)),
         {100, std::fabs(c2[1] / c2[0] * 100 - 3.0), std::fabs(c2[2] / c2[0] * 100 - 0.1)}},
        {"two ions at the target", {{12, 500}, {13, 20}}, "C1", 12,
         (p12 * 500 + p13 * 20) / (cNorm * std::sqrt(500.0 * 500 + 20 * 20)),
         {100, std::fabs(p13 / p12 * 100 - 4)}},
    };
    for (const ScoreCase& c : cases) {
        const double score = calc.scoreFormula(c.cluster, c.formula, c.target);
        EXPECT_NEAR(score, c.score, 1e-12) << c.name;
        // The getters describe the latest scoreFormula call, so they are read before the next case
        // is scored.
        const std::vector<double>& errors = *calc.getLastErrors();
        // Must stop on a mismatch, because the loop below indexes both vectors with the same i.
        ASSERT_EQ(errors.size(), c.errors.size()) << c.name;
        double sum = 0, max = 0;
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_NEAR(errors[i], c.errors[i], 1e-9) << c.name << " peak " << i;
            // The leading 100 is the reference peak, not a deviation, and stays out of both
            // maximum and average. For C2 the average is (0.813 + 0.088) / 2 = 0.451.
            if (i > 0) {
                sum += c.errors[i];
                max = std::max(max, c.errors[i]);
            }
        }
        EXPECT_NEAR(calc.getLastMaxError(), max, 1e-9) << c.name;
        EXPECT_NEAR(calc.getLastAverageError(), sum / (c.errors.size() - 1), 1e-9) << c.name;
    }
}

TEST_F(Scoring, OneIonClusterScoresOneWithoutAverageError)
{
    // With one peak on each side the cosine is 1 whatever the positive intensity. No deviation is
    // left to average, hence NaN, while the maximum stays at 0.
    const double score = calc.scoreFormula({{116, 731}}, "C5H14N1Si1", 116);
    EXPECT_DOUBLE_EQ(score, 1.0);
    EXPECT_EQ(*calc.getLastErrors(), std::vector<double>{100.0});
    EXPECT_EQ(calc.getLastMaxError(), 0.0);
    EXPECT_TRUE(std::isnan(calc.getLastAverageError()));
}

TEST_F(Scoring, NothingToCompareIsNotANumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Empty cluster; a cluster wholly below the target; an ion without m/z.
    const std::vector<structureCalculator::IonList> clusters = {{}, {{40, 10}, {41, 5}}, {{nan, 10}}};
    // One calculator scores all three clusters, so each call has to set the last errors anew. NaN
    // never equals itself, which is why the checks use isnan. The reference entry of 100 is
    // present even when nothing was compared.
    for (const auto& cluster : clusters) {
        EXPECT_TRUE(std::isnan(calc.scoreFormula(cluster, "C3H8", 44)));
        EXPECT_EQ(*calc.getLastErrors(), std::vector<double>{100.0});
        EXPECT_EQ(calc.getLastMaxError(), 0.0);
        EXPECT_TRUE(std::isnan(calc.getLastAverageError()));
    }
}

TEST_F(Scoring, UnknownElementFailsWithTheCalculatorsException)
{
    // A symbol outside the isotope table raises the exception of the MID calculator, and
    // scoreFormula lets it through to the caller.
    EXPECT_THROW(calc.scoreFormula({{44, 100}, {45, 3}}, "C3Xx1", 44), tools::MIDCalculatorException);
}

TEST_F(Scoring, RingsPlusDoubleBondsAndEvenElectronText)
{
    struct Row {
        const char* formula;
        float r;
        const char* even;
    };
    // r is 1 + sum of n(v-2)/2, and the text is "Yes" when r is a half-integer. C2H5O1 gives 1 + 2
    // - 2.5 = 0.5, H3O4P1 gives 1 - 1.5 + 1.5 = 1. In C++ the remainder of a negative number is
    // negative, so the -0.5 rows need a test that ignores the sign.
    const Row rows[] = {
        {"C2H6O1", 0.0f, "No"},
        {"C2H5O1", 0.5f, "Yes"},
        {"C6H6", 4.0f, "No"},
        {"C1H4", 0.0f, "No"},
        {"C1H3", 0.5f, "Yes"},
        {"C3H9Si1", 0.5f, "Yes"},  // Si counts like C
        {"C1Cl1H2", 0.5f, "Yes"},  // Cl counts like H
        {"C2H6S1", 0.0f, "No"},    // S (valence 2) does not enter
        // Phosphorus enters by its valence 5: the m/z 299 ion of sugar
        // phosphates is even-electron, phosphoric acid has one P=O.
        {"C8H24O4P1Si3", 1.5f, "Yes"},
        {"H3O4P1", 1.0f, "No"},
        // Negative half-integers are half-integers too (NH4+, H3+).
        {"H4N1", -0.5f, "Yes"},
        {"H3", -0.5f, "Yes"},
        {"H5N1", -1.0f, "No"},
    };
    for (const Row& row : rows) {
        // ringsPlusDoubleBonds takes parsed counts while evenElectronText takes the formula
        // itself; both have to agree on the same row.
        const auto counts = tools::NaturalMIDCalculator::parseFormula(row.formula);
        EXPECT_EQ(calc.ringsPlusDoubleBonds(counts), row.r) << row.formula;
        EXPECT_EQ(calc.evenElectronText(row.formula), row.even) << row.formula;
    }
}

TEST_F(Scoring, CountsAtomsByTableValence)
{
    // O and S share valence 2, so 1 + 2 = 3. The five Xx atoms are unknown to the table and must
    // not appear under any valence, including 5, which only P has.
    const structureCalculator::ElementCounts counts = {{"C", 2}, {"H", 6}, {"O", 1}, {"S", 2}, {"Xx", 5}};
    const std::pair<int, int> rows[] = {{1, 6}, {2, 3}, {3, 0}, {4, 2}, {5, 0}, {6, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(calc.countAtomsWithValence(counts, row.first), row.second) << "valence " << row.first;
}

TEST(ElementTable, EmbeddedTableGivesTheValences)
{
    structureCalculator calc(propane(), calctest::spectrumOf({{44, 100}, {45, 3}}), 44, 3);
    const std::pair<const char*, unsigned> valences[] = {{"H", 1}, {"C", 4}, {"N", 3}, {"O", 2},
                                                         {"Si", 4}, {"Cl", 1}, {"S", 2}, {"P", 5}};
    // Exactly eight elements: an extra entry would pass the loop below unnoticed, since it looks
    // up only the listed symbols.
    ASSERT_EQ(calc.getElementTable().size(), 8u);
    for (const auto& v : valences)
        EXPECT_EQ(calc.getElementTable().at(v.first).first, v.second) << v.first;
    EXPECT_DOUBLE_EQ(calc.getElementTable().at("N").second, 3.07);
}

TEST(ElementTable, LaterRowsOverwriteAndReadingStopsAtAnIncompleteRow)
{
    structureCalculator calc;
    // The table is keyed by element, not isotope, and keeps the last two columns: the second C row
    // replaces (4, 2.5) with (3, 2.6). A carriage return at the end of a row is accepted. The N
    // row has three of six fields and ends the reading, so O is never stored.
    std::istringstream in("H\t1\t1.007825\t99.9844\t1\t2.2\n"
                          "C\t12\t12\t98.9184\t4\t2.5\r\n"
                          "C\t13\t13.0034\t1.0816\t3\t2.6\n"
                          "N\t14\t14.0031\n"
                          "O\t16\t15.9949\t99.758\t2\t3.5\n");
    calc.readElementTable(in);
    const auto& table = calc.getElementTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("H"), std::make_pair(1u, 2.2));
    EXPECT_EQ(table.at("C"), std::make_pair(3u, 2.6));
}

TEST(ElementTable, MalformedFieldEndsTheTable)
{
    // A field read only in part must not shift the following fields into
    // the wrong columns, nor a negative valence wrap around.
    const char* rows[] = {
        "C 12 12 98.9184 4.5 2.5",
        "C 12 12 98.9184 -4 2.5",
        "C 12x 12 98.9184 4 2.5",
        "C 12 12,0 98.9184 4 2.5",
        "C 12 12 98.9184 4 2.5x",
    };
    // The mass columns are not kept in the table, yet a malformed value there ends the reading
    // just the same. The valid O row that follows must stay out.
    for (const char* row : rows) {
        structureCalculator calc;
        std::istringstream in(std::string("H 1 1.007825 99.9844 1 2.2\n") + row + "\nO 16 15.9949 99.758 2 3.5\n");
        calc.readElementTable(in);
        const auto& table = calc.getElementTable();
        EXPECT_EQ(table.size(), 1u) << row;
        EXPECT_EQ(table.count("H"), 1u) << row;
    }
}

TEST(CutSets, CountsInSixtyFourBits)
{
    // Sum of binomials C(n,1) + ... + C(n,k) by Pascal's rule, a second way
    // to the closed form the worker uses.
    auto choose = [](std::int64_t n, int k) {
        // After pass i, row[j] holds C(i, j). The inner loop runs downwards so that row[j - 1]
        // still belongs to the previous pass; upwards, the same item would be counted more than
        // once.
        std::vector<std::int64_t> row(k + 1, 0);
        row[0] = 1;
        for (std::int64_t i = 1; i <= n; ++i)
            for (int j = k; j >= 1; --j)
                row[j] += row[j - 1];
        return row;
    };
    auto expected = [&](std::int64_t n, int maxCut) {
        const auto row = choose(n, 4);
        // Limits below 3 still count up to three bonds, and limits above 4 stop at four. Ten bonds
        // give 10 + 45 + 120 = 175, and 385 with the 210 sets of four.
        return row[1] + row[2] + row[3] + (maxCut > 3 ? row[4] : 0);
    };
    auto spectrum = calctest::spectrumOf({{44, 100}, {45, 3}});
    // Propane has ten bonds.
    for (int maxCut : {1, 2, 3, 4, 5}) {
        structureCalculator calc(propane(), spectrum, 44, maxCut);
        EXPECT_EQ(calc.getCutSetCount(), maxCut > 3 ? 385 : 175) << maxCut;
    }
    // C100H202 has 301 bonds: the four-bond count overflows 32-bit products.
    moleculeStructure::AtomList atoms;
    // 99 bonds join the carbons and 202 lead to the added hydrogens. The product 301*300*299*298
    // is about 8.0e9, beyond 32 bits, although its 24th part would fit.
    moleculeStructure::BondList bonds;
    for (int i = 0; i < 100; ++i) {
        atoms.push_back({"C", {1.0 * i, (i % 2) * 0.5}});
        if (i > 0)
            bonds.push_back({{i, i + 1}, 1});
    }
    auto chain = boost::make_shared<moleculeStructure>(atoms, bonds);
    ASSERT_EQ(lemon::countEdges(*chain->getGraph()), 301);
    structureCalculator calc(chain, spectrum, 44, 4);
    EXPECT_EQ(calc.getCutSetCount(), expected(301, 4));
}

TEST(CutSets, CountsBeyondSixtyFourBitProductsAreExactOrRefused)
{
    // Pascal's rule by additions only: no product that could leave 64 bits.
    auto upToFour = [](std::int64_t n) {
        // Every entry only grows towards its final value, so if the final counts fit into 64 bits,
        // no intermediate sum can overflow.
        std::int64_t row[5] = {1, 0, 0, 0, 0};
        for (std::int64_t i = 1; i <= n; ++i)
            for (int j = 4; j >= 1; --j)
                row[j] += row[j - 1];
        return row[1] + row[2] + row[3] + row[4];
    };
    // Lone N and O atoms become ammonia and water: 3 and 2 bonds each.
    auto molecules = [](int ammonias, int waters) {
        // Atoms lie on a grid of 200 per line so that no two share a position. No bonds are
        // listed; all of them come from the added hydrogens.
        moleculeStructure::AtomList atoms;
        for (int i = 0; i < ammonias + waters; ++i)
            atoms.push_back({i < ammonias ? "N" : "O", {1.0 * (i % 200), 1.0 * (i / 200)}});
        return boost::make_shared<moleculeStructure>(atoms, moleculeStructure::BondList());
    };
    auto spectrum = calctest::spectrumOf({{17, 100}, {18, 3}});
    struct Case {
        int ammonias, waters;
        std::int64_t bonds;
    };
    // n(n-1)(n-2)(n-3) leaves 64 bits from 55,111 bonds; the count itself
    // does from 121,977.
    for (const Case& c : {Case{18369, 2, 55111}, Case{40658, 1, 121976}}) {
        auto mol = molecules(c.ammonias, c.waters);
        ASSERT_EQ(lemon::countEdges(*mol->getGraph()), c.bonds);
        structureCalculator calc(mol, spectrum, 17, 4);
        EXPECT_EQ(calc.getCutSetCount(), upToFour(c.bonds)) << c.bonds;
    }
    // A fixed value checks the helper itself. It lies just below the 64-bit maximum of
    // 9223372036854775807, and one more bond adds C(121976, 3), about 3.0e14, which exceeds the
    // room left.
    EXPECT_EQ(upToFour(121976), 9223148193120579726LL);

    auto tooMany = molecules(40659, 0);
    ASSERT_EQ(lemon::countEdges(*tooMany->getGraph()), 121977);
    structureCalculator calc(tooMany, spectrum, 17, 4);
    // The largest 64-bit value stands for a count that does not fit; the run below refuses such a
    // molecule instead of enumerating.
    EXPECT_EQ(calc.getCutSetCount(), std::numeric_limits<std::int64_t>::max());
    int finished = 0;
    // Connected before the run, as the signal is sent during it. A refused run must still report
    // its end exactly once, or a waiting receiver would hang.
    QObject::connect(&calc, &structureCalculator::calculationFinished, [&] { ++finished; });
    testing::internal::CaptureStderr();
    calc.runCalculation();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(calc.hasFailed());
    EXPECT_EQ(calc.getFailureMessage(), "Too many cut sets to enumerate: the molecule has 121977 bonds");
    // A failed run leaves an empty list, not a null pointer, so callers can read the results
    // without a special case.
    ASSERT_TRUE(calc.getResults());
    EXPECT_TRUE(calc.getResults()->empty());
    // Up to three bonds the count still fits.
    structureCalculator three(tooMany, spectrum, 17, 3);
    // Needs the 64-bit type: n * (n - 1) alone is about 1.5e10. The triple product, about 1.8e15,
    // still fits.
    const std::int64_t n = 121977;
    EXPECT_EQ(three.getCutSetCount(), n + n * (n - 1) / 2 + n * (n - 1) * (n - 2) / 6);
}

TEST(CutSets, FactorialAndFallingProduct)
{
    // factorial returns 0 for 0, not the mathematical 1, so code that divides by it has to keep 0
    // out.
    EXPECT_EQ(structureCalculator::factorial(0), 0);
    EXPECT_EQ(structureCalculator::factorial(1), 1);
    EXPECT_EQ(structureCalculator::factorial(5), 120);
    EXPECT_EQ(structureCalculator::factorial(15), 1307674368000LL);
    // The product of the integers above the second argument up to the first: 10*9*8 = 720, which
    // is 10!/7! without computing either factorial. When the range is empty, as for (4, 4) or (3,
    // 5), the result is 1.
    EXPECT_EQ(structureCalculator::fallingProduct(10, 7), 720);
    EXPECT_EQ(structureCalculator::fallingProduct(4, 4), 1);
    EXPECT_EQ(structureCalculator::fallingProduct(3, 5), 1);
}

TEST(TargetCluster, LastClusterHoldingTheExactTargetWins)
{
    const std::list<structureCalculator::IonList> clusters = {
        {{99, 1}, {100, 5}, {101, 2}}, {{100, 7}, {101, 2}}, {{149, 2}, {150, 9}}, {{200.001f, 3}, {201, 1}}};
    // 100 occurs in two clusters and the later one is returned. The target may stand anywhere in
    // its cluster, as 150 does, and the ions below it are returned too. Without an exact match the
    // result is empty.
    const std::pair<int, structureCalculator::IonList> rows[] = {
        {100, {{100, 7}, {101, 2}}},
        {99, {{99, 1}, {100, 5}, {101, 2}}},
        {150, {{149, 2}, {150, 9}}},
        {200, {}},  // 200.001 is not the target
        {42, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(structureCalculator::selectTargetClusters(clusters, row.first), row.second) << row.first;
}

TEST(ResultRecord, CopiesShareMapIdsFormulaAndErrors)
{
    // Declared before the map built on it, so it is destroyed after it.
    lemon::ListGraph g;
    g.addNode();
    boost::shared_ptr<resultFragment::ComponentMap> map(new resultFragment::ComponentMap(g, 0));
    boost::shared_ptr<std::vector<double> > errors(new std::vector<double>{100, 2.5});
    std::vector<int> ids = {0, 2};
    std::string formula = "C2H5O1";
    boost::dynamic_bitset<> atoms(4);
    atoms.set(1);
    resultFragment made(map, ids, formula, 0.97, "C1C2", 2.5, 2.5, errors, "3", atoms, "Yes");
    // The constructor shares map and errors, but owns its ids and formula.
    EXPECT_EQ(made.componentMap, map);
    EXPECT_EQ(made.errors, errors);
    // Changing the originals after construction would show through if the record merely referred
    // to them.
    ids.push_back(7);
    formula += "X";
    EXPECT_EQ(*made.componentIds, (std::vector<int>{0, 2}));
    EXPECT_EQ(*made.formula, "C2H5O1");

    resultFragment copy = made;
    // Default-constructed first, so that assignment is tested separately from copy construction.
    resultFragment assigned;
    assigned = made;
    // The map, ids, formula and errors are compared as pointers: copies refer to the same objects,
    // and a change made through one record is seen in all. The atom set and the texts are compared
    // by value.
    for (const resultFragment* r : {&copy, &assigned}) {
        EXPECT_EQ(r->componentMap, made.componentMap);
        EXPECT_EQ(r->componentIds, made.componentIds);
        EXPECT_EQ(r->formula, made.formula);
        EXPECT_EQ(r->errors, made.errors);
        EXPECT_EQ(r->atomSet, atoms);
        EXPECT_EQ(r->backboneAtoms, "C1C2");
        EXPECT_EQ(r->cutSize, "3");
        EXPECT_EQ(r->evenElectron, "Yes");
    }
}

} // namespace
