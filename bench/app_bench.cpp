// The shell's own work on large inputs: reading a spectrum text file of a
// profile spectrum (every token echoed to standard output, as the reader
// does; the echo goes to a null stream here), and sorting the result table
// of a large calculation through the view's proxy.

#include "app/FragmentResultModel.h"
#include "app/spectrumTextReader.h"

#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string profileText(std::size_t pairs, char separator)
{
    std::mt19937 rng(11);
    std::ostringstream text;
    text << (separator == ' ' ? "m/z intensity\n" : "m/z:intensity\n");
    for (std::size_t i = 0; i < pairs; ++i) {
        text << 40.0 + 0.01 * static_cast<double>(i) << separator << 1 + rng() % 1000000;
        text << ((i % 8 == 7) ? '\n' : ' ');
    }
    return text.str();
}

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

void readText(benchmark::State& state, char separator)
{
    const std::string text = profileText(static_cast<std::size_t>(state.range(0)), separator);
    NullBuffer null;
    std::streambuf* console = std::cout.rdbuf(&null);
    for (auto _ : state) {
        std::istringstream in(text);
        std::vector<int> intensities;
        std::vector<float> ions;
        readSpectrumText(in, intensities, ions);
        benchmark::DoNotOptimize(ions.data());
    }
    std::cout.rdbuf(console);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadColonSpectrum(benchmark::State& state)
{
    readText(state, ':');
}
BENCHMARK(BM_ReadColonSpectrum)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadBlankSpectrum(benchmark::State& state)
{
    readText(state, ' ');
}
BENCHMARK(BM_ReadBlankSpectrum)->Arg(100000)->Unit(benchmark::kMillisecond);

// As many candidates as glucose MeOx 5TMS gives at m/z 319 with cut size 4.
void BM_SortResultTable(benchmark::State& state)
{
    std::mt19937 rng(5);
    auto list = boost::make_shared<std::vector<resultFragment> >();
    for (int i = 0; i < state.range(0); ++i) {
        resultFragment r;
        *r.formula = "C" + std::to_string(rng() % 20) + "H" + std::to_string(rng() % 40);
        r.score = std::uniform_real_distribution<double>(0.5, 1.0)(rng);
        r.cutSize = std::to_string(1 + rng() % 4);
        list->push_back(r);
    }
    FragmentResultModel model;
    model.setResults(list);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    int column = 0;
    for (auto _ : state) {
        proxy.sort(column, Qt::DescendingOrder);
        column = column == 0 ? 1 : 0;
        benchmark::DoNotOptimize(proxy.index(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortResultTable)->Arg(3758)->Unit(benchmark::kMillisecond);

} // namespace
