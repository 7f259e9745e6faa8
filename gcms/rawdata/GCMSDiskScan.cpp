/*
 * Serves spectra and chromatograms by moving one provider from scan to scan and reading the record
 * it stands on, so scan-reading calls share that position and must not be interleaved. initialize
 * fills the counts, the ion list and the statistics map that later calls rely on, and it may start
 * a noise analysis, which itself reads ion chromatograms and writes its result back through the
 * provider. Requests for an ion narrow down step by step: tolerance to listed mass, mass to index
 * or position, then one pass over the scans. The statistics map holds pointers into the provider's
 * records, so it is rebuilt whenever the provider is replaced.
 */
#include "gcms/rawdata/GCMSDiskScan.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/Statistics.h"
#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/FilteredDataProvider.h"
#include "gcms/rawdata/GCMSDiskScanWriter.h"
#include "gcms/rawdata/NumericSupport.h"
#include "gcms/rawdata/SignalFilters.h"
#include "gcms/rawdata/StatisticsPool.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace gcms {

using rawdata_detail::saturatingCast;
using rawdata_detail::StatisticsPool;

template <typename T, typename V>
GCMSDiskScan<T, V>::GCMSDiskScan(const char* baseName, bool baselineCorrection_, bool skipNoiseAnalysis,
                                 ProgressListener* listener)
    : numberOfIons(0), numberOfScans(0), baselineCorrection(baselineCorrection_)
{
    // Registered before initialize, because a noise analysis started there already reports
    // progress.
    if (listener)
        progressListeners.insert(listener);
    provider.reset(new DataProvider<T, V>(baseName));
    provider->setBaselineCorrection(baselineCorrection);
    // The plain provider is opened first only to learn whether the cache carries coefficients.
    // They are copied out before it is destroyed, and it is destroyed before the filtering one
    // opens, so the two never hold the cache at the same time.
    if (!provider->getCoefficients().empty()) {
        const std::vector<double> coefficients = provider->getCoefficients();
        provider.reset();
        provider.reset(new FilteredDataProvider<T, V>(baseName, coefficients));
        // The replacement knows nothing of the setting given to the first provider, so it is set
        // again.
        provider->setBaselineCorrection(baselineCorrection);
    }
    initialize(baseName, skipNoiseAnalysis);
}

template <typename T, typename V>
GCMSDiskScan<T, V>::~GCMSDiskScan() = default;

template <typename T, typename V>
void GCMSDiskScan<T, V>::initialize(const char* name, bool skipNoiseAnalysis)
{
    // setCoefficients passes fileName.c_str(), so name may point into fileName itself; fileName
    // must not be cleared or changed before this line.
    fileName = name;
    ions.reset();
    ions = provider->getIons();
    // Both counts must be in place before analyzeNoise runs: sampling steps through numberOfIons,
    // and each chromatogram loops up to numberOfScans.
    numberOfIons = static_cast<unsigned>(ions->size());
    numberOfScans = static_cast<unsigned>(provider->getRecordPositions().size());
    refreshStatistics();
    // An nf of 0 doubles as the mark for "not analysed", so a run whose analysis yields 0 is
    // analysed again at the next opening that allows it.
    if (getNoiseFactor() == 0 && !skipNoiseAnalysis) {
        std::cout << "INFORMATION: Noise was not analyzed before. Now analyzing noise..." << std::endl;
        analyzeNoise();
    }
}

// Stores addresses, not copies: a change made through the map changes the provider's own record,
// and the pointers live only as long as that provider. The end hint makes each insertion cheap
// when the entries arrive in ascending scan order.
template <typename T, typename V>
void GCMSDiskScan<T, V>::refreshStatistics()
{
    scanStatistics.clear();
    for (auto& entry : provider->getScanStatistics())
        scanStatistics.emplace_hint(scanStatistics.end(), entry.first, &entry.second);
}

template <typename T, typename V>
bool GCMSDiskScan<T, V>::scanStatisticsHavePoints() const
{
    for (const auto& entry : provider->getScanStatistics()) {
        if (entry.second.numberOfPoints > 0)
            return true;
    }
    return false;
}

