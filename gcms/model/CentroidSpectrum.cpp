/*
 * Manages the lifetime of the extra centroid vector beside the base spectrum: copies are deep, and
 * the vector pointer is never null after construction.
 */
#include "gcms/model/CentroidSpectrum.h"

namespace gcms {

template <typename T, typename V>
CentroidSpectrum<T, V>::CentroidSpectrum(std::vector<T>* values, std::vector<V>* ions,
                                         std::vector<double>* centroidValues_)
try : Spectrum<T, V>(values, ions),
      centroidValues(centroidValues_ ? centroidValues_ : new std::vector<double>())
{
} catch (...) {
    // Reached when the base or the allocation throws; uses the parameter because the member is
    // already gone, then rethrows implicitly.
    delete centroidValues_;
}

template <typename T, typename V>
CentroidSpectrum<T, V>::CentroidSpectrum(const CentroidSpectrum& other)
    : Spectrum<T, V>(other), centroidValues(new std::vector<double>(*other.centroidValues))
{
}

template <typename T, typename V>
CentroidSpectrum<T, V>& CentroidSpectrum<T, V>::operator=(const CentroidSpectrum& other)
{
    if (&other == this)
        return *this;
    // Copied before the base is assigned, so a failed copy changes nothing here.
    std::vector<double>* copy = new std::vector<double>(*other.centroidValues);
    try {
        Spectrum<T, V>::operator=(other);
    } catch (...) {
        delete copy;
        throw;
    }
    delete centroidValues;
    centroidValues = copy;
    return *this;
}

template <typename T, typename V>
CentroidSpectrum<T, V>::~CentroidSpectrum()
{
    delete centroidValues;
}

template class CentroidSpectrum<int, float>;
template class CentroidSpectrum<int, int>;

} // namespace gcms
