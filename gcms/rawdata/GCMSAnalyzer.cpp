/*
 * Turns the ion chromatograms of a run into peaks, and peaks that elute together into compounds.
 * analyze fills the peak list and can align the maxima; deconvolute replaces the list with a copy,
 * spreads it over time bins, cuts the filtered bin totals into components and fits the members of
 * each to a summed model trace. The detection order, the bins and the components hold raw pointers
 * into the peak list, so they have to be rebuilt, in that sequence, whenever the list is replaced.
 */
#include "gcms/rawdata/GCMSAnalyzer.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"
#include "gcms/model/GslSupport.h"
#include "gcms/model/PeakEssential.h"
#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/NumericSupport.h"
#include "gcms/rawdata/SignalFilters.h"
#include "gcms/rawdata/SignalPeaks.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

namespace gcms {

using rawdata_detail::medianInPlace;
using rawdata_detail::saturatingCast;

namespace {

typedef Peak<int, float> PeakType;

double resolution()
{
    return static_cast<double>(GCMSSettings::peakMaximumResolution);
}

// Where a peak is binned: its interpolated maximum, or, when that was never
// set (it then lies more than a scan from the maximum, as on a saturated flat
// top), the middle of the run of values equal to the apex.
double binPosition(const PeakType& p)
{
    const double maxScan = static_cast<double>(p.getMaxScan());
    const double interpolated = p.getInterpolatedMaxScan();
    if (std::fabs(interpolated - maxScan) <= 1.0)
        return interpolated;
    // Example: begin 10, values 1 5 9 9 9 2 and maximum scan 12 give m = 2, a run from index 2 to
    // 4, and the position 10 + (2 + 4) / 2 = 13.
    const std::vector<int>& v = p.getValues();
    const std::size_t m = p.getMaxScan() - p.getBegin();
    // The subtraction above wraps when the maximum lies before the peak's begin; that case and a
    // trace too short to hold the maximum are sorted out before v[m] is read.
    if (p.getMaxScan() < p.getBegin() || m >= v.size())
        return maxScan;
    std::size_t low = m;
    std::size_t high = m;
    while (low > 0 && v[low - 1] == v[m])
        --low;
    while (high + 1 < v.size() && v[high + 1] == v[m])
        ++high;
    return static_cast<double>(p.getBegin()) + static_cast<double>(low + high) / 2.0;
}

// The bin of a position, or -1 outside [0, binCount): converting a negative
// or non-finite value to an unsigned bin would be undefined.
std::int64_t binOf(double position, std::int64_t binCount)
{
    // Adding 0.5 before the truncation rounds to the nearest bin: with 10 bins per scan, position
    // 12.37 gives 124.2 and so bin 124. The negated test below also catches NaN, which fails both
    // comparisons.
    const double v = position * resolution() + 0.5;
    if (!(v >= 0.0 && v < static_cast<double>(binCount)))
        return -1;
    return static_cast<std::int64_t>(v);
}

std::uint64_t filterHalfWidth(double deconvolutionParameter)
{
    // The cast drops the fraction: 10 bins per scan times a parameter of 0.05 is 0.5, hence 0, and
    // is refused below.
    const std::uint64_t w = saturatingCast<std::uint64_t>(resolution() * deconvolutionParameter);
    if (w < 1)
        throw GCMSAnalyzerException("Invalid deconvolution parameter: the filter half-width (peak maximum "
                                    "resolution times the parameter) must be at least one bin.");
    return w;
}

} // namespace

double ModelPeak::valueAt(std::uint32_t scan) const
{
    // The last condition covers a model whose values are fewer than its scan range promises, so
    // the index below stays inside the vector.
    if (scan < first || scan > last || scan - first >= values.size()) {
        std::cerr << scan << ", " << first << ", " << last << std::endl;
        throw PeakException("ModelPeakException: No such scan.");
    }
    return values[scan - first];
}

// The minimum peak count is copied from the settings here; a later change of the setting does not
// reach this analyser, setMinPeaksPerComponent does. The cast yields null for a null run as well
// as for one of another type, which is why the noise factor is read in the body, after the check.
// A null detector is accepted, because deconvolution does without one; analyze refuses it.
GCMSAnalyzer::GCMSAnalyzer(GCMSScan<int, float>* run_, AbstractPeakDetector<int, float>* detector_)
    : minPeaksPerComponent(GCMSSettings::minPeaksPerComponent), run(dynamic_cast<GCMSDiskScan<int, float>*>(run_)),
      noiseFactor(0.0), detector(detector_)
{
    if (!run)
        throw GCMSAnalyzerException("The run to analyse must be a GCMSDiskScan.");
    noiseFactor = run->getNoiseFactor();
    if (detector)
        detector->setNoiseFactor(noiseFactor);
}

GCMSAnalyzer::~GCMSAnalyzer() = default;

bool GCMSAnalyzer::notify(std::uint32_t done, std::uint32_t total)
{
    // Iterating over a copy lets a listener add or remove itself during the callback without
    // invalidating the loop.
    const std::set<ProgressListener*> listeners = progressListeners;
    for (ProgressListener* listener : listeners)
        listener->setProgress(done, total, 0);
    bool cancelled = false;
    // isCanceled stands on the left of the || so that the remaining listeners are still asked
    // after one has cancelled.
    for (ProgressListener* listener : listeners)
        cancelled = listener->isCanceled() || cancelled;
    return cancelled;
}

bool GCMSAnalyzer::analyze(bool reorder, const float& scanWindow, const float& ionDistance)
{
    // The detector's noise unit is this factor times the square root of the
    // apex: with 0 every peak is rejected, with NaN none is tested.
    if (!(noiseFactor > 0.0))
        throw GCMSAnalyzerException("The run's noise factor is 0 or not a number: its noise has not been analysed.");
    if (!detector)
        throw GCMSAnalyzerException("No peak detector.");
    // Both checks come before this point, so a refused call leaves the earlier results in place.
    peaks.clear();
    bins.clear();
    components.clear();
    compounds.clear();

    const unsigned ionCount = run->getNumberOfIons();
    bool cancelled = false;
    for (unsigned i = 0; i < ionCount; ++i) {
        {
            std::unique_ptr<Chromatogram<int>> sic = run->getSIC(i);
            std::list<PeakType> found = detector->detectPeaks(*sic);
            // splice moves the list nodes over without copying a peak, and found is left empty.
            peaks.splice(peaks.end(), found);
        }
        // A cancellation is noticed at multiples of 100: a request made during ion 130 takes
        // effect at ion 200, whose peaks are still added before the loop ends.
        if (i % 100 == 0) {
            cancelled = notify(i, ionCount);
            std::cout << "Processing ion " << i << std::endl;
        }
        if (cancelled)
            break;
    }
    // notify is the left operand so that listeners get the closing call even after a cancellation.
    // A cancel answered here makes the result false although the loop may have covered the whole
    // run.
    cancelled = notify(ionCount, ionCount) || cancelled;
    std::cout << "detected " << peaks.size() << " peaks..." << std::endl;
    if (cancelled)
        return false;
    if (reorder && run->getDataMode() != 2) {
        std::cout << "INFORMATION: Reordering peaks." << std::endl;
        reorderPeaks(scanWindow, ionDistance);
    }
    return true;
}

// Opens a group with one peak and enters it in the bins around that peak, so that reorderPeaks
// finds candidate groups by looking into a single bin. The list groups owns the object; the bins
// hold plain pointers to it.
void GCMSAnalyzer::createGroup(PeakType* peak, std::int64_t bin, std::int64_t window, std::int64_t binCount,
                               std::vector<std::list<PeakGroup*>>& groupBins,
                               std::list<std::unique_ptr<PeakGroup>>& groups)
{
    std::unique_ptr<PeakGroup> group(new PeakGroup());
    group->peaks.push_back(peak);
    group->ion = peak->getIon();
    // The maximum is taken from a peak built out of the group's list, the same way as after a
    // later peak joins, so both cases follow one rule.
    group->maxScan = PeakType(group->peaks).getMaxScan();
    const std::int64_t from = std::max<std::int64_t>(0, bin - window);
    const std::int64_t to = std::min<std::int64_t>(bin + window, binCount - 1);
    // The upper end is exclusive: bin 100 with a window of 20 enters the group in bins 80 to 119.
    // The limits are clipped to the array first.
    for (std::int64_t b = from; b < to; ++b)
        groupBins[static_cast<std::size_t>(b)].push_back(group.get());
    groups.push_back(std::move(group));
}

void GCMSAnalyzer::reorderPeaks(float scanWindow, float ionDistance)
{
    // Groups grow from one ion to the next higher one, so peaks must come in ascending ion order.
    // Sorting a list relinks its nodes, and pointers to the peaks stay valid.
    peaks.sort([](const PeakType& a, const PeakType& b) { return a.getIon() < b.getIon(); });
    const std::vector<float>& listed = *run->getIons();
    const std::set<float> ionSet(listed.begin(), listed.end());
    // The window is converted from scans to bins: 2.5 scans at 10 bins per scan are 25 bins.
    const std::int64_t window =
        static_cast<std::int64_t>(std::round(static_cast<float>(GCMSSettings::peakMaximumResolution) * scanWindow));
    // One scan more than the run has, plus one closing bin: 100 scans at 10 bins per scan give
    // 1011 bins, numbered 0 to 1010.
    const std::int64_t binCount =
        (static_cast<std::int64_t>(run->getNumberOfScans()) + 1) * GCMSSettings::peakMaximumResolution + 1;
    std::vector<std::list<PeakGroup*>> groupBins(static_cast<std::size_t>(binCount));
    std::list<std::unique_ptr<PeakGroup>> groups;

    for (PeakType& p : peaks) {
        const std::int64_t b = binOf(binPosition(p), binCount);
        if (b < 0)
            throw GCMSAnalyzerException("Invalid interpolated max scan.");
        PeakGroup* chosen = nullptr;
        std::int64_t best = 0;
        for (PeakGroup* g : groupBins[static_cast<std::size_t>(b)]) {
            const auto at = ionSet.find(g->ion);
            if (at == ionSet.end())
                throw GCMSAnalyzerException("Unexpected end during ion search.");
            const auto next = std::next(at);
            // A group that has reached the highest listed ion has no successor and cannot grow; it
            // still turns up here when another peak of that ion falls into its bins.
            if (next == ionSet.end()) {
                std::cout << "WARNING: continue during ion search..." << std::endl;
                continue;
            }
            // The peak's ion has to be the direct successor in the run's list, not merely a near
            // one. With ions 50, 51 and 52 listed, a group at 50 takes a peak of 51 but not of 52,
            // whatever ionDistance allows.
            if (!(*next == p.getIon() && *next - g->ion <= ionDistance))
                continue;
            // The scans are made signed before subtracting, so a peak ahead of the group's maximum
            // gives a real distance and not a wrapped one. For groups at 200 and 203 and a peak at
            // 202 the second wins with 1; on a tie the earlier entry stays.
            const std::int64_t distance = std::llabs(static_cast<std::int64_t>(static_cast<std::int32_t>(g->maxScan))
                                                     - static_cast<std::int32_t>(p.getMaxScan()));
            if (!chosen || distance < best) {
                chosen = g;
                best = distance;
            }
        }
        if (!chosen) {
            createGroup(&p, b, window, binCount, groupBins, groups);
            continue;
        }
        // The peak joins when the group's maximum lies strictly inside its range. Otherwise it
        // stays ungrouped and opens no group of its own, so its maximum is not moved.
        if (p.getBegin() < chosen->maxScan && chosen->maxScan < p.getEnd()) {
            chosen->peaks.push_back(&p);
            // Advancing the ion makes the group wait for the next successor, and a second peak of
            // this ion can no longer join. The group stays in the bins of its first peak even if
            // its maximum shifts.
            chosen->ion = p.getIon();
            chosen->maxScan = PeakType(chosen->peaks).getMaxScan();
        }
    }

    for (const std::list<PeakGroup*>& bin : groupBins) {
        for (PeakGroup* g : bin) {
            // A group is listed in many neighbouring bins; the flag keeps a finished one from
            // being processed again.
            if (g->done)
                continue;
            // A group of one has nothing to align with, so its peak keeps its own maximum.
            if (g->peaks.size() > 1) {
                std::unique_ptr<PeakType> merged;
                try {
                    merged.reset(new PeakType(g->peaks));
                } catch (const PeakException&) {
                    std::cerr << "ERROR: Error creating summed peak." << std::endl;
                    continue;
                }
                const std::uint32_t m = merged->getMaxScan();
                const double o = merged->getInterpolatedMaxScan();
                for (PeakType* p : g->peaks) {
                    // Members that do not reach the common maximum keep their own, since a maximum
                    // outside a peak's range would make no sense.
                    if (!(p->getBegin() <= m && m <= p->getEnd()))
                        continue;
                    try {
                        p->setMaxScan(m);
                        // setMaxScan has already taken effect when this throws, so such a peak
                        // gets the common maximum scan but not the interpolated position.
                        if (std::fabs(o - static_cast<double>(m)) > 1.0)
                            throw PeakException("Time shift is greater than 1!");
                        p->setInterpolatedMaxScan(o);
                    } catch (const PeakException&) {
                        std::cerr << "ERROR: Error setting new max scan during reorderPeaks() method." << std::endl;
                    }
                }
            }
            g->done = true;
        }
    }
}

// Distributes the current peak list over fresh bins and sums the apex values that findComponents
// filters. The bins point into the list, so this has to run again after the list changes.
void GCMSAnalyzer::binPeaks(unsigned numberOfScans, unsigned startScan)
{
    const std::int64_t binCount =
        (static_cast<std::int64_t>(numberOfScans) + 1) * GCMSSettings::peakMaximumResolution + 1;
    bins.assign(static_cast<std::size_t>(binCount), PeakBin());
    for (std::size_t i = 0; i < bins.size(); ++i)
        bins[i].index = static_cast<std::uint32_t>(i);
    for (PeakType& p : peaks) {
        // Bins count from startScan: with a start of 500 and 10 bins per scan, a maximum at 512.3
        // goes to bin 123.
        const double x = binPosition(p) - static_cast<double>(startScan);
        const std::int64_t b = binOf(x, binCount);
        if (b < 0) {
            std::cerr << "Invalid interpolated max scan: " << x << "\nmax scan: " << p.getMaxScan()
                      << "\nbegin: " << p.getBegin() << "\nend: " << p.getEnd() << std::endl;
            continue;
        }
        PeakBin& bin = bins[static_cast<std::size_t>(b)];
        bin.sum += static_cast<double>(p.getMaxValue());
        bin.peaks.push_back(&p);
    }
}

// Scans the filtered totals from left to right for stretches above the threshold, widens each one
// down its flanks and collects the peaks of the bins covered. It needs the bins of a preceding
// binPeaks; without them it leaves no components.
void GCMSAnalyzer::findComponents(double deconvolutionParameter)
{
    components.clear();
    const std::vector<double> totals = getBinTotals();
    if (totals.empty())
        return;
    const std::vector<double> f = std::move(*tools::mexicanHatFilter(totals, filterHalfWidth(deconvolutionParameter)));
    const std::size_t n = f.size();
    const auto level = [&f](std::size_t i) { return saturatingCast<std::int32_t>(f[i]); };

    // Starting with the level of bin 0 means that no component can begin there, as the same value
    // would have to be below and above 5.
    std::int32_t previous = level(0);
    std::size_t c = 0;
    while (c < n) {
        // A start needs a step from below 5 to above 5 between adjacent bins of whole-number
        // levels: 3, 7 starts a component, while 4, 5, 7 does not.
        if (!(previous < 5 && level(c) > 5)) {
            previous = level(c);
            ++c;
            continue;
        }
        if (c == n - 1)
            break;
        std::size_t e = c + 1;
        while (e < n && level(e) > 5)
            ++e;
        const bool closed = e < n;
        // e is the first bin back at 5 or less and counts as part of the component; a stretch
        // still open at the end of the data closes with the last bin.
        std::size_t first = c;
        std::size_t last = closed ? e : n - 1;
        // Both ends move outwards as long as the filtered curve keeps falling. For f = 4 1 3 8 9 2
        // 1 3 the stretch starts at bin 3 and closes at bin 5; the left end moves to bin 1 and the
        // right end to bin 6.
        if (c >= 2 && f[c - 1] < f[c]) {
            std::size_t j = c - 1;
            while (j >= 2 && f[j - 1] < f[j])
                --j;
            first = j;
        }
        if (last + 1 < n && f[last] > f[last + 1]) {
            std::size_t j = last + 1;
            while (j + 1 < n && f[j] > f[j + 1])
                ++j;
            last = j;
        }
        std::vector<PeakType*> members;
        for (std::size_t b = first; b <= last; ++b)
            members.insert(members.end(), bins[b].peaks.begin(), bins[b].peaks.end());
        components.emplace_back(first, last, members);
        if (!closed)
            break;
        // The search resumes behind e, not behind the widened end, so a component that starts on
        // the far side of the valley is still found. Neighbours can share the valley's bins, and a
        // peak there then belongs to both.
        previous = level(e);
        c = e + 1;
    }
}

// Linear least squares with one row per common scan and the columns 1, scan number and model
// value. The straight-line part absorbs the local baseline, which leaves c2 as the height of the
// peak relative to the model.
std::vector<double> GCMSAnalyzer::fitModelPeak(const PeakType& peak, const ModelPeak& model) const
{
    const std::uint32_t low = std::max(peak.getBegin(), model.first);
    const std::uint32_t high = std::min(peak.getEnd(), model.last);
    // Three unknowns need at least three points. high < low is tested first because the unsigned
    // difference would wrap for ranges that do not meet. A peak over 10 to 20 and a model over 14
    // to 30 share 14 to 20, so n is 7.
    if (high < low || high - low + 1 < 3)
        return std::vector<double>();
    const std::size_t n = high - low + 1;
    // GSL's default error handler ends the program. It has to be off before the allocations, so
    // that a failure arrives as a null pointer or a status code and turns into an empty result.
    tools::disableGslAbort();
    tools::GslMatrix x(gsl_matrix_alloc(n, 3));
    tools::GslVector y(gsl_vector_alloc(n));
    tools::GslVector c(gsl_vector_alloc(3));
    tools::GslMatrix cov(gsl_matrix_alloc(3, 3));
    tools::GslWorkspace work(gsl_multifit_linear_alloc(n, 3));
    if (!x || !y || !c || !cov || !work)
        return std::vector<double>();
    for (std::uint32_t s = low; s <= high; ++s) {
        const std::size_t row = s - low;
        gsl_matrix_set(x.get(), row, 0, 1.0);
        gsl_matrix_set(x.get(), row, 1, static_cast<double>(s));
        gsl_matrix_set(x.get(), row, 2, model.valueAt(s));
        gsl_vector_set(y.get(), row, static_cast<double>(peak.getValue(s)));
    }
    double chisq = 0;
    if (gsl_multifit_linear(x.get(), y.get(), c.get(), cov.get(), &chisq, work.get()) != GSL_SUCCESS)
        return std::vector<double>();
    std::vector<double> coefficients(3);
    // Rounding to 8 digits drops the noise of the last places: 0.1234567891 becomes 0.12345679.
    for (std::size_t i = 0; i < 3; ++i)
        coefficients[i] = PeakEssential<float>::roundToSignificantDigits(gsl_vector_get(c.get(), i), 8);
    return coefficients;
}

double GCMSAnalyzer::calculateModelIntegral(const ModelPeak& model, double c2, PeakType& peak) const
{
    const std::uint32_t low = std::max(peak.getBegin(), model.first);
    const std::uint32_t high = std::min(peak.getEnd(), model.last);
    double sum = 0.0;
    // The counter is wider than the scans, so the loop also ends when high is the largest 32-bit
    // value. Ranges that do not meet give a sum of 0, which is still stored in the peak.
    for (std::uint64_t s = low; s <= high; ++s) {
        const std::uint32_t scan = static_cast<std::uint32_t>(s);
        sum += c2 * (GCMSSettings::modelPeakFlag ? model.valueAt(scan) : static_cast<double>(peak.getValue(scan)));
    }
    peak.setIntegral(sum);
    return sum;
}

// Builds one compound from one component: pick the sharpest peaks, sum them into a model, fit the
// members to it, then keep one sufficiently intense fit per ion. Too few peaks, before or after
// fitting, end it without a compound. The fits write integral and model parameter into the shared
// peak objects, so for a peak in two components the later one's values remain.
void GCMSAnalyzer::buildCompound(const PeakComponent& component)
{
    std::vector<PeakType*> members = component.peaks;
    const std::size_t k = members.size();
    if (k < minPeaksPerComponent) {
        std::cout << "Rejecting component because only " << k << " peaks were detected." << std::endl;
        return;
    }
    if (k == 0) {
        // Possible only with a minimum of 0; nothing to build a model from.
        std::cerr << "No peaks! First bin: " << component.first << std::endl;
        return;
    }
    // Sharpest first; equally sharp peaks keep the order of detection.
    std::sort(members.begin(), members.end(), [this](const PeakType* a, const PeakType* b) {
        if (a->getSharpness() != b->getSharpness())
            return a->getSharpness() > b->getSharpness();
        return detectionOrder.at(a) < detectionOrder.at(b);
    });

    // A quarter of the members, rounded down but at least one: 10 peaks give 2 and 3 peaks give 1.
    const std::size_t wanted = std::max<std::size_t>(1, static_cast<std::size_t>(0.25 * static_cast<double>(k)));
    std::vector<const PeakType*> modelPeaks;
    for (const PeakType* p : members) {
        if (p->getQuality() <= 10.0)
            modelPeaks.push_back(p);
        if (modelPeaks.size() == wanted)
            break;
    }
    if (modelPeaks.empty()) {
        std::cout << "WARNING: Using peak of bad quality for model peak construction..." << std::endl;
        const double sharpest = members.front()->getSharpness();
        modelPeaks.push_back(members.front());
        // The list is sorted by sharpness, so the loop can stop at the first peak below the limit:
        // with a sharpest value of 40, peaks down to 30 take part. The quarter limit does not
        // apply here.
        for (std::size_t i = 1; i < k && members[i]->getSharpness() >= 0.75 * sharpest; ++i)
            modelPeaks.push_back(members[i]);
    }

    // The model spans the union of the chosen peaks' ranges. Scans that a peak does not cover get
    // nothing from it, so peaks over 10 to 14 and 12 to 18 give 9 values.
    ModelPeak model;
    model.first = modelPeaks.front()->getBegin();
    model.last = modelPeaks.front()->getEnd();
    for (const PeakType* p : modelPeaks) {
        model.first = std::min(model.first, p->getBegin());
        model.last = std::max(model.last, p->getEnd());
    }
    model.values.assign(static_cast<std::size_t>(model.last - model.first) + 1, 0.0);
    for (const PeakType* p : modelPeaks) {
        // Only the trace values of the peak's own scans: a trace longer than
        // the peak's range would run past the model.
        const std::vector<int>& trace = p->getValues();
        const std::size_t own = std::min<std::size_t>(trace.size(), p->getEnd() - p->getBegin() + std::size_t(1));
        for (std::size_t i = 0; i < own; ++i)
            model.values[p->getBegin() - model.first + i] += static_cast<double>(trace[i]);
    }
    model.apex = model.first + static_cast<std::uint32_t>(
                                   std::max_element(model.values.begin(), model.values.end()) - model.values.begin());
    const double apexValue = model.valueAt(model.apex);

    // Fitted intensity per peak, in sharpness order.
    struct Recorded {
        float ion;
        int intensity;
        PeakType* peak;
    };
    std::vector<Recorded> recorded;
    for (PeakType* p : members) {
        try {
            const std::vector<double> c = fitModelPeak(*p, model);
            if (c.empty())
                continue;
            // Peak height at the model's apex without the fitted baseline: c2 = 0.25 and an apex
            // of 4000 give 1000. A negative or tiny factor ends up below 1 and drops the peak.
            const int intensity = saturatingCast<int>(c[2] * apexValue);
            if (intensity < 1)
                continue;
            calculateModelIntegral(model, c[2], *p);
            p->setModelParameter(c[2]);
            recorded.push_back({p->getIon(), intensity, p});
        } catch (const GCMSScanException& e) {
            std::cerr << "Error during model peak function calculation: " << e.getMessage() << "\nSkipping this ion."
                      << std::endl;
        }
    }
    // The minimum is applied again because fits may have failed. It counts fitted peaks, not
    // distinct ions, so two peaks of one ion count twice.
    if (recorded.size() < minPeaksPerComponent) {
        std::cerr << "Less than " << minPeaksPerComponent << " peaks for this compound. Skipping this compound."
                  << std::endl;
        return;
    }

    // One intensity and one peak per ion: the first recorded, the sharpest.
    std::map<float, const Recorded*> byIon;
    int largest = 0;
    for (const Recorded& r : recorded) {
        // recorded does not grow any more, so pointers to its elements stay valid. The map also
        // puts the ions in ascending order for the spectrum.
        byIon.emplace(r.ion, &r);
        largest = std::max(largest, r.intensity);
    }
    std::unique_ptr<std::vector<int>> intensities(new std::vector<int>());
    std::unique_ptr<std::vector<float>> ions(new std::vector<float>());
    std::vector<PeakEssential<float>*> descriptions;
    // The limit is relative to the strongest fit: a fraction of 0.01 and a largest intensity of
    // 5000 drop ions below 50, while exactly 50 stays.
    const double threshold = GCMSSettings::componentIonIntensityFraction * static_cast<double>(largest);
    for (const auto& entry : byIon) {
        if (static_cast<double>(entry.second->intensity) < threshold)
            continue;
        // The three vectors are filled in step, so that one index means the same ion in each.
        ions->push_back(entry.first);
        intensities->push_back(entry.second->intensity);
        descriptions.push_back(new PeakEssential<float>(*entry.second->peak));
    }
    if (ions->empty())
        std::cerr << "No values(sorted_ions)... During deconvoluition..." << std::endl;

    const double rt = run->getRT(model.apex);
    const float binWidth = run->getDataMode() == 2 ? 1.0f : 0.0f;
    std::unique_ptr<Compound<int, float>> compound(
        new Compound<int, float>(rt, intensities.release(), ions.release(), binWidth));
    compound->setScan(static_cast<int>(model.apex));
    try {
        // A failure here is reported and the compound is still kept and added to the results.
        compound->setPeaks(descriptions);
    } catch (const SpectrumException&) {
        std::cerr << "Error setting peaks to spectrum." << std::endl;
    }
    compound->setModelPeak(Peak<double, short>(1, model.first, model.last, model.apex, model.values, 0.5));
    // Read before release(), which leaves the unique_ptr null.
    const bool empty = compound->size() == 0;
    compounds.push_back(compound.release());
    if (empty)
        std::cerr << "No values... During deconvoluition..." << std::endl;
}

void GCMSAnalyzer::deconvolute(const std::list<PeakType>& given, unsigned numberOfScans, unsigned startScan,
                               double deconvolutionParameter)
{
    // Refused before anything changes: a half-width of 0 is a kernel of one
    // NaN weight.
    filterHalfWidth(deconvolutionParameter);
    // The caller may pass this analyser's own list, as the overload without arguments does, so the
    // copy is finished before the members change. Working on copies also keeps the caller's peaks
    // free of the integrals and maxima written here.
    std::list<PeakType> copy(given);
    peaks.swap(copy);
    compounds.clear();
    detectionOrder.clear();
    // The map must be filled after the swap, as its keys are the addresses of the list elements
    // now in use.
    std::size_t order = 0;
    for (const PeakType& p : peaks)
        detectionOrder.emplace(&p, order++);

    binPeaks(numberOfScans, startScan);
    findComponents(deconvolutionParameter);
    for (const PeakComponent& component : components)
        buildCompound(component);

    const RICalculator& calibration = run->getRICalculator();
    for (Compound<int, float>* compound : compounds) {
        compound->setDrt(calibration.getTimeOffset());
        compound->setRI(calibration.getRI(compound->getRT()));
    }
}

void GCMSAnalyzer::deconvolute()
{
    deconvolute(peaks, run->getNumberOfScans(), 0, GCMSSettings::deconvolutionParameter);
}

std::vector<double> GCMSAnalyzer::getBinTotals() const
{
    std::vector<double> totals;
    totals.reserve(bins.size());
    for (const PeakBin& bin : bins)
        totals.push_back(bin.sum);
    return totals;
}

// The pointers must come from new; those found in bins or components point into the analyser's own
// list and do not belong here.
void GCMSAnalyzer::deletePeaks(std::vector<PeakType*>& list)
{
    for (PeakType* p : list)
        delete p;
    list.clear();
}

BaselineStatistics GCMSAnalyzer::calculateBaselineStatistics(const std::vector<int>& values,
                                                             const std::vector<float>& derivative,
                                                             const std::uint64_t& w) const
{
    // The qualifier selects the free function; the bare name would find this member and call
    // itself.
    return gcms::calculateBaselineStatistics(values, derivative, w);
}

double GCMSAnalyzer::estimatePeakWidth() const
{
    const std::vector<double> totals = getBinTotals();
    const BaselineStatistics none;
    const std::vector<SpectrumPeak<double>> found = findSignalPeaks(totals, 10.0, -5.0, 10.0, true, &none);
    // By apex value; a later peak of an equal apex value replaces the earlier.
    std::map<double, double> widthByApex;
    // The subtraction turns the apex bin into an index into the peak's own values. The width is
    // end minus begin, so a peak from bin 5 to bin 9 counts as 4.
    for (const SpectrumPeak<double>& p : found)
        widthByApex[p.at(static_cast<std::size_t>(p.getMax() - p.getBegin()))] =
            static_cast<double>(p.getEnd() - p.getBegin());
    std::vector<double> widths;
    const double needed = 0.2 * static_cast<double>(widthByApex.size());
    // Walks from the highest apex downwards until more than a fifth is taken: 10 entries need more
    // than 2.0 and give 3 widths, 4 entries need more than 0.8 and give 1.
    for (auto it = widthByApex.rbegin(); it != widthByApex.rend(); ++it) {
        widths.push_back(it->second);
        if (static_cast<double>(widths.size()) > needed)
            break;
    }
    return widths.empty() ? 0.0 : medianInPlace(widths.begin(), widths.size());
}

} // namespace gcms