template <typename T, typename V>
void GCMSDiskScan<T, V>::analyzeNoise()
{
    BaselineStatistics statistics;
    // Per-scan records without points (written in mode 0, or copied from a
    // mode-0 or mode-2 run) cannot be pooled: every pooling after the first
    // would fail and leave nf at 0. They are measured like mode 2.
    if (getDataMode() == 2 || !scanStatisticsHavePoints()) {
        statistics = calculateGlobalBaselineStatistics(15, 50);
    } else {
        StatisticsPool pool;
        for (const auto& entry : provider->getScanStatistics()) {
            if (!pool.add(entry.second))
                std::cout << "ERROR: Error calculating global noise." << std::endl;
        }
        statistics = pool.result();
    }
    // Set in memory before the index is written, so that the index receives the new values and a
    // failed write still leaves them in use for this session.
    provider->getRunStatistics() = statistics;
    // A read-only or otherwise unwritable index must not keep the run from
    // opening; the old index stays whole (it is replaced only when the new
    // one is complete).
    try {
        // Only writer failures are tolerated here; any other exception leaves analyzeNoise and,
        // during construction, keeps the run from opening.
        provider->writeIndex();
    } catch (const GCMSDiskScanWriterException& e) {
        std::cout << "WARNING: Could not store the noise statistics in the index of " << fileName << " ("
                  << e.getMessage() << "). They are kept for this session only." << std::endl;
    }
}

template <typename T, typename V>
BaselineStatistics GCMSDiskScan<T, V>::calculateGlobalBaselineStatistics(unsigned window, unsigned sampleCount)
{
    const unsigned count = numberOfIons;
    // A sampleCount of 0 asks for every ion. If the run has no ions either it stays 0, which the
    // next line checks before dividing.
    if (sampleCount == 0)
        sampleCount = count;
    // The division rounds down, so more chromatograms than sampleCount may be read: 1000 ions with
    // 50 samples give step 20 and 50 chromatograms, 120 ions give step 2 and 60. With 30 ions the
    // quotient is 0 and is raised to 1, since a step of 0 would never advance.
    const unsigned step = std::max(1u, sampleCount == 0 ? 1u : count / sampleCount);
    StatisticsPool pool;
    for (unsigned k = 0; k < count; k += step) {
        notifyProgress(k, count, 0);
        std::unique_ptr<Chromatogram<T>> sic;
        try {
            // k is unsigned, which selects the overload by index; a double here would search for a
            // mass instead.
            sic = getSIC(k);
        } catch (const DataProviderException&) {
            // A mode-0 position beyond a shorter scan.
            std::cout << "Warning: Error reading sic " << k << ". Skipping it." << std::endl;
            continue;
        }
        const std::unique_ptr<std::vector<T>> smoothed = tools::savitzkyGolaySmooth(*sic->values);
        BaselineStatistics stats;
        try {
            stats = gcms::calculateBaselineStatistics(*smoothed, window);
        } catch (const tools::ArithmeticException&) {
            std::cout << "Warning: Error calculating BaselineStatistics for sic " << sic->getIon() << std::endl;
            continue;
        }
        if (!pool.add(stats))
            std::cout << "Warning: Error calculating BaselineStatistics for sic " << sic->getIon() << std::endl;
        // Near the top of the unsigned range k += step would wrap to a small number and the
        // sampling would start over.
        if (k > std::numeric_limits<unsigned>::max() - step)
            break;
    }
    return pool.result();
}

template <typename T, typename V>
std::unique_ptr<Spectrum<T, V>> GCMSDiskScan<T, V>::getSpectrum(unsigned scan)
{
    try {
        // Positions the provider; the value count, signals, masses and retention time read below
        // all belong to this scan, so nothing may move the provider in between.
        provider->moveToScan(scan);
        const std::uint32_t n = provider->getNumberOfValues();
        std::unique_ptr<std::vector<T>> values(new std::vector<T>());
        std::unique_ptr<std::vector<V>> masses(new std::vector<V>());
        // The ranges include their last position, so for an empty scan n - 1 would wrap to the
        // largest unsigned number. Such a scan gives a spectrum with two empty vectors.
        if (n > 0) {
            const std::unique_ptr<T[]> signals = provider->getSignals(0, n - 1);
            const std::unique_ptr<V[]> mz = provider->getMasses(0, n - 1);
            values->assign(signals.get(), signals.get() + n);
            masses->assign(mz.get(), mz.get() + n);
        }
        const double rt = provider->getCurrentRT();
        std::unique_ptr<Spectrum<T, V>> spectrum(new Spectrum<T, V>(values.release(), masses.release()));
        spectrum->setScan(static_cast<int>(scan));
        spectrum->setRT(rt);
        const auto it = scanStatistics.find(scan);
        if (it != scanStatistics.end() && it->second) {
            // The mean is zeroed on a copy because the pointer leads to the provider's own record,
            // whose mean getSIC still uses for unlisted ions and copyScans passes on.
            BaselineStatistics copy = *it->second;
            if (isBaselineCorrected())
                copy.mean = 0;
            spectrum->setBaselineStatistics(copy);
        } else {
            // Missing statistics are only reported; the spectrum is still returned, without any
            // set.
            std::cerr << "No BaselineStatistics found." << std::endl;
        }
        return spectrum;
    } catch (const DataProviderException& e) {
        std::cerr << "Error during getSpectrum(): " << e.getMessage() << std::endl;
        throw;
    }
}

