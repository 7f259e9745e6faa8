#ifndef GCMS_RAWDATA_BASELINEANALYSIS_H
#define GCMS_RAWDATA_BASELINEANALYSIS_H

// Windowed noise analysis of a signal into gcms::BaselineStatistics. The
// signal is cut into consecutive windows of w values (starts 0, w, 2w, ...
// while the start is below n - w, so the last value never enters); windows
// that look like baseline are pooled: mean and sd over their values, msd the
// mean of their median absolute deviations from the window mean, nf the
// median of deviation / sqrt(window mean), numberOfPoints accepted windows
// times w. msd is NaN when no window was accepted.
//
// Example: 10, 20, 10, 20, ... with an even window gives msd 5, nf 5/sqrt(15).

#include "gcms/model/BaselineStatistics.h"

#include <cstdint>
#include <vector>

namespace gcms {

// Accepts a window whose values cross its mean at least floor(w/2) times.
// An empty signal throws SpectrumException "ERROR: Can not analyze empty
// baseline." (after the same line on standard error); a window larger than
// the signal is replaced by one window of all values, with a warning line. No
// accepted window gives nf 1 after "WARNING: Error determining nf. Using
// nf=1.". A window of 0 throws SpectrumException.
BaselineStatistics calculateBaselineStatistics(const std::vector<double>& x, std::uint64_t w);
BaselineStatistics calculateBaselineStatistics(const std::vector<std::int32_t>& x, std::uint64_t w);

// The derivative-gated analysis of the peak detectors and the run analyser:
// accepts a window when every derivative value of its positions lies strictly
// between GCMSSettings::derivativeEndThreshold and derivativeStartThreshold.
// A window of mean 0 enters the nf median as infinity; NaN entries (a mean
// below 0, or 0/0) are left out of it. No accepted window gives nf 0. A signal of no more than w values
// examines no window. A window of 0, or fewer derivative values than signal
// values, throws SpectrumException.
BaselineStatistics calculateBaselineStatistics(const std::vector<double>& signal, const std::vector<float>& derivative,
                                               const std::uint64_t& w);
BaselineStatistics calculateBaselineStatistics(const std::vector<std::int32_t>& signal,
                                               const std::vector<float>& derivative, const std::uint64_t& w);

} // namespace gcms

#endif
