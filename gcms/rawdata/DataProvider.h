#ifndef GCMS_RAWDATA_DATAPROVIDER_H
#define GCMS_RAWDATA_DATAPROVIDER_H

// Read-only access to one scan cache: the scan file (base name + ".bin", one
// record per scan) and its index (base name + ".idx"), both little-endian.
// The provider moves to one scan at a time and hands out ranges of its
// signals and masses, single signals by mass, and the run's index data. Only
// DataProvider<int, float> exists.
//
// Every mass leaving the provider passes mapIons and every mass asked for
// passes unmapIon; here they do nothing, FilteredDataProvider maps masses
// through a mass correction.
//
// Failures are DataProviderException (GCMSDiskScanWriterException for
// writeIndex). A failed read leaves the provider usable: the current scan
// stays what it was.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/RICalculator.h"
#include "gcms/rawdata/ScanCacheIO.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gcms {

template <typename T, typename V>
class DataProvider {
public:
    // Opens the cache and reads its index ("Error opening cache file!",
    // "Error opening index file!", "Number of used bytes for primitive data
    // types does not match.", "Error reading data." for a truncated or
    // corrupt index), then moves to scan 0 ("No such element." without one).
    explicit DataProvider(const char* baseName);
    virtual ~DataProvider();
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;

    // Every mass of the run, ascending, as listed in the index ("Error
    // opening index file!", "Error reading index file!").
    virtual std::unique_ptr<std::vector<V>> getIons();
    virtual void setCoefficients(const std::vector<double>& coefficients);
    virtual void setRICalculator(const RICalculator& calculator);
    virtual void mapIon(V& ion);
    virtual void mapIons(V* ions, std::size_t count);
    virtual void unmapIon(V& ion);
    virtual void unmapIons(V* ions, std::size_t count);
    // Lowers the value by the current scan's baseline mean, truncated.
    virtual void subtractBaseline(T& value);
    virtual void subtractBaselines(T* values, std::size_t count);

    // "No such element.", "Scan numbers do not match! This file must be
    // corrupt.", "Value counts do not match! This file must be corrupt.",
    // "IO-Failure during moveToScan.".
    void moveToScan(std::uint32_t scan);
    // Positions start .. stop of the current scan ("Wrong parameter. start
    // must be lower than stop." unless start <= stop < n; "IO-Failure during
    // getSignals()." / "IO-Failure during getMasses()." when the file does
    // not hold them). Signals are baseline-corrected when that is on.
    std::unique_ptr<T[]> getSignals(std::uint32_t start, std::uint32_t stop);
    std::unique_ptr<V[]> getMasses(std::uint32_t start, std::uint32_t stop);
    // Signal of the first stored mass equal to the (unmapped) ion. A mass not
    // stored gives 0 with baseline correction on, else the scan's baseline
    // mean, truncated.
    T getSignal(V ion);

    // Rewrites the index from what the provider holds. Written beside the old
    // index and renamed over it, so a failure ("Error writing to index
    // file.") leaves the old index whole.
    void writeIndex();

    void setFeature(const std::string& key, const std::string& value) { features[key] = value; }
    // DataProviderException "No such feature" when absent.
    const std::string& getFeature(const std::string& key) const;

    std::uint32_t getNumberOfValues() const { return currentValueCount; }
    double getCurrentTic() const { return currentTic; }
    double getCurrentRT() const { return currentRetentionTime; }
    std::uint32_t getCurrentScan() const { return currentScan; }
    std::uint32_t getDataMode() const { return dataMode; }
    const std::string& getBaseName() const { return baseName; }

    std::map<double, std::uint32_t>& getTimeIndex() { return timeIndex; }
    std::map<std::uint32_t, double>& getScanTimes() { return scanTimes; }
    std::map<std::uint32_t, double>& getScanTics() { return scanTics; }
    std::map<std::uint32_t, BaselineStatistics>& getScanStatistics() { return scanStatistics; }
    const std::map<std::uint32_t, std::uint64_t>& getRecordPositions() const { return recordPositions; }
    const std::map<std::uint32_t, std::uint64_t>& getMassesPositions() const { return massesPositions; }
    const std::map<std::uint32_t, std::uint32_t>& getValueCounts() const { return valueCounts; }
    std::vector<double>& getCoefficients() { return coefficients; }
    RICalculator& getRICalculator() { return calibration; }
    std::map<std::string, std::string>& getFeatures() { return features; }
    BaselineStatistics& getRunStatistics() { return runStatistics; }
    bool getBaselineCorrection() const { return baselineCorrection; }
    void setBaselineCorrection(bool on) { baselineCorrection = on; }

protected:
    void readIndex();

private:
    const BaselineStatistics* currentStatistics() const;
    // `count` 4-byte numbers at a file position, from the current record's
    // bytes when they hold them; false when the file does not.
    bool fetch(std::uint64_t position, std::size_t count, void* out) const;
    template <typename E>
    bool fetchArray(std::uint64_t position, std::size_t count, std::unique_ptr<E[]>& out) const;
    // The current scan's masses into the mass cache.
    bool loadMasses();
    [[noreturn]] void failIndex() const;

    std::uint32_t dataMode;
    scancache::PositionedFile scanFile;
    std::string baseName;
    std::map<double, std::uint32_t> timeIndex;
    std::map<std::uint32_t, double> scanTimes;
    std::map<std::uint32_t, std::uint64_t> recordPositions;
    std::map<std::uint32_t, std::uint64_t> massesPositions;
    std::map<std::uint32_t, double> scanTics;
    std::map<std::uint32_t, std::uint32_t> valueCounts;
    std::map<std::uint32_t, BaselineStatistics> scanStatistics;
    std::vector<double> coefficients;
    RICalculator calibration;
    std::map<std::string, std::string> features;
    bool baselineCorrection;
    std::uint64_t currentDataPosition;
    std::uint64_t currentMassesPosition;
    double currentTic;
    std::uint32_t currentScan;
    double currentRetentionTime;
    std::uint32_t currentValueCount;
    std::uint16_t bytesPerSignal;
    std::uint16_t bytesPerMass;
    BaselineStatistics runStatistics;

    // The current record's bytes from its TIC on, as far as the file holds
    // them, and the next one's while it is checked.
    std::vector<unsigned char> recordBuffer;
    std::vector<unsigned char> nextBuffer;
    std::uint64_t bufferStart;
    // The masses last read, so that scans sharing one mass axis read it once.
    std::vector<V> massCache;
    std::uint64_t massCachePosition;
    std::uint32_t massCacheCount;
};

extern template class DataProvider<int, float>;

} // namespace gcms

#endif
