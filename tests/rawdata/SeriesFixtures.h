#ifndef TESTS_RAWDATA_SERIESFIXTURES_H
#define TESTS_RAWDATA_SERIESFIXTURES_H

// Three target compounds a minute and more apart, so that each sample
// compound falls into the retention window of its own target only, and a
// compound unlike any of them. Sample compounds repeat a target's spectrum
// with the peak integrals a test chooses.

#include "SeriesTestSupport.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace seriestest {

struct Spec {
    const char* name;
    double rt; // ms
    std::vector<float> ions;
    std::vector<int> values;
    std::set<float> quantificationIons;
};

const Spec kA{"A", 600000.0, {45.0f, 73.0f, 75.0f, 147.0f}, {80, 1000, 150, 400}, {73.0f, 147.0f}};
const Spec kB{"B", 700000.0, {73.0f, 117.0f, 131.0f, 191.0f}, {200, 1000, 100, 600}, {117.0f, 191.0f}};
const Spec kC{"C", 800000.0, {73.0f, 147.0f, 204.0f, 217.0f}, {300, 100, 1000, 500}, {204.0f}};
const Spec kUnlike{"unlike", 650000.0, {39.0f, 51.0f, 65.0f, 91.0f}, {200, 100, 300, 1000}, {}};

// The spec's spectrum with one peak per ion: integral as given in
// `integrals`, else the ion's intensity; quality 0.1, signal-to-noise 50.
inline std::unique_ptr<C> sampleOf(const Spec& s, const std::map<float, double>& integrals = {},
                                   double rtShift = 0.0)
{
    std::vector<IonPeak> peaks;
    for (std::size_t i = 0; i < s.ions.size(); ++i) {
        const auto it = integrals.find(s.ions[i]);
        peaks.push_back({s.ions[i], s.values[i], it != integrals.end() ? it->second : double(s.values[i]), 0.1,
                         50.0});
    }
    return makePeakCompound(s.rt + rtShift, peaks, s.name);
}

inline std::unique_ptr<LC> targetOf(const Spec& s)
{
    return makeLibraryCompound(*sampleOf(s), s.quantificationIons);
}

// A library of the three targets; find them by name.
inline std::unique_ptr<gcms::LibrarySearch<int, float> > targetLibrary()
{
    auto a = targetOf(kA);
    auto b = targetOf(kB);
    auto c = targetOf(kC);
    return makeLibrary({a.get(), b.get(), c.get()});
}

// Plain pointers for the writer and the series; the unique pointers own.
inline std::vector<C*> pointers(const std::vector<std::unique_ptr<C> >& owned)
{
    std::vector<C*> v;
    for (const auto& c : owned)
        v.push_back(c.get());
    return v;
}

} // namespace seriestest

#endif
