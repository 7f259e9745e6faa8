/*
 * Computes group statistics on top of the base series, which holds the samples and compounds.
 * Groups store sample names, and getGroupSampleIndices resolves them to current indices on each
 * call, so indices shifted by a removal never go stale here. From there getGroupValues reads and
 * divides the values, selectedValues filters and sorts them, and the statistics pass the result to
 * GSL or take an end of it. The t-test and the analysis of variance skip the filter and use
 * getGroupValues directly. At most one of the two divisors, sample sum or reference series, is
 * active at a time.
 */
#include "gcms/rawdata/ReplicateResultSeries.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GslSupport.h"
#include "gcms/model/Statistics.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_statistics_double.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>

namespace gcms {

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// GSL reads past an empty array and divides by n - 1 = 0 for one value.
double meanOf(const std::vector<double>& x)
{
    return x.empty() ? notANumber : gsl_stats_mean(x.data(), 1, x.size());
}

double sdOf(const std::vector<double>& x)
{
    return x.size() < 2 ? notANumber : gsl_stats_sd(x.data(), 1, x.size());
}

} // namespace

// Starts without groups and with neither divisor set, so group values are raw until a setter is
// called.
template <typename T, typename V>
ReplicateResultSeries<T, V>::ReplicateResultSeries(LibraryType* library, double minimumScore,
                                                   bool windowFromObservations, bool ownsLibrary)
    : Base(library, minimumScore, windowFromObservations, ownsLibrary), referenceSeries(nullptr),
      normalizeBySampleSum(false)
{
}

template <typename T, typename V>
ReplicateResultSeries<T, V>* ReplicateResultSeries<T, V>::createReplicateSeriesFromFiles(
    LibraryType* library, const std::vector<std::string>& files, double minimumScore,
    bool useAutomaticQuantificationIons, bool assignIons, bool ownsLibrary, bool filter, std::uint64_t minimumIons,
    double maximumPeakQuality, double minimumSignalToNoise, ProgressListener* listener)
{
    // Held by a unique_ptr so that a cancelled or throwing fill frees the half-built series; only
    // a complete one is released to the caller, who then owns it. The literal true is
    // windowFromObservations.
    std::unique_ptr<ReplicateResultSeries> series(new ReplicateResultSeries(library, minimumScore, true, ownsLibrary));
    series->setUseAutomaticQuantificationIons(useAutomaticQuantificationIons);
    if (!Base::fillFromFiles(*series, files, assignIons, filter, minimumIons, maximumPeakQuality,
                             minimumSignalToNoise, listener))
        return nullptr;
    return series.release();
}

// -------------------------------------------------------------------- set-up

template <typename T, typename V>
void ReplicateResultSeries<T, V>::setGroups(const GroupMap& groups_)
{
    // Cleared before the check, so an unknown name leaves no groups instead of the previous ones.
    // The new map is stored only after all its members have been found. An empty member list
    // passes and makes a group of size 0.
    groups.clear();
    for (const auto& group : groups_)
        for (const std::string& member : group.second)
            if (std::find(this->sampleNames.begin(), this->sampleNames.end(), member) == this->sampleNames.end())
                throw CompoundSeriesException("ERROR: File name is not contained in ResultSeries.");
    groups = groups_;
}

template <typename T, typename V>
void ReplicateResultSeries<T, V>::setReferenceSeries(const CompoundSeriesType* series)
{
    // Clearing the reference returns early and leaves the division by sample sums as it was.
    if (!series) {
        referenceSeries = nullptr;
        return;
    }
    // Reset before the size check, so a refused series leaves neither divisor active and group
    // values are raw again.
    normalizeBySampleSum = false;
    if (series->getNumberOfSamples() != this->numberOfSamples) {
        referenceSeries = nullptr;
        throw CompoundSeriesException("ERROR: Dimension mismatch.");
    }
    referenceSeries = series;
}

template <typename T, typename V>
void ReplicateResultSeries<T, V>::setNormalizeBySampleSum(bool normalize)
{
    // Switching the sum division off does not touch a reference that is set.
    if (normalize)
        referenceSeries = nullptr;
    normalizeBySampleSum = normalize;
}

template <typename T, typename V>
void ReplicateResultSeries<T, V>::seriesRemoved(const CompoundSeriesType& series)
{
    // Compared by address, because the reference is a borrowed pointer: another series with equal
    // values does not count. Without the reset below, getGroupValues would go on reading a series
    // that has been removed.
    if (&series != referenceSeries)
        return;
    std::cout << "WARNING: Removing the reference series' compound; group values are no longer divided by a "
                 "reference."
              << std::endl;
    referenceSeries = nullptr;
}

