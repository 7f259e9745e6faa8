/*
 * Copies the description pointers out of the compounds once, at construction, then answers each
 * query by walking that whole list and having the run rebuild the matches. Time windows are first
 * turned into scans, and retention-index windows into times and then scans, so every selection
 * ends in select. Peaks added to a compound after construction are not seen.
 */
#include "gcms/rawdata/PeakSelector.h"

#include "gcms/model/Exceptions.h"

namespace gcms {

PeakSelector::PeakSelector(GCMSDiskScan<int, float>* run_, const std::vector<Compound<int, float>*>& compounds)
    : run(run_)
{
    for (const Compound<int, float>* compound : compounds) {
        if (!compound)
            continue;
        for (PeakEssential<float>* peak : compound->getPeaks())
            peaks.push_back(peak);
    }
}

PeakSelector::PeakList PeakSelector::select(float ionLow, float ionHigh, unsigned scanBegin, unsigned scanEnd)
{
    PeakList selected;
    for (const PeakEssential<float>* peak : peaks) {
        const float ion = peak->getIon();
        const unsigned maxScan = peak->getMaxScan();
        // Tested on the description alone, so that only matches cost a rebuild. Reversed bounds or
        // a NaN ion bound select nothing.
        if (ionLow <= ion && ion <= ionHigh && scanBegin <= maxScan && maxScan <= scanEnd)
            selected.push_back(run->reloadPeak(*peak));
    }
    // The sort keys come from the rebuilt peaks, not from the descriptions that were filtered.
    selected.sort([](const std::unique_ptr<PeakType>& a, const std::unique_ptr<PeakType>& b) {
        if (a->getIon() != b->getIon())
            return a->getIon() < b->getIon();
        return a->getBegin() < b->getBegin();
    });
    return selected;
}

PeakSelector::PeakList PeakSelector::selectByTime(float ionLow, float ionHigh, double timeBegin, double timeEnd)
{
    return select(ionLow, ionHigh, scanOfRetentionTime(timeBegin), scanOfRetentionTime(timeEnd));
}

PeakSelector::PeakList PeakSelector::selectByRetentionIndex(float ionLow, float ionHigh, double indexBegin,
                                                            double indexEnd)
{
    return select(ionLow, ionHigh, scanOfRetentionIndex(indexBegin), scanOfRetentionIndex(indexEnd));
}

unsigned PeakSelector::scanOfRetentionTime(double retentionTime) const
{
    return run->getScanForTime(retentionTime);
}

unsigned PeakSelector::scanOfRetentionIndex(double retentionIndex) const
{
    const RICalculator& calibration = run->getRICalculator();
    // With fewer points the calibration answers -1, which would silently
    // become scan 0.
    if (calibration.getCalibration().size() < 2)
        throw DataProviderException("Retention index calibration needs at least two points.");
    // Goes from index to time and then to scan, so index windows share the time lookup of
    // selectByTime.
    return scanOfRetentionTime(calibration.getRT(retentionIndex));
}

} // namespace gcms
