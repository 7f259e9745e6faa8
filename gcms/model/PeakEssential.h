#ifndef GCMS_MODEL_PEAKESSENTIAL_H
#define GCMS_MODEL_PEAKESSENTIAL_H

// Compact, serialisable description of one chromatographic peak of one ion
// trace. Compounds keep one per ion and merge them when ions are combined.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

namespace gcms {

template <typename V>
class PeakEssential {
public:
    // A description that carries no measured value yet (count 0).
    PeakEssential();
    explicit PeakEssential(V ion);
    PeakEssential(V ion, unsigned begin, unsigned end, unsigned maxScan);
    PeakEssential(const PeakEssential&) = default;
    PeakEssential& operator=(const PeakEssential&) = default;
    // Virtual so that deleting a derived peak through this type is safe.
    virtual ~PeakEssential() = default;

    V getIon() const { return ion; }
    double getSharpness() const { return sharpness; }
    double getQuality() const { return quality; }
    double getIntegral() const { return integral; }
    double getSignalToNoise() const { return sn; }
    unsigned getBegin() const { return p_begin; }
    unsigned getEnd() const { return p_end; }
    unsigned getMaxScan() const { return max_scan; }
    double getInterpolatedMaxScan() const { return interpol_max_scan; }
    double getModelParameter() const { return model_parameter; }

    void setIon(V value) { ion = value; }
    // The first measured value turns an empty description (count 0) into one.
    void setSharpness(double value);
    void setQuality(double value);
    void setIntegral(double value);
    void setSignalToNoise(double value) { sn = value; }
    void setBegin(unsigned value) { p_begin = value; }
    void setEnd(unsigned value) { p_end = value; }
    void setModelParameter(double value) { model_parameter = value; }
    // Moves the maximum and keeps the sub-scan offset of the interpolated
    // maximum. Throws PeakException outside [begin, end].
    void setMaxScan(std::size_t scan);
    // Throws PeakException when more than one scan away from the maximum.
    void setInterpolatedMaxScan(double value);

    // Always the full record. Throws PeakException when the stream fails.
    void write(std::ostream& out) const;
    // New description read from its record; the version of the enclosing
    // record decides between the full form (0, 4 and above) and the short
    // form (1 to 3). Throws PeakException on a truncated record.
    static PeakEssential* read(std::istream& in, const std::size_t& version);
    // Reads into an existing description; fields the short form lacks keep
    // their values. On failure the target is left as it was.
    static void read(std::istream& in, PeakEssential& target, const std::size_t& version);

    // Size in bytes of the record for a version.
    static std::size_t recordSize(const std::size_t& version);

    // Count-weighted merge; see operator+=.
    virtual PeakEssential operator+(const PeakEssential& other) const;
    // Merges other into this: shape measures weighted by count, integrals
    // summed, larger signal-to-noise kept, begin and end averaged.
    virtual PeakEssential& operator+=(const PeakEssential& other);
    // Orders by integral.
    virtual bool operator<(const PeakEssential& other) const;

    static bool compareIntegral(const PeakEssential* a, const PeakEssential* b);

    // Rounds half up at n + 1 significant digits for values from 1 upward
    // (n below 1), then truncates: 3.14159 -> 3.14 for n = 2.
    static double roundToSignificantDigits(double value, unsigned digits);

protected:
    V ion;
    double sharpness;
    double quality;
    double integral;
    double sn;
    std::size_t count;
    std::uint32_t p_begin;
    std::uint32_t p_end;
    std::uint32_t max_scan;
    double interpol_max_scan;
    double model_parameter;

private:
    void mergeFrom(const PeakEssential& other);
};

extern template class PeakEssential<double>;
extern template class PeakEssential<float>;
extern template class PeakEssential<short>;

} // namespace gcms

#endif
