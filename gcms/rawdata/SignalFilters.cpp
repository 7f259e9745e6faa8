#include "gcms/rawdata/SignalFilters.h"

#include "gcms/rawdata/NumericSupport.h"

#include <cmath>
#include <iostream>

namespace tools {

using gcms::rawdata_detail::ieeeDivide;

namespace {

// The integer filters' weighted sums (|weights| at most 47 in all) overflow
// 32 bits from about 4.5e7 counts on. Signals below that are filtered in
// 32-bit integers, larger ones in double, where products of 32-bit values and
// these weights and their sums are exact. Both truncate the exact quotient
// toward zero, as dividing the sum in double and truncating does; the double
// path saturates at the int range.
constexpr std::int32_t kSafeMagnitude = 45000000;

bool within32BitSums(const std::vector<std::int32_t>& x)
{
    std::int32_t low = 0;
    std::int32_t high = 0;
    for (std::int32_t v : x) {
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    return low >= -kSafeMagnitude && high <= kSafeMagnitude;
}

inline std::int32_t truncatedQuotient(double sum, double divisor)
{
    double q = sum / divisor;
    q = q < -2147483648.0 ? -2147483648.0 : q;
    q = q > 2147483647.0 ? 2147483647.0 : q;
    return static_cast<std::int32_t>(q);
}

template <typename T>
bool tooShortToFilter(const std::vector<T>& x)
{
    if (x.size() >= 5)
        return false;
    std::cout << "WARNING: array size is smaller than 5. Can not filter values." << std::endl;
    return true;
}

} // namespace

std::unique_ptr<std::vector<std::int32_t>> savitzkyGolaySmooth(const std::vector<std::int32_t>& x)
{
    if (tooShortToFilter(x))
        return std::unique_ptr<std::vector<std::int32_t>>(new std::vector<std::int32_t>(x));
    const std::size_t n = x.size();
    std::unique_ptr<std::vector<std::int32_t>> out(new std::vector<std::int32_t>(n));
    std::int32_t* o = out->data();
    const std::int32_t* v = x.data();
    if (within32BitSums(x)) {
        for (std::size_t i = 2; i + 2 < n; ++i)
            o[i] = (-3 * v[i - 2] + 12 * v[i - 1] + 17 * v[i] + 12 * v[i + 1] - 3 * v[i + 2]) / 35;
    } else {
        for (std::size_t i = 2; i + 2 < n; ++i) {
            const double sum = -3.0 * v[i - 2] + 12.0 * v[i - 1] + 17.0 * v[i] + 12.0 * v[i + 1] - 3.0 * v[i + 2];
            o[i] = truncatedQuotient(sum, 35.0);
        }
    }
    o[0] = o[1] = o[2];
    o[n - 1] = o[n - 2] = o[n - 3];
    return out;
}

std::unique_ptr<std::vector<float>> savitzkyGolayDerivative(const std::vector<float>& x)
{
    if (tooShortToFilter(x))
        return std::unique_ptr<std::vector<float>>(new std::vector<float>(x));
    const std::size_t n = x.size();
    std::unique_ptr<std::vector<float>> out(new std::vector<float>(n, 0.0f));
    float* o = out->data();
    const float* v = x.data();
    for (std::size_t i = 2; i + 2 < n; ++i) {
        const float sum = -2.0f * v[i - 2] - v[i - 1] + v[i + 1] + 2.0f * v[i + 2];
        o[i] = static_cast<float>(static_cast<double>(sum) / 10.0);
    }
    return out;
}

std::unique_ptr<std::vector<std::int32_t>> savitzkyGolayDerivative(const std::vector<std::int32_t>& x)
{
    if (tooShortToFilter(x))
        return std::unique_ptr<std::vector<std::int32_t>>(new std::vector<std::int32_t>(x));
    const std::size_t n = x.size();
    std::unique_ptr<std::vector<std::int32_t>> out(new std::vector<std::int32_t>(n, 0));
    std::int32_t* o = out->data();
    const std::int32_t* v = x.data();
    if (within32BitSums(x)) {
        for (std::size_t i = 2; i + 2 < n; ++i)
            o[i] = (-2 * v[i - 2] - v[i - 1] + v[i + 1] + 2 * v[i + 2]) / 10;
    } else {
        for (std::size_t i = 2; i + 2 < n; ++i) {
            const double sum = -2.0 * v[i - 2] - double(v[i - 1]) + double(v[i + 1]) + 2.0 * v[i + 2];
            o[i] = truncatedQuotient(sum, 10.0);
        }
    }
    return out;
}

std::unique_ptr<std::vector<double>> mexicanHatFilter(const std::vector<double>& x, std::uint64_t w)
{
    const std::size_t n = x.size();
    std::unique_ptr<std::vector<double>> out(new std::vector<double>(n, 0.0));
    // Both edges then become 0 everywhere, so no kernel is needed.
    if (w >= n)
        return out;
    const double c = static_cast<double>(w);
    std::vector<double> kernel;
    kernel.reserve(2 * w + 1);
    const double scale = ieeeDivide(1.73, std::sqrt(c));
    for (double e = -c; e <= c; e += 1.0) {
        const double t = ieeeDivide(4.0 * e, c);
        kernel.push_back(scale * (1.0 - t * t) * std::exp(-t * t / 2.0));
    }
    // Every output left of w and right of n-w-1 is replaced by an edge copy
    // below, so only the outputs that survive are summed.
    const std::int64_t sn = static_cast<std::int64_t>(n);
    const std::int64_t sw = static_cast<std::int64_t>(w);
    const std::int64_t firstKept = sw;
    const std::int64_t lastKept = std::max(sw, sn - sw - 1);
    const std::int64_t taps = static_cast<std::int64_t>(kernel.size());
    double* o = out->data();
    for (std::int64_t j = firstKept; j <= lastKept; ++j) {
        const std::int64_t lFirst = std::max<std::int64_t>(0, sw - j);
        const std::int64_t lLast = std::min<std::int64_t>(taps - 1, sn - 1 - j + sw);
        double sum = 0.0;
        for (std::int64_t l = lFirst; l <= lLast; ++l)
            sum += x[static_cast<std::size_t>(j - sw + l)] * kernel[static_cast<std::size_t>(l)];
        o[j] = sum;
    }
    if (w > 0) {
        for (std::int64_t j = 0; j < sw; ++j)
            o[j] = o[sw];
        for (std::int64_t j = sn - 1; j >= sn - sw && j >= 0; --j)
            o[j] = o[sn - sw - 1];
    }
    return out;
}

} // namespace tools
