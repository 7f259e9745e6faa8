/*
 * Checks formula parsing, mass sums and isotope patterns by setting each result against a second
 * way to the same value: slow expansion, a closed formula or hand arithmetic. Tests that need real
 * isotope data share the calculator that embedded() builds on first use. Expected patterns come
 * from expandedMID, which multiplies out referencePatterns one atom at a time, and expectNear
 * compares them entry by entry. Refusals pass through failureOf, which turns the exception into
 * its message so that the exact wording can be compared.
 */
#include "fragments/NaturalMIDCalculator.h"

#include "fragments/Resources.h"
#include "fragments/addNitrogenConstraint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using tools::MIDCalculatorException;
using tools::NaturalMIDCalculator;

namespace {

// The function-local static is built once, on the first call, and C++ makes that step thread-safe.
// Handing out a const reference keeps one test from altering the table under another.
const NaturalMIDCalculator& embedded()
{
    static const NaturalMIDCalculator calc = NaturalMIDCalculator::fromEmbeddedTable();
    return calc;
}

// Message of the MIDCalculatorException that `f` throws; fails the test when
// nothing or something else is thrown.
template <typename F>
std::string failureOf(F f)
{
    // Creating the exception also writes its message to stderr, so the output is captured to keep
    // the test log readable. GoogleTest allows one stderr capture at a time, so `f` must not start
    // its own.
    testing::internal::CaptureStderr();
    // This text equals none of the expected messages, so a call that returns normally shows up as
    // a readable mismatch in the caller's EXPECT_EQ.
    std::string message = "<nothing thrown>";
    try {
        f();
    } catch (const MIDCalculatorException& e) {
        message = e.getMessage();
    }
    testing::internal::GetCapturedStderr();
    return message;
}

// Element patterns written out from the published isotope table: nominal mass
// (exact mass rounded) and abundance in percent, plus the heaviest exact mass.
struct Pattern {
    // Percentages stand as listed and need not add up to 100; the three Cd entries give 9.67.
    std::vector<std::pair<int, long double> > isotopes;
    // Enters only the default length, never the pattern itself.
    double heaviest;
};

const std::map<std::string, Pattern>& referencePatterns()
{
    // Holds just the elements that the expansion cases use; a case with another symbol needs an
    // entry here, or at() in expandedMID throws.
    static const std::map<std::string, Pattern> patterns = {
        {"H", {{{1, 99.9844L}, {2, 0.0156L}}, 2.0141}},
        {"C", {{{12, 98.9184L}, {13, 1.0816L}}, 13.0034}},
        {"N", {{{14, 99.6337L}, {15, 0.3663L}}, 15.0001}},
        {"O", {{{16, 99.758L}, {17, 0.038L}, {18, 0.204L}}, 17.9992}},
        {"Si", {{{28, 92.22L}, {29, 4.69L}, {30, 3.09L}}, 29.974}},
        {"S", {{{32, 95.039L}, {33, 0.749L}, {34, 4.197L}, {36, 0.015L}}, 35.967}},
        {"Cl", {{{35, 75.77L}, {37, 24.23L}}, 36.966}},
        {"Cd", {{{106, 1.215L}, {108, 0.875L}, {116, 7.58L}}, 115.905}},
        // 111.05 is the table's Sn-112 mass, so tin's lightest form is 111.
        {"Sn", {{{111, 0.9L}, {114, 0.6L}, {115, 0.4L}, {116, 14.1L}, {117, 7.5L},
                 {118, 24L}, {119, 8.6L}, {120, 33L}, {122, 4.8L}, {124, 6.1L}}, 123.905}},
    };
    return patterns;
}

// Expands the product of the element polynomials in full, in long double,
// then cuts it to `length` entries (0: the default length).
std::vector<double> expandedMID(const std::map<std::string, int>& formula, std::size_t length)
{
    // Keys are total nominal masses and values are probabilities. Starting from mass 0 with
    // probability 1 is the empty product, so the map is never empty.
    std::map<int, long double> poly = {{0, 1.0L}};
    double heaviest = 0.0;
    for (const auto& element : formula) {
        const Pattern& p = referencePatterns().at(element.first);
        heaviest += element.second * p.heaviest;
        // One multiplication per atom, without powers or squaring, keeps this route independent of
        // the shortcuts in the code under test.
        for (int i = 0; i < element.second; ++i) {
            std::map<int, long double> next;
            // Masses add and probabilities multiply, and += merges combinations of equal mass. For
            // C2, mass 25 is reached twice: 2 * 0.989184 * 0.010816 = 0.021398.
            for (const auto& term : poly)
                for (const auto& iso : p.isotopes)
                    next[term.first + iso.first] += term.second * iso.second / 100.0L;
            poly.swap(next);
        }
    }
    // One entry for each whole mass from 0 to the heaviest. C3H9Si weighs at most 39.0102 +
    // 18.1269 + 29.974 = 87.1111, which gives 88 entries.
    if (length == 0)
        length = static_cast<std::size_t>(std::floor(heaviest)) + 1;
    std::vector<double> mid(length, 0.0);
    // std::map is sorted by key, so the first key is the lightest combination and becomes M+0.
    // Terms past the length are dropped, not folded into the last entry.
    const int lightest = poly.begin()->first;
    for (const auto& term : poly)
        if (static_cast<std::size_t>(term.first - lightest) < length)
            mid[term.first - lightest] = static_cast<double>(term.second);
    return mid;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tol,
                const std::string& what)
{
    // A failed ASSERT leaves only this helper, not the calling test. It must come first, because
    // the loop indexes `actual` by the size of `expected`.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], tol) << what << " at M+" << k;
}

TEST(FormulaParsing, CountsPerSymbol)
{
    typedef NaturalMIDCalculator::ElementCounts Counts;
    // Repeated symbols add up (CH3CH2 has 3 + 2 = 5 H), an upper-case letter starts a new symbol
    // (CL2 is C and L2), and a zero count stays in the map as an entry.
    const std::vector<std::pair<std::string, Counts> > cases = {
        {"CH3CH2", {{"C", 2}, {"H", 5}}},
        {"C", {{"C", 1}}},
        {"C10", {{"C", 10}}},
        {"Cl2", {{"Cl", 2}}},
        {"CL2", {{"C", 1}, {"L", 2}}},
        {"C0H4", {{"C", 0}, {"H", 4}}},
        {"C22H55NO6Si5", {{"C", 22}, {"H", 55}, {"N", 1}, {"O", 6}, {"Si", 5}}},
        {"Si01", {{"Si", 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NaturalMIDCalculator::parseFormula(c.first), c.second) << c.first;
}

TEST(FormulaParsing, RejectsMalformedFormulasEverywhere)
{
    const NaturalMIDCalculator& calc = embedded();
    // The last formula has a valid shape but a count too large for the integer type; it must give
    // the same error as a misspelt one, not a wrapped number.
    for (const std::string f : {"", "c2", "C2 H4", "(CH3)2", "C-2", "C2\n", "H2O+",
                                "C99999999999999999999999"}) {
        const std::string expected = "Invalid formula string: " + f;
        EXPECT_EQ(failureOf([&] { NaturalMIDCalculator::parseFormula(f); }), expected);
        EXPECT_EQ(failureOf([&] { calc.calculateMID(f, 3); }), expected);
        EXPECT_EQ(failureOf([&] { calc.heaviestMass(f); }), expected);
        EXPECT_EQ(failureOf([&] { calc.lightestMass(f); }), expected);
    }
}

TEST(FormulaParsing, AnyLengthGivesCountsOrTheFormulaError)
{
    // A pattern matcher runs out of stack on a few ten thousand tokens; the
    // parser must stay within its contract at any length.
    const std::string carbons(200000, 'C');
    EXPECT_EQ(NaturalMIDCalculator::parseFormula(carbons), (NaturalMIDCalculator::ElementCounts{{"C", 200000}}));
    std::string methyls;
    // 50000 repeats of CH3 give 100000 tokens, with 50000 * 3 = 150000 hydrogens.
    for (int i = 0; i < 50000; ++i)
        methyls += "CH3";
    EXPECT_EQ(NaturalMIDCalculator::parseFormula(methyls),
              (NaturalMIDCalculator::ElementCounts{{"C", 50000}, {"H", 150000}}));
    // The first two strings go wrong only after 200000 good tokens, the third at its first
    // character.
    for (const std::string& bad : {carbons + "2c", carbons + " ", "(" + carbons})
        EXPECT_EQ(failureOf([&] { NaturalMIDCalculator::parseFormula(bad); }), "Invalid formula string: " + bad);
}

TEST(FormulaParsing, AgreesWithTheFormulaPatternsOnRandomText)
{
    // The two patterns of the formula grammar, applied as written, on short
    // random strings over letters, digits and the usual mistakes.
    const std::regex whole("^([A-Z][a-z]?\\d*)+$");
    const std::regex token("([A-Z][a-z]?)(\\d*)");
    const std::string alphabet = "CHOSlia019 ()+-\n\xc3";
    // The fixed seed repeats the run on one standard library. How uniform_int_distribution uses
    // the engine differs between libraries, so the strings may differ elsewhere.
    std::mt19937 random(19);
    // With at most seven characters a count has at most six digits, so no random string can
    // overflow a count, a case that the pattern would accept and the parser refuse.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 7);
    int valid = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string f;
        for (std::size_t n = length(random); n > 0; --n)
            f += alphabet[pick(random)];
        // Stays empty for malformed text. That is also the result wanted from
        // addNitrogenConstraint::parseFormula below, which returns no counts where the
        // calculator's parser throws.
        NaturalMIDCalculator::ElementCounts expected;
        const bool matches = std::regex_match(f, whole);
        if (matches) {
            ++valid;
            for (std::sregex_iterator it(f.begin(), f.end(), token), end; it != end; ++it)
                expected[(*it)[1].str()] += (*it)[2].length() ? std::stoull((*it)[2].str()) : 1u;
        }
        if (matches)
            EXPECT_EQ(NaturalMIDCalculator::parseFormula(f), expected) << f;
        else
            EXPECT_EQ(failureOf([&] { NaturalMIDCalculator::parseFormula(f); }), "Invalid formula string: " + f);
        EXPECT_EQ(addNitrogenConstraint::parseFormula(f), expected) << f;
    }
    // Without this bound the test could pass on malformed strings alone.
    EXPECT_GT(valid, 200);
}

TEST(NaturalMID, WorkedValues)
{
    const NaturalMIDCalculator& calc = embedded();

    const std::vector<double> c = calc.calculateMID("C", 3);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_DOUBLE_EQ(c[0], 0.989184);
    EXPECT_DOUBLE_EQ(c[1], 0.010816);
    EXPECT_EQ(c[2], 0.0);

    // Squares and cross terms: 0.989184^2, 2 * 0.989184 * 0.010816 and 0.010816^2. The tolerance
    // is half a unit in the sixth decimal, the precision of the written values.
    expectNear(calc.calculateMID("C2", 3), {0.978485, 0.021398, 0.000117}, 5e-7, "C2");
    // The chlorine isotopes lie two units apart, so odd shifts stay empty; M+2 is 2 * 0.7577 *
    // 0.2423 = 0.367181.
    expectNear(calc.calculateMID("Cl2", 5), {0.574109, 0, 0.367181, 0, 0.058709}, 5e-7, "Cl2");

    // Length 0 asks for the default: floor(13.0034) + 1 = 14 entries.
    const std::vector<double> defaultC = calc.calculateMID("C", 0);
    ASSERT_EQ(defaultC.size(), 14u);
    EXPECT_DOUBLE_EQ(defaultC[0], 0.989184);
    EXPECT_DOUBLE_EQ(defaultC[1], 0.010816);
    for (std::size_t k = 2; k < defaultC.size(); ++k)
        EXPECT_EQ(defaultC[k], 0.0) << k;

    EXPECT_EQ(calc.calculateMID("C3H9Si1", 0).size(), 88u);
    // With no atoms the heaviest mass is 0, which leaves one entry holding the empty product.
    EXPECT_EQ(calc.calculateMID("C0", 0), std::vector<double>{1.0});
    // A zero count makes no lookup: the unknown symbol does not fail.
    expectNear(calc.calculateMID("Xx0C", 2), {0.989184, 0.010816}, 1e-15, "Xx0C");
}

TEST(NaturalMID, EqualsPolynomialExpansion)
{
    const NaturalMIDCalculator& calc = embedded();
    struct Case {
        std::string formula;
        // Written by hand instead of parsed from the formula, so a parsing error cannot cancel
        // itself out in the comparison.
        std::map<std::string, int> counts;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"C", {{"C", 1}}, 3},
        {"C2", {{"C", 2}}, 3},
        {"Cl2", {{"Cl", 2}}, 5},
        {"C3H9Si1", {{"C", 3}, {"H", 9}, {"Si", 1}}, 5},
        {"C3H9Si", {{"C", 3}, {"H", 9}, {"Si", 1}}, 0},
        {"C9H17O4Si2", {{"C", 9}, {"H", 17}, {"O", 4}, {"Si", 2}}, 6},
        {"C13H31O3Si3", {{"C", 13}, {"H", 31}, {"O", 3}, {"Si", 3}}, 8},
        {"C22H55NO6Si5", {{"C", 22}, {"H", 55}, {"N", 1}, {"O", 6}, {"Si", 5}}, 10},
        {"C22H55NO6Si5", {{"C", 22}, {"H", 55}, {"N", 1}, {"O", 6}, {"Si", 5}}, 0},
        {"C2H6OS", {{"C", 2}, {"H", 6}, {"O", 1}, {"S", 1}}, 6},
        {"C6H4Cl2S2", {{"C", 6}, {"H", 4}, {"Cl", 2}, {"S", 2}}, 12},
        {"CdCl2", {{"Cd", 1}, {"Cl", 2}}, 0},
        {"SnH4", {{"Sn", 1}, {"H", 4}}, 16},
        {"HCHO", {{"C", 1}, {"H", 2}, {"O", 1}}, 4},
        // Counts large enough for the squaring path.
        {"C65", {{"C", 65}}, 0},
        {"C100H202O3", {{"C", 100}, {"H", 202}, {"O", 3}}, 12},
        {"Si70S67", {{"Si", 70}, {"S", 67}}, 40},
    };
    for (const Case& c : cases) {
        const std::vector<double> expected = expandedMID(c.counts, c.length);
        const std::string what = c.formula + " length " + std::to_string(c.length);
        expectNear(calc.calculateMID(c.formula, c.length), expected, 1e-12, what);

        NaturalMIDCalculator::ElementCounts counts;
        for (const auto& e : c.counts)
            counts[e.first] = static_cast<std::size_t>(e.second);
        // Starts with the wrong size and content: the call must replace both, not add to what is
        // there.
        std::vector<double> reused(3, 42.0);
        calc.calculateMID(counts, c.length, reused);
        expectNear(reused, expected, 1e-12, what + " (counts)");
    }
}

TEST(NaturalMID, LengthOneAndUnnormalisedSums)
{
    const NaturalMIDCalculator& calc = embedded();
    // With one entry, only the molecule made wholly of lightest isotopes is left, so the value is
    // a plain product of powers.
    const double lightestForms =
        std::pow(0.989184, 9) * std::pow(0.999844, 17) * std::pow(0.99758, 4) * std::pow(0.9222, 2);
    expectNear(calc.calculateMID("C9H17O4Si2", 1), {lightestForms}, 1e-14, "length 1");

    // Cd lists only three isotopes (9.67 %); nothing rescales that.
    double sum = 0.0;
    for (double v : calc.calculateMID("Cd", 0))
        sum += v;
    EXPECT_NEAR(sum, 0.0967, 1e-15);
}

TEST(NaturalMID, HugeCountsFollowTheBinomialLaw)
{
    // For Hc: M+k = C(c, k) p^(c-k) q^k with p, q the H abundances.
    const NaturalMIDCalculator& calc = embedded();
    const double c = 100000.0;
    const std::vector<double> mid = calc.calculateMID("H100000", 4);
    ASSERT_EQ(mid.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        // Worked in logarithms, with lgamma(n + 1) = ln n!, because the factorial of 100000 is far
        // beyond the range of a double.
        const double expected = std::exp(std::lgamma(c + 1) - std::lgamma(k + 1.0) - std::lgamma(c - k + 1)
                                         + (c - k) * std::log(0.999844) + k * std::log(0.000156));
        // The ratio is compared because the values are small: M+0 is about 1.7e-7, where an
        // absolute tolerance would hide a large relative error.
        EXPECT_NEAR(mid[k] / expected, 1.0, 1e-9) << "M+" << k;
    }
}

TEST(NaturalMID, LightestAndHeaviestMass)
{
    const NaturalMIDCalculator& calc = embedded();
    EXPECT_NEAR(calc.lightestMass("C3H9Si"), 3 * 12.0 + 9 * 1.007825 + 27.977, 1e-12);
    EXPECT_NEAR(calc.heaviestMass("C3H9Si"), 3 * 13.0034 + 9 * 2.0141 + 29.974, 1e-12);
    // The unknown symbol has count 0 and must be skipped before any lookup.
    EXPECT_NEAR(calc.heaviestMass(NaturalMIDCalculator::ElementCounts{{"Cl", 2}, {"Xx", 0}}),
                2 * 36.966, 1e-12);
    EXPECT_NEAR(calc.lightestMass("Sn"), 111.05, 1e-12);
}

TEST(NaturalMID, UnknownSymbolsAndBadMasses)
{
    const NaturalMIDCalculator& calc = embedded();
    EXPECT_EQ(failureOf([&] { calc.calculateMID("CL2", 3); }), "No such symbol: L");
    EXPECT_EQ(failureOf([&] { calc.calculateMID("CL2", 0); }), "No such symbol: L");
    EXPECT_EQ(failureOf([&] { calc.heaviestMass("CH4Xx"); }), "No such symbol: Xx");
    EXPECT_EQ(failureOf([&] { calc.lightestMass("Rb"); }), "No such symbol: Rb");

    // A mass beyond the range of whole 32-bit numbers has no nominal shift.
    std::istringstream text("X 1 5 50\nX 2 1e12 50\nY 1 -3e10 100\n");
    // Starts empty, so the rows read next are its whole table.
    NaturalMIDCalculator odd{std::string()};
    odd.readTable(text, true);
    EXPECT_EQ(failureOf([&] { odd.calculateMID("X", 3); }), "Invalid isotope mass!");
    EXPECT_EQ(failureOf([&] { odd.calculateMID("Y", 3); }), "Invalid isotope mass!");
    EXPECT_EQ(failureOf([&] { odd.calculateMID("Y", 0); }), "Invalid isotope mass!");
    // Exact masses need no rounding to a whole number, so the same row still works here: 2 * 1e12.
    EXPECT_DOUBLE_EQ(odd.heaviestMass("X2"), 2e12);

    std::vector<double> untouched = {7.0};
    // C is known and Q is not, so the failure could come halfway through; the output vector must
    // keep its old content all the same.
    EXPECT_EQ(failureOf([&] { calc.calculateMID(NaturalMIDCalculator::ElementCounts{{"C", 1}, {"Q", 1}}, 3, untouched); }),
              "No such symbol: Q");
    EXPECT_EQ(untouched, std::vector<double>{7.0});
}

TEST(NaturalMID, HeavyFormulasAndLongLengthsAreRefusedBeforeAllocating)
{
    // One entry per mass unit: "Yb963296" would ask for 1.36 GB at once and
    // "S888887" for half a minute of work.
    const NaturalMIDCalculator& calc = embedded();
    // C7679H74 weighs 99853.1086 + 149.0434 = 100002.152, one hydrogen more than the accepted
    // formula below.
    for (const char* heavy : {"Yb963296", "S888887", "C7679H74"})
        EXPECT_EQ(failureOf([&] { calc.calculateMID(heavy, 0); }), "Heaviest mass above 100000!") << heavy;
    EXPECT_EQ(failureOf([&] { calc.calculateMID("C", 100001); }), "MID length above 100000!");
    std::vector<double> untouched = {7.0};
    EXPECT_EQ(failureOf([&] { calc.calculateMID(NaturalMIDCalculator::ElementCounts{{"Yb", 963296}}, 0, untouched); }),
              "Heaviest mass above 100000!");
    EXPECT_EQ(untouched, std::vector<double>{7.0});

    // At the bound: 7679 * 13.0034 + 73 * 2.0141 = 100000.1379.
    const std::vector<double> atBound = calc.calculateMID("C7679H73", 0);
    // The fraction above 100000 does not count against the bound: floor(100000.1379) + 1 = 100001
    // entries.
    ASSERT_EQ(atBound.size(), 100001u);
    // M+0 is about 5e-37 here, so only a ratio can show an error.
    EXPECT_NEAR(atBound[0] / (std::pow(0.989184, 7679) * std::pow(0.999844, 73)), 1.0, 1e-9);
    EXPECT_EQ(calc.calculateMID("C", 100000).size(), 100000u);
    // A huge count with a short length stays cheap and allowed.
    EXPECT_EQ(calc.calculateMID("S888887", 4).size(), 4u);
}

TEST(NaturalMID, RowsOfOneNominalMassKeepTheLaterRow)
{
    // After sorting, the later of two rows that round to the same nominal mass
    // stands for it alone: a repeated row must not count twice.
    struct Case {
        const char* name;
        const char* table;
        const char* formula;
        // Its size is also the length asked for.
        std::vector<double> expected; // worked by hand
    };
    const std::vector<Case> cases = {
        {"repeated row", "C 12 12 98.9184\nC 13 13.0034 1.0816\nC 13 13.0034 1.0816\n", "C",
         {0.989184, 0.010816, 0.0}},
        // Sorted: 10.2 (50 %), 10.4 (30 %), 11 (20 %); 10.4 replaces 10.2, so
        // X = 0.3 + 0.2 x and X2 = 0.09, 0.12, 0.04.
        {"later row written first", "X 2 10.4 30\nX 3 11.0 20\nX 1 10.2 50\n", "X2", {0.09, 0.12, 0.04}},
        // Equal masses sort by abundance: the 40 % row wins over the 10 % row.
        {"equal masses", "Y 1 7 40\nY 1 7 10\nY 2 8 60\n", "Y", {0.4, 0.6}},
    };
    for (const Case& c : cases) {
        const NaturalMIDCalculator calc{std::string(c.table)};
        expectNear(calc.calculateMID(c.formula, c.expected.size()), c.expected, 1e-15, c.name);
    }
}

TEST(NaturalMID, EmptyTableRefuses)
{
    const NaturalMIDCalculator empty{std::string()};
    EXPECT_TRUE(empty.isEmpty());
    // C0 needs no lookup, yet it is refused, so the empty table is noticed before the counts
    // matter.
    EXPECT_EQ(failureOf([&] { empty.calculateMID("C0", 0); }), "Isotope table is empty!");
    EXPECT_EQ(failureOf([&] { empty.calculateMID("C", 3); }), "Isotope table is empty!");
    EXPECT_EQ(failureOf([&] { empty.heaviestMass("C"); }), "Isotope table is empty!");
    EXPECT_EQ(failureOf([&] { empty.lightestMass("C"); }), "Isotope table is empty!");
    // Parsing needs no table.
    EXPECT_EQ(NaturalMIDCalculator::parseFormula("CH4").at("H"), 4u);
}

TEST(NaturalMID, ConcurrentCallersGetTheSameResults)
{
    const NaturalMIDCalculator& calc = embedded();
    // Both reference results are computed before any thread starts.
    const std::vector<double> big = calc.calculateMID("C22H55NO6Si5", 0);
    const std::vector<double> small = calc.calculateMID("C9H17O4Si2", 6);
    // One int per thread: distinct elements may be written without a lock, which would not hold
    // for vector<bool>.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop goes on changing it; everything else is shared by
    // reference and outlives the threads through the joins below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Compared for exact equality, as the same input must take the same arithmetic
                // steps in any thread.
                if (calc.calculateMID(t % 2 ? "C22H55NO6Si5" : "C9H17O4Si2", t % 2 ? 0 : 6) != (t % 2 ? big : small))
                    ++mismatches[t];
            }
        });
    // Joining must come before `mismatches` is read, and destroying a joinable std::thread would
    // end the program.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(MIDCalculatorException, MemberOfTheFamilyWritingOneLine)
{
    testing::internal::CaptureStderr();
    bool caught = false;
    try {
        throw MIDCalculatorException("No isotopes for element!");
    } catch (const gcms::GCMSScanException& e) {
        caught = e.getMessage() == "No isotopes for element!";
    }
    // Exactly one line: neither throwing nor catching through the base class may write it again.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No isotopes for element!\n");
    EXPECT_TRUE(caught);
}

} // namespace
