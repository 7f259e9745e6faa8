// Scan cache writing and reading, the signal filters, the baseline analysis
// and peak picking, on the synthetic run of the raw-data tests (6000 scans x
// 500 masses unless said otherwise).

#include "BenchSupport.h"

#include "../tests/rawdata/SyntheticRun.h"

#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/DataProvider.h"
#include "gcms/rawdata/GCMSDiskScanWriter.h"
#include "gcms/rawdata/SignalFilters.h"
#include "gcms/rawdata/SignalPeaks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Built once and shared by the benchmarks that need scans or ion chromatograms. Parameters not set
// here keep their defaults.
const rawtest::SyntheticRun& run()
{
    static const rawtest::SyntheticRun r([] {
        rawtest::RunParameters p;
        p.scans = 6000;
        p.compounds = 40;
        return p;
    }());
    return r;
}

using benchsupport::removeCache;

std::string benchBase(const std::string& name)
{
    return benchsupport::cacheBase("rawdata_bench", name);
}

// The run's scans, made once; modes 0 and 2 leave them as they are.
std::vector<std::vector<int>>& scanValues()
{
    // Held as non-const because addScan takes pointers to non-const vectors. A mode that changes
    // its input must be given copies, as BM_ProfileScanModeOne does; otherwise later benchmarks
    // would see altered scans.
    static std::vector<std::vector<int>> values = [] {
        std::vector<std::vector<int>> v;
        for (std::uint32_t s = 0; s < run().parameters().scans; ++s)
            v.push_back(run().scanCounts(s));
        return v;
    }();
    return values;
}

// Writes the whole run as one cache. With share set, the first scan brings the masses and the
// later ones refer to the position addScan returned for it; without it, each scan passes position
// 0 and writes its own.
void writeRun(const std::string& base, int mode, bool share)
{
    gcms::GCMSDiskScanWriter writer(base.c_str(), mode);
    std::vector<float> masses = run().massAxis();
    std::streampos shared(0);
    for (std::uint32_t s = 0; s < scanValues().size(); ++s) {
        std::vector<int>& values = scanValues()[s];
        const std::streampos p =
            writer.addScan(s, run().retentionTime(s), &masses, &values, share ? shared : std::streampos(0), -1.0);
        // Only scan 0 sets the position. Taking it from later scans would chain each scan to the
        // one before instead of to the first.
        if (s == 0)
            shared = p;
    }
    // Ends the writing before a caller opens the cache for reading or removes it.
    writer.close();
}

void BM_WriteRunModeTwoSharedMasses(benchmark::State& state)
{
    // Makes the scans before timing starts; otherwise the first iteration would include generating
    // 6000 of them.
    scanValues();
    const std::string base = benchBase("write");
    // Iterations write to the same base name, so one removal after the loop is enough.
    for (auto _ : state)
        writeRun(base, 2, true);
    removeCache(base);
    // Counts scans, so the report shows scans per second: 6000 for each iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scanValues().size()));
}
BENCHMARK(BM_WriteRunModeTwoSharedMasses)->Unit(benchmark::kMillisecond);

void BM_WriteRunModeZeroOwnMasses(benchmark::State& state)
{
    // Same preparation as in the shared-mass benchmark, so the two differ in mode and in how
    // masses are stored.
    scanValues();
    const std::string base = benchBase("write0");
    for (auto _ : state)
        writeRun(base, 0, false);
    removeCache(base);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scanValues().size()));
}
BENCHMARK(BM_WriteRunModeZeroOwnMasses)->Unit(benchmark::kMillisecond);

