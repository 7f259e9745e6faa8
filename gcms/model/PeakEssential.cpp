/*
 * Holds the values describing one peak, merges two descriptions and converts them to and from a
 * binary record. The count drives merging: it is the weight of a description, and 0 marks one
 * whose values must not dilute the other's. The setters for sharpness, quality and integral raise
 * a count of 0 to 1, so code that needs the old count reads it before calling them. Writing uses
 * the full record form, while reading picks the form by version and fills a copy before touching
 * the target.
 */
#include "gcms/model/PeakEssential.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/Exceptions.h"

#include <cmath>
#include <iostream>

namespace gcms {

namespace {

// log10 truncated toward zero, 0 where the logarithm has no finite value.
long truncatedExponent(double value)
{
    // Zero gives minus infinity and a negative value NaN; casting either to long would be
    // undefined, hence the finite check. 250 gives 2, and 0.03 (log10 about -1.52) gives -1.
    const double l = std::log10(value);
    return std::isfinite(l) ? static_cast<long>(std::trunc(l)) : 0;
}

void reportNanQuality(double value)
{
    if (std::isnan(value))
        std::cout << "Double Error 3!" << std::endl;
}

bool usesShortForm(std::size_t version) { return version >= 1 && version <= 3; }

} // namespace

template <typename V>
PeakEssential<V>::PeakEssential()
    : ion(0), sharpness(0), quality(100), integral(-1), sn(0), count(0),
      p_begin(0), p_end(0), max_scan(0), interpol_max_scan(0), model_parameter(1)
{
}

// The -1 and 0 values are placeholders: with count 0, sharpness and quality give way entirely to
// those of a counted description in a merge.
template <typename V>
PeakEssential<V>::PeakEssential(V ionValue)
    : ion(ionValue), sharpness(-1), quality(0), integral(-1), sn(-1), count(0),
      p_begin(0), p_end(0), max_scan(0), interpol_max_scan(0), model_parameter(1)
{
}

template <typename V>
PeakEssential<V>::PeakEssential(V ionValue, unsigned begin, unsigned end, unsigned maxScan)
    : ion(ionValue), sharpness(-1), quality(0), integral(-1), sn(-1), count(0),
      p_begin(begin), p_end(end), max_scan(maxScan), interpol_max_scan(0), model_parameter(1)
{
}

template <typename V>
void PeakEssential<V>::setSharpness(double value)
{
    sharpness = value;
    if (count == 0)
        count = 1;
}

template <typename V>
void PeakEssential<V>::setQuality(double value)
{
    // A NaN is only reported on standard output; it is still stored and still counts as a value.
    reportNanQuality(value);
    quality = value;
    if (count == 0)
        count = 1;
}

template <typename V>
void PeakEssential<V>::setIntegral(double value)
{
    integral = value;
    if (count == 0)
        count = 1;
}

template <typename V>
void PeakEssential<V>::setMaxScan(std::size_t scan)
{
    if (scan < p_begin || scan > p_end) {
        std::cerr << "scan: " << scan << " begin: " << p_begin << " end: " << p_end
                  << " ion: " << ion << std::endl;
        throw PeakException("Invalid max scan.");
    }
    // Shifts the interpolated maximum by the same distance: with maximum 10 and interpolated 10.3,
    // moving to 12 gives 12.3. Both operands become double first, because an unsigned difference
    // would wrap when moving to an earlier scan.
    interpol_max_scan += static_cast<double>(scan) - static_cast<double>(max_scan);
    max_scan = static_cast<std::uint32_t>(scan);
}

template <typename V>
void PeakEssential<V>::setInterpolatedMaxScan(double value)
{
    // Written so that a NaN is refused as well.
    if (!(std::fabs(value - static_cast<double>(max_scan)) <= 1.0))
        throw PeakException("Time shift is greater than 1!");
    interpol_max_scan = value;
}

template <typename V>
void PeakEssential<V>::write(std::ostream& out) const
{
    // Field order and widths must match read() and recordSize(); integral comes before quality
    // here, unlike in the class.
    binio::write<V>(out, ion);
    binio::write<double>(out, sharpness);
    binio::write<double>(out, integral);
    binio::write<double>(out, quality);
    binio::write<double>(out, sn);
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(count));
    binio::write<std::uint32_t>(out, p_begin);
    binio::write<std::uint32_t>(out, p_end);
    binio::write<double>(out, model_parameter);
    binio::write<std::uint32_t>(out, max_scan);
    binio::write<double>(out, interpol_max_scan);
    if (!out)
        throw PeakException("Error writing peak description.");
}

template <typename V>
std::size_t PeakEssential<V>::recordSize(const std::size_t& version)
{
    // Four doubles and the 32-bit count make 36 bytes after the ion; the full form adds three
    // 32-bit scans and two doubles, 28 more, giving 64.
    return usesShortForm(version) ? sizeof(V) + 36 : sizeof(V) + 64;
}

template <typename V>
PeakEssential<V>* PeakEssential<V>::read(std::istream& in, const std::size_t& version)
{
    // Starts from the defaults, so a short record yields scans of 0 and a model parameter of 1.
    PeakEssential* result = new PeakEssential();
    try {
        read(in, *result, version);
    } catch (...) {
        delete result;
        throw;
    }
    return result;
}