// A plain int argument is ambiguous between the two overloads: write 5u for scan 5 and 5.0 for the
// time 5.
template <typename T, typename V>
std::unique_ptr<Spectrum<T, V>> GCMSDiskScan<T, V>::getSpectrum(double retentionTime)
{
    return getSpectrum(getScanForTime(retentionTime));
}

template <typename T, typename V>
std::unique_ptr<Chromatogram<double>> GCMSDiskScan<T, V>::getTic()
{
    std::unique_ptr<std::vector<double>> values(new std::vector<double>());
    std::unique_ptr<std::vector<double>> times(new std::vector<double>());
    values->reserve(numberOfScans);
    times->reserve(numberOfScans);
    try {
        for (unsigned i = 0; i < numberOfScans; ++i) {
            provider->moveToScan(i);
            times->push_back(provider->getCurrentRT());
            values->push_back(provider->getCurrentTic());
            // Reports every 200th scan only: a run of 450 scans reports at 0, 200 and 400.
            if (i % 200 == 0)
                notifyProgress(i, numberOfScans, 0);
        }
    } catch (const DataProviderException& e) {
        std::cerr << "Error during getTic(): " << e.getMessage() << std::endl;
        throw;
    }
    return std::unique_ptr<Chromatogram<double>>(new Chromatogram<double>(values.release(), times.release(), -1.0));
}

// The callable takes no scan number: it reads whatever scan the provider stands on, so it must run
// after moveToScan and must not move the provider itself. Times and values grow together, so entry
// i of both belongs to scan i, and the provider is left on the last scan.
template <typename T, typename V>
template <typename F>
std::unique_ptr<Chromatogram<T>> GCMSDiskScan<T, V>::scanByScan(double ion, F valueOfCurrentScan)
{
    std::unique_ptr<std::vector<T>> values(new std::vector<T>());
    std::unique_ptr<std::vector<double>> times(new std::vector<double>());
    values->reserve(numberOfScans);
    times->reserve(numberOfScans);
    for (unsigned i = 0; i < numberOfScans; ++i) {
        provider->moveToScan(i);
        times->push_back(provider->getCurrentRT());
        values->push_back(valueOfCurrentScan());
    }
    return std::unique_ptr<Chromatogram<T>>(new Chromatogram<T>(values.release(), times.release(), ion));
}

template <typename T, typename V>
std::unique_ptr<Chromatogram<T>> GCMSDiskScan<T, V>::sicOfPosition(std::uint32_t position, double ion)
{
    // Asks for a range of one value in each scan. The element is copied out before the temporary
    // array is freed.
    return scanByScan(ion, [&] { return provider->getSignals(position, position)[0]; });
}

template <typename T, typename V>
std::unique_ptr<Chromatogram<T>> GCMSDiskScan<T, V>::getSIC(unsigned index)
{
    // In this mode the index is a position within a scan and is not compared with the ion list; a
    // position that a scan lacks is left to the provider to reject.
    if (getDataMode() == 0) {
        provider->moveToScan(0);
        const double ion = static_cast<double>(provider->getMasses(index, index)[0]);
        return sicOfPosition(index, ion);
    }
    if (index >= numberOfIons)
        throw NoSuchIonException("No such scan.");
    // Taken from the list in its own type V, so the provider is asked for exactly the listed mass,
    // with no conversion in between.
    const V ion = (*ions)[index];
    return scanByScan(static_cast<double>(ion), [&] { return provider->getSignal(ion); });
}