void BM_ProfileScanModeOne(benchmark::State& state)
{
    std::vector<float> mz;
    std::vector<int> values;
    // Adding 0.5 before the cast rounds the centre to the nearest scan, where this compound's
    // signal is highest.
    const std::uint32_t apexScan = static_cast<std::uint32_t>(run().compounds()[0].centre + 0.5);
    run().profileScan(apexScan, 24, mz, values);
    const std::string base = benchBase("profile");
    gcms::GCMSDiskScanWriter writer(base.c_str(), 1);
    std::uint32_t scan = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // In this mode addScan may shrink the vectors it is given, so each iteration needs the
        // full scan again. The copies are made with the clock stopped.
        std::vector<float> m = mz;
        std::vector<int> v = values;
        state.ResumeTiming();
        // One writer serves all iterations, so the scan number has to move on with each call and
        // the cache grows as the loop runs.
        writer.addScan(scan++, 1.0, &m, &v, std::streampos(0), -1.0);
        // Read after the call: the size now tells how many points were left, to be set against the
        // "points" counter.
        kept = v.size();
    }
    writer.removeFiles();
    state.counters["points"] = static_cast<double>(values.size());
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_ProfileScanModeOne)->Unit(benchmark::kMicrosecond);

// Caches written once for the reading benchmarks: mode 2 with shared masses
// and mode 0 with every scan's own masses.
const std::string& readCache(bool share)
{
    // Both caches are written on the first call, whichever one is asked for. That call comes
    // before the timing loop, so neither reading benchmark is charged for it.
    static const std::string shared = [] {
        const std::string b = benchBase("read_shared");
        writeRun(b, 2, true);
        return b;
    }();
    static const std::string own = [] {
        const std::string b = benchBase("read_own");
        writeRun(b, 0, false);
        return b;
    }();
    return share ? shared : own;
}

// The destructor of this global object runs at normal program end, when the reading benchmarks are
// done with the files. It builds the names through benchBase() because readCache() would write
// both caches just to delete them if no reading benchmark had run.
struct RemoveReadCaches {
    ~RemoveReadCaches()
    {
        removeCache(benchBase("read_shared"));
        removeCache(benchBase("read_own"));
    }
} removeReadCaches;

