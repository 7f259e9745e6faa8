/*
 * Finds peaks in a signal by walking its first derivative, and turns a spectrum into centroids.
 * findSignalPeaks marks begin, apex and end from the slopes, buildSignalPeak collects the values,
 * area and centroid, and estimatePeakBaseline adds a line from the signal on either side.
 * pickCentroidSpectrum runs this on a spectrum's intensities, then repeats the centroid step with
 * the ions as weights to get a mass for each peak. Apart from a scratch buffer per thread, the
 * functions share no state.
 */
#include "gcms/rawdata/SignalPeaks.h"

#include "gcms/model/GCMSSettings.h"
#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/NumericSupport.h"
#include "gcms/rawdata/SignalFilters.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

namespace gcms {

using rawdata_detail::ieeeDivide;
using rawdata_detail::medianInPlace;
using rawdata_detail::narrowToFloat;
using rawdata_detail::saturatingCast;

namespace {

// The derivative the picking walks: in double precision for a double signal,
// the truncating integer filter for an integer one.
std::vector<double> derivativeOf(const std::vector<double>& x)
{
    const std::size_t n = x.size();
    std::vector<double> d(n, 0.0);
    // The two values at either edge stay 0. A ramp 0, 1, 2, 3, 4 gives (0 - 1 + 3 + 8) / 10 = 1,
    // the rise per point.
    for (std::size_t i = 2; i + 2 < n; ++i)
        d[i] = (-2.0 * x[i - 2] - x[i - 1] + x[i + 1] + 2.0 * x[i + 2]) / 10.0;
    return d;
}

std::vector<std::int32_t> derivativeOf(const std::vector<std::int32_t>& x)
{
    // The integer filter truncates toward zero, so a weighted sum of -9 becomes slope 0 and the
    // picking does not count it as falling. Signals under five values come back as a copy, not a
    // derivative, so the caller must exclude them first.
    return std::move(*tools::savitzkyGolayDerivative(x));
}

template <typename T>
SpectrumPeak<T> buildSignalPeak(const std::vector<T>& x, std::uint64_t begin, std::uint64_t end, std::uint64_t apex,
                                bool withCentroid, bool withArea)
{
    // This check lets the loop index x directly. With begin > end the peak gets no values, but
    // apex must still lie inside the signal or at() throws.
    if (begin <= end && end >= x.size())
        throw std::out_of_range("Peak reaches beyond the signal.");
    std::vector<T> values;
    if (begin <= end)
        values.reserve(static_cast<std::size_t>(end - begin + 1));
    std::uint64_t max = apex;
    // The search starts from the given apex, so only a strictly higher value in the range replaces
    // it. A widened range can therefore move the apex to a neighbouring summit.
    T best = x.at(static_cast<std::size_t>(apex));
    double area = 0.0;
    for (std::uint64_t i = begin; i <= end; ++i) {
        const T v = x[static_cast<std::size_t>(i)];
        values.push_back(v);
        area += static_cast<double>(v);
        // An equal value never moves the apex.
        if (v > best) {
            best = v;
            max = i;
        }
    }
    SpectrumPeak<T> peak(values, begin, end, max);
    if (withCentroid)
        calculatePeakCentroid(peak);
    if (withArea)
        peak.setArea(area);
    return peak;
}

template <typename T>
double medianOfRange(const std::vector<T>& signal, std::size_t first, std::size_t last, std::vector<T>& scratch)
{
    if (first >= last)
        return 0.0;
    scratch.assign(signal.begin() + static_cast<std::ptrdiff_t>(first),
                   signal.begin() + static_cast<std::ptrdiff_t>(last));
    return medianInPlace(scratch.begin(), scratch.size());
}

template <typename V>
V centroidIon(double mz);

template <>
float centroidIon<float>(double mz)
{
    return narrowToFloat(mz);
}

template <>
std::int32_t centroidIon<std::int32_t>(double mz)
{
    // Half is added before the cast to an integer ion: 73.6 enters it as 74.1.
    return saturatingCast<std::int32_t>(mz + 0.5);
}

} // namespace

template <typename T>
std::vector<SpectrumPeak<T>> findSignalPeaks(const std::vector<T>& x, const double& startThreshold,
                                             const double& endThreshold, const double& baselineFactor, bool widen,
                                             const BaselineStatistics* baseline)
{
    const BaselineStatistics statistics = baseline ? *baseline : calculateBaselineStatistics(x, 25);
    const double mean = statistics.mean;
    const double sd = statistics.sd;
    const double band = baselineFactor * sd;
    std::vector<SpectrumPeak<T>> peaks;
    const std::size_t n = x.size();
    // Returning here also keeps n - 2 below from wrapping around for tiny signals.
    if (n < 5)
        return peaks;
    const auto d = derivativeOf(x);

    std::size_t j = 2;
    while (j < n - 2) {
        // Written as a negation so that a NaN slope is skipped too.
        if (!(d[j] > startThreshold)) {
            ++j;
            continue;
        }
        std::size_t begin = j;
        std::size_t apex = j;
        std::size_t endSearch = n - 2;
        // A single negative slope does not end the rise. Slopes 3, 2, -1, 1, -1, -2 from index 5
        // put the apex at 8 and endSearch at 10, where the second of two falling slopes lies.
        for (std::size_t m = j + 2; m <= n - 2; ++m) {
            if (d[m - 1] >= 0) {
                apex = m - 1;
            } else if (d[m] < 0) {
                // Two negative slopes in a row: the peak has turned.
                endSearch = m;
                break;
            }
        }
        std::size_t p = endSearch;
        bool levelled = false;
        for (; p + 1 < n; ++p) {
            // The peak ends once two slopes in a row exceed endThreshold and the point before
            // them, its future end, lies near the baseline mean. With sd 0 the band would be 0 and
            // the strict comparison could not pass, so the test is dropped.
            if (d[p] > endThreshold && d[p + 1] > endThreshold
                && (sd == 0 || std::fabs(static_cast<double>(x[p - 1]) - mean) < band)) {
                levelled = true;
                break;
            }
        }
        // No end was found up to the last point, so this candidate is dropped and the search
        // stops; earlier peaks are kept.
        if (!levelled)
            break;
        std::size_t end = p - 1;
        // Set before the checks below, so a rejected candidate is passed over and the loop moves
        // on.
        j = p + 1;
        // At least four points are needed. The apex equals the end when the signal runs out before
        // the slope turns negative.
        if (end < begin + 3 || apex == begin || apex == end)
            continue;
        if (widen) {
            const std::size_t width = end - begin;
            // Adds the peak's own width on both sides, clipped to the signal: 12 to 18 becomes 6
            // to 24. Comparing first avoids unsigned wrap below 0.
            begin = width > begin ? 0 : begin - width;
            end = end + width >= n ? n - 1 : end + width;
        }
        SpectrumPeak<T> peak = buildSignalPeak(x, begin, end, apex, true, true);
        if (estimatePeakBaseline(peak, x))
            peaks.push_back(std::move(peak));
    }
    return peaks;
}

SpectrumPeak<std::int32_t> makeSignalPeak(const std::vector<std::int32_t>& signal, const std::uint64_t& begin,
                                          const std::uint64_t& end, const std::uint64_t& apex, bool withCentroid,
                                          bool withArea)
{
    return buildSignalPeak(signal, begin, end, apex, withCentroid, withArea);
}

// Averages positions, weighted by intensity, over values of at least a set fraction of the apex
// value. Kept values 2, 4, 2 at offsets 1, 2, 3 give 16 / 8 = 2, so with begin 10 the stored
// centroid is 12. The return value differs: the offset from begin without masses, or the weighted
// mass with them. Masses must cover the peak's signal indices, or at() throws.
template <typename T, typename M>
double calculatePeakCentroid(SpectrumPeak<T>& peak, const std::vector<M>* masses)
{
    const std::vector<T>& v = peak.getValues();
    const std::size_t begin = static_cast<std::size_t>(peak.getBegin());
    const double apexValue = static_cast<double>(peak.at(static_cast<std::size_t>(peak.getMax() - peak.getBegin())));
    const double threshold = apexValue * GCMSSettings::centroidIntensityFraction;
    std::size_t count = 0;
    double sum = 0.0;
    double weightedOffset = 0.0;
    double weightedMass = 0.0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const double value = static_cast<double>(v[k]);
        if (!(value >= threshold))
            continue;
        ++count;
        sum += value;
        weightedOffset += static_cast<double>(k) * value;
        if (masses)
            weightedMass += static_cast<double>(masses->at(begin + k)) * value;
    }
    const double offset = ieeeDivide(weightedOffset, sum);
    peak.setCentroidPoints(static_cast<double>(count));
    peak.setCentroid(static_cast<double>(begin) + offset);
    return masses ? ieeeDivide(weightedMass, sum) : offset;
}