template <typename T, typename V>
std::unique_ptr<Chromatogram<T>> GCMSDiskScan<T, V>::getSIC(double ion)
{
    if (getDataMode() == 0) {
        provider->moveToScan(0);
        const std::uint32_t n = provider->getNumberOfValues();
        if (n == 0)
            throw NoSuchIonException("No such ion.");
        const std::unique_ptr<V[]> masses = provider->getMasses(0, n - 1);
        std::uint32_t position = 0;
        // Below the first mass, position 0 stands. Otherwise the search finds the first mass above
        // the ion, which needs ascending masses, and that is never the first element, so position
        // - 1 is valid. With masses 50, 51 and 53, ion 51.5 finds 53 at position 2 and steps back
        // to 51 (0.5 against 1.5); ion 52 is a tie and stays at 53.
        if (!(ion < static_cast<double>(masses[0]))) {
            const V* begin = masses.get();
            const V* end = begin + n;
            const V* above = std::upper_bound(begin, end, ion,
                                              [](double a, V b) { return a < static_cast<double>(b); });
            if (above == end) {
                position = n - 1;
            } else {
                position = static_cast<std::uint32_t>(above - begin);
                const double below = static_cast<double>(masses[position - 1]);
                // The smaller mass only when strictly nearer: a tie takes the greater.
                if (ion - below < static_cast<double>(*above) - ion)
                    --position;
            }
        }
        return sicOfPosition(position, static_cast<double>(masses[position]));
    }
    if (ions->empty() || ion < static_cast<double>(ions->front()) || ion > static_cast<double>(ions->back()))
        throw NoSuchIonException("No such ion.");
    // Equality is tested after widening the listed mass to double. A listed float 73.1 is about
    // 73.0999985, so the double 73.1 does not match it and gets the baseline means; pass a value
    // taken from the list to get its signals.
    const auto at = std::lower_bound(ions->begin(), ions->end(), ion,
                                     [](V a, double b) { return static_cast<double>(a) < b; });
    // The cast selects the overload by index; without it the call would be ambiguous.
    if (at != ions->end() && static_cast<double>(*at) == ion)
        return getSIC(static_cast<unsigned>(at - ions->begin()));
    std::unique_ptr<std::vector<T>> values(new std::vector<T>());
    std::unique_ptr<std::vector<double>> times(new std::vector<double>());
    values->reserve(numberOfScans);
    times->reserve(numberOfScans);
    for (unsigned i = 0; i < numberOfScans; ++i) {
        // Times and means come from the provider's tables, so this path does not move the
        // provider.
        times->push_back(getRT(i));
        const auto s = scanStatistics.find(i);
        values->push_back(s != scanStatistics.end() && s->second ? saturatingCast<T>(s->second->mean) : T(0));
    }
    return std::unique_ptr<Chromatogram<T>>(new Chromatogram<T>(values.release(), times.release(), ion));
}

template <typename T, typename V>
std::unique_ptr<Chromatogram<T>> GCMSDiskScan<T, V>::getSIC(double ion, double tolerance)
{
    const std::vector<V>& listed = *ions;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const double distance = std::fabs(static_cast<double>(listed[i]) - ion);
        // The comparison is strict, so a tolerance of 0 matches nothing and the call ends in
        // getSIC(ion).
        if (!(distance < tolerance))
            continue;
        // Only the next listed ion is compared with the first hit. With 72.75 and 73.25 listed,
        // ion 73 and tolerance 0.5, both lie 0.25 away and 73.25 is chosen.
        std::size_t chosen = i;
        if (i + 1 < listed.size() && std::fabs(static_cast<double>(listed[i + 1]) - ion) <= distance)
            chosen = i + 1;
        return getSIC(static_cast<double>(listed[chosen]));
    }
    return getSIC(ion);
}

template <typename T, typename V>
unsigned GCMSDiskScan<T, V>::getScanForTime(double t) const
{
    const std::map<double, std::uint32_t>& index = provider->getTimeIndex();
    // With at least two entries and t not before the first, upper_bound cannot return the first
    // entry, so std::prev below stays inside the map.
    if (index.size() < 2 || t < index.begin()->first)
        return 0;
    auto next = index.upper_bound(t);
    if (next == index.end())
        --next;
    const auto previous = std::prev(next);
    // With scans 0, 1 and 2 at times 10, 20 and 30, t = 14 gives 4 < 6 and scan 0, while t = 15
    // ties and gives scan 1. For t = 35 next was set back to 30, the right side is -5, and scan 2
    // results.
    return t - previous->first < next->first - t ? previous->second : next->second;
}

