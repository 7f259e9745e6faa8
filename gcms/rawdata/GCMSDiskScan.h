#ifndef GCMS_RAWDATA_GCMSDISKSCAN_H
#define GCMS_RAWDATA_GCMSDISKSCAN_H

// A GC-MS run read on demand from its scan cache through a data provider the
// run owns (a FilteredDataProvider when the cache carries mass-correction
// coefficients): spectra of single scans, ion chromatograms, the total ion
// chromatogram, scan and time conversions and the run's noise statistics,
// measured when the cache does not carry them yet. Scans must be numbered
// 0 .. getNumberOfScans() - 1. Only GCMSDiskScan<int, float> exists.
//
// How ion chromatograms are built follows the cache's data mode: in mode 0
// a position is taken to hold the same mass in every scan; in modes 1 and 2
// every scan has its own masses and a chromatogram takes each scan's signal
// of exactly that mass (its baseline mean, or 0 when baseline correction is
// on, where the scan lacks it).
//
// Failures are those of the provider (DataProviderException and
// GCMSDiskScanWriterException) and the run's own DataProviderException and
// NoSuchIonException.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/Peak.h"
#include "gcms/model/PeakEssential.h"
#include "gcms/model/ProgressListener.h"
#include "gcms/model/RICalculator.h"
#include "gcms/rawdata/Chromatogram.h"
#include "gcms/rawdata/DataProvider.h"
#include "gcms/rawdata/GCMSScan.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gcms {

template <typename T, typename V>
class GCMSDiskScan : public GCMSScan<T, V> {
public:
    typedef std::map<std::uint32_t, BaselineStatistics*> StatisticsMap;

    // Opens the cache. When its index has no noise factor (0) and
    // skipNoiseAnalysis is false, the noise is analysed now and stored in the
    // index; an index that cannot be rewritten stays as it was, with a
    // "WARNING: " line, and the run keeps the statistics in memory.
    GCMSDiskScan(const char* baseName, bool baselineCorrection = false, bool skipNoiseAnalysis = false,
                 ProgressListener* listener = nullptr);
    ~GCMSDiskScan() override;
    GCMSDiskScan(const GCMSDiskScan&) = delete;
    GCMSDiskScan& operator=(const GCMSDiskScan&) = delete;

    // The scan's spectrum with a copy of its baseline statistics (mean 0 when
    // baseline correction is on). Provider failures are reported on standard
    // error ("Error during getSpectrum(): ...") and thrown on.
    std::unique_ptr<Spectrum<T, V>> getSpectrum(unsigned scan) override;
    unsigned getNumberOfScans() const override { return numberOfScans; }
    unsigned getNumberOfIons() const override { return numberOfIons; }
    // Mode 0: the signal at that position of every scan (its ion the mass at
    // that position in scan 0). Modes 1, 2: the index-th listed ion;
    // NoSuchIonException "No such scan." beyond the list.
    virtual std::unique_ptr<Chromatogram<T>> getSIC(unsigned index);
    // The provider's coefficients, then the run reloaded (noise analysis
    // allowed). A run opened without coefficients keeps its plain provider,
    // so they change no mass.
    virtual void setCoefficients(const std::vector<double>& coefficients);
    virtual void setBaselineCorrection(bool on);
    virtual bool isBaselineCorrected() const { return baselineCorrection; }
    // sd and nf of the run statistics; an nf of 0 means not analysed.
    virtual double getNoise() const;
    virtual double getNoiseFactor() const;
    virtual void addProgressListener(ProgressListener* listener);
    virtual void removeProgressListener(ProgressListener* listener);
    // Takes ownership and deletes the old provider; the scan statistics are
    // read again from the new one.
    virtual void setDataProvider(DataProvider<T, V>* provider);

    // Reloads the ion list, the counts and the statistics map; analyses the
    // noise when the nf is 0 and skipNoiseAnalysis is false.
    void initialize(const char* fileName, bool skipNoiseAnalysis);
    // Mode 2, and every cache whose per-scan statistics have no points (the
    // mode-0 writer, copies of mode-0 or mode-2 runs): the global analysis
    // with window 15 over 50 sampled chromatograms. Otherwise the per-scan
    // statistics pooled in scan order. Stored in the provider and its index.
    void analyzeNoise();
    // Baseline statistics pooled over every (ions / sampleCount)-th ion
    // chromatogram, smoothed and analysed with window w; nf the median of
    // theirs. Chromatograms that cannot be read or analysed are skipped with a
    // warning line.
    BaselineStatistics calculateGlobalBaselineStatistics(unsigned window, unsigned sampleCount);

