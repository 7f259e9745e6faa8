#ifndef GCMS_RAWDATA_COMPOUNDSERIESNORMALIZER_H
#define GCMS_RAWDATA_COMPOUNDSERIESNORMALIZER_H

// A rule that rescales a compound series' integrals and sums when they are
// read; the stored values stay raw. A result series owns the normaliser it
// installs and hands every compound series a non-owning pointer to it.

#include <cstddef>

namespace gcms {

template <typename T, typename V>
class CompoundSeries;

template <typename T, typename V>
class CompoundSeriesNormalizer {
public:
    virtual ~CompoundSeriesNormalizer() {}

    // The integral of `ion` in `sample`, normalised.
    virtual double normalize(const CompoundSeries<T, V>& series, float ion, std::size_t sample) const = 0;
    // The sum over the series' quantification ions in `sample`, normalised.
    virtual double getNormalizedSum(const CompoundSeries<T, V>& series, std::size_t sample) const = 0;
    // Told when the owning result series drops a sample, so that per-sample
    // data keeps naming the same samples.
    virtual void removeSample(std::size_t sample) = 0;
};

} // namespace gcms

#endif
