#include "gcms/rawdata/IonWindowOrder.h"

#include "gcms/model/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gcms {

template <typename T, typename V>
double IonWindowOrder<T, V>::distance(const Compound<T, V>& component) const
{
    return std::fabs((byRetentionIndex ? component.getRI() : component.getRT()) - target);
}

template <typename T, typename V>
double IonWindowOrder<T, V>::integral(const Compound<T, V>& component) const
{
    // A compound with peaks but none near the ion throws; tested here, the
    // failure cannot reach the sort. One without peaks reads 0. A NaN
    // integral would not be ordered.
    const std::vector<typename Compound<T, V>::PeakType*> peaks = component.getPeaks();
    const bool near = peaks.empty() || std::any_of(peaks.begin(), peaks.end(), [&](const auto* p) {
                          return std::fabs(static_cast<float>(p->getIon() - ion)) <= 0.5f;
                      });
    const double value = near ? component.getIntegral(ion, 0.5f) : std::numeric_limits<double>::quiet_NaN();
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
}

template <typename T, typename V>
void IonWindowOrder<T, V>::sort(std::vector<Compound<T, V>*>& components) const
{
    struct Keyed {
        double distance;
        double integral;
        Compound<T, V>* component;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(components.size());
    for (Compound<T, V>* c : components)
        keyed.push_back({distance(*c), integral(*c), c});
    // NaN distances (a component without time) go last instead of breaking
    // the ordering.
    const auto rank = [](double d) { return std::isnan(d) ? std::numeric_limits<double>::infinity() : d; };
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const double da = rank(a.distance);
        const double db = rank(b.distance);
        if (da != db)
            return da < db;
        return a.integral > b.integral;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        components[i] = keyed[i].component;
}

template class IonWindowOrder<int, float>;

} // namespace gcms
