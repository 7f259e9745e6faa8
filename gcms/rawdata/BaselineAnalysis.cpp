/*
 * Estimates the level and noise of a signal by stepping through it in windows and pooling those
 * that look like baseline. Two analyses share this scheme and differ in how they accept a window:
 * one counts crossings of the window mean, the other tests the derivative. Both drive a WindowPool
 * in a fixed order: load a window, take its mean, add it, then record its noise factor if the add
 * succeeded. The pool keeps running summaries instead of the accepted samples, and result turns
 * them into the returned statistics.
 */
#include "gcms/rawdata/BaselineAnalysis.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"
#include "gcms/model/Statistics.h"
#include "gcms/rawdata/NumericSupport.h"

#include <cmath>
#include <iostream>

namespace gcms {

using rawdata_detail::ieeeDivide;
using rawdata_detail::medianInPlace;

namespace {

// Running pool of the accepted windows; the scratch buffers are allocated
// once per analysis, not per window.
class WindowPool {
public:
    // A w of 0 gives a pool that can only report the result of having no windows.
    explicit WindowPool(std::size_t w) : w_(w), values_(w), deviations_(w) {}

    // Overwrites the previous window, and add later reads this same buffer. The caller must
    // guarantee w_ readable values from first.
    template <typename T>
    double* load(const T* first)
    {
        for (std::size_t i = 0; i < w_; ++i)
            values_[i] = static_cast<double>(first[i]);
        return values_.data();
    }

    // Separate from add because the crossing test needs the mean before the window is accepted.
    static double meanOf(const double* v, std::size_t w)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < w; ++i)
            sum += v[i];
        return sum / static_cast<double>(w);
    }

    // Pools the loaded window of mean m. False after a pooling failure, which
    // leaves the pool as it was.
    bool add(double m, double& mad)
    {
        const double* v = values_.data();
        double squares = 0.0;
        for (std::size_t i = 0; i < w_; ++i) {
            const double d = v[i] - m;
            squares += d * d;
            // One pass gathers the squares for the variance and the absolute deviations for the
            // median.
            deviations_[i] = std::fabs(d);
        }
        const double variance = ieeeDivide(squares, static_cast<double>(w_) - 1.0);
        // Set before pooling, so mad has a value even when add returns false. The deviations are
        // refilled for each window, so their order need not survive the median.
        mad = medianOfDeviations();
        double newMean = m;
        double newVariance = variance;
        if (k_ > 0) {
            // All windows have the same length, so the pool's sample count is windows times w_.
            // With w_ = 4 the third window joins 8 earlier values.
            const double pooledCount = static_cast<double>(k_) * static_cast<double>(w_);
            const double count = static_cast<double>(w_);
            try {
                newMean = tools::pooledMean(mean_, pooledCount, m, count);
                // pooledVariance can throw after pooledMean has succeeded. Working on local copies
                // keeps mean_ and variance_ from getting out of step.
                newVariance = tools::pooledVariance(mean_, variance_, pooledCount, m, variance, count, newMean);
            } catch (const tools::ArithmeticException&) {
                std::cerr << "ERROR: Error calculating variance of baseline!" << std::endl;
                return false;
            }
        }
        // The summaries change together and only here, so a window that failed to pool counts in
        // none of them.
        mean_ = newMean;
        variance_ = newVariance;
        ++k_;
        deviationSum_ += mad;
        return true;
    }

    // Infinity is kept, since it can be ordered and sorts above the finite factors.
    void addNoiseFactor(double nf)
    {
        // NaN cannot be ordered for the median.
        if (!std::isnan(nf))
            noiseFactors_.push_back(nf);
    }

    // nfWhenNone stands in for the median of an empty noise-factor list.
    BaselineStatistics result(bool warnWhenNoNoiseFactor, double nfWhenNone)
    {
        BaselineStatistics s;
        s.mean = k_ > 0 ? mean_ : 0.0;
        s.sd = k_ > 0 ? std::sqrt(variance_) : 0.0;
        s.msd = ieeeDivide(deviationSum_, static_cast<double>(k_));
        // The list can be empty although windows were accepted, for example when all their means
        // are negative. The fallback then applies to nf alone, and the other statistics still come
        // from the pool.
        if (noiseFactors_.empty()) {
            if (warnWhenNoNoiseFactor)
                std::cout << "WARNING: Error determining nf. Using nf=1." << std::endl;
            s.nf = nfWhenNone;
        } else {
            // The list is not needed in window order, so the median may rearrange it.
            s.nf = medianInPlace(noiseFactors_.begin(), noiseFactors_.size());
        }
        s.numberOfPoints = static_cast<std::int64_t>(k_ * w_);
        return s;
    }

private:
    double medianOfDeviations() { return medianInPlace(deviations_.begin(), w_); }

    std::size_t w_;
    std::vector<double> values_;
    std::vector<double> deviations_;
    std::vector<double> noiseFactors_;
    // mean_ and variance_ describe the k_ * w_ values pooled so far and mean nothing while k_ is
    // 0.
    double mean_ = 0.0;
    double variance_ = 0.0;
    double deviationSum_ = 0.0;
    // Counts pooled windows. noiseFactors_ may hold fewer entries, because a window can be pooled
    // without a usable factor.
    std::size_t k_ = 0;
};

