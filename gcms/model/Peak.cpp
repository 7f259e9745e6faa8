/*
 * Holds one ion's intensity trace over an inclusive scan range, scores it, and writes it to or
 * reads it from a binary stream. The element at index i of the trace belongs to scan p_begin + i,
 * and nearly every method depends on that mapping. The constructors that take a trace or a list of
 * peaks first fix the range and maximum scan, then derive the interpolated maximum, quality and
 * sharpness, which all index the trace relative to p_begin. Reading does not run those
 * calculations; it fills the fields from the record and compares a closing checksum.
 */
#include "gcms/model/Peak.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"
#include "gcms/model/Statistics.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>

namespace gcms {

namespace {

const char* const kTruncated = "Error reading peak: record is truncated or corrupt.";

// Height change between neighbours, formed in the value type; integral traces
// go through 64 bits so that extreme values cannot overflow.
template <typename T>
double stepOf(T from, T to)
{
    if constexpr (std::is_integral<T>::value)
        return static_cast<double>(static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from));
    else
        return static_cast<double>(to - from);
}

// Number of values a scan range holds; 0 for an inverted range.
std::uint64_t rangeLength(std::uint32_t begin, std::uint32_t end)
{
    // Both ends are inclusive, hence the + 1. Widening first keeps the full range 0 to 4294967295
    // from wrapping to 0.
    return end >= begin ? static_cast<std::uint64_t>(end) - begin + 1 : 0;
}

// Reads a count and then that many elements. The stream is tested after each element, so a
// truncated record stops at the first missing value, and the swap at the end leaves the caller's
// vector unchanged when anything throws.
template <typename T>
void readTrace(std::istream& in, std::vector<T>& values)
{
    std::uint32_t n = 0;
    if (!binio::readCount(in, n, sizeof(T)))
        throw PeakException(kTruncated);
    std::vector<T> result;
    result.reserve(binio::boundedReserve(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        const T v = binio::read<T>(in);
        if (!in)
            throw PeakException(kTruncated);
        result.push_back(v);
    }
    values.swap(result);
}

// Arrays of older records that are no longer used.
template <typename T>
void skipTrace(std::istream& in)
{
    std::uint32_t m = 0;
    if (!binio::readCount(in, m, sizeof(T)))
        throw PeakException(kTruncated);
    // Widened before multiplying, because a 32-bit count times the element size can exceed 32
    // bits.
    const std::streamsize bytes = static_cast<std::streamsize>(m) * static_cast<std::streamsize>(sizeof(T));
    if (bytes > 0) {
        in.ignore(bytes);
        // ignore() stops quietly at the end of the stream, so the number of bytes skipped has to
        // be compared.
        if (in.gcount() != bytes)
            throw PeakException(kTruncated);
    }
}

} // namespace

template <typename T, typename V>
Peak<T, V>::Peak() : PeakEssential<V>(V(0)), noiseFactor(1.0)
{
}

template <typename T, typename V>
Peak<T, V>::Peak(const PeakEssential<V>& essential) : PeakEssential<V>(essential), noiseFactor(1.0)
{
}

// The trace must hold exactly end - begin + 1 values: scans 10 to 14 need five. With ion 0 the
// trace is stored but nothing is derived from it. For other ions a maxScan outside the trace makes
// calculateSharpness throw std::out_of_range.
template <typename T, typename V>
Peak<T, V>::Peak(V ionValue, unsigned begin, unsigned end, unsigned maxScan,
                 const std::vector<T>& traceValues, double noise)
    : PeakEssential<V>(ionValue, begin, end, maxScan), noiseFactor(noise)
{
    if (end < begin || traceValues.size() != rangeLength(begin, end))
        throw PeakException("Size of values does not match end, begin.");
    values = traceValues;
    if (ionValue != V(0)) {
        determinePreciseMaximizationTime();
        calculateQuality();
        calculateSharpness();
    }
}

// Sums several peaks into one over the union of their ranges; null entries are skipped and the
// members are left unchanged. Scans 10-12 with {1,5,2} and 12-14 with {3,4,1} give 10-14 with
// {1,5,5,4,1}. The ion stays 0, yet the derived values are calculated here. Signal-to-noise and
// noise factor are plain means over the non-null members.
template <typename T, typename V>
Peak<T, V>::Peak(const std::list<Peak*>& peaks) : PeakEssential<V>(V(0)), noiseFactor(1.0)
{
    std::size_t members = 0;
    double snSum = 0;
    double noiseSum = 0;
    std::uint32_t begin = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t end = 0;
    for (const Peak* p : peaks) {
        if (!p)
            continue;
        // Indexing below relies on each member's trace covering its range.
        if (p->values.size() != rangeLength(p->p_begin, p->p_end))
            throw PeakException("Size of values does not match end, begin.");
        ++members;
        snSum += p->sn;
        noiseSum += p->noiseFactor;
        if (p->p_begin < begin)
            begin = p->p_begin;
        if (p->p_end > end)
            end = p->p_end;
    }
    if (members == 0)
        throw PeakException("List of peaks is empty.");

    this->p_begin = begin;
    this->p_end = end;
    this->sn = snSum / static_cast<double>(members);
    noiseFactor = noiseSum / static_cast<double>(members);
    // Members with inverted ranges and empty traces pass the length check, so the union itself can
    // still be inverted.
    if (end < begin)
        throw PeakException("No maximum found. Can not create peak.");

    values.assign(static_cast<std::size_t>(rangeLength(begin, end)), T(0));
    for (const Peak* p : peaks) {
        if (!p)
            continue;
        const std::size_t offset = p->p_begin - begin;
        for (std::size_t i = 0; i < p->values.size(); ++i)
            values[offset + i] += p->values[i];
    }

    double best = std::numeric_limits<double>::lowest();
    std::size_t bestIndex = values.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = static_cast<double>(values[i]);
        // The strict comparison keeps the earliest of equal maxima: {1,5,5,4,1} starting at scan
        // 10 gives scan 11. NaN never compares greater, so a trace of nothing but NaN leaves
        // bestIndex at the size and throws below.
        if (v > best) {
            best = v;
            bestIndex = i;
        }
    }
    if (bestIndex == values.size())
        throw PeakException("No maximum found. Can not create peak.");

