#ifndef GCMS_MODEL_REDUCEDFRAGMENT_H
#define GCMS_MODEL_REDUCEDFRAGMENT_H

#include <list>
#include <utility>

namespace gcms {

// One ion cluster: (m/z, intensity) entries in ascending m/z. The types are
// fixed whatever the spectrum's own types are.
typedef std::list<std::pair<float, int> > IonCluster;
typedef std::list<IonCluster> IonClusterList;

} // namespace gcms

// One ion cluster of a reduced spectrum, reduced to its main m/z, summed
// intensity, intensity-weighted m/z and the shape around its maximum.
class reducedFragment {
public:
    explicit reducedFragment(const std::list<std::pair<float, int> >& cluster);

    float getFrag() const { return frag; }
    double getIntensity() const { return intensity; }
    double getCentroid() const { return centroid; }
    int getFollowingCount() const { return following; }
    int getPrecedingCount() const { return preceding; }
    double getMaxIntensity() const { return maxIntensity; }
    // A NaN intensity counts as "has intensity", like any other non-zero sum.
    bool hasIntensity() const { return !(intensity == 0.0); }

private:
    float frag;
    double intensity;
    double centroid;
    int following;
    int preceding;
    double maxIntensity;
};

#endif
