#ifndef GCMS_RAWDATA_NUMERICSUPPORT_H
#define GCMS_RAWDATA_NUMERICSUPPORT_H

// Small numeric helpers of the raw-data code: IEEE division without a
// division by zero (the sanitizer build traps on one), conversions that
// saturate instead of being undefined, and medians.

#include "gcms/model/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace gcms {
namespace rawdata_detail {

// a / b with the IEEE result for b == 0 (±infinity, or NaN for 0/0 and NaN/0).
inline double ieeeDivide(double a, double b)
{
    if (b != 0.0)
        return a / b;
    if (std::isnan(a) || a == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    const bool negative = std::signbit(a) != std::signbit(b);
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

// Truncation toward zero into an integral type; values it cannot hold give its
// limits, NaN gives 0 (the data model's conversion).
template <typename To>
To saturatingCast(double x)
{
    return spectrum_detail::truncatingCast<To>(x);
}

inline std::int32_t saturatingInt(std::int64_t x)
{
    if (x < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (x > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(x);
}

// Narrowing to float that overflows to ±infinity as IEEE rounding would,
// instead of the undefined conversion of an out-of-range double.
inline float narrowToFloat(double x)
{
    if (x > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (x < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

// Median of [first, first + n): the middle value, or the mean of the two
// middle values for an even count, as after sorting; the range is reordered.
// The values must be ordered (no NaN); n must be at least 1.
template <typename It>
double medianInPlace(It first, std::size_t n)
{
    It middle = first + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(first, middle, first + static_cast<std::ptrdiff_t>(n));
    const double upper = static_cast<double>(*middle);
    if (n % 2 == 1)
        return upper;
    const double lower = static_cast<double>(*std::max_element(first, middle));
    return (lower + upper) / 2.0;
}

} // namespace rawdata_detail
} // namespace gcms

#endif
