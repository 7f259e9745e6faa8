/*
 * Times three operations on compounds: writing a list to a stream and reading it back, reducing a
 * profile to centroids, and merging a second spectrum into a library entry. Two builders make the
 * inputs from fixed formulas, so repeated runs measure the same data. Inputs are built before the
 * timed loops, while results are created and destroyed inside them, so their cleanup counts
 * towards the times.
 */
#include "gcms/model/LibraryCompound.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

using gcms::Compound;
using gcms::LibraryCompound;
using gcms::PeakEssential;

namespace {

typedef Compound<int, float> C;
typedef LibraryCompound<int, float> L;

// A unit-mass spectrum with one peak description per ion.
std::unique_ptr<C> makeCompound(int ions, double rt, float shift = 0.0f)
{
    std::unique_ptr<std::vector<float> > mz(new std::vector<float>());
    std::unique_ptr<std::vector<int> > values(new std::vector<int>());
    for (int i = 0; i < ions; ++i) {
        mz->push_back(50.0f + static_cast<float>(i) + shift);
        // Spreads the intensities over 1 to 10000 without a random generator: i = 0, 1, 2 give 1,
        // 7920, 5839.
        values->push_back(1 + (i * 7919) % 10000);
    }
    std::unique_ptr<C> c(new C(rt, values.release(), mz.release(), 1.0f));
    std::vector<PeakEssential<float>*> peaks;
    // Reads the ions back from the compound because mz gave up its vector in release() and is now
    // null.
    for (float ion : *c->getIons()) {
        PeakEssential<float>* p = new PeakEssential<float>(ion, 10, 30, 20);
        p->setIntegral(ion * 3.0);
        p->setQuality(0.1);
        peaks.push_back(p);
    }
    c->setPeaks(peaks);
    c->setFeature("class", "benchmark");
    return c;
}

// A profile of Gaussian-like groups of nine points 0.002 apart.
std::unique_ptr<C> makeProfile(int groups)
{
    std::unique_ptr<std::vector<float> > mz(new std::vector<float>());
    std::unique_ptr<std::vector<int> > values(new std::vector<int>());
    const int shape[] = {5, 20, 60, 90, 100, 90, 60, 20, 5};
    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < 9; ++k) {
            // A group spans 8 * 0.002 = 0.016 and the next starts 1 higher, so neighbouring groups
            // stay clearly apart.
            mz->push_back(50.0f + static_cast<float>(g) + 0.002f * static_cast<float>(k));
            values->push_back(shape[k] * (1 + g % 7));
        }
    return std::unique_ptr<C>(new C(5.0, values.release(), mz.release(), 1.0f));
}

void BM_CompoundListRoundTrip(benchmark::State& state)
{
    std::vector<std::unique_ptr<C> > owned;
    // Borrowed pointers for writeCompounds; the compounds stay owned by the vector above, which
    // must outlive the loop.
    std::vector<C*> list;
    for (int i = 0; i < 200; ++i) {
        owned.push_back(makeCompound(static_cast<int>(state.range(0)), 1.0 + i * 0.01));
        list.push_back(owned.back().get());
    }
    for (auto _ : state) {
        // A new buffer per iteration, so reading starts at the first byte and no earlier output
        // piles up.
        std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
        C::writeCompounds(list, buffer);
        std::vector<C*> back = C::readCompounds(buffer);
        benchmark::DoNotOptimize(back.data());
        for (C* c : back)
            delete c;
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CompoundListRoundTrip)->Arg(50)->Arg(400);

void BM_CentroidCompound(benchmark::State& state)
{
    auto profile = makeProfile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<C> c(profile->getCentroidCompound());
        benchmark::DoNotOptimize(c.get());
    }
    // Counts profile points, nine to a group: the argument 1000 means 9000 points per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 9);
}
BENCHMARK(BM_CentroidCompound)->Arg(100)->Arg(1000);

void BM_LibraryMerge(benchmark::State& state)
{
    const int ions = static_cast<int>(state.range(0));
    auto first = makeCompound(ions, 5.0);
    // The shift of 0.00004 makes the m/z values differ while staying below the 0.0001 given to
    // addCompound.
    auto second = makeCompound(ions, 5.0, 0.00004f);
    for (auto _ : state) {
        // Rebuilt in each iteration because addCompound changes the library; a reused one would
        // keep growing. The time therefore includes this construction.
        L library(*first, "a");
        library.addCompound(*second, 0.0001, true, "b");
        benchmark::DoNotOptimize(library.getSpectrumCount());
    }
    state.SetItemsProcessed(state.iterations() * ions);
}
BENCHMARK(BM_LibraryMerge)->Arg(50)->Arg(400);

} // namespace
