/*
 * Finds the peaks of a chromatogram by running a Mexican hat filter over its signal and cutting
 * the result at a threshold. detectPeaks picks the filter overload for its value type, scans for
 * runs above the threshold and passes each accepted run to createPeak. Positions index the
 * chromatogram's values, but the peak heights are filtered ones.
 */
#include "gcms/rawdata/MatchedPeakDetector.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/NumericSupport.h"
#include "gcms/rawdata/SignalFilters.h"

#include <limits>
#include <type_traits>

namespace gcms {

namespace {

std::vector<double> filtered(const std::vector<double>& x, std::uint64_t w)
{
    return std::move(*tools::mexicanHatFilter(x, w));
}

// Filters in double and converts at the end; saturation keeps results outside the int range from
// overflowing.
std::vector<int> filtered(const std::vector<int>& x, std::uint64_t w)
{
    const std::vector<double> g = std::move(*tools::mexicanHatFilter(std::vector<double>(x.begin(), x.end()), w));
    std::vector<int> out(g.size());
    for (std::size_t i = 0; i < g.size(); ++i)
        out[i] = rawdata_detail::saturatingCast<int>(g[i]);
    return out;
}

} // namespace

template <typename T, typename V>
MatchedPeakDetector<T, V>::MatchedPeakDetector(std::uint64_t width_, T threshold_)
    : width(width_), threshold(threshold_)
{
    if (width == 0)
        throw PeakException("Invalid kernel width: the width of a matched filter must be at least 1.");
}

template <typename T, typename V>
MatchedPeakDetector<T, V>::~MatchedPeakDetector() = default;

template <typename T, typename V>
std::list<typename MatchedPeakDetector<T, V>::PeakType> MatchedPeakDetector<T, V>::detectPeaks(
    Chromatogram<T>& chromatogram)
{
    std::list<PeakType> found;
    const std::vector<T>& x = *chromatogram.values;
    const std::size_t n = x.size();
    if (n == 0)
        return found;
    // A half-width beyond the signal only gives zeros; saturate instead of
    // letting 4 * width wrap to a small (or zero) kernel.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 4;
    const std::uint64_t halfWidth = width > limit ? std::numeric_limits<std::uint64_t>::max() : 4 * width;
    const std::vector<T> g = filtered(x, halfWidth);
    const V ion = static_cast<V>(chromatogram.getIon());

    // Starting from g[0] means a signal already above the threshold opens no peak until it has
    // dropped below. Both comparisons are strict, so a step from exactly the threshold opens none
    // either.
    T previous = g[0];
    std::size_t i = 0;
    while (i < n) {
        if (!(previous < threshold && threshold < g[i])) {
            previous = g[i];
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && g[j] > threshold)
            ++j;
        // A run that reaches the end has no closing position and is dropped.
        if (j >= n)
            break;
        // At least three points must exceed the threshold. With threshold 10 and g = 4, 12, 20,
        // 15, 6, i is 1 and j is 4, giving a peak with its apex at 2.
        if (j - i > 2)
            found.push_back(createPeak(ion, i, j, g));
        previous = g[j];
        i = j + 1;
    }
    return found;
}

template <typename T, typename V>
typename MatchedPeakDetector<T, V>::PeakType MatchedPeakDetector<T, V>::createPeak(V ion, std::size_t i,
                                                                                  std::size_t j,
                                                                                  const std::vector<T>& g) const
{
    // Among equal maxima the first wins. Position j, the first not above the threshold, belongs to
    // the trace but cannot be the apex.
    std::size_t apex = i;
    for (std::size_t k = i + 1; k <= j; ++k) {
        if (g.at(k) > g[apex])
            apex = k;
    }
    const std::vector<T> trace(g.begin() + static_cast<std::ptrdiff_t>(i), g.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    return PeakType(ion, static_cast<unsigned>(i), static_cast<unsigned>(j), static_cast<unsigned>(apex), trace, 0.5);
}

template class MatchedPeakDetector<double, double>;
template class MatchedPeakDetector<int, float>;

} // namespace gcms
