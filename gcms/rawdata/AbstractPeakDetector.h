#ifndef GCMS_RAWDATA_ABSTRACTPEAKDETECTOR_H
#define GCMS_RAWDATA_ABSTRACTPEAKDETECTOR_H

// Base of the chromatographic peak detectors: turns one chromatogram (one
// intensity per scan) into peaks whose scan positions are indices into its
// values, with the signal-to-noise test the detectors share. Instantiated
// for <double,double> and <int,float>.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/Peak.h"
#include "gcms/rawdata/Chromatogram.h"

#include <cstdint>
#include <list>
#include <vector>

namespace gcms {

template <typename T, typename V>
class AbstractPeakDetector {
public:
    typedef Peak<T, V> PeakType;

    // Noise factor 1.0.
    AbstractPeakDetector();
    virtual ~AbstractPeakDetector();

    // Peaks in the order found. Not const: a detector may keep state between
    // chromatograms.
    virtual std::list<PeakType> detectPeaks(Chromatogram<T>& chromatogram) = 0;
    // Forwards to checkSignalToNoise.
    virtual bool acceptPeak(PeakType& peak);
    // Compares the apex height above a robust baseline under the peak with
    // signalToNoiseThreshold noise units (noiseFactor * sqrt(apex)) and sets
    // the peak's signal-to-noise, rounded to 8 digits. Rejects peaks of fewer
    // than 3 values ("Peak size is to small: " on standard error) and a zero
    // noise unit (with a warning line). A signal that is not a number passes.
    //
    // Example: 0, 0, 0, 100, 400, 100, 0, 0, 0 with the apex at 400 has the
    // baseline 133.33 at the apex, a noise unit of 20 and a signal-to-noise
    // of 13.33: rejected against 20.
    virtual bool checkSignalToNoise(PeakType& peak);
    // The derivative-gated baseline analysis (windows whose derivative stays
    // strictly between the derivative end and start thresholds).
    virtual BaselineStatistics calculateBaselineStatistics(const std::vector<T>& values,
                                                           const std::vector<float>& derivative,
                                                           const std::uint64_t& w) const;

    void setNoiseFactor(double value) { noiseFactor = value; }
    double getNoiseFactor() const { return noiseFactor; }

protected:
    double noiseFactor;
};

extern template class AbstractPeakDetector<double, double>;
extern template class AbstractPeakDetector<int, float>;

} // namespace gcms

#endif