template <typename T, typename V>
double GCMSDiskScan<T, V>::getRT(unsigned scan) const
{
    const std::map<std::uint32_t, double>& times = provider->getScanTimes();
    const auto it = times.find(scan);
    if (it == times.end())
        throw DataProviderException("DataProviderException:No such scan.");
    return it->second;
}

template <typename T, typename V>
double GCMSDiskScan<T, V>::getRT(double scan) const
{
    // Positions above -1 truncate to scan 0 (the line through scans 0 and 1
    // is extended before it); -1 and below, huge or NaN positions truncate to
    // no scan number at all.
    if (!(scan > -1.0 && scan < 4294967295.0))
        throw DataProviderException("DataProviderException: No such scan.");
    const double a = std::trunc(scan);
    const unsigned first = static_cast<unsigned>(a);
    // A whole position needs no neighbour, so the last scan can be asked for here although nothing
    // follows it.
    if (scan == a)
        return getRT(first);
    const std::map<std::uint32_t, double>& times = provider->getScanTimes();
    if (times.find(first + 1) == times.end())
        throw DataProviderException("DataProviderException: No such scan.");
    const double rt = getRT(first);
    // For positions between -1 and 0 the fraction is negative: with scans 0 and 1 at times 10 and
    // 12, position -0.5 gives 10 + 2 * -0.5 = 9.
    return rt + (getRT(first + 1) - rt) * (scan - a);
}

template <typename T, typename V>
const BaselineStatistics* GCMSDiskScan<T, V>::getBaselineStatistics(unsigned scan)
{
    if (scan >= numberOfScans)
        throw DataProviderException("DataProviderException: No such scan.");
    // getBaselineStatisticsMap hands out the map for changing, so a size that no longer fits
    // triggers a rebuild. A run in which some scans have no statistics rebuilds it on each call;
    // pointers returned earlier still hold, as they lead to the provider's records and not into
    // the map.
    if (scanStatistics.size() != numberOfScans)
        refreshStatistics();
    const auto it = scanStatistics.find(scan);
    return it == scanStatistics.end() ? nullptr : it->second;
}

template <typename T, typename V>
BaselineStatistics GCMSDiskScan<T, V>::getScanBaselineStatistics(unsigned scan)
{
    const BaselineStatistics* s = getBaselineStatistics(scan);
    if (!s)
        throw DataProviderException("DataProviderException: No such scan.");
    // A copy, which stays usable after the provider is replaced, unlike the pointer above.
    return *s;
}

template <typename T, typename V>
typename GCMSDiskScan<T, V>::StatisticsMap& GCMSDiskScan<T, V>::getBaselineStatisticsMap()
{
    if (scanStatistics.empty())
        refreshStatistics();
    return scanStatistics;
}

template <typename T, typename V>
void GCMSDiskScan<T, V>::setCoefficients(const std::vector<double>& coefficients)
{
    provider->setCoefficients(coefficients);
    initialize(fileName.c_str(), false);
}

template <typename T, typename V>
void GCMSDiskScan<T, V>::setBaselineCorrection(bool on)
{
    if (on == baselineCorrection)
        return;
    // The setting is kept twice, here for the mean that getSpectrum reports and in the provider
    // for the signals; both must change together.
    baselineCorrection = on;
    provider->setBaselineCorrection(on);
}

template <typename T, typename V>
double GCMSDiskScan<T, V>::getNoise() const
{
    return provider->getRunStatistics().sd;
}

template <typename T, typename V>
double GCMSDiskScan<T, V>::getNoiseFactor() const
{
    return provider->getRunStatistics().nf;
}

// The run does not own its listeners: each must be non-null and stay alive until it is removed or
// the run is gone. Adding one twice has no further effect, since they are kept in a set.
template <typename T, typename V>
void GCMSDiskScan<T, V>::addProgressListener(ProgressListener* listener)
{
    progressListeners.insert(listener);
}

template <typename T, typename V>
void GCMSDiskScan<T, V>::removeProgressListener(ProgressListener* listener)
{
    progressListeners.erase(listener);
}

template <typename T, typename V>
void GCMSDiskScan<T, V>::setDataProvider(DataProvider<T, V>* newProvider)
{
    // Statistics pointers obtained earlier end with the old provider. The ion list and both counts
    // are not touched here; initialize is what reloads them.
    provider.reset(newProvider);
    // The map pointed into the deleted provider.
    refreshStatistics();
}