template <typename T, typename V>
void ReplicateResultSeries<T, V>::filterByReplicates(double fraction)
{
    // Collected first and removed after the loop, so that removal does not change the container
    // being walked.
    std::vector<typename Base::LibraryCompoundType*> dropped;
    for (const auto& entry : this->compoundSeries) {
        bool kept = false;
        for (const auto& group : groups) {
            const double size = static_cast<double>(getGroupSize(group.first));
            const double positive = static_cast<double>(countPositiveValues(group.first, entry.second));
            // One sufficient group keeps the compound. With fraction 0.75 and a group of 4, 3
            // positive samples are enough (0.75) and 2 are not (0.5). The size test avoids 0 / 0
            // and means that an empty group cannot keep a compound, even at fraction 0.
            if (size > 0 && positive / size >= fraction) {
                kept = true;
                break;
            }
        }
        if (!kept)
            dropped.push_back(entry.first);
    }
    for (auto* compound : dropped)
        this->removeCompound(compound);
}

template <typename T, typename V>
void ReplicateResultSeries<T, V>::removeSample(std::size_t index)
{
    if (groups.empty()) {
        Base::removeSample(index);
        return;
    }
    // Checked here because the name is read from sampleNames before the base class sees the index.
    if (index >= this->numberOfSamples)
        throw ResultSeriesException("No such index.");
    // A copy, taken before the base class removes the sample, since the name is still needed to
    // clean up the groups.
    const std::string name = this->sampleNames[index];
    Base::removeSample(index);
    for (auto it = groups.begin(); it != groups.end();) {
        // Takes out every occurrence of the name, should a group list it twice. Erasing returns
        // the next iterator, so the loop stays valid when a group disappears.
        it->second.remove(name);
        it = it->second.empty() ? groups.erase(it) : std::next(it);
    }
}

// ------------------------------------------------------------------- queries

template <typename T, typename V>
std::list<std::string> ReplicateResultSeries<T, V>::getGroupNames() const
{
    std::list<std::string> names;
    for (const auto& group : groups)
        names.push_back(group.first);
    return names;
}

template <typename T, typename V>
std::list<std::size_t> ReplicateResultSeries<T, V>::getGroupSampleIndices(const std::string& name) const
{
    const auto it = groups.find(name);
    if (it == groups.end())
        throw CompoundSeriesException("ERROR: No such group.");
    // Follows member order. A sample listed twice in a group appears twice and so counts double in
    // sizes and statistics.
    std::list<std::size_t> indices;
    for (const std::string& member : it->second)
        indices.push_back(this->getSampleIndex(member));
    return indices;
}

template <typename T, typename V>
std::size_t ReplicateResultSeries<T, V>::getGroupSize(const std::string& name) const
{
    return getGroupSampleIndices(name).size();
}

template <typename T, typename V>
std::vector<double> ReplicateResultSeries<T, V>::getGroupValues(const std::string& name,
                                                                const CompoundSeriesType& series) const
{
    // The sizes matched when the reference was set, but samples may have been removed from either
    // series since, which would pair values of different samples.
    if (referenceSeries && referenceSeries->getNumberOfSamples() != this->numberOfSamples)
        throw CompoundSeriesException("ERROR: Dimension mismatch.");
    std::vector<double> values;
    for (std::size_t i : getGroupSampleIndices(name)) {
        // A value of 50 in a sample whose sum is 200 becomes 0.25; with a reference value of 25
        // for that sample it becomes 2.
        double x = series.getValue(i);
        if (normalizeBySampleSum)
            x /= this->getSampleSum(i);
        else if (referenceSeries)
            x /= referenceSeries->getValue(i);
        values.push_back(x);
    }
    return values;
}

template <typename T, typename V>
std::size_t ReplicateResultSeries<T, V>::countPositiveValues(const std::string& name,
                                                             const CompoundSeriesType& series) const
{
    // Reads the series directly, not through getGroupValues, so filterByReplicates gives the same
    // result whichever divisor is set. NaN is not above 0 and does not count.
    std::size_t n = 0;
    for (std::size_t i : getGroupSampleIndices(name))
        if (series.getValue(i) > 0)
            ++n;
    return n;
}

// ---------------------------------------------------------------- statistics

