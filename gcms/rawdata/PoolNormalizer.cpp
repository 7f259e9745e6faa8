/*
 * Works out the nearest pools of every sample ahead of time, from the positions and the pool set,
 * so that normalising only looks up a list and averages. Both normalising methods pass a reader
 * for their raw value to divideByPools, which applies it to the sample and to its pools alike. The
 * assignment depends on positions and pool indices, so it is rebuilt whenever a sample is removed.
 */
#include "gcms/rawdata/PoolNormalizer.h"

#include "gcms/rawdata/CompoundSeries.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace gcms {

template <typename T, typename V>
PoolNormalizer<T, V>::PoolNormalizer(const std::vector<std::int64_t>& positions_,
                                     const std::set<std::uint64_t>& poolSamples_, std::uint64_t poolsPerSample_)
    : positions(positions_), poolSamples(poolSamples_), poolsPerSample(poolsPerSample_)
{
    assignPools();
}

template <typename T, typename V>
void PoolNormalizer<T, V>::assignPools()
{
    for (std::uint64_t p : poolSamples)
        if (p >= positions.size())
            throw std::out_of_range("PoolNormalizer: pool sample beyond the positions");

    // Filled aside and swapped in at the end, so an exception on the way leaves the previous
    // assignment in place.
    std::vector<std::list<std::uint64_t> > assigned(positions.size());
    std::vector<std::pair<std::uint64_t, std::uint64_t> > byDistance;
    byDistance.reserve(poolSamples.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        byDistance.clear();
        for (std::uint64_t p : poolSamples) {
            // Unsigned, so that positions at the ends of the range cannot overflow.
            const std::uint64_t a = static_cast<std::uint64_t>(positions[i]);
            const std::uint64_t b = static_cast<std::uint64_t>(positions[p]);
            // The signed comparison picks the order and the subtraction wraps modulo 2^64 to the
            // true distance: for -3 and 5, b - a gives 8.
            byDistance.emplace_back(positions[i] >= positions[p] ? a - b : b - a, p);
        }
        // Pools come in ascending order, so a stable sort keeps ties on the lower index.
        std::stable_sort(byDistance.begin(), byDistance.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        // With fewer pools than poolsPerSample, all of them are used.
        for (std::size_t k = 0; k < byDistance.size() && k < poolsPerSample; ++k)
            assigned[i].push_back(byDistance[k].second);
    }
    assignedPools.swap(assigned);
}

template <typename T, typename V>
template <typename Read>
double PoolNormalizer<T, V>::divideByPools(std::size_t sample, Read read) const
{
    // Throws for a bad index before anything is read. The pool test below precedes the empty test,
    // so a pool keeps its raw value even when poolsPerSample is 0.
    const std::list<std::uint64_t>& pools = assignedPools.at(sample);
    const double value = read(sample);
    if (poolSamples.count(sample))
        return value;
    // No pool: the mean is 0 / 0.
    if (pools.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (std::uint64_t p : pools)
        sum += read(p);
    return value / (sum / static_cast<double>(pools.size()));
}

template <typename T, typename V>
double PoolNormalizer<T, V>::normalize(const CompoundSeries<T, V>& series, float ion, std::size_t sample) const
{
    return divideByPools(sample, [&](std::size_t s) { return series.getIntegrals(ion, s); });
}

template <typename T, typename V>
double PoolNormalizer<T, V>::getNormalizedSum(const CompoundSeries<T, V>& series, std::size_t sample) const
{
    return divideByPools(sample, [&](std::size_t s) { return series.getRawSum(s); });
}

template <typename T, typename V>
void PoolNormalizer<T, V>::removeSample(std::size_t sample)
{
    if (sample >= positions.size())
        throw std::out_of_range("PoolNormalizer: no such sample");
    // Later pools move down by one and the removed sample itself falls through both branches: with
    // pools {0, 3}, removing sample 1 gives {0, 2}, removing sample 3 gives {0}.
    std::set<std::uint64_t> pools;
    for (std::uint64_t p : poolSamples) {
        if (p < sample)
            pools.insert(p);
        else if (p > sample)
            pools.insert(p - 1);
    }
    positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(sample));
    poolSamples.swap(pools);
    // Must follow both updates, because it checks the pool indices against the new number of
    // positions.
    assignPools();
}

template class PoolNormalizer<int, float>;

} // namespace gcms
