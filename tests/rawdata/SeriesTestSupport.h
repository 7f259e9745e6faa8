#ifndef TESTS_RAWDATA_SERIESTESTSUPPORT_H
#define TESTS_RAWDATA_SERIESTESTSUPPORT_H

// Hand-built compounds for the quantification series tests: a spectrum with
// one peak description per ion whose integral, quality and signal-to-noise
// the test chooses, and library compounds made from them.

#include "gcms/model/Compound.h"
#include "gcms/model/LibraryCompound.h"
#include "gcms/model/PeakEssential.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace seriestest {

typedef gcms::Compound<int, float> C;
typedef gcms::LibraryCompound<int, float> LC;
typedef gcms::PeakEssential<float> PE;

struct IonPeak {
    float ion;
    int intensity;
    double integral;
    double quality;
    double sn;
};

// Retention time in milliseconds, as the run classes give it.
inline std::unique_ptr<C> makePeakCompound(double rt, const std::vector<IonPeak>& ions, const std::string& name = "")
{
    std::vector<int> values;
    std::vector<float> mz;
    std::vector<PE*> peaks;
    for (const IonPeak& p : ions) {
        mz.push_back(p.ion);
        values.push_back(p.intensity);
        PE* d = new PE(p.ion, 10, 20, 15);
        d->setIntegral(p.integral);
        d->setQuality(p.quality);
        d->setSignalToNoise(p.sn);
        peaks.push_back(d);
    }
    std::unique_ptr<C> c(new C(rt, new std::vector<int>(values), new std::vector<float>(mz), 1.0f));
    if (!peaks.empty())
        c->setPeaks(peaks);
    c->setName(name);
    return c;
}

// A compound whose peak integrals are its intensities, of quality 0.1 and
// signal-to-noise 50.
inline std::unique_ptr<C> makeCompound(double rt, const std::vector<float>& ions, const std::vector<int>& values,
                                       const std::string& name = "")
{
    std::vector<IonPeak> peaks;
    for (std::size_t i = 0; i < ions.size(); ++i)
        peaks.push_back({ions[i], values[i], static_cast<double>(values[i]), 0.1, 50.0});
    return makePeakCompound(rt, peaks, name);
}

inline std::unique_ptr<LC> makeLibraryCompound(const C& c, const std::set<float>& userIons = {},
                                               const std::set<float>& autoIons = {})
{
    std::unique_ptr<LC> l(new LC(c, "no source"));
    l->setQuantificationIons(userIons);
    l->setAutoQuantificationIons(autoIons);
    return l;
}

} // namespace seriestest

#endif
