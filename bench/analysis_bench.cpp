// From a scan cache to compounds, on the end-to-end synthetic run of the
// raw-data tests (3000 scans x 500 masses, 20 compounds, written in mode 2):
// detection over every ion plus deconvolution on a memory run, opening a
// fresh cache as a memory run (loading and the noise analysis), and ion
// chromatograms from disk and from memory.

#include "BenchSupport.h"

#include "../tests/rawdata/SyntheticRun.h"

#include "gcms/rawdata/DefaultPeakDetector.h"
#include "gcms/rawdata/GCMSAnalyzer.h"
#include "gcms/rawdata/GCMSDiskScanWriter.h"
#include "gcms/rawdata/GCMSMemoryScan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
namespace {

using benchsupport::removeCache;

std::string benchBase(const std::string& name)
{
    return benchsupport::cacheBase("analysis_bench", name);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The progress and warning lines of the library would swamp the report.
class QuietOutput {
public:
    QuietOutput() : out(std::cout.rdbuf(nullptr)), err(std::cerr.rdbuf(nullptr)) {}
    ~QuietOutput()
    {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        std::cout.clear();
        std::cerr.clear();
    }

private:
    std::streambuf* out;
    std::streambuf* err;
};

// The cache as written (without noise statistics), made once; its fresh
// index is kept so that every opening starts from it.
struct FreshCache {
    FreshCache() : base(benchBase("run"))
    {
        const rawtest::SyntheticRun run;
        gcms::GCMSDiskScanWriter writer(base.c_str(), 2);
        run.writeCentroided(writer, true);
        writer.close();
        index = readFile(base + ".idx");
    }
    ~FreshCache() { removeCache(base); }
    void reset() const { writeFile(base + ".idx", index); }
    std::string base;
    std::string index;
};

const FreshCache& cache()
{
    static const FreshCache c;
    return c;
}

void BM_AnalyzeAndDeconvoluteMemoryRun(benchmark::State& state)
{
    cache().reset();
    QuietOutput quiet;
    gcms::GCMSMemoryScan<int, float> run(cache().base.c_str(), false);
    std::size_t compounds = 0;
    for (auto _ : state) {
        gcms::GCMSAnalyzer analyzer(&run, new gcms::DefaultPeakDetector<int, float>());
        analyzer.analyze(false, 1.0f, 1.0f);
        analyzer.deconvolute();
        const std::vector<gcms::Compound<int, float>*> found = analyzer.getCompounds();
        compounds = found.size();
        for (auto* c : found)
            delete c;
    }
    state.counters["compounds"] = static_cast<double>(compounds);
}
BENCHMARK(BM_AnalyzeAndDeconvoluteMemoryRun)->Unit(benchmark::kMillisecond);

void BM_OpenFreshCacheAsMemoryRun(benchmark::State& state)
{
    QuietOutput quiet;
    for (auto _ : state) {
        state.PauseTiming();
        cache().reset();
        state.ResumeTiming();
        gcms::GCMSMemoryScan<int, float> run(cache().base.c_str(), false);
        benchmark::DoNotOptimize(run.getNoiseFactor());
    }
}
BENCHMARK(BM_OpenFreshCacheAsMemoryRun)->Unit(benchmark::kMillisecond);

template <typename Run>
void chromatograms(benchmark::State& state)
{
    QuietOutput quiet;
    Run run(cache().base.c_str());
    unsigned index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run.getSIC(index)->values->data());
        index = (index + 37) % run.getNumberOfIons();
    }
}

void BM_GetSicFromDisk(benchmark::State& state)
{
    chromatograms<gcms::GCMSDiskScan<int, float>>(state);
}
BENCHMARK(BM_GetSicFromDisk)->Unit(benchmark::kMillisecond);

void BM_GetSicFromMemory(benchmark::State& state)
{
    chromatograms<gcms::GCMSMemoryScan<int, float>>(state);
}
BENCHMARK(BM_GetSicFromMemory)->Unit(benchmark::kMicrosecond);

} // namespace
