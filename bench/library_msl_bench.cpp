// MSL text into the library file and into the in-memory library, its export,
// and the searches of the in-memory and impure-spectrum libraries, on 10 000
// generated compounds of 100 peaks. Figures per compound are the
// "per_compound" counters (seconds).

#include "BenchSupport.h"

#include "gcms/library/AMSLibrary.h"
#include "gcms/library/LibrarySearch.h"
#include "gcms/library/SQLLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const int kCompounds = 10000;
// Must stay at or below 631, the number of different m/z values generated() can draw; above that
// its loop would not end.
const int kPeaks = 100;

struct Generated {
    std::string folder;
    std::string msl;
};

// Records in the common layout: 100 distinct m/z between 70 and 700 with a
// base peak of 999, RIs between 1000 and 1050 (one retention window), five
// groups to a line.
const Generated& generated()
{
    // Runs once, on the first call. The stream is closed when the lambda returns, so the text is
    // complete on disk before a caller can open it.
    static Generated g = [] {
        Generated out;
        out.folder = benchsupport::scratchFolder("gcms_library_msl_bench");
        out.msl = out.folder + "/bench.msl";
        std::ofstream file(out.msl);
        std::mt19937 rng(7);
        for (int r = 0; r < kCompounds; ++r) {
            std::set<int> ions;
            while (int(ions.size()) < kPeaks)
                ions.insert(70 + int(rng() % 631));
            // The index advances by 0.5 per record and repeats after 100: record 37 gets 1018.5,
            // record 99 gets 1049.5. The time is 5.1234 to 44.1234.
            file << "NAME:Compound " << r << "\nCASNO:" << 1000 + r << "-00-1\nRI:"
                 << 1000 + (r % 100) / 2 << "." << (r % 2) * 5 << "\nRT:" << 5 + r % 40
                 << ".1234\nCOMMENTS:generated record " << r
                 << "\nSOURCE:bench\nNUM PEAKS:" << kPeaks;
            int k = 0;
            // Position, not m/z, of the base peak. The others get 1 to 998, so the 999 is the
            // single maximum.
            const int base = int(rng() % kPeaks);
            for (int ion : ions) {
                // The break comes before a group, so the first one also ends the NUM PEAKS line;
                // 100 peaks fill 20 lines.
                file << (k % 5 == 0 ? "\n" : " ") << "(" << ion << " "
                     << (k == base ? 999 : 1 + int(rng() % 998)) << ")";
                ++k;
            }
            // Ends the last line of peaks and adds the blank line between records.
            file << "\n\n";
        }
        return out;
    }();
    return g;
}

// Runs f with std::cout in a failed state, which turns insertions into no-ops. Calls must not be
// nested: the clear() of an inner call would let the rest of the outer one print.
template <typename F>
void quietly(F f)
{
    std::cout.setstate(std::ios::failbit); // progress and model warnings
    f();
    std::cout.clear();
}