template <typename V>
void PeakEssential<V>::read(std::istream& in, PeakEssential& target, const std::size_t& version)
{
    // Filled into a copy so that a record cut short never leaves a half-read target.
    PeakEssential r(target);
    r.ion = binio::read<V>(in);
    r.sharpness = binio::read<double>(in);
    r.integral = binio::read<double>(in);
    r.quality = binio::read<double>(in);
    r.sn = binio::read<double>(in);
    r.count = binio::read<std::uint32_t>(in);
    if (!usesShortForm(version)) {
        r.p_begin = binio::read<std::uint32_t>(in);
        r.p_end = binio::read<std::uint32_t>(in);
        r.model_parameter = binio::read<double>(in);
        r.max_scan = binio::read<std::uint32_t>(in);
        r.interpol_max_scan = binio::read<double>(in);
    }
    if (!in)
        throw PeakException("Error reading peak description: record is truncated.");
    target = r;
}

template <typename V>
void PeakEssential<V>::mergeFrom(const PeakEssential& other)
{
    const std::size_t a = count;
    const std::size_t b = other.count;
    double wThis;
    double wOther;
    if (b == 0 && a == 0) {
        // Neither carries a measured value: no count to weight by, so both
        // weigh the same.
        wThis = 0.5;
        wOther = 0.5;
    } else {
        // Counts 3 and 1 give weights 0.75 and 0.25, so sharpness 10 and 20 merge to 12.5.
        const double n = static_cast<double>(a) + static_cast<double>(b);
        wThis = static_cast<double>(a) / n;
        wOther = static_cast<double>(b) / n;
    }

    // A zero count takes the other's values whole, also when they are not
    // finite (0 * inf would otherwise poison the result).
    auto weighted = [&](double mine, double theirs) {
        if (b == 0 && a != 0)
            return mine;
        if (a == 0 && b != 0)
            return theirs;
        return mine * wThis + theirs * wOther;
    };

    // All weighted values are computed before the first setter runs, which also keeps them right
    // when other is this same object.
    const double newSharpness = weighted(sharpness, other.sharpness);
    const double newQuality = weighted(quality, other.quality);
    const double newBegin = weighted(p_begin, other.p_begin);
    const double newEnd = weighted(p_end, other.p_end);

    setSharpness(newSharpness);
    setIntegral(integral + other.integral);
    setQuality(newQuality);
    if (other.sn > sn)
        sn = other.sn;
    // Adding 0.5 before the cast rounds to the nearest scan: 100.75 becomes 101.
    p_begin = static_cast<std::uint32_t>(newBegin + 0.5);
    p_end = static_cast<std::uint32_t>(newEnd + 0.5);
    model_parameter = 1;
}

template <typename V>
PeakEssential<V>& PeakEssential<V>::operator+=(const PeakEssential& other)
{
    // Read before merging, since for x += x the setters may change this count too.
    const std::size_t otherCount = other.count;
    mergeFrom(other);
    // The setters have raised a count of 0 to 1 before the addition.
    count += otherCount;
    return *this;
}

template <typename V>
PeakEssential<V> PeakEssential<V>::operator+(const PeakEssential& other) const
{
    PeakEssential result(*this);
    result.mergeFrom(other);
    // Replaces the count the setters may have raised, so two empty descriptions add up to count 0,
    // whereas += leaves 1.
    result.count = count + other.count;
    result.max_scan = 0;
    result.interpol_max_scan = 0;
    return result;
}

template <typename V>
bool PeakEssential<V>::operator<(const PeakEssential& other) const
{
    return integral < other.integral;
}

template <typename V>
bool PeakEssential<V>::compareIntegral(const PeakEssential* a, const PeakEssential* b)
{
    return a->integral < b->integral;
}

template <typename V>
double PeakEssential<V>::roundToSignificantDigits(double value, unsigned digits)
{
    // Scales beyond the double range (tiny or huge values) would turn the
    // value into inf / inf; such a step is skipped, leaving the value as is.
    auto roundAt = [](double x, long decimals, bool halfUp) {
        const double scale = std::pow(10.0, static_cast<double>(decimals));
        const double scaled = x * scale;
        if (!std::isfinite(scale) || scale == 0.0 || !std::isfinite(scaled))
            return x;
        const double r = std::floor(halfUp ? scaled + 0.5 : scaled) / scale;
        return std::isfinite(r) ? r : x;
    };

    const long n = static_cast<long>(digits);
    // The exponent is taken again from the rounded value because rounding can carry into a new
    // digit: for n = 2, 9.9996 becomes 10, whose exponent is 1 instead of 0.
    const double r = roundAt(value, n + 1 - truncatedExponent(value), true);
    return roundAt(r, n - truncatedExponent(r), false);
}

// The member definitions are in this source file, so another ion type needs its own instantiation
// here to link.
template class PeakEssential<double>;
template class PeakEssential<float>;
template class PeakEssential<short>;

} // namespace gcms
