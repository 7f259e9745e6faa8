/*
 * Builds and maintains a table of quantified compounds over several samples, either in two passes
 * over compound-list files or one sample at a time. The first pass stores what each sample
 * compound was identified as under file path and compound id, and the second looks those records
 * up again. Both routes end in addSeries, which gives every series exactly one more entry, so that
 * numberOfSamples, sampleNames and the length of each series stay equal. Zeros can be filled
 * afterwards from the raw run through scanIons. The set of compounds and the keys of
 * compoundSeries are changed together, since the queries by position rely on both having the same
 * order.
 */
#include "gcms/rawdata/ResultSeries.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"
#include "gcms/rawdata/DefaultPeakDetector.h"
#include "gcms/rawdata/GCMSAnalyzer.h"
#include "gcms/rawdata/IonWindowOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <numeric>

namespace gcms {

namespace {

// Releases the compounds read from one file on every path out of a pass.
template <typename C>
struct CompoundsOfFile {
    // Owned by this struct. The filtered vectors made from it hold the same pointers, so nothing
    // that outlives the pass over one file may keep them.
    std::vector<C*> compounds;
    ~CompoundsOfFile()
    {
        for (C* c : compounds)
            delete c;
    }
};

template <typename C>
std::vector<C*> readCompoundFile(const std::string& path)
{
    // Only the reader's GCMSScanException is translated; other exceptions pass through unchanged.
    try {
        return C::readCompounds(path.c_str());
    } catch (const GCMSScanException& e) {
        throw ResultSeriesException(("Error opening compound file: " + e.getMessage()).c_str());
    }
}

} // namespace

template <typename T, typename V>
ResultSeries<T, V>::ResultSeries(LibraryType* library_, double minimumScore_, bool windowFromObservations_,
                                 bool ownsLibrary_)
    : library(library_), minimumScore(minimumScore_), numberOfSamples(0),
      windowFromObservations(windowFromObservations_), ownsLibrary(ownsLibrary_),
      useAutomaticQuantificationIons(false)
{
}

// The series destroys the library only when it was told to own it; otherwise the library must be
// released elsewhere.
template <typename T, typename V>
ResultSeries<T, V>::~ResultSeries()
{
    if (ownsLibrary)
        delete library;
}

// ----------------------------------------------------------------- factories

template <typename T, typename V>
ResultSeries<T, V>* ResultSeries<T, V>::createFromFiles(LibraryType* library, const std::vector<std::string>& files,
                                                        double minimumScore, bool useAutomaticQuantificationIons,
                                                        bool assignIons, bool ownsLibrary, bool filter,
                                                        std::uint64_t minimumIons, double maximumPeakQuality,
                                                        double minimumSignalToNoise, ProgressListener* listener)
{
    // Held by a smart pointer so that a cancelled or failing run destroys the half-filled series.
    // With ownsLibrary the library goes with it, so the caller must not use it after a null result
    // or an exception.
    std::unique_ptr<ResultSeries> series(new ResultSeries(library, minimumScore, true, ownsLibrary));
    // Must come before the filling, because addSeries hands the flag to each series at the moment
    // it creates it.
    series->setUseAutomaticQuantificationIons(useAutomaticQuantificationIons);
    if (!fillFromFiles(*series, files, assignIons, filter, minimumIons, maximumPeakQuality, minimumSignalToNoise,
                       listener))
        return nullptr;
    return series.release();
}

// Runs the same loop twice over all files with different work. Only one file's compounds are in
// memory at a time, and the identification records in the series carry the results from the first
// pass to the second.
template <typename T, typename V>
bool ResultSeries<T, V>::fillFromFiles(ResultSeries& series, const std::vector<std::string>& files, bool assignIons,
                                       bool filter, std::uint64_t minimumIons, double maximumPeakQuality,
                                       double minimumSignalToNoise, ProgressListener* listener)
{
    // The filter still runs in this case, with fixed limits. As the ion limit is exclusive,
    // minimumIons = 1 keeps compounds of two or more ions.
    if (!filter) {
        maximumPeakQuality = 1000.0;
        minimumIons = 1;
        minimumSignalToNoise = 0.0;
    }
    // Each file counts once per pass: three files give a total of 6, with the counter reported as
    // 0 to 2 in the first pass and 3 to 5 in the second.
    const std::uint32_t total = static_cast<std::uint32_t>(2 * files.size());
    std::uint32_t counter = 0;
    const auto pass = [&](const char* text, auto work) {
        for (const std::string& path : files) {
            if (listener) {
                // This leaves only the current pass. The next pass asks again before its first
                // file, and the final return turns the cancellation into false.
                if (listener->isCanceled())
                    return;
                listener->setProgress(counter, total, 0);
                listener->setText(text + path);
            }
            ++counter;
            // The compounds live until the end of this iteration, which covers the call of work
            // below. Both passes must filter with the same limits, or compounds recorded in the
            // first would be absent from the second.
            CompoundsOfFile<CompoundType> read{readCompoundFile<CompoundType>(path)};
            work(filterCompounds(read.compounds, maximumPeakQuality, minimumIons, minimumSignalToNoise), path);
        }
    };
    typedef const std::vector<CompoundType*>& Kept;
    pass("Processing file: ", [&](Kept kept, const std::string& path) { series.identifyCompounds(kept, path); });
    // Has to stand between the passes: the merged spectra are complete only after the last file is
    // identified, and the ions must be set before the second pass measures integrals.
    if (assignIons)
        series.assignQuantificationIons();
    pass("Quantification of file: ",
         [&](Kept kept, const std::string& path) { series.quantifyCompounds(kept, path); });
    return !(listener && listener->isCanceled());
}

// ------------------------------------------------------------------ building

template <typename T, typename V>
void ResultSeries<T, V>::identifyCompounds(const std::vector<CompoundType*>& sampleCompounds, const std::string& file)
{
    const std::set<CompoundType*> queries(sampleCompounds.begin(), sampleCompounds.end());
    AlternativeMap alternatives;
    HitMap result = library->addCompoundSpectra(queries, minimumScore, &alternatives);
    for (auto& entry : result) {
        LibraryCompoundType* target = entry.first;
        const LibraryHit& hit = entry.second;
        CompoundType* sample = entry.second.getCompound();

        // The lookup inserts an empty pointer for a library compound met for the first time. That
        // first sample compound is copied, and those from later files are added to the copy.
        std::unique_ptr<LibraryCompoundType>& merged = mergedCompounds[target];
        if (merged)
            merged->addCompound(*sample, 0.005, true, "no source");
        else
            merged.reset(new LibraryCompoundType(*sample, "no source"));

        const RecordKey key(file, sample->getId());
        // The library's hit refers to the sample compound, whereas the stored one refers to the
        // library compound, as that pointer is still usable in the second pass. The scores are
        // carried over unchanged.
        LibraryHit record(target);
        record.setScores(hit.getSpectralScore(), hit.getRIScore(), hit.getScore());
        identifiedHits.emplace(key, record);

        // Each hit must come with its list of alternatives. A missing list means the library's two
        // results disagree, so the pass stops instead of recording half an identification.
        const auto found = alternatives.find(sample);
        if (found == alternatives.end())
            throw ResultSeriesException("CRITICAL: alternative hits are not contained in map.");
        alternativeHits[key] = found->second;
    }
}

// Rebuilds the library's answer from the records without searching again. The file has been read
// anew, so its compounds are new objects, and the path with the id is the only link to the first
// pass. A compound without a record is skipped; a file without any records still adds a sample,
// made of null entries.
template <typename T, typename V>
void ResultSeries<T, V>::quantifyCompounds(const std::vector<CompoundType*>& sampleCompounds, const std::string& file)
{
    HitMap hits;
    AlternativeMap alternatives;
    for (CompoundType* c : sampleCompounds) {
        const RecordKey key(file, c->getId());
        const auto identified = identifiedHits.find(key);
        if (identified != identifiedHits.end()) {
            // Turns the stored record round again: the hit now refers to the newly read sample
            // compound, and the library compound becomes the key.
            LibraryHit hit(c);
            hit.setScores(identified->second.getSpectralScore(), identified->second.getRIScore(),
                          identified->second.getScore());
            hits.emplace(identified->second.getLibraryCompound(), hit);
        }
        const auto alternative = alternativeHits.find(key);
        if (alternative != alternativeHits.end())
            alternatives[c] = alternative->second;
    }
    addSeries(hits, alternatives, file);
}

// Works in one step, without identification records or merged spectra. Compounds known only
// through this route are therefore not reached by assignQuantificationIons.
template <typename T, typename V>
void ResultSeries<T, V>::addSample(const std::vector<CompoundType*>& sampleCompounds, const std::string& sampleName)
{
    const std::set<CompoundType*> queries(sampleCompounds.begin(), sampleCompounds.end());
    AlternativeMap alternatives;
    const HitMap hits = library->addCompoundSpectra(queries, minimumScore, &alternatives);
    addSeries(hits, alternatives, sampleName);
}

template <typename T, typename V>
void ResultSeries<T, V>::addSeries(const HitMap& hits, const AlternativeMap& alternatives,
                                   const std::string& sampleName)
{
    // New series are built aside and series that received a sample are
    // remembered, so that a failure can take the sample back everywhere.
    std::map<LibraryCompoundType*, CompoundSeriesType> added;
    for (const auto& entry : hits) {
        if (compoundSeries.count(entry.first))
            continue;
        CompoundSeriesType series(entry.first, &sampleNames, useAutomaticQuantificationIons);
        series.setNormalizer(normalizer.get());
        // Brings a new series up to the length of the others. With three samples in the table it
        // gets null entries at 0 to 2, so its first real integral lands at index 3.
        series.addNullIntegrals(numberOfSamples);
        added.emplace(entry.first, series);
    }

    std::vector<CompoundSeriesType*> grown;
    // Room for every series is reserved up front, so the push_back after a successful add cannot
    // throw and leave a grown series unrecorded.
    grown.reserve(compoundSeries.size() + added.size());
    const std::list<LibraryHit> noHits;
    try {
        for (const auto& entry : hits) {
            auto it = compoundSeries.find(entry.first);
            // A hit's series is either in the table already or was built above, so the lookup with
            // at() finds it.
            CompoundSeriesType& series = it != compoundSeries.end() ? it->second : added.at(entry.first);
            const CompoundType* sample = entry.second.getCompound();
            const auto alternative = alternatives.find(const_cast<CompoundType*>(sample));
            const std::list<LibraryHit>& sampleHits = alternative != alternatives.end() ? alternative->second : noHits;

            bool done = false;
            // A failure to centroid or to integrate the centroided compound is not final: the
            // compound is tried again as it is. That second attempt lies outside this inner try,
            // so its exception reaches the rollback below.
            try {
                std::unique_ptr<CompoundType> centroided(sample->getCentroidCompound());
                if (centroided) {
                    series.addCompoundIntegrals(centroided.get(), sampleHits);
                    done = true;
                }
            } catch (...) {
            }
            if (!done) {
                std::cout << "ERROR: Error getting centroided compound during ResultSeries::addSeries()."
                          << std::endl;
                series.addCompoundIntegrals(sample, sampleHits);
            }
            grown.push_back(&series);
        }
        // Series without a hit in this sample get one null entry, which keeps sample indices the
        // same across all series.
        for (auto& entry : compoundSeries) {
            if (hits.count(entry.first))
                continue;
            entry.second.addNullIntegrals(1);
            grown.push_back(&entry.second);
        }
        // Last step inside the try, so that a failure to store the name also takes the sample
        // back.
        sampleNames.push_back(sampleName);
    } catch (...) {
        // numberOfSamples has not been raised yet, so it is the index of the entry just appended.
        for (CompoundSeriesType* series : grown)
            series->removeSample(numberOfSamples);
        throw;
    }
    for (const auto& entry : added)
        compounds.insert(entry.first);
    // Moves the map nodes over without copying a series. No key collides, because only library
    // compounds missing from the table were built.
    compoundSeries.merge(added);
    ++numberOfSamples;
}

template <typename T, typename V>
void ResultSeries<T, V>::assignQuantificationIons()
{
    for (auto& entry : mergedCompounds) {
        // An entry can be empty when copying its first sample compound threw after the map had
        // already inserted the key.
        if (!entry.second)
            continue;
        std::unique_ptr<LibraryCompoundType> centroided(entry.second->getCentroidLibraryCompound());
        if (centroided)
            entry.first->setAutoQuantificationIons(centroided->assignQuantificationIons(3));
    }
}

template <typename T, typename V>
std::size_t ResultSeries<T, V>::adoptQuantificationIons(const CompoundType* source, LibraryCompoundType* target,
                                                         std::size_t n)
{
    // The return value is the size of the set actually chosen, not n. Automatic ions the target
    // already has are kept.
    const std::set<float> ions = source->assignQuantificationIons(n);
    if (ions.empty() || !target->getAutoQuantificationIons().empty())
        return 0;
    target->setAutoQuantificationIons(ions);
    return ions.size();
}

template <typename T, typename V>
void ResultSeries<T, V>::setNormalizer(Normalizer* normalizer_)
{
    // Also protects ownership: resetting the pointer to the object it already holds would destroy
    // that object and keep a dangling pointer.
    if (normalizer_ == normalizer.get())
        return;
    // The series are switched over before the reset below destroys the old normaliser they point
    // to.
    for (auto& entry : compoundSeries)
        entry.second.setNormalizer(normalizer_);
    normalizer.reset(normalizer_);
}

// --------------------------------------------------------------- ion scans

template <typename T, typename V>
void ResultSeries<T, V>::scanIons(PeakSelector& selector, const std::string& sampleName, double width)
{
    const auto named = std::find(sampleNames.begin(), sampleNames.end(), sampleName);
    if (named == sampleNames.end())
        throw CompoundSeriesException("No such name");
    const std::size_t sample = static_cast<std::size_t>(named - sampleNames.begin());
    // With a single point the calibration answers -1 for every time, which
    // would shrink the window to scan 0.
    const bool calibrated = selector.getRun()->getRICalculator().getCalibration().size() >= 2;
    // Rounds a quarter of the samples to the nearest whole number, halves upwards: 5 samples give
    // 1.75 and so 1, 6 give 2.0 and so 2. A single sample gives 0, so nothing is skipped then.
    const std::size_t needed = static_cast<std::size_t>(0.25 * static_cast<double>(numberOfSamples) + 0.5);

    // Each filled integral is remembered with its old value, so that a scan
    // that fails can put the series back as it was.
    struct Filled {
        CompoundSeriesType* series;
        float ion;
        double old;
    };
    std::vector<Filled> filled;
    try {
        for (auto& entry : compoundSeries) {
            CompoundSeriesType& series = entry.second;
            if (series.getNumberOfSamples() > 0) {
                std::size_t withValue = 0;
                for (std::size_t i = 0; i < series.getNumberOfSamples(); ++i)
                    if (series.getValue(i) != 0)
                        ++withValue;
                if (withValue < needed) {
                    std::cout << "INFORMATION: Skipping this series, because only " << withValue
                              << " samples have an integral!=0.0" << std::endl;
                    continue;
                }
            }
            if (!series.hasZeroIntegral(sample))
                continue;

            // Chosen per series, and all values of its window are of one kind, since indices and
            // times cannot be mixed in one range.
            const bool byIndex = series.getMeanRetentionIndex() >= 0 && calibrated;
            std::vector<double> window;
            for (std::size_t i = 0; i < series.getNumberOfSamples(); ++i) {
                const double observed = byIndex ? series.getRetentionIndex(i) : series.getRetentionTime(i);
                // Negative values mark samples without an observation and would stretch the window
                // downwards.
                if (observed >= 0)
                    window.push_back(observed);
            }
            if (window.empty())
                continue;
            for (float ion : series.getQuantificationIons()) {
                if (series.getIntegral(ion, sample) != 0)
                    continue;
                // The width is in index units or, by time, in seconds turned into milliseconds. A
                // width of 2 with observed times from 61000 to 63000 searches 60000 to 64000.
                const double found = scanIon(selector, window, ion, byIndex ? width : 1000.0 * width, !byIndex);
                if (found != 0)
                    std::cout << "INFORMATION: Found additional information for compound " << entry.first->getName()
                              << " Ion: " << ion << " Index: " << sample << std::endl;
                // Recorded before the change, so the rollback covers a setIntegral that throws. It
                // runs backwards, which leaves the earliest saved value in place should an ion
                // occur twice.
                filled.push_back({&series, ion, series.getIntegrals(ion, sample)});
                series.setIntegral(ion, sample, found);
            }
        }
    } catch (...) {
        for (auto it = filled.rbegin(); it != filled.rend(); ++it)
            it->series->setIntegral(it->ion, sample, it->old);
        throw;
    }
}

template <typename T, typename V>
double ResultSeries<T, V>::scanIon(PeakSelector& selector, const std::vector<double>& windowValues, float ion,
                                   double width, bool byTime)
{
    if (windowValues.empty())
        return 0;
    const auto range = std::minmax_element(windowValues.begin(), windowValues.end());
    const double low = *range.first - width / 2;
    const double high = *range.second + width / 2;
    // The mean of the observations, not the middle of the window: values 100, 100 and 130 give
    // 110, while their range is centred on 115. Nearness is judged against this value below.
    const double target = std::accumulate(windowValues.begin(), windowValues.end(), 0.0)
                          / static_cast<double>(windowValues.size());
    if (!windowFromObservations)
        throw ResultSeriesException("Not implemented yet");

    const PeakSelector::PeakList selected = byTime ? selector.selectByTime(ion - 0.5f, ion + 0.5f, low, high)
                                                   : selector.selectByRetentionIndex(ion - 0.5f, ion + 0.5f, low, high);
    if (selected.empty())
        return 0;

    // The deconvolution works on copies; the selected peaks are needed unchanged for the fallback
    // at the end.
    std::list<Peak<T, V> > copies;
    unsigned first = selected.front()->getMaxScan();
    unsigned last = first;
    for (const auto& peak : selected) {
        copies.push_back(*peak);
        first = std::min(first, peak->getMaxScan());
        last = std::max(last, peak->getMaxScan());
    }
    // Starts one scan before the earliest maximum, and stays at 0 where the unsigned subtraction
    // would wrap. Maxima at scans 120 and 124 give a start of 119 and a length of 5.
    const unsigned start = first != 0 ? first - 1 : 0;

    std::vector<std::unique_ptr<CompoundType> > components;
    {
        GCMSAnalyzer analyzer(selector.getRun(), new DefaultPeakDetector<T, V>());
        // Only peaks around a single ion are handed over, so a component may consist of one peak.
        analyzer.setMinPeaksPerComponent(1);
        // The compounds are the caller's, also those of a deconvolution that fails.
        const auto take = [&] {
            for (CompoundType* c : analyzer.getCompounds())
                components.emplace_back(c);
        };
        try {
            analyzer.deconvolute(copies, last - start, start, GCMSSettings::deconvolutionParameter);
        } catch (...) {
            take();
            throw;
        }
        // Ownership passes to components before the analyzer goes out of scope, so the compounds
        // remain usable below and are released on every return.
        take();
    }
    std::vector<CompoundType*> order;
    for (const auto& c : components)
        order.push_back(c.get());
    IonWindowOrder<T, V>(target, ion, !byTime).sort(order);
    // The first component with a non-zero integral decides; a zero moves on to the next. If
    // centroiding or reading the centroided component fails, the integral is taken from the
    // component as it is.
    for (CompoundType* component : order) {
        double integral = 0;
        bool read = false;
        try {
            std::unique_ptr<CompoundType> centroided(component->getCentroidCompound());
            if (centroided) {
                integral = centroided->getIntegral(ion, 0.5f);
                read = true;
            }
        } catch (...) {
        }
        if (!read) {
            std::cout << "ERROR: Error getting centroid compound during ResultSeries::scanIons" << std::endl;
            integral = component->getIntegral(ion, 0.5f);
        }
        if (integral != 0)
            return integral;
        std::cout << "INFORMATION: No peak found for ion: " << ion << std::endl;
    }

    // No component: per exact ion the peak whose maximum is nearest to the
    // target, the first of equal candidates.
    const std::int64_t targetScan =
        byTime ? selector.getRun()->getScanForTime(target) : selector.scanOfRetentionIndex(target);
    std::map<float, std::pair<std::int64_t, double> > nearest;
    for (const auto& peak : selected) {
        // Computed in signed 64 bits, since a maximum before the target would wrap in unsigned
        // arithmetic.
        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(peak->getMaxScan()) - targetScan);
        const auto it = nearest.find(peak->getIon());
        if (it == nearest.end())
            nearest.emplace(peak->getIon(), std::make_pair(distance, peak->getIntegral()));
        else if (distance < it->second.first)
            it->second = std::make_pair(distance, peak->getIntegral());
    }
    // With a target scan of 120, peaks of ion 73.0 at scan 117 (area 500) and 122 (area 300) and
    // one of ion 73.1 at 121 (area 40) give 300 + 40 = 340.
    double sum = 0;
    for (const auto& entry : nearest)
        sum += entry.second.second;
    std::cout << "INFORMATION: Found additional peak areas without deconvolution" << std::endl;
    return sum;
}

