/*
 * Translates masses both ways through two exact-match maps. The constructor and setCoefficients
 * fill them in buildTables, which evaluates the polynomial for the base provider's ions; the
 * mapping methods afterwards just look masses up. Keys are compared without tolerance, so a
 * corrected mass has to be passed back exactly as it was handed out.
 */
#include "gcms/rawdata/FilteredDataProvider.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/NumericSupport.h"

#include <cmath>

namespace gcms {

namespace {

[[noreturn]] void noMapping()
{
    throw DataProviderException("No mapping ion found.");
}

template <typename V>
void lookUp(const std::map<V, V>& table, V& ion)
{
    // The caller's value is overwritten after a hit, so a failed lookup leaves it as it was.
    const auto it = table.find(ion);
    if (it == table.end())
        noMapping();
    ion = it->second;
}

} // namespace

template <typename T, typename V>
FilteredDataProvider<T, V>::FilteredDataProvider(const char* baseName, const std::vector<double>& coefficients_)
    : DataProvider<T, V>(baseName)
{
    buildTables(coefficients_);
}

template <typename T, typename V>
FilteredDataProvider<T, V>::~FilteredDataProvider() = default;

template <typename T, typename V>
void FilteredDataProvider<T, V>::buildTables(const std::vector<double>& newCoefficients)
{
    // The qualified call yields the stored masses; this class's own getIons would send them
    // through the forward table.
    const std::unique_ptr<std::vector<V>> ions = DataProvider<T, V>::getIons();
    std::map<V, V> newForward;
    std::map<V, V> newBackward;
    for (V x : *ions) {
        V corrected = x;
        // No coefficients is no correction (the polynomial's empty sum would
        // map every mass to 0, unlike the same cache read without them).
        if (!newCoefficients.empty()) {
            const double xd = static_cast<double>(x);
            double sum = 0.0;
            // Element 0 is a plain offset, since pow(x, 0) is 1: (0.5, 1, 0.001) turns mass 100
            // into 0.5 + 100 + 10 = 110.5.
            for (std::size_t i = 0; i < newCoefficients.size(); ++i)
                sum += newCoefficients[i] * std::pow(xd, static_cast<double>(i));
            corrected = static_cast<V>(rawdata_detail::narrowToFloat(sum));
        }
        newForward.emplace(x, corrected);
        // A NaN (an overflowing polynomial) cannot key the backward table.
        if (corrected == corrected)
            newBackward.emplace(corrected, x);
    }
    // The members change here at the earliest, so an exception while the ions are read or the
    // tables built leaves the old ones in use.
    coefficients = newCoefficients;
    forward.swap(newForward);
    backward.swap(newBackward);
}

template <typename T, typename V>
std::unique_ptr<std::vector<V>> FilteredDataProvider<T, V>::getIons()
{
    std::unique_ptr<std::vector<V>> ions = DataProvider<T, V>::getIons();
    mapIons(ions->data(), ions->size());
    return ions;
}

template <typename T, typename V>
void FilteredDataProvider<T, V>::setCoefficients(const std::vector<double>& newCoefficients)
{
    // Tables first: if building them throws, the base keeps its former coefficients.
    buildTables(newCoefficients);
    DataProvider<T, V>::setCoefficients(newCoefficients);
}

template <typename T, typename V>
void FilteredDataProvider<T, V>::mapIon(V& ion)
{
    lookUp(forward, ion);
}

template <typename T, typename V>
void FilteredDataProvider<T, V>::mapIons(V* ions, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        lookUp(forward, ions[i]);
}

template <typename T, typename V>
void FilteredDataProvider<T, V>::unmapIon(V& ion)
{
    lookUp(backward, ion);
}

template <typename T, typename V>
void FilteredDataProvider<T, V>::unmapIons(V* ions, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        lookUp(backward, ions[i]);
}

template class FilteredDataProvider<int, float>;

} // namespace gcms
