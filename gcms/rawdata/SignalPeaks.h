#ifndef GCMS_RAWDATA_SIGNALPEAKS_H
#define GCMS_RAWDATA_SIGNALPEAKS_H

// Peak picking in a one-dimensional signal by the zero crossings of its
// 5-point derivative, and centroiding of a profile spectrum with it.
// Instantiated for double and 32-bit integer signals.
//
// Example: 0, 0, 0, 0, 10, 40, 90, 40, 10, 0, 0, 0, 0, 0 with thresholds 10
// and -5, factor 3 and a baseline of mean 0, sd 1 gives one peak: begin 4,
// end 9, max 6, centroid 6.0, area 190, baseline 0.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/CentroidSpectrum.h"
#include "gcms/model/Spectrum.h"
#include "gcms/rawdata/SpectrumPeak.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gcms {

// A peak starts where the derivative exceeds startThreshold, turns at two
// consecutive negative slopes and ends before the first two slopes above
// endThreshold whose preceding value lies within baselineFactor * sd of the
// baseline mean (any value when sd is 0). Peaks shorter than 3 positions or
// with the apex at an end are dropped; `widen` extends each by its width on
// both sides, clipped to the signal. Each peak gets its centroid, its area
// (plain sum of its values) and its baseline. Without a baseline record one
// is computed with calculateBaselineStatistics(signal, 25) (which throws
// SpectrumException for an empty signal). Peaks in ascending begin order.
template <typename T>
std::vector<SpectrumPeak<T>> findSignalPeaks(const std::vector<T>& signal, const double& startThreshold,
                                             const double& endThreshold, const double& baselineFactor, bool widen,
                                             const BaselineStatistics* baseline = nullptr);

// The peak over signal positions begin .. end (std::out_of_range past the
// signal) whose apex is the first largest value, searched from `apex` on;
// centroid and area are computed when asked, else left at -1.
SpectrumPeak<std::int32_t> makeSignalPeak(const std::vector<std::int32_t>& signal, const std::uint64_t& begin,
                                          const std::uint64_t& end, const std::uint64_t& apex, bool withCentroid,
                                          bool withArea);

// Intensity-weighted centre over the values of at least
// GCMSSettings::centroidIntensityFraction of the apex value: sets the peak's
// centroid (begin + offset) and centroidPoints; returns the weighted mass when
// masses (indexed by signal position) are given, else the offset. NaN when no
// value enters. Instantiated for <double,double>, <int,float> and <int,int>.
template <typename T, typename M = T>
double calculatePeakCentroid(SpectrumPeak<T>& peak, const std::vector<M>* masses = nullptr);

// Straight baseline from the median of up to size() signal values left of
// the peak to the median of up to size() - 1 values right of it (an empty
// side counts 0): intercept the left level, slope the difference / size().
// False, and the peak unchanged, for fewer than 3 values.
template <typename T>
bool estimatePeakBaseline(SpectrumPeak<T>& peak, const std::vector<T>& signal);

// Centroid spectrum of a profile spectrum: one centroid per signal peak of
// its intensities (no widening), at the peak's weighted m/z (integer ions
// rounded half up), with the peak's area (saturated to int) as intensity and
// its centroidPoints as the extra value. RT, RI and scan come from the source.
// V is float or int.
template <typename V>
std::unique_ptr<CentroidSpectrum<std::int32_t, V>> pickCentroidSpectrum(const Spectrum<std::int32_t, V>& spectrum,
                                                                        const BaselineStatistics* baseline,
                                                                        const double& startThreshold,
                                                                        const double& endThreshold,
                                                                        const double& baselineFactor);
std::unique_ptr<CentroidSpectrum<std::int32_t, float>> pickCentroidSpectrum(
    const Spectrum<std::int32_t, float>& spectrum, const double& startThreshold, const double& endThreshold,
    const double& baselineFactor);

} // namespace gcms

#endif
