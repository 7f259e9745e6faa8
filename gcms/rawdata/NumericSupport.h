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
#include <iterator>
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

// Batcher's odd-even merge sort of 16 values as 63 compare-exchanges (checked
// for all 2^16 inputs of zeros and ones, which suffices for a sorting network).
constexpr unsigned char kSortingNetwork16[63][2] = {
    {0, 1},   {2, 3},   {4, 5},   {6, 7},   {8, 9},   {10, 11}, {12, 13}, {14, 15}, {0, 2},   {1, 3},   {4, 6},
    {5, 7},   {8, 10},  {9, 11},  {12, 14}, {13, 15}, {1, 2},   {5, 6},   {9, 10},  {13, 14}, {0, 4},   {1, 5},
    {2, 6},   {3, 7},   {8, 12},  {9, 13},  {10, 14}, {11, 15}, {2, 4},   {3, 5},   {10, 12}, {11, 13}, {1, 2},
    {3, 4},   {5, 6},   {9, 10},  {11, 12}, {13, 14}, {0, 8},   {1, 9},   {2, 10},  {3, 11},  {4, 12},  {5, 13},
    {6, 14},  {7, 15},  {4, 8},   {5, 9},   {6, 10},  {7, 11},  {2, 4},   {3, 5},   {6, 8},   {7, 9},   {10, 12},
    {11, 13}, {1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 12}, {13, 14}};

// Median of [first, first + n): the middle value, or the mean of the two
// middle values for an even count, as after sorting; the range may be
// reordered. n must be at least 1; NaN values have no order and leave the
// result unspecified.
template <typename It>
double medianInPlace(It first, std::size_t n)
{
    using T = typename std::iterator_traits<It>::value_type;
    if (n >= 1 && n <= 16) {
        // The detectors' windows of 15 values: a fixed network of min/max
        // steps has no branch on the data and is several times faster than a
        // selection. NaN cannot be ordered by it and takes the general path.
        T a[16];
        bool ordered = true;
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = first[static_cast<std::ptrdiff_t>(i)];
            if constexpr (std::is_floating_point<T>::value)
                ordered = ordered && !std::isnan(a[i]);
        }
        if (ordered) {
            const T highest = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                                   : std::numeric_limits<T>::max();
            for (std::size_t i = n; i < 16; ++i)
                a[i] = highest;
#pragma GCC unroll 63
            for (const auto& c : kSortingNetwork16) {
                const T x = a[c[0]];
                const T y = a[c[1]];
                a[c[0]] = std::min(x, y);
                a[c[1]] = std::max(x, y);
            }
            const double upper = static_cast<double>(a[n / 2]);
            if (n % 2 == 1)
                return upper;
            return (static_cast<double>(a[n / 2 - 1]) + upper) / 2.0;
        }
    }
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
