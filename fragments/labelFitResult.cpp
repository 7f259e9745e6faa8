/*
 * Explains a labelled isotope pattern as a weighted sum of shifted unlabelled patterns, or
 * averages replicate patterns. The fits build a row-major design matrix X and a target y, with n
 * rows per labelled MID or pair of MIDs, and pass them to solve, which runs GSL least squares and
 * fills value, values and ci. The columns come from measured unlabelled MIDs in fit and from
 * calculated natural ones in fitByFormula. MIDs are scaled to sum 1 first, so signal height plays
 * no part.
 */
#include "fragments/labelFitResult.h"

#include "gcms/model/GslSupport.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_statistics_double.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

// The first n entries of `mid`, normalised to sum 1, into `out`. A MID
// shorter than n throws std::out_of_range through at().
void leadingNormalized(const std::vector<double>& mid, std::size_t n, std::vector<double>& out)
{
    out.resize(n);
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = mid.at(k);
        sum += out[k];
    }
    for (double& x : out)
        x /= sum;
}

} // namespace

labelFitResult::labelFitResult() : value(-1.0), values(1, -1.0), ci(1, -1.0) {}

labelFitResult::labelFitResult(const MIDList& replicates) : value(-1.0)
{
    summarizeReplicates(replicates);
}

labelFitResult::labelFitResult(const MID& labelled, const MID& unlabelled, double correction)
    : value(-1.0)
{
    fit(MIDList(1, labelled), MIDList(1, unlabelled), correction);
}

labelFitResult::labelFitResult(const MIDList& labelled, const MIDList& unlabelled, double correction)
    : value(-1.0)
{
    fit(labelled, unlabelled, correction);
}

labelFitResult::labelFitResult(const MID& labelled, const std::string& formula,
                               const tools::NaturalMIDCalculator& calculator, const std::string& tracer)
    : value(-1.0)
{
    fitByFormula(MIDList(1, labelled), formula, calculator, tracer);
}

labelFitResult::labelFitResult(const MIDList& labelled, const std::string& formula,
                               const tools::NaturalMIDCalculator& calculator, const std::string& tracer)
    : value(-1.0)
{
    fitByFormula(labelled, formula, calculator, tracer);
}

void labelFitResult::setNotComputed()
{
    value = -1.0;
    values.assign(1, -1.0);
    ci.assign(1, -1.0);
}

void labelFitResult::fit(const MIDList& labelled, const MIDList& unlabelled, double correction)
{
    if (labelled.empty() || unlabelled.empty() || labelled.front().empty()) {
        setNotComputed();
        return;
    }
    const std::size_t n = labelled.front().size();
    // Each labelled MID is paired with each unlabelled one: 2 labelled, 3 unlabelled and n = 4
    // give 24 rows for 4 unknowns.
    const std::size_t rows = labelled.size() * unlabelled.size() * n;
    std::vector<double> X(rows * n, 0.0);
    std::vector<double> y(rows, 0.0);
    std::vector<double> U;
    std::vector<double> L;
    const double q = correction;

    std::size_t first = 0;
    for (const MID& u : unlabelled) {
        leadingNormalized(u, n, U);
        // Without M+0 the per-atom corrections divide by zero: no label
        // information rather than a fit of infinities.
        if (u[0] == 0.0) {
            setNotComputed();
            return;
        }
        for (const MID& a : labelled) {
            leadingNormalized(a, n, L);
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t r = first + k;
                y[r] = L[k];
                double* row = &X[r * n];
                // Column l stands for l label atoms, whose pattern starts at mass shift l; cells
                // with l > k keep the zero they were created with.
                for (std::size_t l = 0; l <= k; ++l) {
                    const std::size_t m = k - l;
                    const double ld = static_cast<double>(l);
                    // With d = l * q, the term U[0] * d / (U[1] / U[0] + 1 - d) is added to M+0
                    // here and taken from M+1 in the next branch, so the two changes cancel unless
                    // a value is clamped at 0. For U[0] = 0.8, U[1] = 0.2, q = 0.01 and l = 1 it
                    // is 0.008 / 1.24 = 0.0065, giving 0.8065 and 0.1935.
                    if (m == 0 && l >= 1)
                        row[l] = std::max(0.0, U[0] + ld * q * U[0] / (U[1] / U[0] + 1.0 - ld * q));
                    else if (m == 1)
                        row[l] = std::max(0.0, U[1] - U[0] * ld * q / (U[1] / U[0] + 1.0 - ld * q));
                    else
                        row[l] = U[m];
                }
            }
            first += n;
        }
    }
    solve(X, y, rows, n);
}

