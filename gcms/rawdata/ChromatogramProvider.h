#ifndef GCMS_RAWDATA_CHROMATOGRAMPROVIDER_H
#define GCMS_RAWDATA_CHROMATOGRAMPROVIDER_H

// Every ion chromatogram of a run held in memory: the run is read once, scan
// by scan, and each data point is filed under its (exact) mass, so that a
// chromatogram is assembled without file access. Row r holds the r-th ion of
// the index's ion list; a scan lacking the ion takes its baseline mean
// (truncated), or 0 when the provider's baseline correction is on. Only
// ChromatogramProvider<int, float> exists.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/ProgressListener.h"
#include "gcms/rawdata/Chromatogram.h"
#include "gcms/rawdata/DataProvider.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gcms {

template <typename T, typename V>
class ChromatogramProvider {
public:
    // Loads at once. The listener, if any, is told of scans 0, 200, 400, ...
    // while loading. The data provider is not owned and must outlive this.
    // Provider failures leave the constructor, as does a scan mass that the
    // ion list lacks (ChromatogramProviderException).
    ChromatogramProvider(const char* name, DataProvider<T, V>* provider, ProgressListener* listener = nullptr);
    virtual ~ChromatogramProvider();
    ChromatogramProvider(const ChromatogramProvider&) = delete;
    ChromatogramProvider& operator=(const ChromatogramProvider&) = delete;

    virtual void addProgressListener(ProgressListener* listener);
    virtual void removeProgressListener(ProgressListener* listener);
    // Empties everything and loads again; after a failure it holds what was
    // loaded up to it.
    virtual void reload();

    // ChromatogramProviderException "No such index." beyond the rows, "No
    // such BaselineStatistics." for a scan without the ion and without
    // statistics (baseline correction off).
    std::unique_ptr<Chromatogram<T>> getSIC(unsigned row) const;

    // Serves another provider from now on (and loads from it).
    void setDataProvider(DataProvider<T, V>* provider);

    // Largest signal of the last load, never below 0.
    T getMaxSignal() const { return maxSignal; }
    const std::vector<V>& getIons() const { return ions; }
    const std::vector<double>& getTimes() const { return times; }
    const std::string& getName() const { return name; }

private:
    void clear();
    void load();

    std::string name;
    DataProvider<T, V>* provider;
    std::vector<double> times;
    std::map<V, std::uint32_t> rowIndex;
    std::unique_ptr<std::vector<std::vector<T>>> valueRows;
    std::unique_ptr<std::vector<std::vector<std::uint32_t>>> scanRows;
    std::vector<V> ions;
    std::map<std::uint32_t, BaselineStatistics*> scanStatistics;
    T maxSignal;
    std::set<ProgressListener*> progressListeners;

    // Per scan the truncated baseline mean, and whether it has statistics at
    // all, so that a chromatogram costs no map look-up per scan.
    std::vector<T> baselineFill;
    std::vector<bool> hasStatistics;
    bool allHaveStatistics;
};

extern template class ChromatogramProvider<int, float>;

} // namespace gcms

#endif
