/*
 * Computes basic sample statistics, merges samples known only by their summary values, and uses
 * GSL for a one-way analysis of variance and a polynomial fit. The routines that subtract large
 * sums pass the difference through clampRoundingNoise, so a tiny negative result becomes 0 while a
 * larger one stays negative for the caller to reject. The two GSL routines call disableGslAbort
 * before their first GSL function, so that errors can be handled here.
 */
#include "gcms/model/Statistics.h"

#include "gcms/model/GslSupport.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_statistics_double.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace tools {

namespace {

// Differences of nearly equal sums carry rounding noise of a few ulps of the
// largest term; a negative variance within that noise is a zero variance.
constexpr double kRoundingTolerance = 64 * std::numeric_limits<double>::epsilon();

// magnitude is the summed size of the terms behind numerator. With magnitude 1000 the limit is
// about 1.4e-11, so -1e-12 becomes 0 but -1e-9 is returned unchanged. NaN passes through as well.
double clampRoundingNoise(double numerator, double magnitude)
{
    if (numerator < 0 && -numerator <= kRoundingTolerance * magnitude)
        return 0.0;
    return numerator;
}

void checkSameSize(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.size() != y.size())
        throw ArithmeticException("X and Y must have the same size.");
}

} // namespace

double mean(const std::vector<double>& x)
{
    double sum = 0;
    for (double v : x)
        sum += v;
    return sum / static_cast<double>(x.size());
}

double variance(const std::vector<double>& x)
{
    const double m = mean(x);
    double sum = 0;
    for (double v : x)
        sum += (v - m) * (v - m);
    // The size becomes a double before 1 is subtracted, so an empty vector divides by -1 instead
    // of a wrapped count. A single finite value gives 0/0, which is NaN.
    return sum / (static_cast<double>(x.size()) - 1.0);
}

double covariance(const std::vector<double>& x, const std::vector<double>& y)
{
    checkSameSize(x, y);
    const double mx = mean(x);
    const double my = mean(y);
    double products = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        products += x[i] * y[i];
    const double n = static_cast<double>(x.size());
    // For x = 1, 2, 3 and y = 2, 4, 6 the products sum to 28, the means are 2 and 4, and (28 - 24)
    // / 2 gives 2.
    return (products - mx * n * my) / (n - 1.0);
}

double correlation(const std::vector<double>& x, const std::vector<double>& y)
{
    checkSameSize(x, y);
    // A series whose variance comes out as 0 makes this a division by zero, which yields a
    // non-finite value rather than an exception.
    return covariance(x, y) / std::sqrt(variance(x) * variance(y));
}

double zeroPaddedVariance(double variance, double squaredMean, double mean,
                          unsigned totalCount, unsigned count)
{
    // Also guarantees that the divisor total - 1 below is at least 1.
    if (totalCount < count || totalCount < 2)
        throw ArithmeticException("Wrong sample number.");
    // In double: count - 1 must not wrap for an empty sample.
    const double c = count;
    const double total = totalCount;
    // With squaredMean equal to the square of mean, spread + squares is the sum of the squared
    // values, to which the padding zeros add nothing. Values 2 and 4 padded to four have variance
    // 2 and mean 3: 2 + 18 - 36/4 = 11, and 11/3 is the result.
    const double spread = (c - 1.0) * variance;
    const double squares = c * squaredMean;
    const double correction = (c * mean) * (c * mean) / total;
    const double numerator = clampRoundingNoise(spread + squares - correction,
                                                std::fabs(spread) + std::fabs(squares) + std::fabs(correction));
    const double v = numerator / (total - 1.0);
    // Only a deficit beyond rounding noise gets here, which means the summary values contradict
    // each other.
    if (v < 0)
        throw ArithmeticException("Error calculating collected variance.");
    return v;
}

double pooledVariance(double mean1, double variance1, double count1,
                      double mean2, double variance2, double count2,
                      double mean)
{
    const double n = count1 + count2;
    if (n <= 1)
        throw ArithmeticException("Sum of counts must not be <=1.");
    // A mean passed in must be that of both samples together, because the last term below
    // subtracts n times its square.
    const double m = mean == 0.0 ? (count1 * mean1 + count2 * mean2) / n : mean;
    // For 1, 3 and 5, 7 (means 2 and 6, variances 2, pooled mean 4) the terms are 2, 2, 8, 72 and
    // -64. Their sum 20 over 3 is the pooled variance.
    const double terms[] = {(count1 - 1) * variance1, (count2 - 1) * variance2,
                            count1 * (mean1 * mean1), count2 * (mean2 * mean2), -(n * (m * m))};
    double sum = 0;
    double magnitude = 0;
    for (double t : terms) {
        sum += t;
        // Absolute values keep the tolerance tied to the size of the terms, even when they nearly
        // cancel in sum.
        magnitude += std::fabs(t);
    }
    const double v = clampRoundingNoise(sum, magnitude) / (n - 1);
    if (v < 0)
        throw ArithmeticException("Error calculating collected variance.");
    return v;
}

