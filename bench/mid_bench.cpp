/*
 * Times NaturalMIDCalculator: distributions from element counts and from a formula string, at
 * given and at default lengths, and the parsing of a very long formula. The calculating benchmarks
 * share one calculator, built from the embedded table on first use, and fetch it before their
 * loops. Those that start from counts pass in a result vector that lives across iterations.
 */
#include "fragments/NaturalMIDCalculator.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const tools::NaturalMIDCalculator& calculator()
{
    static const tools::NaturalMIDCalculator calc = tools::NaturalMIDCalculator::fromEmbeddedTable();
    return calc;
}

// The fragment search's form: counts already at hand, a cluster-sized length
// and a reused result buffer.
void BM_MidFromCountsTmsFragment(benchmark::State& state)
{
    const tools::NaturalMIDCalculator& calc = calculator();
    // The same composition as the string in BM_MidFromFormulaString. With length 6 the two differ
    // by the parsing and by the result vector made anew there.
    const tools::NaturalMIDCalculator::ElementCounts counts = {{"C", 13}, {"H", 31}, {"O", 3}, {"Si", 3}};
    const std::size_t length = static_cast<std::size_t>(state.range(0));
    std::vector<double> mid;
    for (auto _ : state) {
        calc.calculateMID(counts, length, mid);
        benchmark::DoNotOptimize(mid.data());
    }
}
BENCHMARK(BM_MidFromCountsTmsFragment)->Arg(3)->Arg(6)->Arg(10);

// The vector is returned by value, so each iteration also pays for its allocation and release.
void BM_MidFromFormulaString(benchmark::State& state)
{
    const tools::NaturalMIDCalculator& calc = calculator();
    for (auto _ : state) {
        std::vector<double> mid = calc.calculateMID("C13H31O3Si3", 6);
        benchmark::DoNotOptimize(mid.data());
    }
}
BENCHMARK(BM_MidFromFormulaString);

void BM_MidDefaultLengthLargeTms(benchmark::State& state)
{
    const tools::NaturalMIDCalculator& calc = calculator();
    const tools::NaturalMIDCalculator::ElementCounts counts = {{"C", 22}, {"H", 55}, {"N", 1}, {"O", 6}, {"Si", 5}};
    std::vector<double> mid;
    for (auto _ : state) {
        // Length 0 asks for the default length, which follows from the formula instead of the
        // caller.
        calc.calculateMID(counts, 0, mid);
        benchmark::DoNotOptimize(mid.data());
    }
}
BENCHMARK(BM_MidDefaultLengthLargeTms);

// The largest default length allowed: heaviest mass 100000.14, 100001
// entries. Heavier formulas are refused before any work.
void BM_MidDefaultLengthAtTheBound(benchmark::State& state)
{
    const tools::NaturalMIDCalculator& calc = calculator();
    // With 13.0034 for the heavy carbon and 2.0141 for the heavy hydrogen this is 99853.11 +
    // 147.03 = 100000.14. Changing either count moves the case away from the bound.
    const tools::NaturalMIDCalculator::ElementCounts counts = {{"C", 7679}, {"H", 73}};
    std::vector<double> mid;
    for (auto _ : state) {
        calc.calculateMID(counts, 0, mid);
        benchmark::DoNotOptimize(mid.data());
    }
}
BENCHMARK(BM_MidDefaultLengthAtTheBound)->Unit(benchmark::kMillisecond);

// 200 000 element tokens, far beyond where a backtracking pattern gave up.
void BM_ParseLongFormula(benchmark::State& state)
{
    // Each letter without a digit is a token of its own. The string is built before the loop, so
    // only parsing is timed.
    const std::string formula(200000, 'C');
    for (auto _ : state)
        benchmark::DoNotOptimize(tools::NaturalMIDCalculator::parseFormula(formula));
}
BENCHMARK(BM_ParseLongFormula)->Unit(benchmark::kMicrosecond);

} // namespace