template <typename T>
bool estimatePeakBaseline(SpectrumPeak<T>& peak, const std::vector<T>& signal)
{
    const std::size_t c = peak.size();
    if (c < 3)
        return false;
    const std::size_t n = signal.size();
    const std::size_t begin = static_cast<std::size_t>(peak.getBegin());
    const std::size_t end = static_cast<std::size_t>(peak.getEnd());
    // Reused between peaks: a profile scan has hundreds of them.
    thread_local std::vector<T> scratch;
    // The medians come from up to c points on each side, clipped to the signal; an empty side
    // counts as 0. Medians 10 and 20 with c = 5 store a slope of 2 per point and a start of 10.
    const double left = medianOfRange(signal, begin > c ? begin - c : 0, std::min(begin, n), scratch);
    const double right = medianOfRange(signal, end + 1, std::min(end + c, n), scratch);
    peak.setBaseline((right - left) / static_cast<double>(c), left);
    return true;
}

template <typename V>
std::unique_ptr<CentroidSpectrum<std::int32_t, V>> pickCentroidSpectrum(const Spectrum<std::int32_t, V>& spectrum,
                                                                        const BaselineStatistics* baseline,
                                                                        const double& startThreshold,
                                                                        const double& endThreshold,
                                                                        const double& baselineFactor)
{
    std::vector<SpectrumPeak<std::int32_t>> peaks =
        findSignalPeaks(*spectrum.getValues(), startThreshold, endThreshold, baselineFactor, false, baseline);
    std::unique_ptr<std::vector<std::int32_t>> intensities(new std::vector<std::int32_t>());
    std::unique_ptr<std::vector<V>> ions(new std::vector<V>());
    std::unique_ptr<std::vector<double>> points(new std::vector<double>());
    intensities->reserve(peaks.size());
    ions->reserve(peaks.size());
    points->reserve(peaks.size());
    for (SpectrumPeak<std::int32_t>& peak : peaks) {
        double mz = calculatePeakCentroid(peak, spectrum.getIons());
        // When the kept intensities sum to 0 there is no weighted mean, so the ion at the apex
        // stands in and the peak still yields an entry.
        if (std::isnan(mz)) {
            const V apexIon = spectrum.ionAt(static_cast<std::size_t>(peak.getMax()));
            std::cout << "WARNING: Was not able to calculate centroid. Using ion at scan " << peak.getMax() << " / "
                      << apexIon << std::endl;
            mz = static_cast<double>(apexIon);
        }
        ions->push_back(centroidIon<V>(mz));
        intensities->push_back(saturatingCast<std::int32_t>(peak.getArea()));
        points->push_back(peak.getCentroidPoints());
    }
    // The three vectors run parallel, one element per peak. release() gives up ownership, leaving
    // it to the new spectrum.
    std::unique_ptr<CentroidSpectrum<std::int32_t, V>> result(
        new CentroidSpectrum<std::int32_t, V>(intensities.release(), ions.release(), points.release()));
    result->setRT(spectrum.getRT());
    result->setRI(spectrum.getRI());
    result->setScan(spectrum.getScan());
    return result;
}

