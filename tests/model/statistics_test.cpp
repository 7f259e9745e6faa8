#include "gcms/model/Statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using tools::ArithmeticException;

// Expects the routine to fail with exactly this message and to stay silent.
void expectFailure(const std::function<void()>& call, const std::string& message)
{
    testing::internal::CaptureStderr();
    try {
        call();
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    } catch (ArithmeticException e) {
        EXPECT_EQ(e.getMessage(), message);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Statistics, MeanVarianceCovarianceCorrelation)
{
    EXPECT_DOUBLE_EQ(tools::mean({1, 2, 3, 4}), 2.5);
    EXPECT_DOUBLE_EQ(tools::variance({1, 2, 3, 4}), 5.0 / 3.0);
    EXPECT_TRUE(std::isnan(tools::mean({})));
    const double empty = tools::variance({});
    EXPECT_EQ(empty, 0.0);
    EXPECT_TRUE(std::signbit(empty));
    EXPECT_TRUE(std::isnan(tools::variance({7})));

    EXPECT_DOUBLE_EQ(tools::covariance({1, 2, 3}, {2, 4, 6}), 2.0);
    EXPECT_DOUBLE_EQ(tools::correlation({1, 2, 3}, {2, 4, 6}), 1.0);
    EXPECT_DOUBLE_EQ(tools::correlation({1, 2, 3}, {6, 4, 2}), -1.0);
    // Sxy = -1, Sxx = Syy = 2 by hand.
    EXPECT_DOUBLE_EQ(tools::covariance({1, 2, 3}, {2, 1, 1}), -0.5);
    EXPECT_DOUBLE_EQ(tools::correlation({1, 2, 3}, {2, 1, 1}), -0.5 / std::sqrt(1.0 * (1.0 / 3.0)));

    expectFailure([] { tools::covariance({1, 2}, {1, 2, 3}); }, "X and Y must have the same size.");
    expectFailure([] { tools::correlation({1, 2, 3}, {1}); }, "X and Y must have the same size.");
}

TEST(Statistics, PooledMeanAndVarianceMatchTheJoinedSample)
{
    EXPECT_DOUBLE_EQ(tools::pooledMean(2, 1, 4, 3), 3.5);

    struct Case {
        std::vector<double> a, b;
    };
    const Case cases[] = {
        {{1, 3}, {5, 7}},
        {{0.5, 2.25, -1, 8}, {3}},
        {{10, 10.5, 11}, {-2, 0, 2, 4, 6}},
    };
    for (const Case& c : cases) {
        std::vector<double> joined = c.a;
        joined.insert(joined.end(), c.b.begin(), c.b.end());
        const double na = c.a.size(), nb = c.b.size();
        const double va = c.a.size() > 1 ? tools::variance(c.a) : 0.0;
        const double vb = c.b.size() > 1 ? tools::variance(c.b) : 0.0;
        const double m = tools::pooledMean(tools::mean(c.a), na, tools::mean(c.b), nb);
        EXPECT_NEAR(m, tools::mean(joined), 1e-12);
        const double expected = tools::variance(joined);
        // With the pooled mean passed in, and with 0 so that it is derived.
        EXPECT_NEAR(tools::pooledVariance(tools::mean(c.a), va, na, tools::mean(c.b), vb, nb, m), expected, 1e-12);
        EXPECT_NEAR(tools::pooledVariance(tools::mean(c.a), va, na, tools::mean(c.b), vb, nb, 0), expected, 1e-12);
    }
    EXPECT_DOUBLE_EQ(tools::pooledVariance(2, 2, 2, 6, 2, 2, 0), 20.0 / 3.0);

    expectFailure([] { tools::pooledMean(1, 0.5, 2, 0.4); }, "Sum of counts must not be <1.");
    expectFailure([] { tools::pooledVariance(1, 0, 1, 2, 0, 0, 0); }, "Sum of counts must not be <=1.");
    // Means that disagree with the given pooled mean: a truly negative result.
    expectFailure([] { tools::pooledVariance(0, 0, 2, 0, 0, 2, 5); }, "Error calculating collected variance.");
}

TEST(Statistics, ZeroPaddedVarianceMatchesThePaddedSample)
{
    // (2, 2, 0, 0)
    EXPECT_DOUBLE_EQ(tools::zeroPaddedVariance(0, 4, 2, 4, 2), 4.0 / 3.0);
    const std::vector<double> sample = {1.5, 4, 7.25};
    const double m = tools::mean(sample);
    std::vector<double> padded = sample;
    padded.resize(7, 0.0);
    EXPECT_NEAR(tools::zeroPaddedVariance(tools::variance(sample), m * m, m, 7, 3), tools::variance(padded), 1e-12);
    // Nothing padded: the sample's own variance.
    EXPECT_NEAR(tools::zeroPaddedVariance(tools::variance(sample), m * m, m, 3, 3), tools::variance(sample), 1e-12);

    expectFailure([] { tools::zeroPaddedVariance(0, 4, 2, 1, 1); }, "Wrong sample number.");
    expectFailure([] { tools::zeroPaddedVariance(0, 4, 2, 4, 5); }, "Wrong sample number.");
    expectFailure([] { tools::zeroPaddedVariance(0, 0, 2, 4, 2); }, "Error calculating collected variance.");
}

TEST(Statistics, ZeroVarianceDataGivesZeroNotAFailure)
{
    // Both inputs leave a raw sum of about -1e-17 in double arithmetic.
    const double m = 0.1;
    const double pooled = tools::pooledMean(m, 1, m, 2);
    EXPECT_EQ(tools::pooledVariance(m, 0, 1, m, 0, 2, pooled), 0.0);
    EXPECT_EQ(tools::zeroPaddedVariance(0, m * m, m, 3, 3), 0.0);
}

TEST(Statistics, AnovaPValue)
{
    // F = 13.5 on (1, 4) degrees of freedom: the two-sided t-test p with t = sqrt(13.5).
    EXPECT_NEAR(tools::anovaPValue({{1, 2, 3}, {4, 5, 6}}), 0.0213116, 1e-7);
    EXPECT_NEAR(tools::anovaPValue({{1, 2, 3}, {1, 2, 3}}), 1.0, 1e-12);
    // An empty group still counts: F = 5.0625 on (2, 3); for two numerator
    // degrees of freedom the tail is (1 + 2F/d)^(-d/2).
    EXPECT_NEAR(tools::anovaPValue({{1, 2, 3}, {4, 5, 6}, {}}), std::pow(1 + 2 * 5.0625 / 3, -1.5), 1e-9);
    // Groups without spread: the difference of the means is certain.
    EXPECT_NEAR(tools::anovaPValue({{1, 1}, {2, 2}}), 0.0, 1e-12);
}

TEST(Statistics, AnovaWithoutDegreesOfFreedomIsNaN)
{
    const std::list<std::vector<double>> cases[] = {
        {{1}, {2}, {3}}, // no more values than groups
        {{1, 2, 3}},     // a single group
        {},
    };
    for (const auto& groups : cases)
        EXPECT_TRUE(std::isnan(tools::anovaPValue(groups)));
}

TEST(Statistics, PolynomialFit)
{
    const std::vector<double> c = tools::polynomialFit({0, 1, 2}, {1, 3, 7}, 2);
    ASSERT_EQ(c.size(), 3u);
    for (double v : c)
        EXPECT_NEAR(v, 1.0, 1e-12);

    // Over-determined line: slope Sxy / Sxx = 4 / 5, intercept 2.5 - 0.8 * 1.5.
    const std::vector<double> line = tools::polynomialFit({0, 1, 2, 3}, {1, 3, 2, 4}, 1);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[0], 1.3, 1e-12);
    EXPECT_NEAR(line[1], 0.8, 1e-12);

    expectFailure([] { tools::polynomialFit({0, 1, 2}, {1, 3, 7}, 3); }, "Not enough values for the regression.");
    expectFailure([] { tools::polynomialFit({0, 1}, {1, 3, 7}, 1); }, "X and Y must have the same size.");
    expectFailure([] { tools::polynomialFit({0, 1}, {1, 3}, ~0u); }, "Degree of the regression is too large.");
}

} // namespace
