#ifndef GCMS_MODEL_PEAK_H
#define GCMS_MODEL_PEAK_H

// A chromatographic peak with its intensity trace, from which it derives the
// shape measures of its description (precise maximum, quality, sharpness).

#include "gcms/model/PeakEssential.h"

#include <cstddef>
#include <istream>
#include <list>
#include <ostream>
#include <type_traits>
#include <vector>

namespace gcms {

template <typename T, typename V>
class Peak : public PeakEssential<V> {
public:
    // Empty trace, noise factor 1.
    Peak();
    // Copies the description; empty trace, noise factor 1.
    explicit Peak(const PeakEssential<V>& essential);
    // The trace holds values[i] at scan begin + i and must have end - begin + 1
    // values (PeakException otherwise). With an ion other than 0 the precise
    // maximum, quality and sharpness are computed from it.
    Peak(V ion, unsigned begin, unsigned end, unsigned maxScan,
         const std::vector<T>& values, double noiseFactor);
    // Sum of the listed peaks over the union of their scan ranges, with the
    // mean signal-to-noise, the mean noise factor and a new maximum.
    explicit Peak(const std::list<Peak*>& peaks);
    Peak(const Peak&) = default;
    Peak& operator=(const Peak&) = default;
    ~Peak() override = default;

    // Throws PeakException "Error reading peak: checksum error." on a
    // checksum mismatch and PeakException on a truncated or corrupt record.
    static Peak* read(std::istream& in, const std::size_t& version);
    // Current record form. Throws PeakException when the stream fails.
    void write(std::ostream& out) const;

    // Value at an absolute scan; PeakException outside the peak.
    T getValue(std::size_t scan) const;
    // Value at the maximum; std::out_of_range when the maximum is off the trace.
    T getMaxValue() const;
    std::size_t getValueCount() const { return values.size(); }
    const std::vector<T>& getValues() const { return values; }
    // Replaces the trace and recomputes quality and sharpness.
    void setValues(const std::vector<T>& newValues);
    double getNoiseFactor() const { return noiseFactor; }
    void setNoiseFactor(double value) { noiseFactor = value; }

    void calculateQuality();
    void calculateSharpness();
    // Vertex of the parabola through the maximum and its neighbours, in
    // scans; stored as interpolated maximum when less than a scan away.
    double determinePreciseMaximizationTime();

    static bool ionIsFloatingPoint() { return std::is_floating_point<V>::value; }
    static bool valueIsFloatingPoint() { return std::is_floating_point<T>::value; }

protected:
    double noiseFactor;
    std::vector<T> values;
};

extern template class Peak<double, double>;
extern template class Peak<double, short>;
extern template class Peak<int, float>;
extern template class Peak<int, short>;

} // namespace gcms

#endif
