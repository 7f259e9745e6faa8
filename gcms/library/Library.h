#ifndef GCMS_LIBRARY_LIBRARY_H
#define GCMS_LIBRARY_LIBRARY_H

// The abstract spectral library: a search by spectrum, an iterator over the
// compounds, and the scores every library shares. Spectra are compared in
// their weighted form (ion^factor_mz x intensity^factor_intensity), the first
// argument being the query side, the second the library side. The scores read
// the global analysis settings at every call. Instantiated for <int,float>.

#include "gcms/model/Compound.h"
#include "gcms/model/LibraryCompound.h"
#include "gcms/model/ReducedFragment.h"
#include "gcms/model/Spectrum.h"

#include <list>
#include <utility>
#include <vector>

namespace gcms {

// One search result. Owns nothing: the compounds belong to the library or to
// the caller that produced them and must outlive the hit.
class LibraryHit {
public:
    explicit LibraryHit(LibraryCompound<int, float>* compound);
    explicit LibraryHit(Compound<int, float>* compound);

    void setScores(double spectral, double ri, double combined);

    Compound<int, float>* getCompound() { return compound; }
    const Compound<int, float>* getCompound() const { return compound; }
    // The library compound, or the compound when it is one; SpectrumException
    // "No LibraryCompound available." otherwise.
    LibraryCompound<int, float>* getLibraryCompound();
    const LibraryCompound<int, float>* getLibraryCompound() const;

    double getScore() const { return score; }
    double getRIScore() const { return riScore; }
    double getSpectralScore() const { return spectralScore; }

    bool operator==(const LibraryHit& o) const { return score == o.score; }
    bool operator>=(const LibraryHit& o) const { return score >= o.score; }
    bool operator>(const LibraryHit& o) const { return score > o.score; }
    bool operator<=(const LibraryHit& o) const { return score <= o.score; }
    bool operator<(const LibraryHit& o) const { return score < o.score; }

private:
    Compound<int, float>* compound;
    LibraryCompound<int, float>* libraryCompound;
    double spectralScore;
    double riScore;
    double score;
};

// Orders hits best first; equal scores keep their order, NaN scores go last.
void sortBestFirst(std::vector<LibraryHit>& hits);

// The score by which hits are ranked, from the spectral score l and the
// retention weight f: (l^2 f)^(1/3) with both, |l| or f with one, else 1.
double combinedScore(double spectral, double retention, bool useSpectralScore, bool useRIWeight);

template <typename T, typename V>
class Library {
public:
    class LibraryIterator {
    public:
        virtual ~LibraryIterator() {}
        virtual bool next() { return false; }
        virtual LibraryCompound<T, V>* getCompound() { return nullptr; }
    };

    Library() {}
    // Virtual so that a library deleted through this type is released whole.
    virtual ~Library() {}

    // Hits best first.
    virtual std::vector<LibraryHit> search(const Compound<T, V>* query, float binWidth) const = 0;
    // New iterator owned by the caller.
    virtual LibraryIterator* createIterator() const = 0;

    // Cosine of matched peaks; unmatched peaks of both sides (forward) or of
    // the library side only (reverse) enter the norms with the unmatched-peak
    // weight. 0 when a norm is 0.
    virtual double forwardSimilarity(const Spectrum<float, float>* a,
                                     const Spectrum<float, float>* b) const;
    virtual double reverseSimilarity(const Spectrum<float, float>* a,
                                     const Spectrum<float, float>* b) const;
    // Both in one scan, equal to the two calls.
    void forwardAndReverseSimilarity(const Spectrum<float, float>* a,
                                     const Spectrum<float, float>* b, double& forward,
                                     double& reverse) const;
    // The same on one level of the Daubechies-4 approximation of 1000 unit
    // bins; ions outside 0..999 are left out.
    virtual double waveletSimilarity(const Spectrum<float, float>* a,
                                     const Spectrum<float, float>* b) const;
    virtual double reverseWaveletSimilarity(const Spectrum<float, float>* a,
                                            const Spectrum<float, float>* b) const;
    // Isotope-cluster patterns of paired clusters weighted by the intensity
    // share they explain, the remaining peaks by their spectral similarity.
    // s1 and s2 are unweighted; members and clusters are s1's reduction.
    virtual double clusterSimilarity(const Spectrum<float, float>* s1,
                                     const IonClusterList& members,
                                     const std::list<reducedFragment>& clusters,
                                     const Spectrum<float, float>* s2) const;
    // Inside one of the library ion exclusion ranges (bounds inclusive).
    virtual bool isIonExcluded(const float* ion) const;

    // New weighted spectrum owned by the caller; RT and RI through the
    // source's getters.
    static Spectrum<float, float>* getWeightedSpectrum(const Compound<T, V>* compound);
    static Spectrum<float, float>* getWeightedSpectrum(const Spectrum<T, V>* spectrum);
    // exp(-(a-b)^2 / (2 sigma^2)) within 3 sigma, else 0.
    static double riSimilarity(double a, double b, double sigma);
    // The weighted value of one peak, as the weighted spectra hold it.
    static float weightedValue(double ion, double intensity);
};

} // namespace gcms

#endif
