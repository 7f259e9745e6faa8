#include "gcms/model/RICalculator.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/Exceptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <locale>
#include <system_error>

namespace gcms {

namespace {

const char* const kNotAvailable = "not available";
const char* const kTruncated = "Error reading retention index calibration: record is truncated.";
const char* const kNotFinite = "Error reading retention index calibration: value is not a number.";

// Piecewise-linear look-up; the caller has made sure of two points at least.
double interpolate(const std::map<double, double>& points, double x)
{
    auto upper = points.lower_bound(x);
    if (upper != points.end() && upper->first == x)
        return upper->second;
    if (upper == points.begin())
        ++upper;
    else if (upper == points.end())
        --upper;
    const auto lower = std::prev(upper);
    return lower->second + (x - lower->first) * (upper->second - lower->second) / (upper->first - lower->first);
}

// The same characters as "\s" in a regular expression.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether a number text that from_chars refused as out of range (no sign,
// [begin, end) exactly what it consumed) is too small rather than too large:
// the decimal exponent of its first significant digit is negative.
bool belowDoubleRange(const char* begin, const char* end)
{
    long integerDigits = 0;   // from the first significant one on
    long fractionZeros = 0;   // after the point, before the first significant digit
    bool point = false;
    bool significant = false;
    const char* p = begin;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.')
            point = true;
        else if (!point && (significant || *p != '0')) {
            significant = true;
            ++integerDigits;
        } else if (point && !significant) {
            if (*p == '0')
                ++fractionZeros;
            else
                significant = true;
        }
    }
    const long position = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);
    long exponent = 0;
    if (p < end) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        if (std::from_chars(p, end, exponent).ec == std::errc::result_out_of_range)
            return negative;
        if (negative)
            exponent = -exponent;
    }
    return exponent < -position;
}

// The leading number of a field as atof reads it, 0 when it has none, '.' as
// decimal point whatever the locale; a number too small for a double is 0.
// False when the number is too large to be held.
bool leadingNumber(const char* begin, const char* end, double& value)
{
    value = 0.0;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
        if (begin < end && (*begin == '+' || *begin == '-'))
            return true;
    }
    double parsed = 0.0;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')
        && (std::isxdigit(static_cast<unsigned char>(begin[2])) || begin[2] == '.')) {
        const std::from_chars_result r = std::from_chars(begin + 2, end, parsed, std::chars_format::hex);
        if (r.ec == std::errc()) {
            value = negative ? -parsed : parsed;
            return true;
        }
        if (r.ec == std::errc::result_out_of_range)
            return false;
        // "0x" without hex digits after it reads as the 0 before the x.
    }
    const std::from_chars_result r = std::from_chars(begin, end, parsed, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return true;
    if (r.ec == std::errc::result_out_of_range) {
        if (!belowDoubleRange(begin, r.ptr))
            return false;
        parsed = 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

} // namespace

RICalculator::RICalculator(const std::string& source)
    : source(source), offset(0.0)
{
}

RICalculator::RICalculator(std::istream& in)
    : source(kNotAvailable), offset(0.0)
{
    std::uint32_t count = 0;
    if (!binio::readCount(in, count, 2 * sizeof(double)))
        throw IOException(kTruncated);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double rt = binio::read<double>(in);
        const double ri = binio::read<double>(in);
        if (!in)
            throw IOException(kTruncated);
        if (!std::isfinite(rt) || !std::isfinite(ri))
            throw IOException(kNotFinite);
        calibration.emplace(rt, ri);
        inverse.emplace(ri, rt);
    }
    const double timeOffset = binio::read<double>(in);
    if (!in)
        throw IOException(kTruncated);
    if (!std::isfinite(timeOffset))
        throw IOException(kNotFinite);
    std::string text;
    if (!binio::readString(in, text))
        throw IOException(kTruncated);
    offset = timeOffset;
    source.swap(text);
}

double RICalculator::getRI(const double& rt) const
{
    if (calibration.size() < 2)
        return -1.0;
    return interpolate(calibration, rt - getTimeOffset());
}

double RICalculator::getRT(const double& ri) const
{
    if (inverse.size() < 2)
        return -1.0;
    return interpolate(inverse, ri) + getTimeOffset();
}

void RICalculator::addCalibrationPoint(const double& rt, const double& ri)
{
    if (!std::isfinite(rt) || !std::isfinite(ri))
        return;
    calibration.emplace(rt, ri);
    inverse.emplace(ri, rt);
}

void RICalculator::write(std::ostream& out) const
{
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(calibration.size()));
    for (const auto& point : calibration) {
        binio::write<double>(out, point.first);
        binio::write<double>(out, point.second);
    }
    binio::write<double>(out, offset);
    binio::writeString(out, source);
    if (!out)
        throw IOException("Error writing retention index calibration.");
}

void RICalculator::exportCalibration(const char* fileName) const
{
    std::ofstream out;
    out.imbue(std::locale::classic());
    if (fileName)
        out.open(fileName, std::ios_base::out | std::ios_base::trunc);
    for (const auto& point : calibration)
        out << point.first << '\t' << point.second << '\n';
    // Closing first: a full disk often shows only when the buffer goes out.
    out.close();
    if (!out)
        throw IOException("Error writing to file.");
}

void RICalculator::importCalibration(const char* fileName)
{
    calibration.clear();
    inverse.clear();
    std::ifstream in;
    if (fileName)
        in.open(fileName);
    if (!in.is_open())
        throw IOException("Error opening file.");

    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const char* const begin = line.data();
        const char* const end = begin + line.size();
        const char* firstEnd = begin;
        while (firstEnd < end && !isSpace(*firstEnd))
            ++firstEnd;
        const char* secondBegin = firstEnd;
        while (secondBegin < end && isSpace(*secondBegin))
            ++secondBegin;
        const char* secondEnd = secondBegin;
        while (secondEnd < end && !isSpace(*secondEnd))
            ++secondEnd;

        double rt = 0.0;
        double ri = 0.0;
        const bool ok = firstEnd < end && secondBegin < secondEnd
            && leadingNumber(begin, firstEnd, rt) && leadingNumber(secondBegin, secondEnd, ri)
            && std::isfinite(rt) && std::isfinite(ri);
        if (!ok)
            failRead();
        calibration.emplace(rt, ri);
        inverse.emplace(ri, rt);
        source = fileName;
    }
    // A device error must not pass for the end of the file.
    if (in.bad())
        failRead();
}

void RICalculator::failRead()
{
    calibration.clear();
    inverse.clear();
    offset = 0.0;
    source = kNotAvailable;
    // The failed line is logged on its own, then the caller gets the error.
    IOException lineError("Error reading file.");
    (void)lineError;
    throw IOException("Error reading file.");
}

} // namespace gcms
