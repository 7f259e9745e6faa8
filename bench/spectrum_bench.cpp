/*
 * Times three operations on synthetic int/float spectra: ion clustering, centroiding and a
 * write/read round trip through a memory stream. Each benchmark builds its input before the timed
 * loop, at a size set by Arg, so that cost stays out of the figures. Throughput is worked out
 * after the loop from the iteration count.
 */
#include "gcms/model/Spectrum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

using IntSpectrum = gcms::Spectrum<int, float>;

// Nominal-mass spectrum: ions 30 .. 30+n-1 with isotope-like falling runs.
std::unique_ptr<IntSpectrum> nominalSpectrum(std::size_t n)
{
    std::mt19937 rng(7);
    std::vector<float>* ions = new std::vector<float>();
    std::vector<int>* values = new std::vector<int>();
    for (std::size_t i = 0; i < n; ++i) {
        // About one ion in five moves up by half a unit, yet the order stays ascending: 30.5 still
        // precedes 31. The fixed seed repeats the same data on each call.
        ions->push_back(30.0f + static_cast<float>(i) + ((rng() % 5 == 0) ? 0.5f : 0.0f));
        values->push_back(1 + static_cast<int>(rng() % 100000));
    }
    // The failbit turns writes to std::cout into no-ops until clear() below; without that call
    // later output there, such as the benchmark report, would be lost.
    std::cout.setstate(std::ios::failbit);   // silence construction warnings
    std::unique_ptr<IntSpectrum> s(new IntSpectrum(values, ions));
    std::cout.clear();
    return s;
}

// Profile spectrum: Gaussian peaks sampled every 0.02 m/z.
std::unique_ptr<IntSpectrum> profileSpectrum(std::size_t peaks)
{
    std::vector<float>* ions = new std::vector<float>();
    std::vector<int>* values = new std::vector<int>();
    for (std::size_t p = 0; p < peaks; ++p) {
        const double centre = 50.0 + static_cast<double>(p);
        for (int k = -10; k <= 10; ++k) {
            const double x = centre + 0.02 * k;
            ions->push_back(static_cast<float>(x));
            // Adding 1 keeps every intensity positive: k = 0 gives 100001, k = 3 gives 60654 and k
            // = 10 gives 387.
            values->push_back(1 + static_cast<int>(100000.0 * std::exp(-0.5 * (k / 3.0) * (k / 3.0))));
        }
    }
    std::unique_ptr<IntSpectrum> s(new IntSpectrum(values, ions));
    return s;
}

void BM_IonClusters(benchmark::State& state)
{
    const auto s = nominalSpectrum(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        gcms::IonClusterList clusters;
        auto fragments = s->getIonClusters(clusters, 0.0);
        benchmark::DoNotOptimize(fragments);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IonClusters)->Arg(500)->Arg(20000);

void BM_Centroid(benchmark::State& state)
{
    const auto s = profileSpectrum(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<IntSpectrum> c(s->getCentroidSpectrum(1));
        benchmark::DoNotOptimize(c.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s->size()));
}
BENCHMARK(BM_Centroid)->Arg(500);

void BM_RecordRoundTrip(benchmark::State& state)
{
    const auto s = nominalSpectrum(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
        s->write(buffer);
        IntSpectrum back = IntSpectrum::createFromStream(buffer);
        benchmark::DoNotOptimize(back.size());
    }
    // The byte count comes from this formula, not from the buffer, so it must follow any change in
    // record layout; a size of 500 gives 4036.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(36 + 8 * s->size()));
}
BENCHMARK(BM_RecordRoundTrip)->Arg(500)->Arg(100000);

} // namespace
