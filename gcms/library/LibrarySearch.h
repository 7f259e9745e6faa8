#ifndef GCMS_LIBRARY_LIBRARYSEARCH_H
#define GCMS_LIBRARY_LIBRARYSEARCH_H

// The in-memory spectral library: library compounds, each with a ready
// weighted (and, with a positive bin width, centroided and binned) spectrum
// for fast comparison. Besides the search by spectrum it assigns whole sets
// of sample compounds to library compounds one to one, grows itself from new
// spectra, and reads and writes gzip library-compound lists and MSL text
// libraries. Instantiated for <int,float>.
//
// The library's order is the order in which its compounds entered it (a
// compound replaced by name keeps its place); searches, the iterator, the
// lookups by name and id, the tie rules and the files follow it.
//
// A library owns its compounds unless it was built not to or they were
// released; it always owns their scaled spectra. Hits and iterators point
// into the library. One thread at a time; progress listeners are called in
// that thread.

#include "gcms/library/Library.h"
#include "gcms/model/Compound.h"
#include "gcms/model/LibraryCompound.h"
#include "gcms/model/ProgressListener.h"
#include "gcms/model/Spectrum.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace gcms {

template <typename T, typename V>
class LibrarySearch : public Library<T, V> {
public:
    typedef LibraryCompound<T, V> LibraryCompoundType;
    typedef Compound<T, V> CompoundType;

    // Stands on the first compound from the start (at the end of an empty
    // library). getCompound returns the library's own compound.
    class LSIterator : public Library<T, V>::LibraryIterator {
    public:
        explicit LSIterator(const std::vector<LibraryCompoundType*>* compounds);
        // False at the end, where it stays.
        bool next() override;
        // SpectrumException "ERROR: No such element." at the end.
        LibraryCompoundType* getCompound() override;

    private:
        const std::vector<LibraryCompoundType*>* compounds;
        std::size_t position;
    };

    // Empty; bin width librarySearchBinWidth; owns what it receives.
    LibrarySearch();
    // Each compound becomes a library compound with the source "no source"
    // and is destroyed; bin width -1.
    explicit LibrarySearch(const std::set<CompoundType*>& compounds);
    explicit LibrarySearch(const std::vector<CompoundType*>& compounds);
    // The pointers themselves are stored (one given twice once); bin width -1.
    LibrarySearch(const std::vector<LibraryCompoundType*>& compounds, bool takeOwnership);
    ~LibrarySearch() override;
    LibrarySearch(const LibrarySearch&) = delete;
    LibrarySearch& operator=(const LibrarySearch&) = delete;

    // Every compound within the retention window (3 riSigma; RIs when both
    // have one, else retention times in seconds), best first, no minimum
    // score. Combined score (l^2 f)^(1/3) with l the weighted forward and
    // reverse similarity and f the retention weight. The query is binned to
    // `binWidth` when that is wider than its own. Compounds whose scaled
    // spectrum could not be built are left out.
    std::vector<LibraryHit> search(const CompoundType* query, float binWidth) const override;
    // New iterator owned by the caller.
    typename Library<T, V>::LibraryIterator* createIterator() const override;

    // A new library compound built from the compound with the source; one of
    // the same name is replaced in its place. Returns the compound that now
    // holds it.
    virtual LibraryCompoundType* addCompound(const CompoundType* compound, const std::string& source);
    // A copy inserted the same way.
    LibraryCompoundType* addCompound(const LibraryCompoundType* compound);

    // Assigns each query at most one library compound and each library
    // compound at most one query, greedily by score among the hits of at
    // least `minScore` (ties to the earlier library compound). `alternatives`
    // (may be null) receives every query's qualifying hits. Progress after
    // every 10th query, then twice more; a cancel gives an empty result. The
    // library is not changed.
    virtual std::map<LibraryCompoundType*, LibraryHit>
    addCompoundSpectra(const std::set<CompoundType*>& queries, double minScore,
                       std::map<CompoundType*, std::list<LibraryHit> >* alternatives) const;

    // Merges each query into the library compound assigned to it; the others
    // are added under unique names. Returns the library compounds that
    // received a spectrum.
    std::set<LibraryCompoundType*> mergeCompounds(const std::vector<LibraryCompoundType*>& queries,
                                                  double minScore);
    std::set<LibraryCompoundType*> mergeCompounds(const std::set<LibraryCompoundType*>& queries,
                                                  double minScore);
    // The same for measured spectra from one source; a library compound that
    // already holds the source takes nothing from it.
    std::set<LibraryCompoundType*> mergeCompoundSpectra(const std::vector<CompoundType*>& queries,
                                                        double minScore, const std::string& source);
    // Merges the compound into its best hit when that scores at least
    // `minScore`, else adds it under a unique name (X, X_2, X_3, ...). Null
    // when the hit already holds the source.
    LibraryCompoundType* addCompoundSpectrum(const CompoundType* compound, double minScore,
                                             const std::string& source);
    // Merges the compound into the one of that name; null when there is none.
    LibraryCompoundType* addSpectrumToCompound(const CompoundType* compound,
                                               const std::string& name, const std::string& source);
    // Takes the compound out of the library (the caller owns it then);
    // returns the number of compounds left. SpectrumException "Warning: No
    // such compound." when it is not in the library.
    std::uint64_t removeCompound(CompoundType* compound);