void refuseZeroWindow(std::uint64_t w)
{
    // Windows of no values would never advance.
    if (w == 0)
        throw SpectrumException("ERROR: Window size for analyzing the baseline must not be 0.");
}

template <typename T>
BaselineStatistics meanCrossingAnalysis(const std::vector<T>& x, std::uint64_t w)
{
    const std::size_t n = x.size();
    if (n == 0) {
        std::cerr << "ERROR: Can not analyze empty baseline." << std::endl;
        throw SpectrumException("ERROR: Can not analyze empty baseline.");
    }
    refuseZeroWindow(w);
    // Once w is cut to n, the usual condition start < n - ws is false from the beginning. The flag
    // makes that one window run exactly once.
    bool single = false;
    if (w > n) {
        std::cout << "WARNING: Not enough values for analyzing the baseline. Using all values." << std::endl;
        w = n;
        single = true;
    }
    const std::size_t ws = static_cast<std::size_t>(w);
    WindowPool pool(ws);
    // For n = 10 and ws = 4 the starts are 0 and 4, and the last two values stay unused. The bound
    // also keeps load inside x.
    for (std::size_t start = 0; single ? start == 0 : start < n - ws; start += ws) {
        const double* v = pool.load(x.data() + start);
        const double m = WindowPool::meanOf(v, ws);
        std::size_t crossings = 0;
        for (std::size_t j = 1; j < ws; ++j) {
            // Leaving the mean in either direction counts as a crossing, but arriving at it does
            // not. In 1, 2, 3 with mean 2 only the step from 2 to 3 counts, and a constant window
            // has no crossings.
            if ((v[j - 1] >= m && v[j] < m) || (v[j - 1] <= m && v[j] > m))
                ++crossings;
        }
        // Integer division rounds down, so 5 values need 2 crossings, and a window of one value
        // passes with none.
        if (crossings < ws / 2)
            continue;
        double mad = 0.0;
        // add runs first, so a window of mean 0 still enters mean, sd and msd and only its noise
        // factor is left out. A negative mean gives NaN, which addNoiseFactor drops.
        if (pool.add(m, mad) && m != 0.0)
            pool.addNoiseFactor(mad / std::sqrt(m));
    }
    return pool.result(true, 1.0);
}

template <typename T>
BaselineStatistics derivativeGatedAnalysis(const std::vector<T>& x, const std::vector<float>& d, std::uint64_t w)
{
    refuseZeroWindow(w);
    // The loop below indexes d with positions of x, so a shorter d would be read past its end.
    // Extra derivative values are ignored.
    if (d.size() < x.size())
        throw SpectrumException("ERROR: Fewer derivative values than signal values for analyzing the baseline.");
    const std::size_t n = x.size();
    const double low = GCMSSettings::derivativeEndThreshold;
    const double high = GCMSSettings::derivativeStartThreshold;
    // n - w would wrap for a signal no longer than the window.
    if (n <= w)
        return WindowPool(0).result(false, 0.0);
    const std::size_t ws = static_cast<std::size_t>(w);
    WindowPool pool(ws);
    for (std::size_t start = 0; start < n - ws; start += ws) {
        bool flat = true;
        for (std::size_t i = start; i < start + ws; ++i) {
            const double di = d[i];
            // Written as a negated range test so that a NaN derivative, which fails both
            // comparisons, also rejects the window.
            if (!(di > low && di < high)) {
                flat = false;
                break;
            }
        }
        if (!flat)
            continue;
        const double* v = pool.load(x.data() + start);
        const double m = WindowPool::meanOf(v, ws);
        double mad = 0.0;
        // A mean of 0 is not filtered out here, unlike in the crossing analysis, so the quotient
        // goes through ieeeDivide.
        if (pool.add(m, mad))
            pool.addNoiseFactor(ieeeDivide(mad, std::sqrt(m)));
    }
    return pool.result(false, 0.0);
}

} // namespace

// The overloads select the sample type for the templates, which stay private to this source.
// Integer samples become doubles one window at a time in load.
BaselineStatistics calculateBaselineStatistics(const std::vector<double>& x, std::uint64_t w)
{
    return meanCrossingAnalysis(x, w);
}

BaselineStatistics calculateBaselineStatistics(const std::vector<std::int32_t>& x, std::uint64_t w)
{
    return meanCrossingAnalysis(x, w);
}

// w arrives by reference but is passed on by value, so the caller's variable is never changed.
BaselineStatistics calculateBaselineStatistics(const std::vector<double>& signal, const std::vector<float>& derivative,
                                               const std::uint64_t& w)
{
    return derivativeGatedAnalysis(signal, derivative, w);
}

BaselineStatistics calculateBaselineStatistics(const std::vector<std::int32_t>& signal,
                                               const std::vector<float>& derivative, const std::uint64_t& w)
{
    return derivativeGatedAnalysis(signal, derivative, w);
}

} // namespace gcms
