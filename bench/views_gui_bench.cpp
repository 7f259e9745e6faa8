// Drawing speed of the views, on widgets shown offscreen: a paint of the
// molecule drawing (selection mode repaints on every pointer move), showing
// and drawing a 100,000-point profile spectrum, and copying it to the
// clipboard. Paints are forced with repaint(), as the widgets do themselves.

#include "fragments/Resources.h"
#include "fragments/moleculeStructure.h"
#include "gcms/model/Spectrum.h"
#include "views/SpectrumPlot.h"
#include "views/moleculePainter.h"
#include "views/selectAtomsPainter.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

boost::shared_ptr<moleculeStructure> glucose()
{
    std::string table;
    readEmbeddedTable(":/isotopes_mirel.csv", table);
    const std::string path = std::string(BENCH_DATA_DIR) + "/mol/glucose_MeOx_5TMS.mol";
    return boost::make_shared<moleculeStructure>(path.c_str(), table);
}

// A profile spectrum of `points` points 0.005 apart from m/z 50, with a
// Gaussian peak (sigma 0.03) at every whole m/z over a baseline of 1.
gcms::Spectrum<int, float> profileSpectrum(int points)
{
    auto* ions = new std::vector<float>();
    auto* values = new std::vector<int>();
    ions->reserve(points);
    values->reserve(points);
    for (int i = 0; i < points; ++i) {
        const double mz = 50.0 + 0.005 * i;
        const double nearest = std::round(mz);
        const double height = 100 + (static_cast<long>(nearest) * 7919) % 10000;
        const double d = (mz - nearest) / 0.03;
        ions->push_back(static_cast<float>(mz));
        values->push_back(1 + static_cast<int>(height * std::exp(-0.5 * d * d)));
    }
    return gcms::Spectrum<int, float>(values, ions);
}

void paintGlucose(benchmark::State& state, bool hydrogens)
{
    moleculePainter painter("");
    painter.resize(800, 600);
    painter.show();
    QApplication::processEvents();
    painter.setMolecule(glucose());
    painter.setDrawHydrogens(hydrogens);
    for (auto _ : state)
        painter.repaint();
}

void BM_PaintGlucoseWithHydrogens(benchmark::State& state) { paintGlucose(state, true); }
BENCHMARK(BM_PaintGlucoseWithHydrogens)->Unit(benchmark::kMillisecond);

void BM_PaintGlucoseHeavyAtoms(benchmark::State& state) { paintGlucose(state, false); }
BENCHMARK(BM_PaintGlucoseHeavyAtoms)->Unit(benchmark::kMillisecond);

// A pointer move in the atom picking widget: every hydrogen drawn.
void BM_SelectionHoverGlucose(benchmark::State& state)
{
    selectAtomsPainter painter("");
    painter.resize(800, 600);
    painter.show();
    QApplication::processEvents();
    painter.setMolecule(glucose());
    painter.setSelectMode(true);
    int x = 0;
    for (auto _ : state) {
        QMouseEvent move(QEvent::MouseMove, QPointF(100 + (x++ % 600), 300), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&painter, &move);
    }
}
BENCHMARK(BM_SelectionHoverGlucose)->Unit(benchmark::kMillisecond);

// Counts the paint events a widget receives, so that a figure is known to
// include the drawing.
struct PaintCounter : QObject {
    long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

struct ShownPlot {
    SpectrumPlot plot{"Spectrum"};
    PaintCounter counter;
    ShownPlot()
    {
        plot.resize(800, 600);
        plot.show();
        QApplication::processEvents();
        plot.findChild<QwtPlot*>()->canvas()->installEventFilter(&counter);
    }
    void paintNow() { plot.findChild<QwtPlot*>()->canvas()->repaint(); }
    void report(benchmark::State& state) const
    {
        state.counters["canvas_paints"] = benchmark::Counter(double(counter.paints), benchmark::Counter::kAvgIterations);
    }
};

void BM_SetCompoundAndReplot(benchmark::State& state)
{
    const gcms::Spectrum<int, float> spectrum = profileSpectrum(static_cast<int>(state.range(0)));
    ShownPlot shown;
    for (auto _ : state) {
        shown.plot.setCompound(spectrum, true);
        shown.paintNow();
    }
    shown.report(state);
}
BENCHMARK(BM_SetCompoundAndReplot)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The paint alone, for comparison with Qwt's own drawing time.
void BM_ReplotProfile(benchmark::State& state)
{
    const gcms::Spectrum<int, float> spectrum = profileSpectrum(static_cast<int>(state.range(0)));
    ShownPlot shown;
    shown.plot.setCompound(spectrum, true);
    QwtPlot* plot = shown.plot.findChild<QwtPlot*>();
    for (auto _ : state) {
        plot->replot();
        shown.paintNow();
    }
    shown.report(state);
}
BENCHMARK(BM_ReplotProfile)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ExportToClipBoard(benchmark::State& state)
{
    const gcms::Spectrum<int, float> spectrum = profileSpectrum(static_cast<int>(state.range(0)));
    ShownPlot shown;
    shown.plot.setCompound(spectrum, true);
    for (auto _ : state)
        shown.plot.exportToClipBoard();
}
BENCHMARK(BM_ExportToClipBoard)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