// ------------------------------------------------------------------ removing

template <typename T, typename V>
void ResultSeries<T, V>::removeSample(std::size_t index)
{
    checkSample(index, "No such sample");
    // The normaliser first: when it refuses, nothing has changed yet.
    if (normalizer)
        normalizer->removeSample(index);
    // Later samples move down by one everywhere: after removing index 1, the former sample 2 is
    // sample 1. Indices held by callers must be looked up again.
    for (auto& entry : compoundSeries)
        entry.second.removeSample(index);
    sampleNames.erase(sampleNames.begin() + static_cast<std::ptrdiff_t>(index));
    --numberOfSamples;
}

template <typename T, typename V>
std::size_t ResultSeries<T, V>::removeCompound(CompoundType* compound)
{
    // A null pointer also ends in the exception, as the cast yields null for it.
    LibraryCompoundType* target = dynamic_cast<LibraryCompoundType*>(compound);
    if (!target)
        throw ResultSeriesException(
            "ERROR: Error during casting to LibraryCompound in ResultSeries::removeCompound()");
    const auto it = compoundSeries.find(target);
    if (it != compoundSeries.end()) {
        // Called while the series still exists, so that an override can read it.
        seriesRemoved(it->second);
        compoundSeries.erase(it);
    }
    return compounds.erase(target);
}

