/*
 * Finds peaks in a chromatogram by walking along its smoothed first derivative: a steep enough
 * slope opens a candidate, the rise gives an apex, and the fall is followed until the slope
 * recovers. Baseline statistics from the smoothed trace help to discard flat stretches and to
 * recognise shoulders. Candidates are then built from the raw values and kept if they pass the
 * acceptance test. The last good statistics are remembered between calls, so the result for a
 * trace whose own calculation fails depends on the traces handled before it.
 */
#include "gcms/rawdata/DefaultPeakDetector.h"

#include "gcms/model/GCMSSettings.h"
#include "gcms/model/Statistics.h"
#include "gcms/rawdata/SignalFilters.h"

#include <cmath>
#include <iostream>
#include <type_traits>

namespace gcms {

namespace {

// The 5-point smoothing: the library filter for int, the same weights and
// edges without truncation for double.
std::vector<int> smoothed(const std::vector<int>& x)
{
    return std::move(*tools::savitzkyGolaySmooth(x));
}

std::vector<double> smoothed(const std::vector<double>& x)
{
    // Needs at least 5 values, which detectPeaks ensures. The weights add up to 35, so a constant
    // trace stays unchanged; the two values at each edge copy their nearest smoothed neighbour.
    const std::size_t n = x.size();
    std::vector<double> s(n);
    for (std::size_t i = 2; i + 2 < n; ++i)
        s[i] = (-3.0 * x[i - 2] + 12.0 * x[i - 1] + 17.0 * x[i] + 12.0 * x[i + 1] - 3.0 * x[i + 2]) / 35.0;
    s[0] = s[1] = s[2];
    s[n - 1] = s[n - 2] = s[n - 3];
    return s;
}

// Below this many values the gated analysis has no window to examine.
const std::size_t kBaselineWindow = 15;

} // namespace

template <typename T, typename V>
DefaultPeakDetector<T, V>::DefaultPeakDetector() : extendPeaks(false)
{
}

template <typename T, typename V>
DefaultPeakDetector<T, V>::~DefaultPeakDetector() = default;

template <typename T, typename V>
std::list<typename DefaultPeakDetector<T, V>::PeakType> DefaultPeakDetector<T, V>::detectPeaks(
    Chromatogram<T>& chromatogram)
{
    std::list<PeakType> found;
    const std::vector<T>& x = *chromatogram.values;
    const std::size_t n = x.size();
    if (n < 5)
        return found;
    const double z = chromatogram.getIon();

    std::vector<float> f(x.begin(), x.end());
    const std::vector<float> d = std::move(*tools::savitzkyGolayDerivative(f));
    const std::vector<T> s = smoothed(x);

    // Traces of 5 to 14 values go on with default statistics and leave the remembered ones
    // untouched.
    BaselineStatistics b;
    if (n >= kBaselineWindow) {
        try {
            b = this->calculateBaselineStatistics(s, d, kBaselineWindow);
            lastBaseline.reset(new BaselineStatistics(b));
        } catch (const tools::ArithmeticException&) {
            std::cout << "Warning: Error calculating BaselineStatistics for sic " << z
                      << ". Trying to use the precedent BaselineStatistics object." << std::endl;
            if (!lastBaseline) {
                std::cerr << "Error was not able to calculate BaselineStatistics. Skipping this chromatogram."
                          << std::endl;
                return found;
            }
            b = *lastBaseline;
        }
    }

    const double startThreshold = GCMSSettings::derivativeStartThreshold;
    const double endThreshold = GCMSSettings::derivativeEndThreshold;
    bool shoulder = false;
    std::size_t i = 2;
    while (i + 2 < n) {
        if (!(d[i] > startThreshold || shoulder)) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        shoulder = false;

        // Rise: the apex follows every non-negative slope; a long flat run
        // at the baseline level is no peak.
        std::size_t apex = i;
        std::size_t zeros = 0;
        std::size_t l = i + 1;
        bool descent = false;
        bool flat = false;
        // A single falling slope is tolerated; two in a row end the rise. With slopes 5, 3, -1, 2,
        // -1, -4 from index 10 on, the apex is 13 and the descent starts at 14.
        for (; l + 1 < n; ++l) {
            if (d[l] >= 0) {
                apex = l;
                if (d[l] == 0)
                    ++zeros;
                if (zeros > 2 && std::fabs(static_cast<double>(s[l]) - b.mean) <= b.sd) {
                    flat = true;
                    break;
                }
            } else if (d[l + 1] < 0) {
                descent = true;
                break;
            }
        }
        if (flat) {
            i = l + 1;
            continue;
        }
        // A rise still unfinished at the end of the trace gives no peak and ends the search.
        if (!descent)
            break;

        std::size_t p = l;
        // Two neighbouring slopes above the threshold are needed, so one noisy value does not end
        // the peak. If 18 and 19 are the first such pair, the peak ends at 17.
        while (p + 1 < n && !(d[p] > endThreshold && d[p + 1] > endThreshold))
            ++p;
        if (p + 1 >= n)
            break;
        const std::size_t end = p - 1;
        // p lies past begin, so end is not below begin and the unsigned difference cannot wrap. A
        // candidate needs five points, such as 10 to 14, and an apex inside its borders.
        if (end == 0 || end - begin <= 3 || apex == begin || apex == end) {
            i = p + 1;
            continue;
        }

        PeakType peak = createPeak(static_cast<V>(z), begin, end, apex, x, b);
        if (this->acceptPeak(peak)) {
            // The peak is followed by a shoulder if it ends above a fifth of its height over the
            // baseline. With a baseline of 100 and an apex of 1100, an end value of 400 qualifies,
            // and the next candidate starts at once without the slope test.
            shoulder = f[peak.getEnd()] - b.mean > 0.2 * (f[peak.getMaxScan()] - b.mean);
            found.push_back(peak);
            i = end + 1;
        } else {
            // Moving on by one point lets a later start on the same rise be tried.
            i = begin + 1;
        }
    }
    return found;
}

template <typename T, typename V>
typename DefaultPeakDetector<T, V>::PeakType DefaultPeakDetector<T, V>::createPeak(
    V ion, std::size_t begin, std::size_t end, std::size_t apex, const std::vector<T>& x,
    const BaselineStatistics& baseline) const
{
    const std::size_t n = x.size();
    const auto atBaseline = [&](std::size_t q) {
        return std::fabs(static_cast<double>(x[q]) - baseline.mean) < 3.0 * baseline.sd;
    };
    // Each border moves outwards while the values keep falling. It stops just before a point
    // within three standard deviations of the baseline, or on the lowest point before the trace
    // rises again or ends.
    if (extendPeaks) {
        if (begin > 0 && x[begin - 1] < x[begin]) {
            for (std::size_t q = begin - 1;; --q) {
                if (atBaseline(q)) {
                    begin = q + 1;
                    break;
                }
                if (q == 0 || x[q - 1] >= x[q]) {
                    begin = q;
                    break;
                }
            }
        }
        if (end + 1 < n && x[end + 1] < x[end]) {
            for (std::size_t q = end + 1;; ++q) {
                if (atBaseline(q)) {
                    end = q - 1;
                    break;
                }
                if (q == n - 1 || x[q + 1] >= x[q]) {
                    end = q;
                    break;
                }
            }
        }
    }
    T best = x.at(apex);
    // The apex found from the slopes can be off the highest raw value, so it is searched again
    // within the final borders. On a tie the earlier choice stays.
    for (std::size_t k = begin; k <= end; ++k) {
        if (x.at(k) > best) {
            best = x[k];
            apex = k;
        }
    }
    const std::vector<T> trace(x.begin() + static_cast<std::ptrdiff_t>(begin),
                               x.begin() + static_cast<std::ptrdiff_t>(end) + 1);
    return PeakType(ion, static_cast<unsigned>(begin), static_cast<unsigned>(end), static_cast<unsigned>(apex), trace,
                    this->noiseFactor);
}

template class DefaultPeakDetector<double, double>;
template class DefaultPeakDetector<int, float>;

} // namespace gcms
