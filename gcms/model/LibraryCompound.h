#ifndef GCMS_MODEL_LIBRARYCOMPOUND_H
#define GCMS_MODEL_LIBRARYCOMPOUND_H

// The library form of a compound: it accumulates several measured spectra of
// one substance. Per ion it keeps the frequency-weighted mean intensity and
// the number of merged spectra that held the ion; its spectrum part (the
// common spectrum) is rebuilt from those after every merge. Instantiated for
// <int,float> in LibraryCompound.cpp.

#include "gcms/model/Compound.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <list>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gcms {

template <typename T, typename V>
class LibraryCompound : public Compound<T, V> {
public:
    typedef typename Compound<T, V>::PeakType PeakType;
    typedef typename Compound<T, V>::IonRanges IonRanges;
    typedef std::pair<std::size_t, std::size_t> AnnotationKey;
    typedef std::map<AnnotationKey, std::string> AnnotationMap;

    // Library intensities are the compound's per-mille relative intensities;
    // "no source" stands for a spectrum without a named origin.
    LibraryCompound(const Compound<T, V>& compound, const std::string& source);
    // Raw intensities; takes ownership of both vectors.
    LibraryCompound(double rt, std::vector<T>* values, std::vector<V>* ions, float binWidth,
                    const std::string& source);
    // Empty shell for the record reader.
    LibraryCompound();
    LibraryCompound(const LibraryCompound& other);
    LibraryCompound& operator=(const LibraryCompound& other);
    virtual ~LibraryCompound();

    virtual std::set<float> assignQuantificationIons(IonRanges ranges, float minDistance,
                                                     std::size_t count,
                                                     float maxQuality) const override;
    virtual std::set<float> assignQuantificationIons(std::size_t count) const override;

    // Merges a measured compound (through a temporary library compound).
    virtual void addCompound(const Compound<T, V>& compound, double tolerance, bool mergeRI,
                             const std::string& source);
    // Ions of `other` within `tolerance` (m/z) of an ion of this one are
    // merged into it, the others added. A failing merge keeps what it changed.
    virtual void addCompound(const LibraryCompound& other, double tolerance, bool mergeRI);

    // Rebuilds the spectrum part from the library intensities and stores the
    // given peaks under their ions. Takes ownership of the peaks, also when it
    // throws.
    void updateCommonSpectrum(std::vector<PeakType*> newPeaks);
    int getWeightedIntensity(const unsigned int& frequencyA, const unsigned int& frequencyB,
                             const int& intensityA, const int& intensityB) const;

    const unsigned int& getIonFrequency(V ion) const;
    const std::map<V, T>& getIonIntensities() const { return ionIntensities; }
    const std::map<V, unsigned int>& getIonFrequencies() const { return ionFrequencies; }
    // New spectrum, owned by the caller, holding the ions seen in at least
    // `minShare` of the merged spectra.
    Spectrum<T, V>* getFrequencyFilteredSpectrum(double minShare) const;
    std::size_t getSpectrumCount() const { return spectrumCount; }
    const std::list<std::string>& getSources() const { return sources; }
    const std::list<double>& getRetentionIndices() const { return retentionIndices; }
    const std::list<double>& getRetentionTimes() const { return retentionTimes; }
    // Never true for "no source".
    bool hasSource(const std::string& source) const;
    // New centroided library compound owned by the caller; its frequency per
    // centroid is the largest frequency among the profile ions it came from.
    LibraryCompound* getCentroidLibraryCompound() const;

    void setAnnotation(std::size_t first, std::size_t second);
    void setAnnotation(std::size_t first, std::size_t second, const std::string& text);
    void removeAnnotation(std::size_t first, std::size_t second);
    void setAnnotations(const AnnotationMap& annotations_);
    void clearAnnotations() { annotations.clear(); }
    std::string getAnnotation(const AnnotationKey& key) const;
    const AnnotationKey& getAnnotationKey(std::size_t index) const;
    std::list<AnnotationKey> getAnnotationKeys() const;
    const AnnotationMap& getAnnotations() const { return annotations; }
    std::size_t getNumberOfAnnotations() const { return annotations.size(); }

    // Byte-stream record: the compound record, then the library fields
    // (version-4 layout).
    void write(std::ostream& out) const;
    // One record read for `version` (2 to 4); the caller owns the result.
    // A damaged or truncated record throws and leaves nothing allocated.
    static LibraryCompound* readLibraryCompound(std::istream& in, unsigned int version);
    // Gzip-compressed list file: u32 version 4, u32 count, records.
    static void writeLibraryCompounds(const std::vector<LibraryCompound*>& compounds,
                                      const char* path);
    // The caller owns the result. A damaged or truncated file throws and
    // leaves nothing allocated.
    static std::vector<LibraryCompound*> readLibraryCompounds(const char* path);

private:
    void copyLibraryFieldsFrom(const LibraryCompound& other);

    std::map<V, T> ionIntensities;
    std::map<V, unsigned int> ionFrequencies;
    std::size_t spectrumCount;
    std::list<std::string> sources;
    std::list<double> retentionIndices;
    std::list<double> retentionTimes;
    AnnotationMap annotations;
};

} // namespace gcms

#endif
