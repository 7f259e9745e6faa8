// Label code: the enrichment fit of one cluster window, label distributions
// of a whole spectrum pair (fit and shift mode) and a label-constraint pass.

#include "fragments/Resources.h"
#include "fragments/labelConstraint.h"
#include "fragments/labelFitResult.h"
#include "fragments/lableIdentificator.h"
#include "fragments/moleculeStructure.h"
#include "tests/fragments/fragmentFixtures.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef fixtures::MeasuredSpectrum MeasuredSpectrum;

// Loads a peak list with nominal m/z from the benchmark data folder. Callers do this before their
// timed loop, so file access stays out of the results.
boost::shared_ptr<MeasuredSpectrum> massbank(const std::string& file)
{
    std::vector<std::pair<float, int> > peaks;
    fixtures::readMassbankPeaks(std::string(BENCH_DATA_DIR) + "/massbank/" + file, fixtures::MassBankMz::Nominal,
                                peaks);
    return fixtures::spectrumOf(peaks);
}

void BM_CorrectionFitOfOneWindow(benchmark::State& state)
{
    // Cluster 245 of fumarate 2TMS with four tracer atoms: seven positions.
    const std::vector<double> labelled{6895, 3955, 0, 9845, 99295, 17079, 8654};
    // Seven values as well, one for each position of the labelled window.
    const std::vector<double> unlabelled{1259282, 260815, 119199, 17550, 0, 0, 0};
    for (auto _ : state) {
        labelFitResult r(labelled, unlabelled, 0.010934);
        benchmark::DoNotOptimize(r.getValues().data());
    }
}
BENCHMARK(BM_CorrectionFitOfOneWindow);

void BM_LabelDistributionsFitMode(benchmark::State& state)
{
    const auto unlabelled = massbank("MSBNK-MSSJ-MSJ00692.txt");
    const auto labelled = massbank("MSBNK-MSSJ-MSJ00693.txt");
    for (auto _ : state) {
        // The last argument is true here and false in the shift benchmark. The third differs too,
        // 4 against 9, so the two times do not compare the modes alone.
        lableIdentificator id(unlabelled, labelled, 4, true);
        benchmark::DoNotOptimize(id.getMIDs().size());
    }
}
BENCHMARK(BM_LabelDistributionsFitMode);

void BM_LabelDistributionsShiftMode(benchmark::State& state)
{
    const auto unlabelled = massbank("MSBNK-MSSJ-MSJ00692.txt");
    const auto labelled = massbank("MSBNK-MSSJ-MSJ00693.txt");
    std::ostringstream sink;
    // Collects whatever is printed to standard output during the loop, which would otherwise mix
    // with the benchmark report.
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        lableIdentificator id(unlabelled, labelled, 9, false);
        benchmark::DoNotOptimize(id.getMIDs().size());
        // Empties the sink so that its memory does not grow with the number of iterations.
        sink.str(std::string());
    }
    // Must happen before returning: sink is local, and std::cout would be left pointing at a
    // destroyed buffer.
    std::cout.rdbuf(saved);
}
BENCHMARK(BM_LabelDistributionsShiftMode);

void BM_LabelConstraintPass(benchmark::State& state)
{
    initFragmentResources();
    std::string table;
    readEmbeddedTable(":/isotopes_mirel.csv", table);
    const std::string path = std::string(BENCH_DATA_DIR) + "/mol/fumaric_acid_2TMS.mol";
    auto mol = boost::make_shared<moleculeStructure>(path.c_str(), table);
    const std::size_t atoms = static_cast<std::size_t>(mol->getAtomCount());

    // The fixed seed gives the same candidates in every run; an atom belongs to a candidate with
    // probability 0.6, independently of the others. They are random sets, not connected fragments.
    std::mt19937 random(7);
    std::bernoulli_distribution inFragment(0.6);
    auto list = boost::make_shared<std::vector<resultFragment> >(static_cast<std::size_t>(state.range(0)));
    for (resultFragment& r : *list) {
        // One flag per atom of the molecule, so the tracer indices below can be looked up in the
        // set.
        r.atomSet.resize(atoms);
        for (std::size_t i = 0; i < atoms; ++i)
            r.atomSet[i] = inFragment(random);
    }
    // One distribution of five fractions that add up to 1. Five entries fit the four tracer atoms
    // below: none to four of them labelled.
    const std::vector<std::vector<double> > mids{{0.05, 0.1, 0.1, 0.2, 0.55}};
    const std::vector<std::vector<int> > tracers{{0, 1, 2, 9}};
    for (auto _ : state) {
        // The list is built once and passed by shared pointer, so generating the candidates is not
        // timed.
        addLabelConstraint c(mol, list, mids, tracers, {true});
        benchmark::DoNotOptimize(c.getResults()->size());
    }
    // Counts candidates, which makes the rates for 1000 and 100000 directly comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LabelConstraintPass)->Arg(1000)->Arg(100000);

} // namespace
