#ifndef GCMS_RAWDATA_POOLNORMALIZER_H
#define GCMS_RAWDATA_POOLNORMALIZER_H

// Normalises by pool samples: every sample that is not a pool is divided by
// the mean of the same raw value in its nearest pools. Each sample has a
// position (a run number, a time: whatever its creator chooses); the distance
// of two samples is the absolute difference of their positions, and each
// sample is assigned the `poolsPerSample` nearest pools, equal distances
// going to the lower pool index.
//
// Example: positions 2, 5, 6, 9, pools {0, 3}, one pool per sample: sample 1
// (distances 3 and 4) is divided by sample 0's value, sample 2 (distances 4
// and 3) by sample 3's; pools themselves stay raw.
//
// A sample without assigned pools (poolsPerSample 0) reads as NaN. Indices
// outside the positions fail with std::out_of_range. Instantiated for
// <int,float>.

#include "gcms/rawdata/CompoundSeriesNormalizer.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <vector>

namespace gcms {

template <typename T, typename V>
class PoolNormalizer : public CompoundSeriesNormalizer<T, V> {
public:
    // std::out_of_range for a pool index not below the number of positions.
    PoolNormalizer(const std::vector<std::int64_t>& positions, const std::set<std::uint64_t>& poolSamples,
                   std::uint64_t poolsPerSample);

    double normalize(const CompoundSeries<T, V>& series, float ion, std::size_t sample) const override;
    double getNormalizedSum(const CompoundSeries<T, V>& series, std::size_t sample) const override;
    // Drops the sample's position (and pool), renumbers the later pools and
    // assigns again. std::out_of_range, with nothing changed, past the last
    // position.
    void removeSample(std::size_t sample) override;

    const std::vector<std::int64_t>& getPositions() const { return positions; }
    const std::set<std::uint64_t>& getPoolSamples() const { return poolSamples; }
    // Per sample, its pools nearest first.
    const std::vector<std::list<std::uint64_t> >& getAssignedPools() const { return assignedPools; }

private:
    void assignPools();
    // The sample's value unchanged for a pool, else divided by the mean of
    // the same value in its pools.
    template <typename Read>
    double divideByPools(std::size_t sample, Read read) const;

    std::vector<std::int64_t> positions;
    std::set<std::uint64_t> poolSamples;
    std::uint64_t poolsPerSample;
    std::vector<std::list<std::uint64_t> > assignedPools;
};

extern template class PoolNormalizer<int, float>;

} // namespace gcms

#endif