template <typename T, typename V>
void GCMSDiskScan<T, V>::notifyProgress(std::uint32_t done, std::uint32_t total, std::uint32_t reserved)
{
    // A copy: a listener may remove itself while being notified.
    const std::set<ProgressListener*> listeners = progressListeners;
    // Because the loop runs over the copy, a listener removed by another one during this round is
    // still called and must outlive the round.
    for (ProgressListener* listener : listeners)
        listener->setProgress(done, total, reserved);
}

template <typename T, typename V>
void GCMSDiskScan<T, V>::copyScans(unsigned first, unsigned last, const char* baseName)
{
    // The test for 0 comes first because numberOfScans - 1 would wrap and let any range through.
    // The last test also keeps last below the largest unsigned number, so i <= last can end the
    // loops.
    if (numberOfScans == 0 || first > last || last > numberOfScans - 1)
        throw DataProviderException("Invalid scan range.");
    GCMSDiskScanWriter writer(baseName, 0);
    try {
        for (unsigned i = first; i <= last; ++i) {
            std::cout << "Processing scan: " << i << std::endl;
            const std::unique_ptr<Spectrum<T, V>> spectrum = getSpectrum(i);
            std::map<float, int> data;
            const std::vector<V>& mz = *spectrum->getIons();
            const std::vector<T>& values = *spectrum->getValues();
            // emplace keeps the first of equal masses; the signal of a later duplicate is not
            // added to it. Signals are stored as int.
            for (std::size_t k = 0; k < mz.size(); ++k)
                data.emplace(static_cast<float>(mz[k]), static_cast<int>(values[k]));
            // Copies are renumbered from 0: scans 10 to 12 become 0 to 2, and the statistics below
            // use the same shift.
            writer.addScan(i - first, spectrum->getRT(), data);
        }
        // Replaces whatever per-scan statistics the writer holds with those of the source scans,
        // so it must follow the last addScan and precede close.
        std::map<std::uint32_t, BaselineStatistics>& statistics = writer.getScanStatistics();
        statistics.clear();
        for (unsigned i = first; i <= last; ++i) {
            const BaselineStatistics* s = getBaselineStatistics(i);
            if (s)
                statistics[i - first] = *s;
        }
    } catch (...) {
        // Closing now would put a partial copy in place of the target.
        writer.discard();
        throw;
    }
    writer.close();
}

template <typename T, typename V>
void GCMSDiskScan<T, V>::copyScans(double startTime, double endTime, const char* baseName)
{
    const std::map<double, std::uint32_t>& index = provider->getTimeIndex();
    // The negated comparisons also reject NaN times. As endTime is not beyond the last time,
    // neither lower_bound below can return end.
    if (index.empty() || !(startTime >= index.begin()->first) || !(endTime <= index.rbegin()->first)
        || !(startTime < endTime))
        throw DataProviderException("Invalid scan range.");
    // Both ends round up to the next scan: with times 10, 20 and 30, the range 12 to 25 copies the
    // scans at 20 and 30.
    const unsigned first = index.lower_bound(startTime)->second;
    const unsigned last = index.lower_bound(endTime)->second;
    copyScans(first, last, baseName);
}

template <typename T, typename V>
std::unique_ptr<Peak<T, V>> GCMSDiskScan<T, V>::reloadPeak(const PeakEssential<V>& description)
{
    const std::unique_ptr<Chromatogram<T>> sic = getSIC(static_cast<double>(description.getIon()));
    const std::vector<T>& trace = *sic->values;
    std::vector<T> values;
    if (description.getEnd() >= description.getBegin()) {
        values.reserve(description.getEnd() - description.getBegin() + 1);
        // Scans past the trace are filled with -1, so the values keep the length of the
        // description: with 100 scans, begin 98 and end 101 give two signals and two -1. The
        // 64-bit counter can pass any 32-bit end, so the loop terminates.
        for (std::uint64_t scan = description.getBegin(); scan <= description.getEnd(); ++scan)
            values.push_back(scan < trace.size() ? trace[scan] : T(-1));
    }
    std::unique_ptr<Peak<T, V>> peak(new Peak<T, V>(description));
    // Set before setValues, so the run's factor is already in place when the peak takes its
    // values.
    peak->setNoiseFactor(getNoiseFactor());
    // No scans, no trace: quality and sharpness stay those of the description.
    if (!values.empty())
        peak->setValues(values);
    return peak;
}

// The member bodies live in this source file, and the header declares this instantiation extern.
// Another pair of types would compile against the header but fail to link without a line of its
// own here.
template class GCMSDiskScan<int, float>;

} // namespace gcms
