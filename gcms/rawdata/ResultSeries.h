#ifndef GCMS_RAWDATA_RESULTSERIES_H
#define GCMS_RAWDATA_RESULTSERIES_H

// A quantification table over several GC-MS samples: one compound series per
// library compound, holding per quantification ion and sample the integral,
// peak quality and signal-to-noise.
//
// Sample compounds are identified with the in-memory library, which pairs
// them one to one with library compounds of a hit score of at least
// `minimumScore`. Built from compound-list files, each file is read twice:
// the identification pass records, per file and compound id, the library
// compound it was identified as, then (optionally) quantification ions are
// chosen from the merged spectra of every library compound, and the
// quantification pass adds one sample per file. A library compound missing
// from a sample gets a null sample there (integral 0), which scanIons can
// later fill from the raw run.
//
// Compound series are ordered by the library compounds' pointers, so callers
// look a series up by its library compound. A failing add leaves the series
// as it was. Failures are ResultSeriesException, CompoundSeriesException or
// the SpectrumException of a compound that has peaks but none at a
// quantification ion. The series cannot be copied: its compound series
// point to its sample names. Instantiated for <int,float>.

#include "gcms/library/Library.h"
#include "gcms/library/LibrarySearch.h"
#include "gcms/model/Compound.h"
#include "gcms/model/LibraryCompound.h"
#include "gcms/model/ProgressListener.h"
#include "gcms/rawdata/CompoundSeries.h"
#include "gcms/rawdata/CompoundSeriesNormalizer.h"
#include "gcms/rawdata/PeakSelector.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gcms {

template <typename T, typename V>
class ResultSeries {
public:
    typedef Compound<T, V> CompoundType;
    typedef LibraryCompound<T, V> LibraryCompoundType;
    typedef LibrarySearch<T, V> LibraryType;
    typedef CompoundSeries<T, V> CompoundSeriesType;
    typedef CompoundSeriesNormalizer<T, V> Normalizer;
    // Library compound -> the hit of the one sample compound assigned to it.
    typedef std::map<LibraryCompoundType*, LibraryHit> HitMap;
    // Sample compound -> its library hits of at least the minimum score.
    typedef std::map<CompoundType*, std::list<LibraryHit> > AlternativeMap;

    // `library` is owned only with `ownsLibrary`.
    ResultSeries(LibraryType* library, double minimumScore, bool windowFromObservations, bool ownsLibrary);
    ResultSeries(const ResultSeries&) = delete;
    ResultSeries& operator=(const ResultSeries&) = delete;
    virtual ~ResultSeries();

    // One sample per compound-list file, named by its path. Without
    // `filter` the compounds are filtered with a maximum peak quality of
    // 1000, more than 1 ion and a signal-to-noise above 0 whatever the
    // values passed. Progress runs over 2 x files steps with "Processing
    // file: " and "Quantification of file: " texts; null when the listener
    // cancels. A file that cannot be read gives ResultSeriesException "Error
    // opening compound file: " with the reader's message.
    static ResultSeries* createFromFiles(LibraryType* library, const std::vector<std::string>& files,
                                         double minimumScore, bool useAutomaticQuantificationIons,
                                         bool assignIons, bool ownsLibrary, bool filter,
                                         std::uint64_t minimumIons, double maximumPeakQuality,
                                         double minimumSignalToNoise, ProgressListener* listener = nullptr);

    // Adds one sample: a series for every library compound of `hits` new to
    // the table (with null samples before), the hit's sample compound
    // (centroided) for every one in `hits`, a null sample for every other.
    void addSeries(const HitMap& hits, const AlternativeMap& alternatives, const std::string& sampleName);
    // Identifies the compounds with the library, then addSeries.
    void addSample(const std::vector<CompoundType*>& compounds, const std::string& sampleName);
    // The two passes of createFromFiles over one file's compounds. The
    // records are kept per file, since a compound id is unique only within
    // one file.
    void identifyCompounds(const std::vector<CompoundType*>& compounds, const std::string& file);
    void quantifyCompounds(const std::vector<CompoundType*>& compounds, const std::string& file);
    // Three ions per identified library compound, chosen from its merged
    // spectra (centroided) by the global settings, stored as its automatic
    // quantification ions.
    void assignQuantificationIons();
    // The source's choice of n ions becomes the target's automatic ions when
    // it chose any and the target has none; returns their number, else 0.
    static std::size_t adoptQuantificationIons(const CompoundType* source, LibraryCompoundType* target,
                                               std::size_t n);
    // For series created from now on.
    void setUseAutomaticQuantificationIons(bool use) { useAutomaticQuantificationIons = use; }
    // Takes the normaliser over (null: raw values) and destroys the one
    // installed before; installing the installed one changes nothing.
    void setNormalizer(Normalizer* normalizer);
    const Normalizer* getNormalizer() const { return normalizer.get(); }

