/*
 * Times the import of an SDF file into a gcms::SQLLibrary file and three kinds of search on the
 * result: by name, by formula and by spectrum. generated() writes the SDF once and keeps the same
 * peaks and retention indices in memory; importInto() turns the SDF into a library file, and
 * BM_SpectrumSearch builds its queries from the values in memory. The data and the shared search
 * library are function-local statics made on first use, so each benchmark reaches for them before
 * its timing loop; a first use inside the loop would be counted as search or import time.
 */
#include "BenchSupport.h"

#include "gcms/library/SQLLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kRecords = 10000;
const int kPeaks = 100;
const int kAtoms = 20;

struct Generated {
    std::string folder;
    std::string sdf;
    std::vector<std::vector<std::pair<int, int> > > peaks; // per record
    std::vector<int> ri;
};

// 33 isotope-like falling runs of three ions and one lone ion per record, at
// random places between m/z 70 and 700; a ring of 20 atoms.
const Generated& generated()
{
    static Generated g = [] {
        Generated out;
        out.folder = benchsupport::scratchFolder("gcms_library_bench");
        out.sdf = out.folder + "/bench.sdf";
        std::ofstream file(out.sdf);
        file.imbue(std::locale::classic());
        // The fixed seed, with plain remainders instead of library distributions, gives the same
        // records on each run, so timings stay comparable.
        std::mt19937 rng(11);
        for (int r = 0; r < kRecords; ++r) {
            std::set<int> starts;
            // Starts lie 3 apart, so runs of s, s + 1 and s + 2 cannot overlap. There are 210
            // possible starts; asking for more than that would never end.
            while (starts.size() < 33)
                starts.insert(70 + int(rng() % 210) * 3);
            std::vector<std::pair<int, int> > peaks;
            for (int s : starts) {
                // A top of 200 gives the run 200, 66 and 11.
                const int top = 200 + int(rng() % 800);
                peaks.push_back({s, top});
                peaks.push_back({s + 1, top / 3});
                peaks.push_back({s + 2, top / 20 + 1});
            }
            // This ion shares its m/z grid with the middle ions (71, 74, 77, ...), so a record can
            // hold one m/z twice. It is appended last, hence the sort; in a tie the weaker
            // intensity, 5, comes first.
            peaks.push_back({71 + int(rng() % 200) * 3, 5});
            std::sort(peaks.begin(), peaks.end());
            out.peaks.push_back(peaks);
            out.ri.push_back(800 + int(rng() % 2500));

            file << "Compound " << r << "\n  bench\n\n";
            char counts[64];
            std::snprintf(counts, sizeof counts, "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n",
                          kAtoms, kAtoms);
            file << counts;
            for (int a = 0; a < kAtoms; ++a)
                file << "    " << a << ".1234   -" << a
                     << ".5678    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n";
            // The remainder closes the ring: atom 20 is bonded to 20 % 20 + 1 = 1.
            for (int a = 1; a <= kAtoms; ++a)
                file << "  " << a << "  " << (a % kAtoms) + 1 << "  1  0  0  0  0\n";
            file << "M  END\n>  <NAME>\nCompound " << r << "\n\n>  <SYNONYMS>\nSyn A " << r
                 << "\nSyn B " << r << "\n\n>  <FORMULA>\nC" << (r % 40 + 1) << "H"
                 << (r % 83 + 2) << "O" << (r % 7) << "\n\n>  <MW>\n" << 100 + r % 500
                 << "\n\n>  <CASNO>\n" << 1000 + r << "-00-1\n\n>  <ID>\n" << r
                 << "\n\n>  <ESTIMATED KOVATS RI>\n" << out.ri.back()
                 << "\n\n>  <MASS SPECTRAL PEAKS>\n";
            for (const auto& p : peaks)
                file << p.first << " " << p.second << "\n";
            file << "\n$$$$\n";
        }
        return out;
    }();
    return g;
}

std::string importInto(const std::string& path)
{
    // Starts from an absent file, so a repeated import does not add to the records of an earlier
    // one.
    std::filesystem::remove(path);
    gcms::SQLLibrary lib(path.c_str());
    std::cout.setstate(std::ios::failbit); // progress lines
    lib.importNistSDF(generated().sdf.c_str());
    // Must follow the import: until the failbit is cleared, whatever is sent to std::cout is
    // dropped.
    std::cout.clear();
    return path;
}

// The library the searches run on, imported once.
const std::string& searchLibrary()
{
    static const std::string path = importInto(generated().folder + "/search.lbr");
    return path;
}

// The inverted rate is time / (iterations * kRecords): one import of 2 s reads as 0.0002 s.
// Removing an old library file is part of the timed call.
void BM_ImportSdf(benchmark::State& state)
{
    const std::string path = generated().folder + "/import.lbr";
    for (auto _ : state)
        importInto(path);
    // Seconds per imported compound.
    state.counters["per_compound"] = benchmark::Counter(
        double(kRecords), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ImportSdf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchByName(benchmark::State& state)
{
    // The search text leaves out the first letter, so it lies inside the names, not at their
    // start. It occurs in compounds 99, 990 to 999 and 9900 to 9999, 111 names.
    gcms::SQLLibrary lib(searchLibrary().c_str());
    std::size_t found = 0;
    for (auto _ : state)
        found += lib.searchByName("ompound 99")->size();
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_SearchByName)->Unit(benchmark::kMillisecond);

void BM_SearchByFormula(benchmark::State& state)
{
    // One record has this formula, r = 11: 11 % 40 + 1 = 12, 11 % 83 + 2 = 13 and 11 % 7 = 4. The
    // three cycles next meet 23240 records later.
    gcms::SQLLibrary lib(searchLibrary().c_str());
    std::size_t found = 0;
    for (auto _ : state)
        found += lib.searchByFormula("C12H13O4")->size();
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_SearchByFormula)->Unit(benchmark::kMillisecond);

void BM_SpectrumSearch(benchmark::State& state)
{
    gcms::SQLLibrary lib(searchLibrary().c_str());
    const Generated& g = generated();
    std::vector<std::unique_ptr<gcms::Compound<int, float> > > queries;
    for (int r = 0; r < 50; ++r) {
        // Spreads the 50 queries over the library: records 0, 197, 394 and so on up to 9653, none
        // taken twice.
        const int k = (r * 197) % kRecords;
        std::vector<int>* values = new std::vector<int>();
        std::vector<float>* ions = new std::vector<float>();
        for (const auto& p : g.peaks[k]) {
            ions->push_back(float(p.first));
            values->push_back(p.second);
        }
        queries.emplace_back(new gcms::Compound<int, float>(-1, values, ions, 1.0f));
        // Five units off the record's own index, so the query does not match it exactly in
        // retention.
        queries.back()->setRI(g.ri[k] + 5);
    }
    std::size_t hits = 0, q = 0;
    for (auto _ : state) {
        hits += lib.search(queries[q].get(), 1.0f).size();
        // Cycles through the queries, since the number of iterations is chosen by the benchmark
        // library and can exceed 50.
        q = (q + 1) % queries.size();
    }
    state.counters["hits_per_search"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_SpectrumSearch)->Unit(benchmark::kMillisecond);

} // namespace
