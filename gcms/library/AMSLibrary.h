#ifndef GCMS_LIBRARY_AMSLIBRARY_H
#define GCMS_LIBRARY_AMSLIBRARY_H

// An in-memory library for impure (overlapped) sample spectra. Centroided
// spectra are compared peak by peak as Gaussian peaks: each library peak
// takes the nearest free sample peak of similar m/z, width and relative
// intensity. Sample peaks the library compound lacks count only in the
// stricter of the two scores. Widths are the centroids' point counts, read as
// full widths at half maximum. Everything but the search is that of
// LibrarySearch. Instantiated for <int,float>.
//
// Example: a query holding all n peaks of a library compound plus n foreign
// ones scores 1 in calculateImpureSpecSimScore and 0.5 in getSpecSimScore.
//
// The scores keep the distance of the last pair scored, and the search keeps
// the centroided form of each library compound: one thread at a time.

#include "gcms/library/LibrarySearch.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace gcms {

template <typename T, typename V>
class AMSLibrary : public LibrarySearch<T, V> {
public:
    typedef LibraryCompound<T, V> LibraryCompoundType;
    typedef Compound<T, V> CompoundType;

    // Peak widths and relative intensities of a centroided compound.
    struct Centroids {
        std::vector<double> ions;
        std::vector<double> relative;
        std::vector<double> widths;
        // False for a compound without peaks or without widths.
        bool usable = false;
    };

    AMSLibrary();
    // Takes ownership.
    explicit AMSLibrary(const std::vector<LibraryCompoundType*>& compounds);
    ~AMSLibrary() override;

    // Reads a gzip library-compound list; the path is not remembered.
    static AMSLibrary* loadLibrary(const char* path);

    // Every library compound, best first: (F pure + R impure) times the
    // retention weight of the two RIs (no special case for -1); no minimum
    // score. The bin width is not used.
    std::vector<LibraryHit> search(const CompoundType* query, float binWidth) const override;
    // 1 - mean distance of the library peaks to the sample peaks they took
    // (a peak without partner within 1.0 m/z counts 1). A pair with a side
    // without peaks or widths scores 0.
    double calculateImpureSpecSimScore(const CompoundType* query,
                                       const LibraryCompoundType* library) const;
    // The same with every sample peak left over counted at distance 1.
    double getSpecSimScore(const CompoundType* query, const LibraryCompoundType* library) const;
    // sqrt(1 - exp(-sqrt(D))) of two Gaussian peaks, D their Bhattacharyya
    // distance; widths are full widths at half maximum. 0 for equal peaks, 1
    // when one width is 0, NaN when both are.
    double peakDistance(const double& mz1, const double& mz2, const double& width1,
                        const double& width2) const;

protected:
    void compoundChanged(const LibraryCompoundType* compound) const override;

private:
    static Centroids centroidsOf(const CompoundType* compound);
    const Centroids& libraryCentroids(const LibraryCompoundType* compound) const;
    // Scores the pair and fills the cache.
    double score(const Centroids& query, const Centroids& library, const CompoundType* queryCompound,
                 const LibraryCompoundType* libraryCompound) const;

    mutable double cachedDistance;
    mutable std::int64_t cachedLibraryId;
    mutable std::int64_t cachedQueryId;
    // Ids repeat (they derive from the retention time and the summed
    // intensities), so the objects are part of the key.
    mutable const CompoundType* cachedQuery;
    mutable const LibraryCompoundType* cachedLibrary;
    mutable bool cacheValid;
    mutable std::unordered_map<const LibraryCompoundType*, Centroids> centroidCache;

    // Work space of the peak assignment, kept between pairs.
    struct Entry {
        double distance;
        int sample; // index of the sample peak; -1 for no partner
    };
    mutable std::vector<Entry> entries;
    mutable std::vector<std::size_t> listStart;
    mutable std::vector<std::size_t> cursor;
    mutable std::vector<std::size_t> remaining;
    mutable std::vector<char> taken;
};

} // namespace gcms

#endif