    // Fills the zero integrals of one sample from its raw run: for every
    // series found in at least a quarter of the samples (rounded) with a
    // zero in this sample, each quantification ion whose integral there is
    // exactly 0 gets the ion scan's result. The window is the range of the
    // series' observed retention indices widened by `width` / 2 on each side
    // when the series has a mean index and the run a calibration of at least
    // two points, else the range of the observed retention times (ms)
    // widened by 1000 x `width` / 2. An ion without observations keeps its
    // 0. A scan that fails leaves the series as it was.
    // CompoundSeriesException "No such name" for an unknown sample.
    void scanIons(PeakSelector& selector, const std::string& sampleName, double width);
    // The integral of `ion` in the selector's run within the window of the
    // values (min - width / 2 .. max + width / 2): the peaks of the ion
    // (within 0.5) whose maxima lie there are deconvolved and the component
    // nearest to the values' mean with a non-zero integral gives it; else
    // the sum, per exact ion, of the integral of the peak nearest to the
    // mean. 0 without values or peaks. ResultSeriesException "Not
    // implemented yet" unless the window comes from observations.
    double scanIon(PeakSelector& selector, const std::vector<double>& windowValues, float ion, double width,
                   bool byTime);

    // ResultSeriesException "No such sample" past the end; the normaliser is
    // told too.
    virtual void removeSample(std::size_t index);
    // The number of library compounds removed (0 or 1). ResultSeriesException
    // for anything but a library compound.
    std::size_t removeCompound(CompoundType* compound);

    // The compounds with more than `minimumIons` ions, a mean peak quality
    // below `maximumPeakQuality` and a mean signal-to-noise not at or below
    // `minimumSignalToNoise` (NaN passes), in input order.
    static std::vector<CompoundType*> filterCompounds(const std::vector<CompoundType*>& compounds,
                                                      double maximumPeakQuality, std::uint64_t minimumIons,
                                                      double minimumSignalToNoise);
    // Destroys every compound and empties the vector.
    static void deleteCompounds(std::vector<CompoundType*>& compounds);

    std::size_t getNumberOfSamples() const { return numberOfSamples; }
    std::size_t getNumberOfCompounds() const { return compounds.size(); }
    const std::set<LibraryCompoundType*>& getCompounds() const { return compounds; }
    const std::vector<std::string>& getSampleNames() const { return sampleNames; }
    // "No such index." past the end.
    const std::string& getSampleName(std::size_t index) const;
    // The first sample of that name; "No such sample." when there is none.
    std::size_t getSampleIndex(const std::string& name) const;
    // Per series in table order, its value for the sample ("No such sample").
    std::vector<double> getSampleValues(std::size_t index) const;
    double getSampleSum(std::size_t index) const;
    // The n-th series' value for every sample ("No such compound").
    std::vector<double> getSampleData(std::size_t n) const;
    // "No such CompoundSeries object" for a compound without series.
    const CompoundSeriesType& getCompoundSeries(const LibraryCompoundType* compound) const;
    // "No such index: " and the position past the end.
    const CompoundSeriesType& getCompoundSeries(std::size_t position) const;
    double getValue(const LibraryCompoundType* compound, std::size_t sample) const;
    std::list<const CompoundSeriesType*> getCompoundSeriesList() const;
    const LibraryType* getLibrary() const { return library; }
    double getMinimumScore() const { return minimumScore; }

protected:
    // The passes of the factories; false when the listener cancelled.
    static bool fillFromFiles(ResultSeries& series, const std::vector<std::string>& files, bool assignIons,
                              bool filter, std::uint64_t minimumIons, double maximumPeakQuality,
                              double minimumSignalToNoise, ProgressListener* listener);
    // Told before a compound's series leaves the table.
    virtual void seriesRemoved(const CompoundSeriesType&) {}

    typedef std::pair<std::string, std::int64_t> RecordKey;

    LibraryType* library;
    double minimumScore;
    std::size_t numberOfSamples;
    std::map<LibraryCompoundType*, CompoundSeriesType> compoundSeries;
    std::set<LibraryCompoundType*> compounds;
    std::vector<std::string> sampleNames;
    std::map<LibraryCompoundType*, std::unique_ptr<LibraryCompoundType> > mergedCompounds;
    std::map<RecordKey, LibraryHit> identifiedHits;
    std::map<RecordKey, std::list<LibraryHit> > alternativeHits;
    bool windowFromObservations;
    bool ownsLibrary;
    bool useAutomaticQuantificationIons;
    std::unique_ptr<Normalizer> normalizer;

private:
    void checkSample(std::size_t index, const char* message) const;
};

extern template class ResultSeries<int, float>;

} // namespace gcms

#endif