template <typename T, typename V>
std::vector<double> ReplicateResultSeries<T, V>::selectedValues(const std::string& name,
                                                                const CompoundSeriesType& series, bool excludeZeros,
                                                                bool dropNonFinite, bool sorted) const
{
    std::vector<double> values = getGroupValues(name, series);
    // Either flag drops non-finite values, and excludeZeros drops zeros as well: {0, 2, NaN}
    // becomes {0, 2} with dropNonFinite alone, {2} with excludeZeros, and stays whole with
    // neither.
    if (excludeZeros || dropNonFinite)
        values.erase(std::remove_if(values.begin(), values.end(),
                                    [&](double x) { return !std::isfinite(x) || (excludeZeros && x == 0); }),
                     values.end());
    // Must come after the filter, since NaN breaks the ordering std::sort relies on. The callers
    // that ask for sorting also set dropNonFinite.
    if (sorted)
        std::sort(values.begin(), values.end());
    return values;
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::getGroupMean(const std::string& name, const CompoundSeriesType& series,
                                                 bool excludeZeros) const
{
    // GSL's default error handler aborts the process, so it is switched off before GSL is used.
    tools::disableGslAbort();
    // Non-finite values stay in unless excludeZeros is set, so a single NaN in the group makes the
    // mean NaN.
    return meanOf(selectedValues(name, series, excludeZeros, false, false));
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::getGroupStandardDeviation(const std::string& name,
                                                              const CompoundSeriesType& series,
                                                              bool excludeZeros) const
{
    tools::disableGslAbort();
    return sdOf(selectedValues(name, series, excludeZeros, false, false));
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::getGroupStandardError(const std::string& name, const CompoundSeriesType& series,
                                                          bool excludeZeros) const
{
    tools::disableGslAbort();
    const std::vector<double> values = selectedValues(name, series, excludeZeros, false, false);
    // The divisor uses the number of values selected, not the group size. For {1000, 2000, 3000}
    // this is 1000 / sqrt(3), about 577; fewer than two values give NaN.
    return sdOf(values) / std::sqrt(static_cast<double>(values.size()));
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::getGroupMedian(const std::string& name, const CompoundSeriesType& series,
                                                   bool excludeZeros) const
{
    tools::disableGslAbort();
    const std::vector<double> values = selectedValues(name, series, excludeZeros, true, true);
    // The GSL function needs ascending data, hence the sorted selection; an even count gives the
    // mean of the two middle values.
    return values.empty() ? notANumber : gsl_stats_median_from_sorted_data(values.data(), 1, values.size());
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::getGroupQuantile(const std::string& name, const CompoundSeriesType& series,
                                                     double fraction, bool excludeZeros) const
{
    // Written as a negation so that a NaN fraction is refused too.
    if (!(fraction >= 0.0 && fraction <= 1.0))
        throw CompoundSeriesException("ERROR: Quantile fraction must lie between 0 and 1.");
    tools::disableGslAbort();
    const std::vector<double> values = selectedValues(name, series, excludeZeros, true, true);
    // GSL interpolates at position (n - 1) * fraction: for {1000, 2000, 3000} and 0.25 that is
    // 0.5, halfway between the first two values, so 1500.
    return values.empty() ? notANumber
                          : gsl_stats_quantile_from_sorted_data(values.data(), 1, values.size(), fraction);
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::getGroupMaximum(const std::string& name, const CompoundSeriesType& series,
                                                    bool excludeZeros) const
{
    const std::vector<double> values = selectedValues(name, series, excludeZeros, true, true);
    // The selection is sorted in ascending order, so the largest value is last.
    return values.empty() ? notANumber : values.back();
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::getGroupMinimum(const std::string& name, const CompoundSeriesType& series,
                                                    bool excludeZeros) const
{
    const std::vector<double> values = selectedValues(name, series, excludeZeros, true, true);
    return values.empty() ? notANumber : values.front();
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::tTest(const std::string& a, const std::string& b,
                                          const CompoundSeriesType& series) const
{
    tools::disableGslAbort();
    const std::vector<double> x = getGroupValues(a, series);
    const std::vector<double> y = getGroupValues(b, series);
    // No values are filtered out here, so the group sizes equal the lengths of x and y.
    const double nA = static_cast<double>(getGroupSize(a));
    const double nB = static_cast<double>(getGroupSize(b));
    // Two groups of one value each give 0 degrees of freedom and end here with NaN.
    const double degrees = nA + nB - 2;
    if (!(degrees > 0))
        return notANumber;
    const double sA = sdOf(x);
    const double sB = sdOf(y);
    // Each variance is weighted by its own n - 1. For two groups of 3 with deviation 1000 this is
    // (2e6 + 2e6) / 4 = 1e6; means 3000 apart then give t = 3 * sqrt(9 / 6), about 3.67.
    const double pooled = ((nA - 1) * sA * sA + (nB - 1) * sB * sB) / degrees;
    const double t = std::fabs(meanOf(x) - meanOf(y)) / std::sqrt(pooled) * std::sqrt(nA * nB / (nA + nB));
    // A group of one value has no standard deviation; NaN must not reach GSL.
    if (std::isnan(t))
        return notANumber;
    // t is an absolute value, so the upper tail is doubled to cover both directions.
    return 2 * gsl_cdf_tdist_Q(t, degrees);
}

template <typename T, typename V>
double ReplicateResultSeries<T, V>::anova(const CompoundSeriesType& series) const
{
    // Uses the divided values of every group, without dropping zeros or non-finite ones.
    std::list<std::vector<double> > values;
    for (const auto& group : groups)
        values.push_back(getGroupValues(group.first, series));
    return tools::anovaPValue(values);
}

// The member definitions live in this source file, so the instantiation here is what the extern
// declaration in the header refers to.
template class ReplicateResultSeries<int, float>;

} // namespace gcms