std::unique_ptr<CentroidSpectrum<std::int32_t, float>> pickCentroidSpectrum(
    const Spectrum<std::int32_t, float>& spectrum, const double& startThreshold, const double& endThreshold,
    const double& baselineFactor)
{
    // A null baseline makes findSignalPeaks compute the statistics from the intensities.
    return pickCentroidSpectrum(spectrum, nullptr, startThreshold, endThreshold, baselineFactor);
}

// The templates are defined in this source file, so other sources can link only against the type
// combinations instantiated here.
template std::vector<SpectrumPeak<double>> findSignalPeaks(const std::vector<double>&, const double&, const double&,
                                                           const double&, bool, const BaselineStatistics*);
template std::vector<SpectrumPeak<std::int32_t>> findSignalPeaks(const std::vector<std::int32_t>&, const double&,
                                                                 const double&, const double&, bool,
                                                                 const BaselineStatistics*);
template double calculatePeakCentroid(SpectrumPeak<double>&, const std::vector<double>*);
template double calculatePeakCentroid(SpectrumPeak<std::int32_t>&, const std::vector<float>*);
template double calculatePeakCentroid(SpectrumPeak<std::int32_t>&, const std::vector<std::int32_t>*);
template bool estimatePeakBaseline(SpectrumPeak<double>&, const std::vector<double>&);
template bool estimatePeakBaseline(SpectrumPeak<std::int32_t>&, const std::vector<std::int32_t>&);
template std::unique_ptr<CentroidSpectrum<std::int32_t, float>> pickCentroidSpectrum(
    const Spectrum<std::int32_t, float>&, const BaselineStatistics*, const double&, const double&, const double&);
template std::unique_ptr<CentroidSpectrum<std::int32_t, std::int32_t>> pickCentroidSpectrum(
    const Spectrum<std::int32_t, std::int32_t>&, const BaselineStatistics*, const double&, const double&,
    const double&);

} // namespace gcms
