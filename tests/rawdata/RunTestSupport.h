#ifndef TESTS_RAWDATA_RUNTESTSUPPORT_H
#define TESTS_RAWDATA_RUNTESTSUPPORT_H

// What the tests of the run classes, the selector and the analyser share: a
// progress listener that records its calls and can cancel, synthetic runs
// written as caches, and chromatograms as vectors.

#include "RawDataTestSupport.h"
#include "SyntheticRun.h"

#include "gcms/model/ProgressListener.h"
#include "gcms/rawdata/Chromatogram.h"
#include "gcms/rawdata/GCMSDiskScanWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rawtest {

class RecordingListener : public gcms::ProgressListener {
public:
    void setProgress(std::uint32_t done, std::uint32_t total, std::uint32_t) override
    {
        calls.emplace_back(done, total);
    }
    void setText(const std::string&) override {}
    // True from the cancelAfter-th question on (never when negative).
    bool isCanceled() override { return cancelAfter >= 0 && ++questions > cancelAfter; }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
    int cancelAfter = -1;
    int questions = 0;
};

// The synthetic run's centroided scans in the given mode, each scan after
// the first sharing scan 0's masses (mode 1 ignores sharing).
inline void writeRun(const SyntheticRun& run, const std::string& base, int mode)
{
    gcms::GCMSDiskScanWriter writer(base.c_str(), mode);
    run.writeCentroided(writer, true);
    writer.close();
}

inline RunParameters smallRunParameters(std::uint64_t seed = 1)
{
    RunParameters p;
    p.scans = 600;
    p.masses = 60;
    p.compounds = 5;
    p.seed = seed;
    return p;
}

template <typename T>
std::vector<T> valuesOf(const std::unique_ptr<gcms::Chromatogram<T>>& c)
{
    return *c->values;
}

} // namespace rawtest

#endif
