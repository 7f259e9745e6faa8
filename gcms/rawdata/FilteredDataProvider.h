#ifndef GCMS_RAWDATA_FILTEREDDATAPROVIDER_H
#define GCMS_RAWDATA_FILTEREDDATAPROVIDER_H

// A data provider that applies the mass correction of the cache: every mass
// it hands out is c0 + c1 x + c2 x^2 + ... of the stored mass x (evaluated
// once per listed ion of the index, in double, narrowed to float), and every
// mass asked for is translated back to the stored one. Masses that are not in
// the tables throw DataProviderException "No mapping ion found.". Without
// coefficients masses pass unchanged. Only FilteredDataProvider<int, float>
// exists.
//
// Example: coefficients (0.1, 1.0) shift every mass by 0.1 (in float
// precision); getSignal(100.1f) returns the signal stored at 100.0.

#include "gcms/rawdata/DataProvider.h"

#include <map>
#include <vector>

namespace gcms {

template <typename T, typename V>
class FilteredDataProvider : public DataProvider<T, V> {
public:
    FilteredDataProvider(const char* baseName, const std::vector<double>& coefficients);
    ~FilteredDataProvider() override;

    std::unique_ptr<std::vector<V>> getIons() override;
    // Also stored as the base's coefficients, so that a rewritten index
    // carries them; rebuilds both tables.
    void setCoefficients(const std::vector<double>& coefficients) override;
    void mapIon(V& ion) override;
    // Elements before a failing one are already mapped.
    void mapIons(V* ions, std::size_t count) override;
    void unmapIon(V& ion) override;
    void unmapIons(V* ions, std::size_t count) override;

    const std::map<V, V>& getForwardTable() const { return forward; }
    const std::map<V, V>& getBackwardTable() const { return backward; }

private:
    void buildTables(const std::vector<double>& newCoefficients);

    std::vector<double> coefficients;
    std::map<V, V> forward;
    std::map<V, V> backward;
};

extern template class FilteredDataProvider<int, float>;

} // namespace gcms

#endif
