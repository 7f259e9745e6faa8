#ifndef GCMS_RAWDATA_PEAKSELECTOR_H
#define GCMS_RAWDATA_PEAKSELECTOR_H

// The peak descriptions of a set of compounds found in one run, selectable by
// ion range and by scan, time or retention-index window; each selection
// rebuilds full peaks with their traces from the run. The compounds own the
// descriptions and must outlive the selector.
//
// Example: ion bounds m - 0.5 and m + 0.5 with scans 100 to 200 select every
// peak within half a unit of m whose maximum lies in scans 100 .. 200, both
// bounds included, sorted by ion and then by first scan.

#include "gcms/model/Compound.h"
#include "gcms/model/Peak.h"
#include "gcms/model/PeakEssential.h"
#include "gcms/rawdata/GCMSDiskScan.h"

#include <list>
#include <memory>
#include <vector>

namespace gcms {

class PeakSelector {
public:
    typedef Peak<int, float> PeakType;
    typedef std::list<std::unique_ptr<PeakType>> PeakList;

    // Takes every compound's peak descriptions, compound by compound, each in
    // ascending ion order. Neither the run nor the compounds are owned.
    PeakSelector(GCMSDiskScan<int, float>* run, const std::vector<Compound<int, float>*>& compounds);

    const std::list<PeakEssential<float>*>& getPeaks() const { return peaks; }
    GCMSDiskScan<int, float>* getRun() const { return run; }

    // Descriptions with ionLow <= ion <= ionHigh and scanBegin <= maximum
    // scan <= scanEnd, rebuilt by the run (GCMSDiskScan::reloadPeak) and
    // stably sorted by ion, then by first scan. The run's failures pass to
    // the caller.
    PeakList select(float ionLow, float ionHigh, unsigned scanBegin, unsigned scanEnd);
    // The window's bounds turned into scans with scanOfRetentionTime.
    PeakList selectByTime(float ionLow, float ionHigh, double timeBegin, double timeEnd);
    // The window's bounds turned into times with the run's retention-index
    // calibration; DataProviderException when it has fewer than two points.
    PeakList selectByRetentionIndex(float ionLow, float ionHigh, double indexBegin, double indexEnd);

    unsigned scanOfRetentionTime(double retentionTime) const;
    // DataProviderException when the calibration has fewer than two points.
    unsigned scanOfRetentionIndex(double retentionIndex) const;

private:
    GCMSDiskScan<int, float>* run;
    std::list<PeakEssential<float>*> peaks;
};

} // namespace gcms

#endif
