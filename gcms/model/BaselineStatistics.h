#ifndef GCMS_MODEL_BASELINESTATISTICS_H
#define GCMS_MODEL_BASELINESTATISTICS_H

#include <cstdint>

namespace gcms {

// Noise statistics of a signal's baseline. The raw-data code fills and reads
// it; a spectrum only carries a copy along.
class BaselineStatistics {
public:
    BaselineStatistics() : mean(0), sd(0), msd(0), nf(0), numberOfPoints(0) {}
    BaselineStatistics(const double& mean_, const double& sd_, const double& msd_,
                       const double& nf_, const std::int64_t& numberOfPoints_)
        : mean(mean_), sd(sd_), msd(msd_), nf(nf_), numberOfPoints(numberOfPoints_) {}

    double mean;
    double sd;
    double msd;
    double nf;
    std::int64_t numberOfPoints;
};

} // namespace gcms

#endif