    // Must come before the three calculations, which all read max_scan.
    this->setMaxScan(static_cast<std::size_t>(begin) + bestIndex);
    determinePreciseMaximizationTime();
    calculateQuality();
    calculateSharpness();
}

template <typename T, typename V>
T Peak<T, V>::getValue(std::size_t scan) const
{
    // The trace length is tested as well as the range, since setValues accepts a vector of any
    // length.
    if (scan < this->p_begin || scan > this->p_end || scan - this->p_begin >= values.size())
        throw PeakException("Requested scan is not part of this peak.");
    return values[scan - this->p_begin];
}

template <typename T, typename V>
T Peak<T, V>::getMaxValue() const
{
    return values.at(static_cast<std::uint32_t>(this->max_scan - this->p_begin));
}

// Begin, end and maximum scan stay as they are, so the new trace has to fit the existing range.
// One too short to reach the maximum scan makes calculateSharpness throw.
template <typename T, typename V>
void Peak<T, V>::setValues(const std::vector<T>& newValues)
{
    values = newValues;
    calculateQuality();
    calculateSharpness();
}

// Quality is the movement against the expected shape as a percentage of the movement with it, so
// lower is better and 0 means a clean rise and fall. For {0,10,8,9,0} with the maximum at the 10,
// the steps +10, -2 and -9 count as right (21) and +1 as wrong, giving 100 * 1 / 21, about 4.76. A
// trace without any right movement, such as a single value, gets 100.
template <typename T, typename V>
void Peak<T, V>::calculateQuality()
{
    double wrong = 0;
    double right = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = stepOf(values[i - 1], values[i]);
        // The scan at the left end of the step; the step that starts at the maximum already
        // belongs to the falling side.
        const std::uint64_t scan = static_cast<std::uint64_t>(this->p_begin) + i - 1;
        if (scan < this->max_scan) {
            if (d < 0)
                wrong -= d;
            else
                right += d;
        } else {
            if (d > 0)
                wrong += d;
            else
                right -= d;
        }
    }
    const double q = right == 0 ? 100.0 : 100.0 * wrong / right;
    if (std::isnan(q))
        std::cout << "Bad quality..." << wrong << " / " << right << std::endl;
    this->setQuality(q);
}