double pooledMean(double mean1, double count1, double mean2, double count2)
{
    const double n = count1 + count2;
    // A combined count of exactly 1 is enough for a mean, whereas pooledVariance needs more than
    // 1.
    if (n < 1)
        throw ArithmeticException("Sum of counts must not be <1.");
    return (mean1 * count1 + count2 * mean2) / n;
}

double anovaPValue(const std::list<std::vector<double>>& groups)
{
    disableGslAbort();
    std::vector<double> all;
    std::size_t total = 0;
    for (const auto& g : groups)
        total += g.size();
    all.reserve(total);
    for (const auto& g : groups)
        all.insert(all.end(), g.begin(), g.end());

    const std::size_t k = groups.size();
    // Degrees of freedom k - 1 and N - k must both be positive; otherwise the
    // F distribution is undefined and GSL would report a domain error.
    if (k < 2 || all.size() <= k
        || all.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<double>::quiet_NaN();

    const double grand = gsl_stats_mean(all.data(), 1, all.size());
    const double totalSquares = gsl_stats_tss_m(all.data(), 1, all.size(), grand);
    double between = 0;
    for (const auto& g : groups) {
        // The 0.0 for an empty group has no effect, since the next line multiplies by a size of 0.
        const double groupMean = g.empty() ? 0.0 : gsl_stats_mean(g.data(), 1, g.size());
        between += static_cast<double>(g.size()) * (groupMean - grand) * (groupMean - grand);
    }
    // Total squares split into a part between and a part within groups, so the latter follows by
    // subtraction. For 1, 2, 3 and 2, 3, 4 that is 5.5 - 1.5 = 4, and F is (1.5/1) / (4/4) = 1.5.
    const double within = clampRoundingNoise(totalSquares - between, totalSquares + between);

    const double dfBetween = static_cast<double>(k - 1);
    const double dfWithin = static_cast<double>(all.size() - k);
    const double f = (between / dfBetween) / (within / dfWithin);
    // The upper tail is the probability of an F at least this large if all groups share one mean.
    return gsl_cdf_fdist_Q(f, dfBetween, dfWithin);
}

std::vector<double> polynomialFit(const std::vector<double>& x,
                                  const std::vector<double>& y,
                                  unsigned degree)
{
    checkSameSize(x, y);
    const std::uint32_t m = degree + 1u;
    // degree + 1u wraps to 0 for the largest unsigned value. The size test below would then accept
    // any input and ask for a matrix without columns.
    if (m == 0)
        throw ArithmeticException("Degree of the regression is too large.");
    const std::size_t n = x.size();
    if (n < m)
        throw ArithmeticException("Not enough values for the regression.");

    // GSL's default handler ends the process on a failed allocation. With it disabled, the null
    // tests below can turn the failure into an exception.
    disableGslAbort();
    GslMatrix design(gsl_matrix_alloc(n, m));
    GslMatrix cov(gsl_matrix_alloc(m, m));
    GslVector yv(gsl_vector_alloc(n));
    GslVector c(gsl_vector_alloc(m));
    GslWorkspace work(gsl_multifit_linear_alloc(n, m));
    if (!design || !cov || !yv || !c || !work)
        throw ArithmeticException("Not enough memory for the regression.");

    for (std::size_t i = 0; i < n; ++i) {
        // Row i holds 1, x, x², and so on, each power built from the one before. For x = 3 and
        // degree 2 the row is 1, 3, 9.
        double power = 1.0;
        for (std::uint32_t j = 0; j < m; ++j) {
            gsl_matrix_set(design.get(), i, j, power);
            power *= x[i];
        }
        gsl_vector_set(yv.get(), i, y[i]);
    }

    // GSL requires places for chisq and the covariance matrix, but neither is returned.
    double chisq = 0;
    const int status = gsl_multifit_linear(design.get(), yv.get(), c.get(), cov.get(), &chisq, work.get());
    if (status != GSL_SUCCESS)
        throw ArithmeticException("Error solving the regression.");

    std::vector<double> coefficients(m);
    for (std::uint32_t j = 0; j < m; ++j)
        coefficients[j] = gsl_vector_get(c.get(), j);
    return coefficients;
}

} // namespace tools
