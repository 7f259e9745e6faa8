// Bond-cut enumeration speed per evaluated cut set, on freshly read molecules
// (every atom a backbone atom, so no set is pruned and every one counts).
// Arguments: cut size, threads. Times are wall-clock, so that ns_per_set of
// the threaded runs is what the user waits.

#include "fragments/Resources.h"
#include "fragments/moleculeStructure.h"
#include "fragments/structureCalculator.h"
#include "gcms/model/Spectrum.h"
#include "tests/fragments/fragmentFixtures.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace {

boost::shared_ptr<moleculeStructure> loadMolecule(const char* name)
{
    std::string table;
    readEmbeddedTable(":/isotopes_mirel.csv", table);
    const std::string path = std::string(BENCH_DATA_DIR) + "/mol/" + name;
    return boost::make_shared<moleculeStructure>(path.c_str(), table);
}

boost::shared_ptr<gcms::Spectrum<int, float> > clusterAt(int target)
{
    auto* ions = new std::vector<float>{static_cast<float>(target), target + 1.0f, target + 2.0f,
                                        target + 3.0f};
    auto* values = new std::vector<int>{1000, 300, 120, 20};
    return boost::make_shared<gcms::Spectrum<int, float> >(values, ions);
}

void runCalculation(benchmark::State& state, const boost::shared_ptr<moleculeStructure>& mol, int target)
{
    const int cutSize = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    auto spectrum = clusterAt(target);
    std::int64_t sets = 0;
    std::size_t candidates = 0;
    for (auto _ : state) {
        structureCalculator calc(mol, spectrum, target, cutSize);
        calc.setThreadCount(threads);
        calc.runCalculation();
        sets += calc.getCutSetCount();
        candidates = calc.getResults()->size();
    }
    state.counters["sets"] = benchmark::Counter(static_cast<double>(sets) / state.iterations());
    state.counters["candidates"] = benchmark::Counter(static_cast<double>(candidates));
    state.counters["ns_per_set"] = benchmark::Counter(
        static_cast<double>(sets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GlucoseMeOx5TMS(benchmark::State& state)
{
    runCalculation(state, loadMolecule("glucose_MeOx_5TMS.mol"), 319);
}
void BM_GlucoseMeOx5TMS_mz73(benchmark::State& state)
{
    runCalculation(state, loadMolecule("glucose_MeOx_5TMS.mol"), 73);
}
void BM_Glucopyranose5TMS(benchmark::State& state) { runCalculation(state, fixtures::glucopyranose5Tms(), 204); }
void BM_Alanine2TMS(benchmark::State& state) { runCalculation(state, loadMolecule("alanine_2TMS.mol"), 116); }
// 141 atoms with explicit hydrogens, 142 bonds; m/z 451 is the TMS hexosyl ion.
void BM_Sucrose8TMS(benchmark::State& state) { runCalculation(state, loadMolecule("sucrose_8TMS.mol"), 451); }

// Reading the MOL file and building the molecule (labels, leaving groups).
void BM_ReadSucrose8TMS(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loadMolecule("sucrose_8TMS.mol")->getAtomCount());
}

// A drawing with 200 lone silicon atoms beside the molecule: some 200
// pieces per cut set, and unions of a fragment with one or two of them.
void BM_Alanine2TMS_200StrayAtoms(benchmark::State& state)
{
    runCalculation(state,
                   fixtures::withStrayAtoms(*loadMolecule("alanine_2TMS.mol"), std::vector<std::string>(200, "Si")),
                   100);
}

// Construction alone: cluster reduction and the two table reads.
void BM_WorkerConstruction(benchmark::State& state)
{
    auto mol = loadMolecule("alanine_2TMS.mol");
    auto spectrum = clusterAt(116);
    for (auto _ : state) {
        structureCalculator calc(mol, spectrum, 116, 3);
        benchmark::DoNotOptimize(calc.getCutSetCount());
    }
}

} // namespace

BENCHMARK(BM_GlucoseMeOx5TMS)
    ->Args({3, 1})->Args({4, 1})->Args({3, 4})->Args({4, 4})
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlucoseMeOx5TMS_mz73)->Args({4, 1})->Args({4, 4})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glucopyranose5TMS)->Args({4, 1})->Args({4, 4})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alanine2TMS)
    ->Args({3, 1})->Args({4, 1})->Args({4, 4})
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sucrose8TMS)->Args({3, 1})->Args({3, 4})->Args({4, 4})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSucrose8TMS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Alanine2TMS_200StrayAtoms)->Args({3, 1})->Args({3, 4})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerConstruction)->Unit(benchmark::kMicrosecond);