template <typename T, typename V>
std::vector<typename ResultSeries<T, V>::CompoundType*>
ResultSeries<T, V>::filterCompounds(const std::vector<CompoundType*>& input, double maximumPeakQuality,
                                    std::uint64_t minimumIons, double minimumSignalToNoise)
{
    std::vector<CompoundType*> kept;
    kept.reserve(input.size());
    // The last test is negated so that an undefined signal-to-noise is kept. The quality test is
    // not, so a compound with an undefined mean peak quality is dropped.
    for (CompoundType* c : input)
        if (c->size() > minimumIons && c->getMeanPeakQuality() < maximumPeakQuality
            && !(c->getMeanSignalToNoise() <= minimumSignalToNoise))
            kept.push_back(c);
    return kept;
}

template <typename T, typename V>
void ResultSeries<T, V>::deleteCompounds(std::vector<CompoundType*>& input)
{
    for (CompoundType* c : input)
        delete c;
    input.clear();
}

// ------------------------------------------------------------------- queries

template <typename T, typename V>
void ResultSeries<T, V>::checkSample(std::size_t index, const char* message) const
{
    if (index >= numberOfSamples)
        throw ResultSeriesException(message);
}

template <typename T, typename V>
const std::string& ResultSeries<T, V>::getSampleName(std::size_t index) const
{
    checkSample(index, "No such index.");
    return sampleNames[index];
}

