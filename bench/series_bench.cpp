// Quantification across samples: a result series built from 20 compound-list
// files of 200 compounds (50 ions, one peak each) identified against a
// library of 200 compounds spread over 20 minutes, with ion assignment.

#include "BenchSupport.h"

#include "gcms/library/LibrarySearch.h"
#include "gcms/model/Compound.h"
#include "gcms/model/LibraryCompound.h"
#include "gcms/rawdata/ReplicateResultSeries.h"
#include "gcms/rawdata/ResultSeries.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef gcms::Compound<int, float> C;
typedef gcms::LibraryCompound<int, float> LC;
typedef gcms::LibrarySearch<int, float> Library;

const int kFiles = 20;
const int kCompounds = 200;
const int kIons = 50;

// ions and values run in parallel: values[i] is the intensity at ions[i], with the ions ascending.
struct Spectrum {
    double rt; // ms
    std::vector<float> ions;
    std::vector<int> values;
};

// The targets stay in memory for makeLibrary(); the samples derived from them exist just as files.
struct Generated {
    std::vector<Spectrum> targets;
    std::vector<std::string> files;
};

// Turns a target into one measured compound with a peak per ion. rtShift is in ms and scale
// multiplies all intensities alike; the random draws advance the caller's generator. The vectors
// are copies, so the target can be used again for each sample. The caller owns the returned
// compound.
C* compoundOf(const Spectrum& s, double rtShift, std::mt19937& rng, double scale)
{
    std::vector<int> values;
    std::vector<gcms::PeakEssential<float>*> peaks;
    for (std::size_t i = 0; i < s.ions.size(); ++i) {
        // Up to 5 % intensity noise per ion keeps every sample above the
        // identification score of its target.
        const int v = std::max(1, int(s.values[i] * scale * (0.95 + 0.1 * (rng() % 1000) / 1000.0)));
        values.push_back(v);
        auto* p = new gcms::PeakEssential<float>(s.ions[i], 10, 30, 20);
        // Tied to the noisy intensity, so areas follow the sample's scale; quality is 0 to 0.49
        // and signal to noise 20 to 119.
        p->setIntegral(5.0 * v);
        p->setQuality(0.01 * (rng() % 50));
        p->setSignalToNoise(20.0 + rng() % 100);
        peaks.push_back(p);
    }
    C* c = new C(s.rt + rtShift, new std::vector<int>(values), new std::vector<float>(s.ions), 1.0f);
    c->setPeaks(peaks);
    return c;
}

const Generated& generated()
{
    static Generated g = [] {
        Generated out;
        const std::string& scratchFolder = benchsupport::scratchFolder("gcms_series_bench");
        std::mt19937 rng(17);
        for (int t = 0; t < kCompounds; ++t) {
            Spectrum s;
            s.rt = 60000.0 + 6000.0 * t; // 20 minutes, 6 s apart
            // Whole numbers from 50 to 549 are exact as float, so the set reliably rejects repeats
            // and keeps the ions sorted.
            std::set<float> ions;
            while (ions.size() < std::size_t(kIons))
                ions.insert(float(50 + rng() % 500));
            s.ions.assign(ions.begin(), ions.end());
            for (std::size_t i = 0; i < s.ions.size(); ++i)
                s.values.push_back(10 + int(rng() % 10000));
            out.targets.push_back(s);
        }
        for (int f = 0; f < kFiles; ++f) {
            std::vector<C*> compounds;
            // Shifts run from -1000 to 999 ms. With targets 6000 ms apart, neighbours in a sample
            // stay at least 4001 ms from each other, so their order holds. The scale grows from
            // 1.0 in file 0 to 2.9 in file 19.
            for (const Spectrum& s : out.targets)
                compounds.push_back(compoundOf(s, double(int(rng() % 2000)) - 1000.0, rng, 1.0 + 0.1 * f));
            out.files.push_back(scratchFolder + "/sample" + std::to_string(f) + ".cmp.gz");
            C::writeCompounds(compounds, out.files.back().c_str());
            // The series reads the samples back from disk, so the objects are freed as soon as
            // their file is written.
            for (C* c : compounds)
                delete c;
        }
        return out;
    }();
    return g;
}

Library* makeLibrary(const Generated& g)
{
    // A seed of its own makes each call build the same library, with noise that differs from that
    // in the samples.
    std::mt19937 rng(3);
    std::vector<LC*> compounds;
    for (std::size_t t = 0; t < g.targets.size(); ++t) {
        // Serves as the source for the library compound and is freed at the end of each round; the
        // library is built from the LC objects.
        std::unique_ptr<C> c(compoundOf(g.targets[t], 0.0, rng, 1.0));
        c->setName("target " + std::to_string(t));
        compounds.push_back(new LC(*c, "no source"));
    }
    return new Library(compounds, true);
}

// The series' diagnostics would swamp the report.
struct QuietStdout {
    std::ostringstream sink;
    // Members are initialised in the order of declaration, so sink has to stay above this line.
    // The swap returns the previous buffer, which is kept for the destructor.
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    // Runs before sink is destroyed, so std::cout never points to a dead buffer.
    ~QuietStdout() { std::cout.rdbuf(old); }
};

void BM_CreateFromFiles(benchmark::State& state)
{
    const Generated& g = generated();
    for (auto _ : state) {
        state.PauseTiming();
        // A new library for each iteration keeps one run from working on objects that an earlier
        // run has used. Building it is not timed.
        std::unique_ptr<Library> library(makeLibrary(g));
        state.ResumeTiming();
        // Declared before the series and after the library: the series is destroyed first, with
        // output still captured, and the library it was built with goes last.
        QuietStdout quiet;
        std::unique_ptr<gcms::ResultSeries<int, float> > series(gcms::ResultSeries<int, float>::createFromFiles(
            library.get(), g.files, 0.8, true, true, false, false, 0, 0.0, 0.0));
        benchmark::DoNotOptimize(series.get());
        if (series->getNumberOfCompounds() != std::size_t(kCompounds))
            state.SkipWithError("not every target was identified");
    }
}
BENCHMARK(BM_CreateFromFiles)->Unit(benchmark::kMillisecond);

void BM_GroupStatistics(benchmark::State& state)
{
    const Generated& g = generated();
    std::unique_ptr<Library> library(makeLibrary(g));
    // Stays in force for the whole function, loop included, and gives std::cout back on return.
    QuietStdout quiet;
    std::unique_ptr<gcms::ReplicateResultSeries<int, float> > series(
        gcms::ReplicateResultSeries<int, float>::createReplicateSeriesFromFiles(library.get(), g.files, 0.8, true,
                                                                                true, false, false, 0, 0.0, 0.0));
    gcms::ReplicateResultSeries<int, float>::GroupMap groups;
    // Files 0 to 9 become "control" and 10 to 19 "treated". Their scales, 1.0 to 1.9 and 2.0 to
    // 2.9, do not overlap, so the t-test compares groups that really differ. The names are the
    // very strings the series was created from.
    for (int f = 0; f < kFiles; ++f)
        groups[f < kFiles / 2 ? "control" : "treated"].push_back(g.files[f]);
    series->setGroups(groups);
    for (auto _ : state) {
        // Adding up both results keeps the calls from being optimised away; one iteration covers a
        // median and a t-test for each compound series.
        double sum = 0;
        for (const auto* s : series->getCompoundSeriesList()) {
            sum += series->getGroupMedian("control", *s, true);
            sum += series->tTest("control", "treated", *s);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GroupStatistics)->Unit(benchmark::kMillisecond);

} // namespace