    // The spectrum of the scan nearest to that time.
    std::unique_ptr<Spectrum<T, V>> getSpectrum(double retentionTime);
    // One TIC and retention time per scan; ion -1.
    std::unique_ptr<Chromatogram<double>> getTic();
    // Mode 0: the position of the mass nearest to the ion in scan 0 (a tie
    // takes the greater mass; NoSuchIonException "No such ion." when scan 0
    // is empty). Modes 1, 2: NoSuchIonException "No such ion." outside the
    // listed ions; a listed ion gives getSIC of its index, any other ion each
    // scan's baseline mean, truncated.
    std::unique_ptr<Chromatogram<T>> getSIC(double ion);
    // The first listed ion less than the tolerance away, or the next one when
    // that is at least as near; the ion itself when none is that near.
    std::unique_ptr<Chromatogram<T>> getSIC(double ion, double tolerance);

    // Nearest scan; the later one on a tie or beyond the last time; 0 before
    // the first time.
    unsigned getScanForTime(double retentionTime) const;
    // DataProviderException "DataProviderException:No such scan." for a scan
    // the run lacks.
    double getRT(unsigned scan) const;
    // Interpolated between the neighbouring scans: getRT(2.5) is the mean of
    // the times of scans 2 and 3; getRT(-0.5) extends the line of scans 0 and
    // 1. "DataProviderException: No such scan." when the next scan is missing
    // or the position is -1 or below.
    double getRT(double scan) const;

    // Null for a scan without statistics; "DataProviderException: No such
    // scan." beyond the last scan (also from the copy for a scan without).
    const BaselineStatistics* getBaselineStatistics(unsigned scan);
    BaselineStatistics getScanBaselineStatistics(unsigned scan);
    StatisticsMap& getBaselineStatisticsMap();

    // Owned by the run.
    const std::vector<V>* getIons() const { return ions.get(); }
    V getLowestIon() const { return ions->empty() ? V(0) : ions->front(); }
    V getHighestIon() const { return ions->empty() ? V(0) : ions->back(); }
    std::string getFeature(const std::string& key) const { return provider->getFeature(key); }
    std::map<std::string, std::string>& getFeatures() { return provider->getFeatures(); }
    RICalculator& getRICalculator() { return provider->getRICalculator(); }
    void setRICalculator(const RICalculator& calculator) { provider->setRICalculator(calculator); }
    std::vector<double> getCoefficients() const { return provider->getCoefficients(); }
    std::string getFileName() const { return fileName; }
    std::uint32_t getDataMode() const { return provider->getDataMode(); }
    DataProvider<T, V>* getDataProvider() const { return provider.get(); }

    void setBaselineStatistics(const BaselineStatistics& statistics) { provider->getRunStatistics() = statistics; }
    void saveIndex() { provider->writeIndex(); }

    // A new mode-0 cache of scans first .. last, numbered from 0, with their
    // spectra, retention times and statistics ("Invalid scan range." unless
    // first <= last < number of scans).
    void copyScans(unsigned first, unsigned last, const char* baseName);
    // The scans of the first retention times at or after start and end
    // ("Invalid scan range." unless first time <= start < end <= last time).
    void copyScans(double startTime, double endTime, const char* baseName);

    // A full peak of the description's ion chromatogram over its scans (-1
    // beyond the run) with the run's noise factor, quality and sharpness
    // recomputed; the caller owns it.
    std::unique_ptr<Peak<T, V>> reloadPeak(const PeakEssential<V>& peak);

    void notifyProgress(std::uint32_t done, std::uint32_t total, std::uint32_t reserved);

protected:
    const std::set<ProgressListener*>& getProgressListeners() const { return progressListeners; }

private:
    void refreshStatistics();
    bool scanStatisticsHavePoints() const;
    std::unique_ptr<Chromatogram<T>> sicOfPosition(std::uint32_t position, double ion);
    // Moves to every scan in turn and takes its time and valueOfCurrentScan().
    template <typename F>
    std::unique_ptr<Chromatogram<T>> scanByScan(double ion, F valueOfCurrentScan);

    std::unique_ptr<DataProvider<T, V>> provider;
    unsigned numberOfIons;
    unsigned numberOfScans;
    std::string fileName;
    StatisticsMap scanStatistics;
    bool baselineCorrection;
    std::unique_ptr<std::vector<V>> ions;
    std::set<ProgressListener*> progressListeners;
};

extern template class GCMSDiskScan<int, float>;

} // namespace gcms

#endif
