// The fragment report of a large calculation: glucose MeOx 5TMS
// (MSBNK-RIKEN-PR010031 with its MOL file) at m/z 319 with cut size 4,
// 3,758 fragments. The whole report (pictures, page, PDF), the pictures on
// one and on several threads, and the PDF of a page whose pictures exist.
// Times are wall-clock: what the user waits.

#include "app/outputReport.h"
#include "app/reportPicture.h"
#include "fragments/Resources.h"
#include "fragments/structureCalculator.h"
#include "tests/fragments/fragmentFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <iostream>
#include <string>

namespace {

struct Glucose {
    boost::shared_ptr<moleculeStructure> molecule;
    boost::shared_ptr<std::vector<resultFragment> > results;
};

const Glucose& glucose()
{
    static const Glucose data = [] {
        Glucose g;
        std::string table;
        readEmbeddedTable(":/isotopes_mirel.csv", table);
        const std::string mol = std::string(BENCH_DATA_DIR) + "/mol/glucose_MeOx_5TMS.mol";
        g.molecule = boost::make_shared<moleculeStructure>(mol.c_str(), table);
        std::vector<std::pair<float, int> > peaks;
        fixtures::readMassbankPeaks(std::string(BENCH_DATA_DIR) + "/massbank/MSBNK-RIKEN-PR010031.txt",
                                    fixtures::MassBankMz::Nominal, peaks);
        structureCalculator calc(g.molecule, fixtures::spectrumOf(peaks), 319, 4);
        calc.runCalculation();
        g.results = calc.getResults();
        return g;
    }();
    return data;
}

// Seconds from the first progress call to the first of the PDF phase.
struct PhaseClock : gcms::ProgressListener {
    std::chrono::steady_clock::time_point start, pdf;
    bool started = false, inPdf = false;
    void setText(const std::string& text) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (!started) {
            started = true;
            start = now;
        }
        if (!inPdf && text.find("report.pdf") != std::string::npos) {
            inPdf = true;
            pdf = now;
        }
    }
    void setProgress(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    bool isCanceled() override { return false; }
};

void BM_GlucoseReport(benchmark::State& state)
{
    const Glucose& g = glucose();
    for (auto _ : state) {
        QTemporaryDir dir;
        outputReport report(g.molecule, g.results);
        PhaseClock clock;
        report.setProgressListener(&clock);
        report.setThreadCount(static_cast<int>(state.range(0)));
        if (!report.generateReport(dir.path()))
            state.SkipWithError("report failed");
        state.PauseTiming();
        state.counters["pictures_s"] = std::chrono::duration<double>(clock.pdf - clock.start).count();
        state.counters["pdf_MB"] = double(QFileInfo(dir.filePath("report.pdf")).size()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["fragments"] = double(g.results->size());
}
BENCHMARK(BM_GlucoseReport)->Arg(1)->Arg(6)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_GlucosePictureOnly(benchmark::State& state)
{
    const Glucose& g = glucose();
    const reportPicture pictures(g.molecule);
    std::size_t k = 0;
    for (auto _ : state) {
        QImage image = pictures.fragmentImage((*g.results)[k++ % g.results->size()]);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_GlucosePictureOnly)->Unit(benchmark::kMicrosecond);

} // namespace
