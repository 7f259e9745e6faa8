#ifndef GCMS_RAWDATA_MATCHEDPEAKDETECTOR_H
#define GCMS_RAWDATA_MATCHEDPEAKDETECTOR_H

// Peak detection by a matched filter: the chromatogram is correlated with a
// Mexican-hat kernel of half-width 4 * width, and a peak runs from an upward
// crossing of the threshold by the filtered values to their next value at or
// below it. Peaks are built from the filtered values, with noise factor 0.5,
// and are not tested for signal-to-noise. Instantiated for <double,double>
// and <int,float> (filtered values truncated toward zero).

#include "gcms/rawdata/AbstractPeakDetector.h"

#include <cstddef>
#include <cstdint>

namespace gcms {

template <typename T, typename V>
class MatchedPeakDetector : public AbstractPeakDetector<T, V> {
public:
    typedef typename AbstractPeakDetector<T, V>::PeakType PeakType;

    // A width of 0 would make a kernel of one NaN weight: PeakException.
    MatchedPeakDetector(std::uint64_t width, T threshold);
    ~MatchedPeakDetector() override;

    // Peaks spanning more than 2 scans between the crossings; none on the
    // first value, none for a rise that stays above the threshold to the end.
    std::list<PeakType> detectPeaks(Chromatogram<T>& chromatogram) override;

    // The peak over g[i .. j] with its apex at the first largest value.
    PeakType createPeak(V ion, std::size_t i, std::size_t j, const std::vector<T>& g) const;

    std::uint64_t getWidth() const { return width; }
    T getThreshold() const { return threshold; }

private:
    std::uint64_t width;
    T threshold;
};

extern template class MatchedPeakDetector<double, double>;
extern template class MatchedPeakDetector<int, float>;

} // namespace gcms

#endif
