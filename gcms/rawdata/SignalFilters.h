#ifndef GCMS_RAWDATA_SIGNALFILTERS_H
#define GCMS_RAWDATA_SIGNALFILTERS_H

// Filters over one-dimensional signals (a chromatogram, a total ion current,
// the profile of one spectrum). Each returns a new vector of the input's
// length that the caller owns. With fewer than five values the Savitzky-Golay
// filters write "WARNING: array size is smaller than 5. Can not filter
// values." to standard output and return an unchanged copy.

#include <cstdint>
#include <memory>
#include <vector>

namespace tools {

// 5-point quadratic smoothing, weights (-3, 12, 17, 12, -3)/35, truncated
// toward zero; the two values at either edge repeat the nearest inner result.
// The weighted sum is formed in 64 bits; results beyond the int range
// saturate. Example: 0, 0, 35, 0, 0 gives five times 17.
std::unique_ptr<std::vector<std::int32_t>> savitzkyGolaySmooth(const std::vector<std::int32_t>& x);

// 5-point first derivative, weights (-2, -1, 0, 1, 2)/10; the two values at
// either edge are 0. The float form sums in single precision and divides in
// double; the integer form sums in 64 bits and truncates toward zero (a sum
// of -19 gives -1).
std::unique_ptr<std::vector<float>> savitzkyGolayDerivative(const std::vector<float>& x);
std::unique_ptr<std::vector<std::int32_t>> savitzkyGolayDerivative(const std::vector<std::int32_t>& x);

// Matched filter with the Mexican-hat kernel of half-width w: 2w+1 weights
// (1.73/sqrt(w))(1 - t^2)exp(-t^2/2), t = 4e/w for e = -w .. w, not
// normalised. The w outputs at either edge copy the nearest full output
// (out[w] on the left, out[n-w-1] on the right, left first); w >= n gives
// zeros, w = 0 a kernel of one NaN weight.
std::unique_ptr<std::vector<double>> mexicanHatFilter(const std::vector<double>& x, std::uint64_t w);

} // namespace tools

#endif
