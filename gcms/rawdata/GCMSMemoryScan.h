#ifndef GCMS_RAWDATA_GCMSMEMORYSCAN_H
#define GCMS_RAWDATA_GCMSMEMORYSCAN_H

// A GC-MS run whose ion chromatograms are held in memory (a
// ChromatogramProvider on the run's own provider), for work that reads many
// of them, such as the run analyser. getSIC by index answers from memory, and
// so do the operations built on it (the exact-ion getSIC of modes 1 and 2,
// the global noise analysis); everything else is GCMSDiskScan's. Data points
// are filed by exact mass whatever the data mode, so in mode 0 getSIC(index)
// is the index-th listed ion. Only GCMSMemoryScan<int, float> exists.

#include "gcms/rawdata/ChromatogramProvider.h"
#include "gcms/rawdata/GCMSDiskScan.h"

#include <memory>

namespace gcms {

template <typename T, typename V>
class GCMSMemoryScan : public GCMSDiskScan<T, V> {
public:
    // Opens the cache and loads every chromatogram (the listener hears of
    // scans 0, 200, 400, ...). A cache without noise statistics is analysed
    // as the disk run analyses it: in mode 0 from disk before loading, else
    // after loading, from memory.
    GCMSMemoryScan(const char* baseName, ProgressListener* listener, bool baselineCorrection);
    GCMSMemoryScan(const char* baseName, bool baselineCorrection = false);
    ~GCMSMemoryScan() override;

    using GCMSDiskScan<T, V>::getSIC;
    // ChromatogramProviderException "No such index." beyond the ion list.
    std::unique_ptr<Chromatogram<T>> getSIC(unsigned index) override;
    // Also reloads the chromatograms (with the corrected masses).
    void setCoefficients(const std::vector<double>& coefficients) override;
    // A change reloads the chromatograms, so that their signals follow it.
    void setBaselineCorrection(bool on) override;
    void addProgressListener(ProgressListener* listener) override;
    void removeProgressListener(ProgressListener* listener) override;
    // The chromatograms are loaded again from the new provider.
    void setDataProvider(DataProvider<T, V>* provider) override;

    // Largest signal of the run as last loaded (baseline-corrected when the
    // correction is on), 0 when none is above 0.
    T getMaxSignal() const { return chromatograms->getMaxSignal(); }

private:
    void loadChromatograms(ProgressListener* listener);
    void analyzeMissingNoise();

    std::unique_ptr<ChromatogramProvider<T, V>> chromatograms;
};

extern template class GCMSMemoryScan<int, float>;

} // namespace gcms

#endif