// Shared by the benchmarks whose iteration handles all kCompounds once. The counter is time /
// (iterations * kCompounds), so an iteration of 1 s reads as 0.0001 s.
void perCompound(benchmark::State& state)
{
    state.counters["per_compound"] = benchmark::Counter(
        double(kCompounds), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const gcms::LibrarySearch<int, float>& library()
{
    // Filled on the first call and kept until the program ends. Callers fetch it before their
    // loop, which keeps this import out of their figures. Being static, lib needs no capture in
    // the lambda.
    static std::unique_ptr<gcms::LibrarySearch<int, float> > lib;
    if (!lib)
        quietly([] { lib.reset(gcms::LibrarySearch<int, float>::importMSL(generated().msl.c_str())); });
    return *lib;
}

void BM_ImportNistMSL(benchmark::State& state)
{
    const std::string path = generated().folder + "/import.lbr";
    for (auto _ : state) {
        // Each iteration imports into a new file. The library object of the previous iteration is
        // already destroyed here, as it lives inside the loop body.
        std::filesystem::remove(path);
        gcms::SQLLibrary lib(path.c_str());
        quietly([&] { benchmark::DoNotOptimize(lib.importNistMSL(generated().msl.c_str())); });
    }
    perCompound(state);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ImportNistMSL)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportMSL(benchmark::State& state)
{
    // Called for its side effect: the text file gets written now, not within the first timed
    // iteration.
    generated();
    for (auto _ : state) {
        // Declared inside the loop, so freeing the imported library counts towards the time as
        // well.
        std::unique_ptr<gcms::LibrarySearch<int, float> > lib;
        quietly([&] { lib.reset(gcms::LibrarySearch<int, float>::importMSL(generated().msl.c_str())); });
        benchmark::DoNotOptimize(lib->size());
    }
    perCompound(state);
}
BENCHMARK(BM_ImportMSL)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportMSL(benchmark::State& state)
{
    const gcms::LibrarySearch<int, float>& lib = library();
    const std::string path = generated().folder + "/export.msl";
    // The benchmark argument, 0, 1 or 2, goes straight to exportMSL as its mode; each iteration
    // writes to the same path.
    const int mode = int(state.range(0));
    for (auto _ : state)
        quietly([&] { lib.exportMSL(path.c_str(), mode); });
    perCompound(state);
}
BENCHMARK(BM_ExportMSL)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The query is a library compound: every compound lies in its RI window.
void BM_LibrarySearch(benchmark::State& state)
{
    const gcms::LibrarySearch<int, float>& lib = library();
    const gcms::LibraryCompound<int, float>* query = lib.getCompoundByName("Compound 4321");
    std::size_t hits = 0;
    for (auto _ : state)
        hits = lib.search(query, 1.0f).size();
    // perCompound() divides by kCompounds, so its figure holds only if the search returned all 10
    // 000 compounds. Changing the generated retention indices can break this.
    if (hits != std::size_t(kCompounds))
        state.SkipWithError("not every compound in the retention window");
    perCompound(state);
}
BENCHMARK(BM_LibrarySearch)->Unit(benchmark::kMillisecond);

// A query of 30 peaks: the 30 strongest of one library compound.
std::unique_ptr<gcms::Compound<int, float> > amsQuery(const gcms::LibraryCompound<int, float>& c)
{
    // Intensity comes first in the pair, so the default pair order ranks by intensity and then by
    // m/z.
    std::vector<std::pair<int, float> > peaks;
    for (std::size_t k = 0; k < c.size(); ++k)
        peaks.push_back({c.getValues()->at(k), c.getIons()->at(k)});
    // Sorting through reverse iterators leaves the strongest peak at the front.
    std::sort(peaks.rbegin(), peaks.rend());
    // Needs a compound of at least 30 peaks; a shorter one would be padded with peaks of intensity
    // 0 at m/z 0.
    peaks.resize(30);
    // Picking by intensity lost the m/z order, which is restored before the peaks are split into
    // two parallel vectors.
    std::sort(peaks.begin(), peaks.end(),
              [](const std::pair<int, float>& a, const std::pair<int, float>& b) {
                  return a.second < b.second;
              });
    std::vector<int>* values = new std::vector<int>();
    std::vector<float>* ions = new std::vector<float>();
    for (const auto& p : peaks) {
        values->push_back(p.first);
        ions->push_back(p.second);
    }
    std::unique_ptr<gcms::Compound<int, float> > q(
        new gcms::Compound<int, float>(c.getRT(), values, ions, 1.0f));
    // Takes over the compound's own retention index, so the query sits exactly on its source.
    q->setRI(c.getRI());
    return q;
}

// Builds a new library from a copy of each compound, leaving the objects held by library() with
// their owner. The caller owns the result.
gcms::AMSLibrary<int, float>* amsLibrary()
{
    std::vector<gcms::LibraryCompound<int, float>*> copies;
    for (const gcms::LibraryCompound<int, float>* c : library().getCompounds())
        copies.push_back(new gcms::LibraryCompound<int, float>(*c));
    return new gcms::AMSLibrary<int, float>(copies);
}

// The first search centroids every library compound; later ones reuse that.
void BM_AMSSearchFirst(benchmark::State& state)
{
    std::unique_ptr<gcms::Compound<int, float> > q =
        amsQuery(*library().getCompoundByName("Compound 4321"));
    // A library has just one first search, so each iteration needs a new one. Copying the 10 000
    // compounds happens while the clock is stopped.
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<gcms::AMSLibrary<int, float> > ams(amsLibrary());
        state.ResumeTiming();
        quietly([&] { benchmark::DoNotOptimize(ams->search(q.get(), 1.0f).size()); });
        state.PauseTiming();
        // Freed by hand while timing is paused; left to the end of the scope, the destruction
        // would be timed.
        ams.reset();
        state.ResumeTiming();
    }
    perCompound(state);
}
BENCHMARK(BM_AMSSearchFirst)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AMSSearch(benchmark::State& state)
{
    std::unique_ptr<gcms::AMSLibrary<int, float> > ams(amsLibrary());
    std::unique_ptr<gcms::Compound<int, float> > q =
        amsQuery(*library().getCompoundByName("Compound 4321"));
    // Untimed first search, so that the loop measures the later, cheaper ones.
    quietly([&] { ams->search(q.get(), 1.0f); });
    std::size_t hits = 0;
    for (auto _ : state)
        quietly([&] { hits = ams->search(q.get(), 1.0f).size(); });
    benchmark::DoNotOptimize(hits);
    perCompound(state);
}
BENCHMARK(BM_AMSSearch)->Unit(benchmark::kMillisecond);

} // namespace