    // The first in library order, or null.
    LibraryCompoundType* getCompoundByName(const std::string& name);
    const LibraryCompoundType* getCompoundByName(const std::string& name) const;
    LibraryCompoundType* getCompoundById(const std::int64_t& id);
    const LibraryCompoundType* getCompoundById(const std::int64_t& id) const;
    bool hasCompound(const std::string& name) const;
    // The set of the compounds; the iterator walks them in library order.
    std::set<LibraryCompoundType*> getCompounds();
    std::set<const LibraryCompoundType*> getCompounds() const;
    std::size_t size() const { return compounds.size(); }
    // The compounds, which the caller owns from now on.
    std::set<LibraryCompoundType*> releaseCompounds();

    // SpectrumException "CRITICAL: Error casting to LibraryCompound in
    // LibrarySearch::getScaledIntensities()." for anything but a library
    // compound, "No such Compound." for one outside the library; null when
    // its scaled spectrum could not be built.
    const Spectrum<float, float>* getScaledIntensities(const CompoundType* compound) const;
    const Spectrum<float, float>* getScaledIntensities(const LibraryCompoundType* compound) const;
    double getBinWidth() const { return binWidth; }
    // Rebuilds the scaled spectra when the width changes.
    void setBinWidth(double width);

    // Listeners are not owned; each is told in the order it was added.
    void addProgressListener(ProgressListener* listener) const;
    void removeProgressListener(ProgressListener* listener) const;
    // setProgress(done, total, 0) to every listener; false when one cancels.
    bool reportProgress(std::uint32_t done, std::uint32_t total) const;

    // Gzip library-compound lists. save writes a temporary file beside the
    // target and renames it over the target only when all is written.
    static LibrarySearch* loadLibrary(const char* path);
    void save(const char* path) const;
    void save() const;
    const std::string& getPath() const { return path; }
    void setPath(const std::string& path_) { path = path_; }

    // MSL text libraries (records of "KEY:value" lines and "(m/z intensity)"
    // groups, separated by blank lines). The import reads every named
    // record; IOException "Error opening library file." or "Error in library
    // file.". The export writes each compound in library order with
    // per-mille intensities: mode 0 as stored, 1 centroided and binned to
    // whole masses, 2 centroided with peak widths; it writes a temporary file
    // beside the target, renamed over it on success. IOException "Error
    // opening library file for writing." or "Error writing data to library
    // file.".
    static LibrarySearch* importMSL(const char* path);
    void exportMSL(const char* path, int mode) const;

    // The text without leading and trailing white space.
    static std::string trim(const std::string& text);
    // One number from the start of the text ('.' as decimal point, leading
    // white space skipped, the rest ignored); false when there is none.
    static bool fromString(double& value, const std::string& text);
    static bool fromString(float& value, const std::string& text);
    static bool fromString(int& value, const std::string& text);

protected:
    // Told whenever a compound enters, changes or leaves the library (null:
    // all of them), for derived libraries that keep data per compound.
    virtual void compoundChanged(const LibraryCompoundType* compound) const;
    const std::vector<LibraryCompoundType*>& orderedCompounds() const { return compounds; }
    // The scaled spectrum, or null when there is none.
    const Spectrum<float, float>* scaledSpectrumOf(const LibraryCompoundType* compound) const;

private:
    void updateScaledSpectrum(LibraryCompoundType* compound);
    void rebuildScaledLibrary();
    LibraryCompoundType* insertCompound(LibraryCompoundType* compound);
    void append(LibraryCompoundType* compound);
    std::string uniqueName(const std::string& name) const;
    bool contains(const LibraryCompoundType* compound) const;
    template <typename Query, typename Merge>
    std::set<LibraryCompoundType*> mergeAssigned(const std::vector<Query*>& queries,
                                                 double minScore, Merge merge);

    std::vector<LibraryCompoundType*> compounds;
    std::unordered_map<const LibraryCompoundType*, std::unique_ptr<Spectrum<float, float> > >
        scaledSpectra;
    double binWidth;
    std::string path;
    bool compoundsReleased;
    mutable std::vector<ProgressListener*> progressListeners;
};

} // namespace gcms

#endif
