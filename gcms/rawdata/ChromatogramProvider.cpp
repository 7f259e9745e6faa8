/*
 * Turns scan-ordered data into one row per ion, so that a chromatogram can be built without going
 * back to the scans. The constructor, reload() and setDataProvider() all end in load(), which sets
 * up the ion rows, files each data point as a signal and a scan number at the same position of two
 * parallel rows, and then records scan times and baseline means. load() appends to what is there,
 * so clear() has to run before a repeated load. getSIC() lays a row's signals over a baseline or
 * zero background and asks the provider just for its current baseline correction setting.
 */
#include "gcms/rawdata/ChromatogramProvider.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/NumericSupport.h"

#include <algorithm>

namespace gcms {

template <typename T, typename V>
ChromatogramProvider<T, V>::ChromatogramProvider(const char* name_, DataProvider<T, V>* provider_,
                                                 ProgressListener* listener)
    : name(name_), provider(provider_), valueRows(new std::vector<std::vector<T>>()),
      scanRows(new std::vector<std::vector<std::uint32_t>>()), maxSignal(0), allHaveStatistics(true)
{
    // load() calls through each pointer in the set, so a null listener is not entered.
    if (listener)
        progressListeners.insert(listener);
    // maxSignal and allHaveStatistics must be set by now: load() raises the one and lowers the
    // other, but resets neither.
    load();
}

template <typename T, typename V>
ChromatogramProvider<T, V>::~ChromatogramProvider() = default;

template <typename T, typename V>
void ChromatogramProvider<T, V>::addProgressListener(ProgressListener* listener)
{
    progressListeners.insert(listener);
}

template <typename T, typename V>
void ChromatogramProvider<T, V>::removeProgressListener(ProgressListener* listener)
{
    progressListeners.erase(listener);
}

// Drops the loaded data but keeps the name, the provider and the listeners, which the next load()
// needs.
template <typename T, typename V>
void ChromatogramProvider<T, V>::clear()
{
    times.clear();
    rowIndex.clear();
    valueRows->clear();
    scanRows->clear();
    ions.clear();
    scanStatistics.clear();
    baselineFill.clear();
    hasStatistics.clear();
    allHaveStatistics = true;
    maxSignal = 0;
}

template <typename T, typename V>
void ChromatogramProvider<T, V>::reload()
{
    clear();
    load();
}

// The pointer is switched before reloading because load() reads through it. The previous provider
// is not deleted.
template <typename T, typename V>
void ChromatogramProvider<T, V>::setDataProvider(DataProvider<T, V>* provider_)
{
    provider = provider_;
    reload();
}

template <typename T, typename V>
void ChromatogramProvider<T, V>::load()
{
    {
        // The map sorts the ions and drops duplicates: 147, 73, 73 becomes 73, 147. The 0 is a
        // placeholder until the loop below numbers the rows.
        const std::unique_ptr<std::vector<V>> listed = provider->getIons();
        for (V ion : *listed)
            rowIndex.emplace(ion, 0);
    }
    // Row r holds the r-th distinct ion, so that rows, ions and the run's
    // ion list stay aligned.
    ions.reserve(rowIndex.size());
    // Map order makes ions ascending, which the cursor search below depends on.
    for (auto& entry : rowIndex) {
        entry.second = static_cast<std::uint32_t>(ions.size());
        ions.push_back(entry.first);
    }
    valueRows->assign(ions.size(), std::vector<T>());
    scanRows->assign(ions.size(), std::vector<std::uint32_t>());

    const std::uint32_t scans = static_cast<std::uint32_t>(provider->getRecordPositions().size());
    std::vector<std::vector<T>>& values = *valueRows;
    std::vector<std::vector<std::uint32_t>>& rows = *scanRows;
    for (std::uint32_t d = 0; d < scans; ++d) {
        if (d % 200 == 0) {
            // Iterates over a copy, so a listener may add or remove listeners during the callback
            // without invalidating the loop.
            const std::set<ProgressListener*> listeners = progressListeners;
            for (ProgressListener* listener : listeners)
                listener->setProgress(d, scans, 0);
        }
        // Selects the scan that the following count, mass and signal calls refer to, so it must
        // come first.
        provider->moveToScan(d);
        const std::uint32_t n = provider->getNumberOfValues();
        // With n unsigned, n - 1 would wrap around for an empty scan.
        if (n == 0)
            continue;
        const std::unique_ptr<V[]> masses = provider->getMasses(0, n - 1);
        const std::unique_ptr<T[]> signals = provider->getSignals(0, n - 1);
        // Scan masses ascend like the ion list, so each is usually found a
        // few steps after the previous one; a full search otherwise.
        std::size_t cursor = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            const V mass = masses[k];
            // With ions 73, 147, 207 and masses 73, 207, 147, the cursor goes to 0, then 2, then
            // restarts at 0 and stops at 1. The negated test also restarts for a NaN mass, which
            // then fails the equality test below.
            if (cursor >= ions.size() || !(ions[cursor] <= mass))
                cursor = 0;
            while (cursor < ions.size() && ions[cursor] < mass)
                ++cursor;
            if (cursor >= ions.size() || !(ions[cursor] == mass))
                throw ChromatogramProviderException("Scan mass missing from the ion list of the index.");
            const T signal = signals[k];
            // Both rows grow together, so entry k of one belongs to entry k of the other.
            values[cursor].push_back(signal);
            rows[cursor].push_back(d);
            if (signal >= maxSignal)
                maxSignal = signal;
        }
    }

