#ifndef GCMS_RAWDATA_STATISTICSPOOL_H
#define GCMS_RAWDATA_STATISTICSPOOL_H

// Run statistics pooled from baseline statistics one record at a time, as the
// scan-cache writer and the disk scan both compute them. Internal to
// gcms/rawdata.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/Statistics.h"
#include "gcms/rawdata/NumericSupport.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace gcms {
namespace rawdata_detail {

// The first record sets mean, variance and count, each further one is
// pooled; a record whose pooling fails is left out. The result has the pooled
// mean and sd, msd 0, nf the median of the records' nf (NaN ones left out; 0
// without any) and the pooled count of points.
class StatisticsPool {
public:
    // False when the record was left out.
    bool add(const BaselineStatistics& s)
    {
        const double count = static_cast<double>(s.numberOfPoints);
        if (empty_) {
            mean_ = s.mean;
            variance_ = s.sd * s.sd;
            count_ = count;
            empty_ = false;
        } else {
            double mean = 0;
            double variance = 0;
            try {
                mean = tools::pooledMean(mean_, count_, s.mean, count);
                variance = tools::pooledVariance(mean_, variance_, count_, s.mean, s.sd * s.sd, count, mean);
            } catch (const tools::ArithmeticException&) {
                return false;
            }
            mean_ = mean;
            variance_ = variance;
            count_ += count;
        }
        // NaN cannot be ordered for the median.
        if (!std::isnan(s.nf))
            noiseFactors_.push_back(s.nf);
        return true;
    }

    BaselineStatistics result()
    {
        BaselineStatistics r;
        r.mean = mean_;
        r.sd = std::sqrt(variance_);
        r.msd = 0;
        r.nf = noiseFactors_.empty() ? 0.0 : medianInPlace(noiseFactors_.begin(), noiseFactors_.size());
        r.numberOfPoints = saturatingCast<std::int64_t>(count_);
        return r;
    }

private:
    bool empty_ = true;
    double mean_ = 0;
    double variance_ = 0;
    double count_ = 0;
    std::vector<double> noiseFactors_;
};

} // namespace rawdata_detail
} // namespace gcms

#endif