template <typename T, typename V>
std::size_t ResultSeries<T, V>::getSampleIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < sampleNames.size(); ++i)
        if (sampleNames[i] == name)
            return i;
    throw ResultSeriesException("No such sample.");
}

// The values follow the pointer order of the series, which matches getCompounds and
// getCompoundSeriesList but can differ between program runs.
template <typename T, typename V>
std::vector<double> ResultSeries<T, V>::getSampleValues(std::size_t index) const
{
    checkSample(index, "No such sample");
    std::vector<double> values;
    values.reserve(compoundSeries.size());
    for (const auto& entry : compoundSeries)
        values.push_back(entry.second.getValue(index));
    return values;
}

template <typename T, typename V>
double ResultSeries<T, V>::getSampleSum(std::size_t index) const
{
    checkSample(index, "No such sample");
    double sum = 0;
    for (const auto& entry : compoundSeries)
        sum += entry.second.getValue(index);
    return sum;
}

template <typename T, typename V>
std::vector<double> ResultSeries<T, V>::getSampleData(std::size_t n) const
{
    if (n >= compounds.size())
        throw ResultSeriesException("No such compound");
    // The position is counted in the set of compounds and the series is then found by key. Walking
    // the set takes time proportional to n.
    const auto it = compoundSeries.find(*std::next(compounds.begin(), static_cast<std::ptrdiff_t>(n)));
    if (it == compoundSeries.end())
        throw ResultSeriesException("Mismatch in ResultSeries::getSampleData()");
    std::vector<double> values;
    values.reserve(numberOfSamples);
    for (std::size_t i = 0; i < numberOfSamples; ++i)
        values.push_back(it->second.getValue(i));
    return values;
}

