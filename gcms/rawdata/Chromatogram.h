#ifndef GCMS_RAWDATA_CHROMATOGRAM_H
#define GCMS_RAWDATA_CHROMATOGRAM_H

// An ion chromatogram (int values) or the total ion chromatogram (double
// values) as the run classes hand it out: one value and one retention time
// per scan, in scan order, and the ion (-1 for the total ion chromatogram or
// when not given). The record owns both vectors.

#include <memory>
#include <vector>

namespace gcms {

template <typename T>
class Chromatogram {
public:
    // Takes ownership of both vectors (null stands for an empty one).
    Chromatogram(std::vector<T>* values_, std::vector<double>* times_, double ion_ = -1.0)
        : values(values_ ? values_ : new std::vector<T>()), times(times_ ? times_ : new std::vector<double>()),
          ion(ion_)
    {
    }
    // Copies both vectors.
    Chromatogram(const std::vector<T>& values_, const std::vector<double>& times_)
        : values(new std::vector<T>(values_)), times(new std::vector<double>(times_)), ion(-1.0)
    {
    }

    double getIon() const { return ion; }

    std::unique_ptr<std::vector<T>> values;
    std::unique_ptr<std::vector<double>> times;
    double ion;
};

} // namespace gcms

#endif