// For each side, takes the steepest average drop from the maximum to any point, in units of
// noiseFactor * sqrt(maximum), and averages the two sides. {4,16,4} with noise factor 1 has unit
// 4, so each side gives 12 / 4 = 3 and the sharpness is 3.
template <typename T, typename V>
void Peak<T, V>::calculateSharpness()
{
    const std::uint32_t m = this->max_scan - this->p_begin;
    const double vmax = static_cast<double>(values.at(m));
    const double unit = noiseFactor * std::sqrt(vmax);

    // The -1 remains when a side has no usable point and still enters the mean: {16,4} gives (-1 +
    // 3) / 2 = 1. A maximum of 0 or below also ends at 0, because NaN quotients fail the
    // comparison and both sides stay at -1.
    double left = -1;
    for (std::uint32_t j = 0; j < m; ++j) {
        // The negated test skips NaN as well as negative values.
        const double v = static_cast<double>(values[j]);
        if (!(v >= 0))
            continue;
        const double q = (vmax - v) / (static_cast<double>(m - j) * unit);
        if (q > left)
            left = q;
    }
    double right = -1;
    for (std::size_t k = static_cast<std::size_t>(m) + 1; k < values.size(); ++k) {
        const double v = static_cast<double>(values[k]);
        if (!(v >= 0))
            continue;
        const double q = (vmax - v) / (static_cast<double>(k - m) * unit);
        if (q > right)
            right = q;
    }

    double s = (left + right) * 0.5;
    if (s < 0) {
        // Infinite results arise, for example, from a noise factor of 0, and are stored as 0 after
        // the message.
        s = 0;
    } else if (!std::isfinite(s)) {
        std::cerr << "peak sharpness error." << std::endl;
        s = 0;
    }
    this->setSharpness(PeakEssential<V>::roundToSignificantDigits(s, 8));
}

// Fits a parabola through the maximum and its two neighbours and returns the vertex, rounded to
// 1/r of a scan. With r = 10, maximum scan 20 and values 4, 10, 8, the vertex lies 2.5 steps to
// the right; adding 0.5 gives 3, so v = 203 and the result is 20.3. A maximum at either edge of
// the trace lacks a neighbour and returns the whole scan.
template <typename T, typename V>
double Peak<T, V>::determinePreciseMaximizationTime()
{
    // Signed 64-bit, so that m - 1 can go below zero and be tested.
    const std::int64_t m = static_cast<std::int64_t>(this->max_scan) - static_cast<std::int64_t>(this->p_begin);
    const double maxScan = static_cast<double>(this->max_scan);
    if (m - 1 < 0 || m + 1 >= static_cast<std::int64_t>(values.size())) {
        std::cout << "Warning: Strange peak: Begin: " << this->p_begin << " End: " << this->p_end
                  << " Max: " << this->max_scan << " Can not calculate precise maximization time!"
                  << std::endl;
        return maxScan;
    }

    // A resolution of 0 has no sub-scan steps; treat it as whole scans.
    const unsigned setting = GCMSSettings::peakMaximumResolution;
    const double r = setting == 0 ? 1.0 : static_cast<double>(setting);
    const double y0 = static_cast<double>(values[static_cast<std::size_t>(m - 1)]);
    const double y1 = static_cast<double>(values[static_cast<std::size_t>(m)]);
    const double y2 = static_cast<double>(values[static_cast<std::size_t>(m + 1)]);

    // Three points on a line (a flat top) give no vertex; the fit would only
    // return rounding noise for the curvature.
    const double curvature = y0 - 2 * y1 + y2;
    const double scale = std::fabs(y0) + 2 * std::fabs(y1) + std::fabs(y2);
    bool hasVertex = std::isfinite(curvature) && std::fabs(curvature) > 1e-12 * scale;

    double t = maxScan;
    if (hasVertex) {
        // Fitted about the maximum: the same parabola as over the absolute
        // positions, but the powers stay small, so late scans keep their
        // precision.
        const std::vector<double> x = {-r, 0.0, r};
        const std::vector<double> y = {y0, y1, y2};
        std::vector<double> c;
        try {
            c = tools::polynomialFit(x, y, 2);
        } catch (const tools::ArithmeticException&) {
            hasVertex = false;
        }
        if (hasVertex) {
            // The 0.5 turns the truncating integer conversion below into rounding to the nearest
            // step.
            double offset = c[1] / (-2.0 * c[2]) + 0.5;
            // A vertex exactly half-way between two steps must round up; the
            // fit leaves it a few ulps short, so such offsets count as whole.
            const double whole = std::round(offset);
            if (std::fabs(offset - whole) <= 1e-9 * std::fmax(1.0, std::fabs(offset)))
                offset = whole;
            const double v = maxScan * r + offset;
            // Range-checked: converting an out-of-range double is undefined.
            if (std::isfinite(v) && v > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0
                && v < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0)
                t = static_cast<double>(static_cast<std::int32_t>(v)) / r;
            else
                hasVertex = false;
        }
    }

    // A vertex a full scan or more away means the middle point was no real local maximum; that
    // value is returned but not stored. A missing vertex takes the same branch and reports a shift
    // of 0.
    if (hasVertex && std::fabs(t - maxScan) < 1.0) {
        this->setInterpolatedMaxScan(t);
    } else {
        std::cout << "WARNING: Timeshift is greater or equal 1 in Peak::determinePreciseMaximizationTime(): "
                  << (hasVertex ? t - maxScan : 0.0) << std::endl;
    }
    return t;
}