void labelFitResult::fitByFormula(const MIDList& labelled, const std::string& formula,
                                  const tools::NaturalMIDCalculator& calculator, const std::string& tracer)
{
    if (labelled.empty()) {
        setNotComputed();
        return;
    }
    const std::size_t n = labelled.front().size();
    if (n == 0) {
        // Nothing to fit; GSL refuses empty matrices.
        setNotComputed();
        return;
    }
    const std::size_t rows = labelled.size() * n;

    tools::NaturalMIDCalculator::ElementCounts counts = tools::NaturalMIDCalculator::parseFormula(formula);
    std::vector<std::vector<double> > T(n);
    for (std::size_t j = 0; j < n; ++j) {
        calculator.calculateMID(counts, rows, T[j]);
        normalizeMID(T[j]);
        // T[j] is computed before the next atom is taken out, so it belongs to the formula with j
        // tracer atoms fewer. The count stops at 0: with 2 tracer atoms and n = 4 the patterns use
        // 2, 1, 0 and 0.
        if (j + 1 < n && !tracer.empty()) {
            std::size_t& count = counts[tracer];
            if (count > 0)
                --count;
        }
    }

    std::vector<double> X(rows * n, 0.0);
    std::vector<double> y(rows, 0.0);
    std::vector<double> L;
    std::size_t first = 0;
    for (const MID& a : labelled) {
        leadingNormalized(a, n, L);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t r = first + k;
            y[r] = L[k];
            // T[j] is moved down by j rows, as j label atoms raise the mass shift by j.
            for (std::size_t j = 0; j <= k; ++j)
                X[r * n + j] = T[j].at(k - j);
        }
        first += n;
    }
    solve(X, y, rows, n);
}

void labelFitResult::solve(const std::vector<double>& Xdata, const std::vector<double>& ydata,
                           std::size_t rows, std::size_t n)
{
    // GSL's default error handler ends the program; the null and status checks below only get
    // their turn with it switched off.
    tools::disableGslAbort();
    tools::GslMatrix X(gsl_matrix_alloc(rows, n));
    tools::GslVector y(gsl_vector_alloc(rows));
    tools::GslVector c(gsl_vector_alloc(n));
    tools::GslMatrix cov(gsl_matrix_alloc(n, n));
    tools::GslWorkspace work(gsl_multifit_linear_alloc(rows, n));
    if (!X || !y || !c || !cov || !work) {
        std::cout << "WARNING: Label fit could not allocate its matrices; no label information." << std::endl;
        setNotComputed();
        return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        gsl_vector_set(y.get(), r, ydata[r]);
        for (std::size_t l = 0; l < n; ++l)
            gsl_matrix_set(X.get(), r, l, Xdata[r * n + l]);
    }

    double chisq = 0.0;
    const int status = gsl_multifit_linear(X.get(), y.get(), c.get(), cov.get(), &chisq, work.get());
    if (status != GSL_SUCCESS) {
        std::cout << "WARNING: Label fit failed (" << gsl_strerror(status) << "); no label information."
                  << std::endl;
        setNotComputed();
        return;
    }

    values.resize(n);
    for (std::size_t l = 0; l < n; ++l)
        values[l] = gsl_vector_get(c.get(), l);
    // gsl_stats_tss sums squares about the mean of y, so 1 is a perfect fit and 0 one no better
    // than that constant mean.
    value = 1.0 - chisq / gsl_stats_tss(ydata.data(), 1, rows);

    ci.assign(n, -1.0);
    // A single block gives rows == n, which leaves no degrees of freedom to estimate an error
    // from, and ci stays -1. Otherwise 0.9 is a one-sided probability, so plus or minus t spans
    // the central 80 %; two blocks with n = 3 use 3 degrees of freedom.
    if (rows != n) {
        const double t = gsl_cdf_tdist_Pinv(0.9, static_cast<double>(rows - n));
        for (std::size_t l = 0; l < n; ++l)
            ci[l] = t * std::sqrt(gsl_matrix_get(cov.get(), l, l));
    }
}

void labelFitResult::summarizeReplicates(const MIDList& replicates)
{
    value = -1.0;
    values.clear();
    ci.clear();
    const std::size_t n = replicates.at(0).size();
    std::vector<std::vector<double> > samples(n);
    for (auto& s : samples)
        s.reserve(replicates.size());
    std::vector<double> mid;
    for (const MID& replicate : replicates) {
        mid = replicate;
        normalizeMID(mid);
        for (std::size_t p = 0; p < mid.size(); ++p)
            samples.at(p).push_back(mid[p]);
    }

    tools::disableGslAbort();
    values.resize(n);
    ci.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
        const std::vector<double>& s = samples[p];
        // Positions can hold different numbers of samples when a later replicate is shorter. None
        // is empty, since the first replicate has an entry for each position, so front() below
        // exists.
        if (s.size() >= 2) {
            const double mean = gsl_stats_mean(s.data(), 1, s.size());
            const double sd = gsl_stats_sd_m(s.data(), 1, s.size(), mean);
            values[p] = mean;
            // For samples 0.5 and 0.7: mean 0.6, sd 0.1414 (divisor n - 1), half-width 1.96 *
            // 0.1414 / 1.4142 = 0.196.
            ci[p] = 1.96 * sd / std::sqrt(static_cast<double>(s.size()));
        } else {
            values[p] = s.front();
            ci[p] = -1.0;
        }
    }
}

std::vector<double>& normalizeMID(std::vector<double>& mid)
{
    double sum = 0.0;
    for (double x : mid)
        sum += x;
    for (double& x : mid)
        x /= sum;
    return mid;
}

bool compareIntensity(const reducedFragment& a, const reducedFragment& b)
{
    return !(a.getIntensity() < b.getIntensity());
}
