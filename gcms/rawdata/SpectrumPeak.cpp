/*
 * Turns absolute signal positions into offsets within the copied values, after the constructor has
 * checked that those positions fit together.
 */
#include "gcms/rawdata/SpectrumPeak.h"

#include "gcms/model/Exceptions.h"

#include <iostream>

namespace gcms {

template <typename T>
SpectrumPeak<T>::SpectrumPeak(const std::vector<T>& values_, const std::uint64_t& begin_, const std::uint64_t& end_,
                              const std::uint64_t& max_)
    : values(values_), begin(begin_), end(end_), max(max_), centroid(-1.0), area(-1.0), baselineSlope(0.0),
      baselineIntercept(0.0), centroidPoints(-1.0)
{
    if (!(begin < end && begin <= max && max <= end && values.size() >= end - begin)) {
        std::cout << "max: " << max << " begin: " << begin << " end: " << end << " int.size: " << values.size()
                  << std::endl;
        throw SpectrumPeakException("Invalid peak.");
    }
}

template <typename T>
double SpectrumPeak<T>::getCorrectedValue(std::size_t offset) const
{
    // Converted to double before subtracting, so integer signals keep the fraction; slope 2 and
    // intercept 5 take 11 off the value at offset 3.
    return static_cast<double>(values.at(offset))
           - (static_cast<double>(offset) * baselineSlope + baselineIntercept);
}

template <typename T>
bool SpectrumPeak<T>::operator<(const SpectrumPeak& other) const
{
    // max is a signal position, so begin comes off first: begin 4 and max 6 read offset 2.
    return values.at(max - begin) < other.values.at(other.max - other.begin);
}

template class SpectrumPeak<double>;
template class SpectrumPeak<std::int32_t>;

} // namespace gcms
