#ifndef GCMS_MODEL_STATISTICS_H
#define GCMS_MODEL_STATISTICS_H

// Stateless numerical helpers used by peak shape code, noise estimation and
// group comparisons of quantification series.

#include <list>
#include <string>
#include <vector>

namespace tools {

// Thrown for invalid input to the statistics routines. Deliberately outside
// the gcms family and silent: callers often probe with data that may be too
// small and handle the failure themselves.
class ArithmeticException {
public:
    explicit ArithmeticException(const char* message) : message_(message) {}
    std::string getMessage() const { return message_; }

private:
    std::string message_;
};

// Sum / n; an empty vector gives NaN.
double mean(const std::vector<double>& x);

// Sample variance (divisor n - 1).
double variance(const std::vector<double>& x);

double covariance(const std::vector<double>& x, const std::vector<double>& y);

// Pearson correlation.
double correlation(const std::vector<double>& x, const std::vector<double>& y);

// Sample variance of totalCount values of which `count` have the given mean,
// variance and mean of squares, the remaining ones being 0.
double zeroPaddedVariance(double variance, double squaredMean, double mean,
                          unsigned totalCount, unsigned count);

// Sample variance of the union of two samples known by their summary values;
// a `mean` of exactly 0 means "compute the pooled mean here".
double pooledVariance(double mean1, double variance1, double count1,
                      double mean2, double variance2, double count2,
                      double mean);

double pooledMean(double mean1, double count1, double mean2, double count2);

// p-value of a one-way analysis of variance over the groups (empty groups
// count as groups). Without degrees of freedom (fewer than two groups, or no
// more values than groups) the result is NaN.
double anovaPValue(const std::list<std::vector<double>>& groups);

// Least-squares polynomial coefficients c0 .. c_degree, constant term first.
std::vector<double> polynomialFit(const std::vector<double>& x,
                                  const std::vector<double>& y,
                                  unsigned degree);

} // namespace tools

#endif
