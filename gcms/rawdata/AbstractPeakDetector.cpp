#include "gcms/rawdata/AbstractPeakDetector.h"

#include "gcms/model/GCMSSettings.h"
#include "gcms/model/GslSupport.h"
#include "gcms/model/PeakEssential.h"
#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/NumericSupport.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_fit.h>

#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>
#include <map>
#include <type_traits>

namespace gcms {

using rawdata_detail::ieeeDivide;

namespace {

// Difference of two trace values; integral traces subtract in 64 bits.
template <typename T>
double differenceOf(T a, T b)
{
    if constexpr (std::is_integral<T>::value)
        return static_cast<double>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
    else
        return static_cast<double>(a) - static_cast<double>(b);
}

struct Point {
    std::size_t offset;
    double value;
};

// First offset of the smallest value in [first, last), starting from the apex.
template <typename T>
Point lowestFrom(const std::vector<T>& v, Point apex, std::size_t first, std::size_t last)
{
    Point lowest = apex;
    for (std::size_t k = first; k < last; ++k) {
        const double x = static_cast<double>(v[k]);
        if (x < lowest.value)
            lowest = {k, x};
    }
    return lowest;
}

} // namespace

template <typename T, typename V>
AbstractPeakDetector<T, V>::AbstractPeakDetector() : noiseFactor(1.0)
{
}

template <typename T, typename V>
AbstractPeakDetector<T, V>::~AbstractPeakDetector() = default;

template <typename T, typename V>
bool AbstractPeakDetector<T, V>::acceptPeak(PeakType& peak)
{
    return checkSignalToNoise(peak);
}

template <typename T, typename V>
bool AbstractPeakDetector<T, V>::checkSignalToNoise(PeakType& peak)
{
    const std::vector<T>& v = peak.getValues();
    const std::size_t c = v.size();
    if (c < 3) {
        std::cerr << "Peak size is to small: " << c << std::endl;
        return false;
    }
    const std::size_t a = static_cast<std::size_t>(peak.getMaxScan() - peak.getBegin());
    const double apexValue = static_cast<double>(v.at(a));
    const Point apex{a, apexValue};
    const Point left = lowestFrom(v, apex, 0, a);
    const Point right = lowestFrom(v, apex, a, c);
    const Point pivot = left.value < right.value ? left : right;

    // A line through both minima, then turned about the lower one until no
    // value lies more than 0.1 below it. The pivot is the lowest value, so
    // every turn moves the slope toward 0 without changing its sign and the
    // passes end.
    double slope = ieeeDivide(right.value - left.value,
                              static_cast<double>(right.offset) - static_cast<double>(left.offset));
    double intercept = left.value - static_cast<double>(left.offset) * slope;
    const double m = static_cast<double>(pivot.offset);
    const T h = v[pivot.offset];
    for (bool turned = true; turned;) {
        turned = false;
        for (std::size_t k = 0; k < c; ++k) {
            const double kd = static_cast<double>(k);
            if (k == pivot.offset || !(slope * kd + intercept - static_cast<double>(v[k]) > 0.1))
                continue;
            slope = k < pivot.offset ? differenceOf(h, v[k]) / (m - kd) : differenceOf(v[k], h) / (kd - m);
            intercept = static_cast<double>(h) - m * slope;
            turned = true;
        }
    }

    const double noiseUnit = noiseFactor * std::sqrt(apexValue);
    if (noiseUnit == 0.0) {
        std::cout << "WARNING: can not calculate noise units for s/n ratio. Rejecting this peak." << std::endl;
        return false;
    }

    // Without a line through the minima (all values equal the apex) there is
    // no baseline: the signal is not a number and the peak passes.
    double signal = std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(slope) && std::isfinite(intercept)) {
        // The lower half of the residuals (plus one) marks the baseline
        // points; an equal residual keeps its first offset.
        std::map<double, std::size_t> residuals;
        for (std::size_t k = 0; k < c; ++k)
            residuals.emplace(static_cast<double>(v[k]) - (slope * static_cast<double>(k) + intercept), k);
        const std::size_t used = residuals.size() / 2 + 1;
        std::vector<double> xs;
        std::vector<double> ys;
        xs.reserve(used);
        ys.reserve(used);
        for (auto it = residuals.begin(); xs.size() < used; ++it) {
            xs.push_back(static_cast<double>(it->second));
            ys.push_back(static_cast<double>(v[it->second]));
        }
        tools::disableGslAbort();
        double c0 = 0, c1 = 0, cov00 = 0, cov01 = 0, cov11 = 0, sumsq = 0;
        if (gsl_fit_linear(xs.data(), 1, ys.data(), 1, xs.size(), &c0, &c1, &cov00, &cov01, &cov11, &sumsq)
            != GSL_SUCCESS)
            return false;
        signal = apexValue - (static_cast<double>(a) * c1 + c0);
    }
    peak.setSignalToNoise(PeakEssential<V>::roundToSignificantDigits(signal / noiseUnit, 8));
    return !(signal < GCMSSettings::signalToNoiseThreshold * noiseUnit);
}

template <typename T, typename V>
BaselineStatistics AbstractPeakDetector<T, V>::calculateBaselineStatistics(const std::vector<T>& values,
                                                                           const std::vector<float>& derivative,
                                                                           const std::uint64_t& w) const
{
    return gcms::calculateBaselineStatistics(values, derivative, w);
}

template class AbstractPeakDetector<double, double>;
template class AbstractPeakDetector<int, float>;

} // namespace gcms
