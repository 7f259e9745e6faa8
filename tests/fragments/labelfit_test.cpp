// Label enrichment fit: correction fit, formula-based fit and replicate
// summary. Expected values are worked by hand (or with a closed form for the
// least-squares solution) rather than taken from the code.

#include "fragments/labelFitResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::vector<double> MID;
typedef std::vector<MID> MIDList;

const double kQ = 0.010934;

void expectNotComputed(const labelFitResult& r)
{
    EXPECT_EQ(r.getValue(), -1.0);
    EXPECT_EQ(r.getValues(), MID({-1.0}));
    EXPECT_EQ(r.getCI(), MID({-1.0}));
}

void expectNear(const MID& expected, const MID& actual, double tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "entry " << i;
}

// L = X c for a lower-triangular square X given row by row.
MID apply(const std::vector<MID>& X, const MID& c)
{
    MID y(X.size(), 0.0);
    for (std::size_t r = 0; r < X.size(); ++r)
        for (std::size_t l = 0; l < c.size(); ++l)
            y[r] += X[r][l] * c[l];
    return y;
}

double sum(const MID& v)
{
    double s = 0.0;
    for (double x : v)
        s += x;
    return s;
}

TEST(LabelFitResult, DefaultIsNotComputed)
{
    expectNotComputed(labelFitResult());
}

TEST(LabelFitResult, CorrectionFitWorkedExample)
{
    // X = [[0.9, 0], [0.1, 0.908945]]: c0 = 0.6 / 0.9, c1 = (0.4 - 0.1 c0) / 0.908945.
    const labelFitResult r(MID{0.6, 0.4}, MID{0.9, 0.1}, kQ);
    expectNear({0.666667, 0.366726}, r.getValues(), 5e-7);
    EXPECT_NEAR(r.getValue(), 1.0, 1e-12);
    EXPECT_EQ(r.getCI(), MID({-1.0, -1.0}));
}

TEST(LabelFitResult, CorrectionFitNormalizesAndRecoversShiftedMixture)
{
    // Without correction the columns are plain shifts of U, so a labelled
    // pattern made by convolving U with c is fitted exactly. Raw intensities
    // are normalised first: U sums to 1 after that, the truncated L to 0.945.
    const MID c{0.5, 0.3, 0.2};
    const labelFitResult r(MID{400, 315, 230}, MID{800, 150, 50}, 0.0);
    expectNear({c[0] / 0.945, c[1] / 0.945, c[2] / 0.945}, r.getValues(), 1e-12);
    EXPECT_NEAR(r.getValue(), 1.0, 1e-12);
    EXPECT_EQ(r.getCI(), MID({-1.0, -1.0, -1.0}));
}

TEST(LabelFitResult, CorrectionRaisesMPlusZeroAndLowersMPlusOnePerLabelAtom)
{
    // U = {0.9, 0.1, 0}, q = 0.010934, entries worked out by hand:
    // one label atom: 0.9 + q*0.9/(1/9 + 1 - q) and 0.1 - 0.9*q/(1/9 + 1 - q);
    // two label atoms: 0.9 + 2q*0.9/(1/9 + 1 - 2q).
    const std::vector<MID> X{{0.9, 0.0, 0.0},
                             {0.1, 0.9089445598355174, 0.0},
                             {0.0, 0.0910554401644826, 0.9180686935719279}};
    const MID c{0.2, 0.3, 0.5};
    const MID L = apply(X, c);
    const double s = sum(L);
    const labelFitResult r(L, MID{0.9, 0.1, 0.0}, kQ);
    expectNear({c[0] / s, c[1] / s, c[2] / s}, r.getValues(), 1e-9);
    EXPECT_NEAR(r.getValue(), 1.0, 1e-9);
}

TEST(LabelFitResult, CorrectionFitOfLengthOneHasUndefinedDetermination)
{
    const labelFitResult r(MID{5.0}, MID{7.0}, kQ);
    EXPECT_EQ(r.getValues(), MID({1.0}));
    EXPECT_TRUE(std::isnan(r.getValue())); // TSS of a single observation is 0
    EXPECT_EQ(r.getCI(), MID({-1.0}));
}

