#ifndef GCMS_MODEL_COMPOUND_H
#define GCMS_MODEL_COMPOUND_H

// A spectrum together with what is known about the chromatographic component
// that produced it: one peak description per ion, a model peak, a name,
// per-mille relative intensities, quantification ions, features and an
// identity. Instantiated for <int,float> and <double,double> in Compound.cpp.

#include "gcms/model/Peak.h"
#include "gcms/model/PeakEssential.h"
#include "gcms/model/Spectrum.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gcms {

template <typename T, typename V>
class Compound : public Spectrum<T, V> {
public:
    typedef PeakEssential<V> PeakType;
    typedef Peak<double, short> ModelPeakType;
    // Old list versions store full peaks of the compound's own types.
    typedef Peak<T, V> LegacyPeakType;
    typedef std::set<std::pair<float, float> > IonRanges;
    typedef std::map<V, std::pair<V, V> > CentroidRanges;

    // Deep copy of the spectrum; relative intensities and identity computed.
    explicit Compound(const Spectrum<T, V>& spectrum);
    // Takes ownership of both vectors.
    Compound(double rt, std::vector<T>* values, std::vector<V>* ions, float binWidth);
    // Deep copy, identity included. Throws "Peaks do not match current ions."
    // when the source's peaks no longer fit its ions.
    Compound(const Compound& other);
    // Empty shell for the record readers.
    Compound();
    Compound& operator=(const Compound& other);
    virtual ~Compound();

    // Takes ownership of both vectors; peaks and the rest stay as they are.
    virtual void setData(std::vector<T>* values, std::vector<V>* ions) override;

    // Derived compounds, owned by the caller; this compound is not changed.
    virtual Compound* getBinnedCompound(float width) const;
    virtual Compound* getCentroidCompound() const;
    virtual Compound* getCentroidBinnedCompound(float width) const;
    // Centroiding core; `ranges` receives, per centroid m/z, the m/z of the
    // first and last profile point of its group.
    Compound* getCentroidCompound(CentroidRanges& ranges) const;

    virtual std::vector<PeakType*> getPeaks() const;
    virtual const PeakType* getPeak(V ion) const;
    virtual double getIntegral(V ion, float tolerance) const;
    virtual double getPeakQuality(V ion, float tolerance) const;
    virtual double getPeakSignalToNoise(V ion, float tolerance) const;
    virtual double getMeanSignalToNoise() const;
    virtual std::string getName() const { return name; }
    virtual double getMeanPeakQuality() const;
    virtual std::set<float> assignQuantificationIons(IonRanges ranges, float minDistance,
                                                     std::size_t count, float maxQuality) const;
    // The rules of the global analysis settings.
    virtual std::set<float> assignQuantificationIons(std::size_t count) const;
    virtual PeakType* getPeak(V ion);

    void updateRelativeIntensities();
    void updateId();
    std::vector<T> getRelativeIntensities() const;
    T getRelativeIntensity(const V& ion) const;
    // Nearest stored ion within the tolerance; a tie goes to the smaller ion.
    T getRelativeIntensity(const V& ion, double tolerance) const;

    // Takes ownership of the given descriptions, also when it throws.
    void setPeaks(std::vector<PeakType*>& newPeaks);
    // Takes ownership on success; on failure nothing is stored and the caller
    // keeps the descriptions.
    void updatePeaks(const std::vector<PeakType*>& newPeaks);
    void clear();
    bool hasPeaks() const { return !peaks.empty(); }
    // True when there are no peaks or exactly one per ion; only such a
    // compound can be written as a record that reads back.
    bool peaksMatchIons() const;
    // Nearest peak within the tolerance; a tie goes to the larger ion.
    PeakType* findPeak(V ion, double tolerance) const;

    void setModelPeak(const ModelPeakType& peak);
    const ModelPeakType* getModelPeak() const;
    std::vector<double> getModelPeakValues(const LegacyPeakType& peak) const;

    void setName(const std::string& name_) { name = name_; }
    void setFeature(const std::string& key, const std::string& value) { features[key] = value; }
    std::string getFeature(const std::string& key) const;
    const std::map<std::string, std::string>& getFeatures() const { return features; }
    void setFeatures(const std::map<std::string, std::string>& features_) { features = features_; }
    std::int64_t getId() const { return id; }
    std::int64_t getTimeStamp() const { return time_stamp; }
    double getDrt() const { return drt; }
    void setDrt(double drt_) { drt = drt_; }
    double getCorrectedRT() const { return this->getRT() - drt; }
    // Identity only: same time stamp and id.
    bool operator==(const Compound& other) const
    {
        return time_stamp == other.time_stamp && id == other.id;
    }

    void addQuantificationIon(float ion) { quant_ions.insert(ion); }
    void setQuantificationIons(const std::set<float>& ions_) { quant_ions = ions_; }
    void setAutoQuantificationIons(const std::set<float>& ions_) { auto_quant_ions = ions_; }
    const std::set<float>& getUserQuantificationIons() const { return quant_ions; }
    const std::set<float>& getAutoQuantificationIons() const { return auto_quant_ions; }
    const std::set<float>& getQuantificationIons() const
    {
        return quant_ions.empty() ? auto_quant_ions : quant_ions;
    }
    bool isCentroided() const { return centroid_counts != nullptr; }
    const std::vector<double>* getCentroidCounts() const { return centroid_counts.get(); }
    const std::vector<double>* getCentroidIntegrals() const { return centroid_integrals.get(); }
    void setCentroidCounts(std::vector<double>* counts) { centroid_counts.reset(counts); }
    void setCentroidIntegrals(std::vector<double>* integrals) { centroid_integrals.reset(integrals); }

    // Byte-stream record. write refuses ("Peaks do not match current ions.")
    // a compound whose record could not be read back, before writing a byte.
    void write(std::ostream& out) const;
    // Replaces the content with a record read for `version`. On failure the
    // compound keeps what it held before.
    void read(std::istream& in, const std::size_t& version);
    static Compound* readCompound(std::istream& in, const std::size_t& version);

    // Compound lists: u32 version (4 written; 2 to 4 read), u32 count, records.
    static void writeCompounds(const std::vector<Compound*>& compounds, std::ostream& out);
    // Gzip-compressed list file.
    static void writeCompounds(const std::vector<Compound*>& compounds, const char* path);
    // The caller owns the result. A damaged or truncated list throws and
    // leaves nothing allocated.
    static std::vector<Compound*> readCompounds(std::istream& in);
    static std::vector<Compound*> readCompounds(const char* path);

private:
    typedef std::map<V, std::unique_ptr<PeakType> > PeakMap;

    void copyContentFrom(const Compound& other);
    void readContent(std::istream& in, const std::size_t& version);
    void swapContent(Compound& other);
    static std::unique_ptr<ModelPeakType> onePointModelPeak();

    PeakMap peaks;
    std::unique_ptr<ModelPeakType> model_peak;
    std::string name;
    std::map<V, T> relative_intensities;
    std::unique_ptr<std::vector<double> > centroid_counts;
    std::unique_ptr<std::vector<double> > centroid_integrals;
    std::set<float> quant_ions;
    std::set<float> auto_quant_ions;
    std::map<std::string, std::string> features;
    std::int64_t time_stamp;
    std::int64_t id;
    double drt;
};

} // namespace gcms

#endif