    const std::map<std::uint32_t, double>& scanTimes = provider->getScanTimes();
    times.reserve(scans);
    for (std::uint32_t d = 0; d < scans; ++d) {
        const auto it = scanTimes.find(d);
        // A scan without a listed time gets 0, which keeps times aligned with scan numbers.
        times.push_back(it == scanTimes.end() ? 0.0 : it->second);
    }
    // Addresses are stored, not copies. The source is walked in key order, so the end is the right
    // insertion hint.
    for (auto& entry : provider->getScanStatistics())
        scanStatistics.emplace_hint(scanStatistics.end(), entry.first, &entry.second);
    baselineFill.assign(scans, T(0));
    hasStatistics.assign(scans, false);
    for (std::uint32_t d = 0; d < scans; ++d) {
        const auto it = scanStatistics.find(d);
        if (it != scanStatistics.end() && it->second) {
            baselineFill[d] = rawdata_detail::saturatingCast<T>(it->second->mean);
            hasStatistics[d] = true;
        } else {
            allHaveStatistics = false;
        }
    }
}

// Starts from the background and overwrites the scans that hold the ion. With means of 5 in four
// scans and signals 50 and 70 in scans 1 and 3, the result is 5, 50, 5, 70, or 0, 50, 0, 70 with
// baseline correction on.
template <typename T, typename V>
std::unique_ptr<Chromatogram<T>> ChromatogramProvider<T, V>::getSIC(unsigned row) const
{
    if (row >= ions.size())
        throw ChromatogramProviderException("No such index.");
    const std::vector<T>& values = valueRows->at(row);
    const std::vector<std::uint32_t>& scans = scanRows->at(row);
    const bool corrected = provider->getBaselineCorrection();
    std::unique_ptr<std::vector<T>> out(corrected ? new std::vector<T>(times.size(), T(0))
                                                  : new std::vector<T>(baselineFill));
    if (!corrected && !allHaveStatistics) {
        // A scan without the ion and without statistics has no value.
        std::size_t cursor = 0;
        for (std::uint32_t j = 0; j < times.size(); ++j) {
            const bool present = cursor < scans.size() && scans[cursor] == j;
            // Steps over repeated entries of one scan, or the cursor would stick and later scans
            // would look empty.
            while (cursor < scans.size() && scans[cursor] == j)
                ++cursor;
            if (!present && !hasStatistics[j])
                throw ChromatogramProviderException("No such BaselineStatistics.");
        }
    }
    // Entries are in scan order; of several in one scan the last counts.
    std::vector<T>& o = *out;
    for (std::size_t k = 0; k < scans.size(); ++k) {
        if (scans[k] < o.size())
            o[scans[k]] = values[k];
    }
    // The record takes over the values and gets its own copy of the times, so a later reload
    // leaves it unchanged.
    return std::unique_ptr<Chromatogram<T>>(
        new Chromatogram<T>(out.release(), new std::vector<double>(times), static_cast<double>(ions[row])));
}

// The template bodies are in this source file, so another type pair needs its own instantiation
// here.
template class ChromatogramProvider<int, float>;

} // namespace gcms