template <typename T, typename V>
const typename ResultSeries<T, V>::CompoundSeriesType&
ResultSeries<T, V>::getCompoundSeries(const LibraryCompoundType* compound) const
{
    // The map's key type is a non-const pointer, so the const is cast away for the lookup alone;
    // the compound is not changed.
    const auto it = compoundSeries.find(const_cast<LibraryCompoundType*>(compound));
    if (it == compoundSeries.end())
        throw ResultSeriesException("No such CompoundSeries object");
    return it->second;
}

template <typename T, typename V>
const typename ResultSeries<T, V>::CompoundSeriesType& ResultSeries<T, V>::getCompoundSeries(std::size_t position) const
{
    if (position >= compoundSeries.size())
        throw ResultSeriesException(("No such index: " + std::to_string(position)).c_str());
    // Steps through the map one node at a time, so getCompoundSeriesList is the cheaper way to
    // visit all series.
    return std::next(compoundSeries.begin(), static_cast<std::ptrdiff_t>(position))->second;
}

template <typename T, typename V>
double ResultSeries<T, V>::getValue(const LibraryCompoundType* compound, std::size_t sample) const
{
    return getCompoundSeries(compound).getValue(sample);
}

// The pointers lead into the table. They survive the adding of samples, but one becomes invalid
// when its compound is removed, and all do when the table is destroyed.
template <typename T, typename V>
std::list<const typename ResultSeries<T, V>::CompoundSeriesType*> ResultSeries<T, V>::getCompoundSeriesList() const
{
    std::list<const CompoundSeriesType*> list;
    for (const auto& entry : compoundSeries)
        list.push_back(&entry.second);
    return list;
}

// The member definitions exist only in this source file, so another pair of types needs its own
// instantiation here.
template class ResultSeries<int, float>;

} // namespace gcms
