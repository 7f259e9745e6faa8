#ifndef GCMS_RAWDATA_SPECTRUMPEAK_H
#define GCMS_RAWDATA_SPECTRUMPEAK_H

// One peak section of a one-dimensional signal: the values from `begin` to
// `end` inclusive (signal positions), the apex `max`, and what the peak
// picking derives (centroid position, area, a straight baseline under it).
// Instantiated for double and 32-bit integer signals.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gcms {

template <typename T>
class SpectrumPeak {
public:
    // Requires begin < end, begin <= max <= end and at least end - begin
    // values; otherwise writes "max: M begin: B end: E int.size: S" to
    // standard output and throws SpectrumPeakException "Invalid peak.".
    SpectrumPeak(const std::vector<T>& values, const std::uint64_t& begin, const std::uint64_t& end,
                 const std::uint64_t& max);

    void setBaseline(const double& slope, const double& intercept)
    {
        baselineSlope = slope;
        baselineIntercept = intercept;
    }
    void setCentroid(const double& value) { centroid = value; }
    void setArea(const double& value) { area = value; }
    void setCentroidPoints(const double& value) { centroidPoints = value; }

    double getCentroid() const { return centroid; }
    double getArea() const { return area; }
    double getBaselineSlope() const { return baselineSlope; }
    double getBaselineIntercept() const { return baselineIntercept; }
    double getCentroidPoints() const { return centroidPoints; }
    const std::uint64_t& getBegin() const { return begin; }
    const std::uint64_t& getEnd() const { return end; }
    const std::uint64_t& getMax() const { return max; }
    std::size_t size() const { return values.size(); }
    const std::vector<T>& getValues() const { return values; }

    // Value at an offset from begin; std::out_of_range past the last value.
    const T& at(std::size_t offset) const { return values.at(offset); }
    T& at(std::size_t offset) { return values.at(offset); }
    // Value minus the baseline line at that offset (offset * slope + intercept).
    double getCorrectedValue(std::size_t offset) const;

    // Compares the apex values.
    bool operator<(const SpectrumPeak& other) const;

private:
    std::vector<T> values;
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t max;
    double centroid;
    double area;
    double baselineSlope;
    double baselineIntercept;
    double centroidPoints;
};

extern template class SpectrumPeak<double>;
extern template class SpectrumPeak<std::int32_t>;

} // namespace gcms

#endif
