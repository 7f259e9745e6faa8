#ifndef GCMS_RAWDATA_IONWINDOWORDER_H
#define GCMS_RAWDATA_IONWINDOWORDER_H

// The order in which an ion scan tries deconvolved components: nearest to
// the target first, measured as retention-index distance in index mode and
// retention-time distance in time mode; at equal distance the larger
// integral at the ion (tolerance 0.5) first; otherwise the given order.
// Each component is measured once, before sorting, so the order is a strict
// weak ordering whatever the components hold; a component without peaks
// reads an integral of 0, one whose peaks all lie away from the ion ranks
// below any integral, and one without a time or index comes last.
//
// Example: target 600000 ms, ion 73 in time mode; components at 599000 ms
// (integral 10), 601000 ms (integral 50) and 610000 ms: 601000, 599000,
// 610000. Instantiated for <int,float>.

#include "gcms/model/Compound.h"

#include <vector>

namespace gcms {

template <typename T, typename V>
class IonWindowOrder {
public:
    IonWindowOrder(double target, float ion, bool byRetentionIndex)
        : target(target), ion(ion), byRetentionIndex(byRetentionIndex)
    {
    }

    // Sorts the components as described above (stable).
    void sort(std::vector<Compound<T, V>*>& components) const;

    double distance(const Compound<T, V>& component) const;
    // The integral at the ion (0 without peaks); -infinity when the
    // component's peaks all lie away from the ion (or it is NaN).
    double integral(const Compound<T, V>& component) const;

private:
    double target;
    float ion;
    bool byRetentionIndex;
};

extern template class IonWindowOrder<int, float>;

} // namespace gcms

#endif
