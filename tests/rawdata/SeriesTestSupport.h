#ifndef TESTS_RAWDATA_SERIESTESTSUPPORT_H
#define TESTS_RAWDATA_SERIESTESTSUPPORT_H

// Hand-built compounds for the quantification series tests: a spectrum with
// one peak description per ion whose integral, quality and signal-to-noise
// the test chooses, and library compounds made from them.

#include "model/ModelTestSupport.h"
#include "support/CapturedOutput.h"

#include "gcms/library/LibrarySearch.h"
#include "gcms/model/Compound.h"
#include "gcms/model/LibraryCompound.h"
#include "gcms/model/PeakEssential.h"
#include "gcms/model/ProgressListener.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

using captured::stdoutOf;

// A library owning copies of the given compounds, in the given order.
inline std::unique_ptr<gcms::LibrarySearch<int, float> > makeLibrary(const std::vector<const LC*>& targets)
{
    std::vector<LC*> copies;
    for (const LC* t : targets)
        copies.push_back(new LC(*t));
    return std::unique_ptr<gcms::LibrarySearch<int, float> >(new gcms::LibrarySearch<int, float>(copies, true));
}

// Writes a gzip compound list and removes it with the object.
struct CompoundFile {
    std::string path;
    CompoundFile(const std::string& name, const std::vector<C*>& compounds)
        : path(modeltest::tempPath("series", name))
    {
        C::writeCompounds(compounds, path.c_str());
    }
    ~CompoundFile() { std::remove(path.c_str()); }
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;
};

// Records what it is told; answers isCanceled with `cancel`.
struct RecordingListener : gcms::ProgressListener {
    bool cancel = false;
    int canceledQuestions = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t> > progress;
    std::vector<std::string> texts;
    void setProgress(std::uint32_t done, std::uint32_t total, std::uint32_t) override
    {
        progress.emplace_back(done, total);
    }
    void setText(const std::string& text) override { texts.push_back(text); }
    bool isCanceled() override
    {
        ++canceledQuestions;
        return cancel;
    }
};

} // namespace seriestest

#endif