void BM_IonChromatogram(benchmark::State& state)
{
    gcms::DataProvider<int, float> provider(readCache(state.range(0) != 0).c_str());
    const std::uint32_t scans = static_cast<std::uint32_t>(scanValues().size());
    const float ion = run().compounds()[0].baseIon;
    std::vector<int> chromatogram(scans);
    for (auto _ : state) {
        for (std::uint32_t s = 0; s < scans; ++s) {
            // The provider works on a current scan, so the move has to come before the signal is
            // asked for.
            provider.moveToScan(s);
            chromatogram[s] = provider.getSignal(ion);
        }
        benchmark::DoNotOptimize(chromatogram.data());
    }
    state.SetLabel(state.range(0) ? "shared masses" : "own masses");
}
BENCHMARK(BM_IonChromatogram)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReadScans(benchmark::State& state)
{
    gcms::DataProvider<int, float> provider(readCache(state.range(0) != 0).c_str());
    const std::uint32_t scans = static_cast<std::uint32_t>(scanValues().size());
    for (auto _ : state) {
        for (std::uint32_t s = 0; s < scans; ++s) {
            provider.moveToScan(s);
            const std::uint32_t n = provider.getNumberOfValues();
            // The second index is the last one included: 500 values are read as 0 to 499. The
            // count is unsigned, so a scan must hold at least one value for n - 1 to be valid.
            const std::unique_ptr<int[]> v = provider.getSignals(0, n - 1);
            const std::unique_ptr<float[]> m = provider.getMasses(0, n - 1);
            benchmark::DoNotOptimize(v.get());
            benchmark::DoNotOptimize(m.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * scans);
    state.SetLabel(state.range(0) ? "shared masses" : "own masses");
}
BENCHMARK(BM_ReadScans)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Each call returns two new 4 MB vectors. With glibc's defaults their pages
// are fresh every time, and on a virtual machine the page faults cost more
// than the filters; argument 1 lets the allocator keep freed pages (the case
// of a program that filters many signals), argument 0 leaves the defaults.
void BM_SmoothAndDerivative(benchmark::State& state)
{
    const bool keepPages = state.range(0) != 0;
    if (keepPages) {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
    }
    rawtest::Random random(3);
    std::vector<int> x(1000000);
    for (int& v : x)
        v = static_cast<int>(random.poisson(20.0)) + static_cast<int>(random.below(100000));
    for (auto _ : state) {
        // Both results live until the end of the iteration, so two buffers are held at once and
        // both are released before the next round.
        const auto s = tools::savitzkyGolaySmooth(x);
        const auto d = tools::savitzkyGolayDerivative(x);
        benchmark::DoNotOptimize(s->data());
        benchmark::DoNotOptimize(d->data());
    }
    // mallopt acts on the whole process, so without this the benchmarks that follow would run
    // under the changed settings.
    if (keepPages) {
        // Back to glibc's initial values.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
    state.SetLabel(keepPages ? "freed pages kept" : "fresh pages");
}
BENCHMARK(BM_SmoothAndDerivative)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BaselineStatistics(benchmark::State& state)
{
    rawtest::Random random(4);
    std::vector<double> x(10000);
    for (double& v : x)
        v = static_cast<double>(random.poisson(20.0));
    for (auto _ : state) {
        const gcms::BaselineStatistics s = gcms::calculateBaselineStatistics(x, 25);
        // Using one field of the result is enough to keep the compiler from dropping the
        // calculation.
        benchmark::DoNotOptimize(s.nf);
    }
}
BENCHMARK(BM_BaselineStatistics)->Unit(benchmark::kMicrosecond);

// The derivative-gated analysis as the default detector runs it on every
// ion chromatogram: the smoothed counts, their float derivative, window 15.
void BM_GatedBaselineStatistics(benchmark::State& state)
{
    const std::uint32_t ions = 50;
    std::vector<std::vector<int>> smoothed;
    std::vector<std::vector<float>> derivatives;
    for (std::uint32_t k = 0; k < ions; ++k) {
        // Takes evenly spaced masses: with 500 masses the step is 500 / 50 = 10, giving indices 0,
        // 10, up to 490. More ions than masses would make the step 0 and repeat the first mass.
        const std::vector<int> x = run().ionCounts(k * (run().parameters().masses / ions));
        smoothed.push_back(*tools::savitzkyGolaySmooth(x));
        // The counts are converted first so that the derivative is computed in float, while the
        // smoothed signal comes from the integer counts.
        derivatives.push_back(*tools::savitzkyGolayDerivative(std::vector<float>(x.begin(), x.end())));
    }
    for (auto _ : state) {
        for (std::uint32_t k = 0; k < ions; ++k) {
            const gcms::BaselineStatistics s = gcms::calculateBaselineStatistics(smoothed[k], derivatives[k], 15);
            benchmark::DoNotOptimize(s.nf);
        }
    }
    // Makes the rate ions per second, as each iteration analyses 50 signals.
    state.SetItemsProcessed(state.iterations() * ions);
}
BENCHMARK(BM_GatedBaselineStatistics)->Unit(benchmark::kMicrosecond);

void BM_FindSignalPeaks(benchmark::State& state)
{
    const bool given = state.range(0) != 0;
    const rawtest::SyntheticCompound& c = run().compounds()[0];
    // The position of the base ion in the ion list also selects its entry in massIndices. The
    // comparison is exact, so baseIon must be one of the listed values; otherwise k would point
    // past the end.
    const std::size_t k = std::find(c.ions.begin(), c.ions.end(), c.baseIon) - c.ions.begin();
    const std::vector<int> x = run().ionCounts(c.massIndices[k]);
    const gcms::BaselineStatistics baseline = gcms::calculateBaselineStatistics(x, 25);
    std::size_t found = 0;
    for (auto _ : state) {
        // A null pointer leaves the baseline to findSignalPeaks. The difference between the two
        // arguments therefore shows what a baseline computed beforehand saves.
        const auto peaks = gcms::findSignalPeaks(x, 10.0, -5.0, 3.0, false, given ? &baseline : nullptr);
        found = peaks.size();
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["peaks"] = static_cast<double>(found);
    state.SetLabel(given ? "baseline given" : "baseline computed");
}
BENCHMARK(BM_FindSignalPeaks)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
