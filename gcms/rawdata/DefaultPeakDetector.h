#ifndef GCMS_RAWDATA_DEFAULTPEAKDETECTOR_H
#define GCMS_RAWDATA_DEFAULTPEAKDETECTOR_H

// Peak detection along the 5-point Savitzky-Golay derivative of a
// chromatogram: a peak starts where the derivative exceeds
// GCMSSettings::derivativeStartThreshold, turns at two consecutive negative
// slopes and ends before the first two slopes above derivativeEndThreshold.
// Candidates of 4 scans or fewer, or with the apex at an end, are dropped;
// the others must pass the signal-to-noise test. A peak that ends above a
// fifth of its height over the baseline mean lets the next position start a
// shoulder peak whatever the derivative. Instantiated for <double,double>
// and <int,float>.

#include "gcms/rawdata/AbstractPeakDetector.h"

#include <cstddef>
#include <memory>

namespace gcms {

template <typename T, typename V>
class DefaultPeakDetector : public AbstractPeakDetector<T, V> {
public:
    typedef typename AbstractPeakDetector<T, V>::PeakType PeakType;

    DefaultPeakDetector();
    ~DefaultPeakDetector() override;

    // Fewer than 5 values give no peak. The baseline is the gated analysis of
    // the smoothed values with window 15; a chromatogram shorter than the
    // window has no baseline windows and is searched with an all-zero
    // baseline, which does not replace the last one kept. When the analysis
    // throws tools::ArithmeticException the last baseline is used, or the
    // chromatogram is skipped when there is none.
    std::list<PeakType> detectPeaks(Chromatogram<T>& chromatogram) override;

    // Widens each peak along its falling flanks (to within 3 sd of the
    // baseline mean or to the next rise) before it is built.
    void setExtendPeaks(bool on) { extendPeaks = on; }
    bool getExtendPeaks() const { return extendPeaks; }
    // The baseline of the last successful analysis, or null.
    const BaselineStatistics* getLastBaseline() const { return lastBaseline.get(); }

    // The peak over x[begin .. end] (widened when asked) with the apex moved
    // to the first largest value, built with this detector's noise factor.
    PeakType createPeak(V ion, std::size_t begin, std::size_t end, std::size_t apex, const std::vector<T>& x,
                        const BaselineStatistics& baseline) const;

private:
    std::unique_ptr<BaselineStatistics> lastBaseline;
    bool extendPeaks;
};

extern template class DefaultPeakDetector<double, double>;
extern template class DefaultPeakDetector<int, float>;

} // namespace gcms

#endif
