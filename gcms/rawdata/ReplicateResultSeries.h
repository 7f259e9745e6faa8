#ifndef GCMS_RAWDATA_REPLICATERESULTSERIES_H
#define GCMS_RAWDATA_REPLICATERESULTSERIES_H

// A result series whose samples are gathered into named groups of
// replicates, with per compound and group the mean, median, standard
// deviation, standard error, minimum, maximum and quantiles, a two-sample
// t-test and a one-way analysis of variance.
//
// Groups are kept by sample name, so they survive the removal of other
// samples; removing a sample takes its name out of every group and drops
// groups left empty. Group values can be divided by the sample's sum over all
// compounds or by a reference compound series' values (the two exclude each
// other). Removing the reference series' compound clears the reference.
//
// Value selection: with `excludeZeros` every statistic drops zeros and
// non-finite values; without it the mean, standard deviation and error use
// all values while the median, quantile, minimum and maximum drop the
// non-finite ones. A statistic of an empty selection is NaN.
//
// Example: groups {1000, 2000, 3000} and {4000, 5000, 6000}: means 2000 and
// 5000, standard deviations 1000, t = 3 sqrt(1.5), p(tTest) = p(anova) ~
// 0.0213.
//
// Failures are CompoundSeriesException or ResultSeriesException. GSL never
// ends the process. Instantiated for <int,float>.

#include "gcms/rawdata/ResultSeries.h"

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace gcms {

template <typename T, typename V>
class ReplicateResultSeries : public ResultSeries<T, V> {
public:
    typedef ResultSeries<T, V> Base;
    typedef typename Base::LibraryType LibraryType;
    typedef typename Base::CompoundSeriesType CompoundSeriesType;
    typedef std::map<std::string, std::list<std::string> > GroupMap;

    ReplicateResultSeries(LibraryType* library, double minimumScore, bool windowFromObservations, bool ownsLibrary);

    // The steps of ResultSeries::createFromFiles; null when cancelled.
    static ReplicateResultSeries* createReplicateSeriesFromFiles(
        LibraryType* library, const std::vector<std::string>& files, double minimumScore,
        bool useAutomaticQuantificationIons, bool assignIons, bool ownsLibrary, bool filter,
        std::uint64_t minimumIons, double maximumPeakQuality, double minimumSignalToNoise,
        ProgressListener* listener = nullptr);

    // Every member must be a sample name, else the series is left without
    // groups: "ERROR: File name is not contained in ResultSeries.".
    void setGroups(const GroupMap& groups);
    // Null clears the reference. A series of another number of samples is
    // refused ("ERROR: Dimension mismatch.") and leaves no reference. Not
    // owned; clears the division by sample sums.
    void setReferenceSeries(const CompoundSeriesType* series);
    const CompoundSeriesType* getReferenceSeries() const { return referenceSeries; }
    // True clears the reference series.
    void setNormalizeBySampleSum(bool normalize);
    bool getNormalizeBySampleSum() const { return normalizeBySampleSum; }

    // Removes every compound that no group holds in at least `fraction` of
    // its samples with a value above 0 (every compound without groups).
    void filterByReplicates(double fraction);
    void removeSample(std::size_t index) override;

    bool hasGroup(const std::string& name) const { return groups.count(name) != 0; }
    std::size_t getNumberOfGroups() const { return groups.size(); }
    std::list<std::string> getGroupNames() const;
    const GroupMap& getGroups() const { return groups; }
    // "ERROR: No such group." for an unknown group.
    std::size_t getGroupSize(const std::string& name) const;
    std::list<std::size_t> getGroupSampleIndices(const std::string& name) const;
    // The series' values of the group's samples in member order, divided as
    // set up.
    std::vector<double> getGroupValues(const std::string& name, const CompoundSeriesType& series) const;
    // Samples whose undivided value is above 0.
    std::size_t countPositiveValues(const std::string& name, const CompoundSeriesType& series) const;

    double getGroupMean(const std::string& name, const CompoundSeriesType& series, bool excludeZeros) const;
    double getGroupMedian(const std::string& name, const CompoundSeriesType& series, bool excludeZeros) const;
    double getGroupStandardDeviation(const std::string& name, const CompoundSeriesType& series,
                                     bool excludeZeros) const;
    double getGroupStandardError(const std::string& name, const CompoundSeriesType& series,
                                 bool excludeZeros) const;
    double getGroupMaximum(const std::string& name, const CompoundSeriesType& series, bool excludeZeros) const;
    double getGroupMinimum(const std::string& name, const CompoundSeriesType& series, bool excludeZeros) const;
    // `fraction` in [0, 1], else CompoundSeriesException.
    double getGroupQuantile(const std::string& name, const CompoundSeriesType& series, double fraction,
                            bool excludeZeros) const;

    // Two-sided Student t-test with pooled variance over all values of the
    // two groups; NaN without degrees of freedom.
    double tTest(const std::string& a, const std::string& b, const CompoundSeriesType& series) const;
    // One-way analysis of variance over all groups in name order.
    double anova(const CompoundSeriesType& series) const;

protected:
    void seriesRemoved(const CompoundSeriesType& series) override;

private:
    // The group's values as the statistic selects them; sorted on request.
    std::vector<double> selectedValues(const std::string& name, const CompoundSeriesType& series,
                                       bool excludeZeros, bool dropNonFinite, bool sorted) const;

    GroupMap groups;
    const CompoundSeriesType* referenceSeries;
    bool normalizeBySampleSum;
};

extern template class ReplicateResultSeries<int, float>;

} // namespace gcms

#endif