template <typename T, typename V>
void Peak<T, V>::write(std::ostream& out) const
{
    PeakEssential<V>::write(out);
    binio::write<double>(out, noiseFactor);
    const std::uint32_t n = static_cast<std::uint32_t>(values.size());
    binio::write<std::uint32_t>(out, n);
    for (const T& v : values)
        binio::write<T>(out, v);
    // Checksum modulo 2^32 over range, maximum scan and count: 10, 14, 11 and 5 values give 40.
    // read() forms the same sum, so both must change together.
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(this->p_end + this->p_begin + this->max_scan + n));
    if (!out)
        throw PeakException("Error writing peak.");
}

// The caller owns the returned peak; until release() the unique_ptr frees it on every throw.
template <typename T, typename V>
Peak<T, V>* Peak<T, V>::read(std::istream& in, const std::size_t& version)
{
    std::unique_ptr<Peak> peak(new Peak());
    PeakEssential<V>::read(in, *peak, version);

    // These versions carry a second block with range and maximum, which overrides what was set
    // before; its last four doubles are read just to advance the stream.
    if (version == 0 || version == 2 || version == 3) {
        const std::uint32_t begin = binio::read<std::uint32_t>(in);
        const std::uint32_t end = binio::read<std::uint32_t>(in);
        const std::uint32_t maxScan = binio::read<std::uint32_t>(in);
        const double interpolated = binio::read<double>(in);
        for (int i = 0; i < 4; ++i)
            binio::read<double>(in);
        if (!in)
            throw PeakException(kTruncated);
        peak->setBegin(begin);
        peak->setEnd(end);
        peak->setMaxScan(maxScan);
        peak->setInterpolatedMaxScan(interpolated);
    }

    peak->noiseFactor = binio::read<double>(in);
    readTrace(in, peak->values);
    // Unused traces after the values: one in versions 0 and 1, three in 2 and 3, none from 4 on.
    // Skipping the wrong number would misplace the checksum.
    if (version >= 1 && version <= 3) {
        const int discarded = version == 1 ? 1 : 3;
        for (int i = 0; i < discarded; ++i)
            skipTrace<T>(in);
    } else if (version == 0) {
        skipTrace<T>(in);
    }

    const std::uint32_t stored = binio::read<std::uint32_t>(in);
    if (!in)
        throw PeakException(kTruncated);
    const std::uint32_t expected = static_cast<std::uint32_t>(
        peak->p_end + peak->p_begin + peak->max_scan + static_cast<std::uint32_t>(peak->values.size()));
    if (stored != expected)
        throw PeakException("Error reading peak: checksum error.");
    return peak.release();
}

// The member templates are defined in this source file, so another type pair needs its own line
// here to link.
template class Peak<double, double>;
template class Peak<double, short>;
template class Peak<int, float>;
template class Peak<int, short>;

} // namespace gcms
