#ifndef GCMS_MODEL_CENTROIDSPECTRUM_H
#define GCMS_MODEL_CENTROIDSPECTRUM_H

#include "gcms/model/Spectrum.h"

#include <vector>

namespace gcms {

// A spectrum with one extra value per centroid, supplied by the producer
// (the raw-data code's peak-based centroiding). Instantiated for <int,float>
// and <int,int>.
template <typename T, typename V>
class CentroidSpectrum : public Spectrum<T, V> {
public:
    // Takes ownership of all three vectors (null stands for empty); when the
    // spectrum part throws, all three are released.
    CentroidSpectrum(std::vector<T>* values, std::vector<V>* ions, std::vector<double>* centroidValues);
    CentroidSpectrum(const CentroidSpectrum& other);
    CentroidSpectrum& operator=(const CentroidSpectrum& other);
    ~CentroidSpectrum() override;

    const std::vector<double>* getCentroidValues() const { return centroidValues; }

private:
    std::vector<double>* centroidValues;
};

} // namespace gcms

#endif