TEST(LabelFitResult, TwoLabelledAgainstOneUnlabelledUsesTwoDegreesOfFreedom)
{
    // Stacked identical blocks: the solution fits the mean labelled MID
    // {0.55, 0.45}; chi^2 = 4 * 0.05^2, TSS = 0.02, cov = (chi^2/2) (X'X)^-1
    // with X'X = 2 [[0.82, 0.09], [0.09, 0.81]], t(0.9, 2 df) = 1.885618.
    const labelFitResult r(MIDList{{0.6, 0.4}, {0.5, 0.5}}, MIDList{{0.9, 0.1}}, 0.0);
    expectNear({0.55 / 0.9, (0.45 - 0.1 * 0.55 / 0.9) / 0.9}, r.getValues(), 1e-12);
    EXPECT_NEAR(r.getValue(), 0.5, 1e-12);
    const double t = 1.885618083;
    const double s2 = 0.01 / 2.0;
    const double det = 0.82 * 0.81 - 0.09 * 0.09;
    expectNear({t * std::sqrt(s2 / 2.0 * 0.81 / det), t * std::sqrt(s2 / 2.0 * 0.82 / det)}, r.getCI(), 1e-8);
}

TEST(LabelFitResult, CorrectionFitWithoutDataOrMPlusZeroIsNotComputed)
{
    struct Case {
        const char* name;
        MIDList labelled;
        MIDList unlabelled;
    };
    const std::vector<Case> cases{
        {"no labelled MID", {}, {{0.9, 0.1}}},
        {"no unlabelled MID", {{0.6, 0.4}}, {}},
        {"empty first labelled MID", {{}}, {{0.9, 0.1}}},
        {"unlabelled M+0 is zero", {{0.6, 0.4}}, {{0.0, 1.0}}},
        {"unlabelled window without intensity", {{0.6, 0.4}}, {{0.0, 0.0}}},
        {"second unlabelled M+0 is zero", {{0.6, 0.4}}, {{0.9, 0.1}, {0.0, 0.3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNotComputed(labelFitResult(c.labelled, c.unlabelled, kQ));
    }
}

TEST(LabelFitResult, LabelledWindowWithoutIntensityGivesNotANumber)
{
    const labelFitResult r(MID{0.0, 0.0}, MID{0.9, 0.1}, kQ);
    ASSERT_EQ(r.getValues().size(), 2u);
    EXPECT_TRUE(std::isnan(r.getValues()[0]));
    EXPECT_TRUE(std::isnan(r.getValues()[1]));
}

TEST(LabelFitResult, ShorterMidsThanTheFirstLabelledOneAreRefused)
{
    EXPECT_THROW(labelFitResult(MID{0.6, 0.4, 0.1}, MID{0.9, 0.1}, kQ), std::out_of_range);
    EXPECT_THROW(labelFitResult(MIDList{{0.6, 0.4}, {1.0}}, MIDList{{0.9, 0.1}}, kQ), std::out_of_range);
}

// Table with 1 % 13C, so the natural patterns are simple binomials.
tools::NaturalMIDCalculator smallCalculator()
{
    return tools::NaturalMIDCalculator(std::string("C 12 12.0 99\nC 13 13.003355 1\nH 1 1.007825 100\n"));
}

TEST(LabelFitResult, FormulaFitTakesTracerAtomsOutColumnByColumn)
{
    // Columns: C2 {0.9801, 0.0198, 0.0001}, C1 {0.99, 0.01, 0} shifted by 1,
    // C0 {1, 0, 0} shifted by 2; L = 0.2 C2 + 0.3 C1' + 0.5 C0'' sums to 1.
    const tools::NaturalMIDCalculator calc = smallCalculator();
    const MID L{0.2 * 0.9801, 0.2 * 0.0198 + 0.3 * 0.99, 0.2 * 0.0001 + 0.3 * 0.01 + 0.5};
    const labelFitResult r(L, "C2H4", calc, "C");
    expectNear({0.2, 0.3, 0.5}, r.getValues(), 1e-12);
    EXPECT_NEAR(r.getValue(), 1.0, 1e-12);
    EXPECT_EQ(r.getCI(), MID({-1.0, -1.0, -1.0}));
}

TEST(LabelFitResult, FormulaFitWithoutTracerInFormulaShiftsOnePattern)
{
    // Every column is the C2 pattern; L made from it sums to 0.99002 once cut
    // to three entries, so the normalised fit returns c / 0.99002.
    const tools::NaturalMIDCalculator calc = smallCalculator();
    const MID p{0.9801, 0.0198, 0.0001};
    const MID c{0.2, 0.3, 0.5};
    const MID L{c[0] * p[0], c[0] * p[1] + c[1] * p[0], c[0] * p[2] + c[1] * p[1] + c[2] * p[0]};
    const double s = sum(L);
    ASSERT_NEAR(s, 0.99002, 1e-12);
    for (const std::string tracer : {"H", ""}) {
        SCOPED_TRACE("tracer '" + tracer + "'");
        // H has no isotopes here, so taking it out changes nothing either.
        const labelFitResult r(L, "C2H4", calc, tracer);
        expectNear({c[0] / s, c[1] / s, c[2] / s}, r.getValues(), 1e-12);
    }
    const labelFitResult absent(L, "C2", calc, "N");
    expectNear({c[0] / s, c[1] / s, c[2] / s}, absent.getValues(), 1e-12);
}

TEST(LabelFitResult, FormulaFitFailuresAndEmptyInput)
{
    const tools::NaturalMIDCalculator calc = smallCalculator();
    expectNotComputed(labelFitResult(MIDList{}, "C2", calc, "C"));
    EXPECT_THROW(labelFitResult(MID{0.5, 0.5}, "c2", calc, "C"), tools::MIDCalculatorException);
    EXPECT_THROW(labelFitResult(MID{0.5, 0.5}, "C2Xe", calc, "C"), tools::MIDCalculatorException);
    EXPECT_THROW(labelFitResult(MIDList{{0.5, 0.5}, {1.0}}, "C2", calc, "C"), std::out_of_range);
}

TEST(LabelFitResult, ReplicateSummaryWorkedExample)
{
    // Normalised {0.5, 0.5} and {0.25, 0.75}: s = 0.25 / sqrt(2) per shift.
    const labelFitResult r(MIDList{{1, 1}, {1, 3}});
    expectNear({0.375, 0.625}, r.getValues(), 1e-12);
    const double half = 1.96 * (0.25 / std::sqrt(2.0)) / std::sqrt(2.0);
    expectNear({half, half}, r.getCI(), 1e-12);
    EXPECT_NEAR(half, 0.245, 5e-4);
    EXPECT_EQ(r.getValue(), -1.0);
}

TEST(LabelFitResult, ReplicateSummaryEdgeCases)
{
    // A single sample has no half-width; a later, shorter MID leaves the
    // higher shifts with the samples they have.
    const labelFitResult single(MIDList{{1, 3}});
    EXPECT_EQ(single.getValues(), MID({0.25, 0.75}));
    EXPECT_EQ(single.getCI(), MID({-1.0, -1.0}));

    const labelFitResult shorter(MIDList{{1, 1}, {1, 3}, {2}});
    ASSERT_EQ(shorter.getValues().size(), 2u);
    EXPECT_NEAR(shorter.getValues()[0], (0.5 + 0.25 + 1.0) / 3.0, 1e-12);
    EXPECT_NEAR(shorter.getValues()[1], 0.625, 1e-12);

    EXPECT_THROW(labelFitResult(MIDList{}), std::out_of_range);
    EXPECT_THROW(labelFitResult(MIDList{{1, 1}, {1, 1, 1}}), std::out_of_range);
}

TEST(LabelFitResult, HelpersNormalizeAndCompareClusterIntensity)
{
    MID mid{2, 6};
    EXPECT_EQ(&normalizeMID(mid), &mid);
    EXPECT_EQ(mid, MID({0.25, 0.75}));

    const reducedFragment big(gcms::IonCluster{{100.0f, 50}, {101.0f, 10}});
    const reducedFragment same(gcms::IonCluster{{200.0f, 40}, {201.0f, 20}});
    const reducedFragment small(gcms::IonCluster{{300.0f, 30}, {301.0f, 5}});
    EXPECT_TRUE(compareIntensity(big, same)); // equal sums: not below
    EXPECT_TRUE(compareIntensity(same, big));
    EXPECT_TRUE(compareIntensity(big, small));
    EXPECT_FALSE(compareIntensity(small, big));
}

} // namespace
