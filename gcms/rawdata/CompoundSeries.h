#ifndef GCMS_RAWDATA_COMPOUNDSERIES_H
#define GCMS_RAWDATA_COMPOUNDSERIES_H

// The quantification of one library compound across the samples of a result
// series: per quantification ion and sample the integral, peak quality and
// signal-to-noise; per sample the retention time and index, the score, the
// number of compounds merged into it and the alternative library hits.
//
// Samples are appended one at a time, from the compound found in the sample
// or as a null sample (integral 0, quality, signal-to-noise, retention time
// and index -1, score -1, count 0). When several compounds make up one
// sample their integrals are summed; qualities, signal-to-noise values,
// times and indices are summed too and divided by the count on reading.
// An add that fails (a compound with peaks but none within 0.5 of an ion)
// leaves the series as it was.
//
// Example: ions {73, 147}; addNullIntegrals(1), then a compound at 600 s with
// peaks of integrals 600 and 400: getRawSum(1) = 1000, getRetentionTime(0) =
// -1, getRetentionTime(1) = 600, getPeakQuality(73, 0) = -1.
//
// Failures are CompoundSeriesException ("No such index." for a sample or
// name index out of range), except for SpectrumException from the compounds
// read while adding. Ions are looked up by exact float equality. Instantiated
// for <int,float>.

#include "gcms/library/Library.h"
#include "gcms/model/Compound.h"
#include "gcms/model/LibraryCompound.h"
#include "gcms/rawdata/CompoundSeriesNormalizer.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gcms {

template <typename T, typename V>
class CompoundSeries {
public:
    typedef Compound<T, V> CompoundType;
    typedef LibraryCompound<T, V> LibraryCompoundType;
    typedef CompoundSeriesNormalizer<T, V> Normalizer;
    typedef std::list<LibraryHit> HitList;

    // The ions: with `useAutomaticQuantificationIons` the compound's
    // automatic ions, or 3 chosen on the spot by the global settings when it
    // has none (the compound is not changed); otherwise its user ions, or its
    // automatic ones when it has no user ions. `sampleNames` is not owned.
    CompoundSeries(LibraryCompoundType* compound, const std::vector<std::string>* sampleNames,
                   bool useAutomaticQuantificationIons);
    CompoundSeries(LibraryCompoundType* compound, bool useAutomaticQuantificationIons);
    // Copies the values; compound, names and normaliser stay shared pointers.
    CompoundSeries(const CompoundSeries&) = default;
    CompoundSeries& operator=(const CompoundSeries&) = default;

    // Not owned; null reads the raw values.
    void setNormalizer(const Normalizer* normalizer_) { normalizer = normalizer_; }
    const Normalizer* getNormalizer() const { return normalizer; }

    // Replaces one raw integral; nothing else changes.
    void setIntegral(float ion, std::size_t sample, double value);
    // Appends n null samples.
    void addNullIntegrals(std::size_t n);
    // Appends one sample: the compound's integral, quality and signal-to-noise
    // at each ion (tolerance 0.5; 0, -1 and -1 for a compound without peaks),
    // its retention time and index, count 1. With hits, the sample keeps a
    // copy of them and the first hit's score (else score -1).
    void addCompoundIntegrals(const CompoundType* compound);
    void addCompoundIntegrals(const CompoundType* compound, const HitList& hits);
    // One sample from several compounds, summed in vector order.
    // "Empty vector." when there is none.
    void addCompoundIntegrals(const std::vector<CompoundType*>& compounds);
    void addCompoundIntegrals(const std::vector<CompoundType*>& compounds, const HitList& hits);
    void addCompoundIntegrals(const std::vector<LibraryCompoundType*>& compounds, const HitList& hits);
    // Later samples move down by one.
    void removeSample(std::size_t sample);

    // Raw integral.
    double getIntegrals(float ion, std::size_t sample) const;
    // Through the normaliser when one is set.
    double getIntegral(float ion, std::size_t sample) const;
    // Sum of the raw integrals over the quantification ions.
    double getRawSum(std::size_t sample) const;
    // Through the normaliser when one is set.
    double getValue(std::size_t sample) const;
    // Stored sums divided by the compound count; -1 for a count of 0.
    double getPeakQuality(float ion, std::size_t sample) const;
    double getPeakSignalToNoise(float ion, std::size_t sample) const;
    double getRetentionTime(std::size_t sample) const;
    double getRetentionIndex(std::size_t sample) const;
    double getCompoundCount(std::size_t sample) const;
    double getScore(std::size_t sample) const;
    const HitList& getAlternativeHits(std::size_t sample) const;
    // True when the value or any ion's integral of the sample is 0 (NaN is
    // not 0).
    bool hasZeroIntegral(std::size_t sample) const;
    // Mean over the ions with a quality other than -1; 0 without ions, NaN
    // when no ion has one.
    double getMeanPeakQuality(std::size_t sample) const;
    // Mean over all samples, -1 values included; NaN without samples (the
    // ion is then not looked up).
    double getMeanSignalToNoiseOfIon(float ion) const;
    // Mean over the ions' values other than -1; -1 when there is none (the
    // sample is then not checked).
    double getMeanSignalToNoiseOfSample(std::size_t sample) const;
    // Mean over the samples with a compound and a value other than -1; -1
    // when there is none.
    double getMeanRetentionTime() const;
    double getMeanRetentionIndex() const;

    // The index-th ion in ascending order.
    float getQuantificationIon(std::size_t index) const;
    std::size_t getNumberOfQuantificationIons() const { return quantificationIons.size(); }
    const std::set<float>& getQuantificationIons() const { return quantificationIons; }
    // As stored: sums over the sample's compounds, -1 for null samples.
    const std::vector<double>& getRetentionTimes() const { return retentionTimes; }
    const std::vector<double>& getRetentionIndices() const { return retentionIndices; }
    LibraryCompoundType* getCompound() const { return compound; }
    std::size_t getNumberOfSamples() const { return numberOfSamples; }
    // "Names were not set." without sample names.
    const std::string& getSampleName(std::size_t index) const;

private:
    // Per-ion values of one compound, in ion order.
    struct IonValues {
        std::vector<double> integrals;
        std::vector<double> qualities;
        std::vector<double> signalToNoise;
    };

    void readIonValues(const CompoundType& compound, IonValues& values) const;
    void appendSample(const IonValues& values, double rt, double ri, std::uint64_t count,
                      const HitList* hits);
    void checkSample(std::size_t sample) const;
    static double perCompound(double stored, std::uint64_t count);

    const Normalizer* normalizer;
    std::map<float, std::vector<double> > integrals;
    std::set<float> quantificationIons;
    std::vector<HitList> alternativeHits;
    std::vector<double> retentionTimes;
    std::vector<double> retentionIndices;
    std::map<float, std::vector<double> > peakQualities;
    std::map<float, std::vector<double> > signalToNoise;
    std::vector<double> scores;
    std::vector<std::uint64_t> compoundCounts;
    LibraryCompoundType* compound;
    std::size_t numberOfSamples;
    const std::vector<std::string>* sampleNames;
};

extern template class CompoundSeries<int, float>;

} // namespace gcms

#endif
