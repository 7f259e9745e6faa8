/*
 * Shows a spectrum's profile and its centroided form as two curves, with captions at the strongest
 * peaks and lines at chosen ions. setCompound copies the spectrum and derives the centroids,
 * setNormalization divides both by the divisor of the mode, and setCurveData loads the curves,
 * renews the zoom base and has the captions placed. Zooming, panning and resizing the canvas lead
 * back to plotPeakLabels, because captions depend on the visible range and on pixel positions.
 * autoReplotEnabled is switched off during a load, so that its steps share one redraw.
 */
#include "views/SpectrumPlot.h"

#include "views/PlotPicker.h"
#include "views/numberScaleDraw.h"
#include "views/plotPixels.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMutexLocker>
#include <QPointer>
#include <QStack>

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_panner.h>
#include <qwt_plot_renderer.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>
#include <qwt_point_data.h>
#include <qwt_text.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

namespace {

typedef gcms::Spectrum<int, float> MeasuredSpectrum;

// The divisor of a normalisation mode. An all-zero (or empty) spectrum has
// nothing to normalise: its divisor 0 is taken as 1, so that no curve gets
// NaN. getMaxValue is end() for an empty spectrum and is not dereferenced.
double divisorOf(const MeasuredSpectrum& spectrum, int mode)
{
    double divisor = 1.0;
    if (spectrum.size() == 0)
        return divisor;
    switch (mode) {
    case SpectrumPlot::BasePeakNormalization:
        divisor = static_cast<double>(*spectrum.getMaxValue());
        break;
    case SpectrumPlot::RelativeIntensityNormalization:
        divisor = spectrum.getTotalIntensity();
        break;
    case SpectrumPlot::UnitNormalization:
        divisor = spectrum.getNorm();
        break;
    default:
        break;
    }
    return divisor == 0.0 ? 1.0 : divisor;
}

// With base peak normalisation the values 200 and 50 become 1 and 0.25; with no normalisation the
// divisor is 1 and they stay as they are. x and y take their lengths from the ions and the values
// separately; setCurveData uses the shorter one.
void normalisedData(const MeasuredSpectrum& spectrum, int mode, std::vector<double>& x, std::vector<double>& y)
{
    const double divisor = divisorOf(spectrum, mode);
    const std::vector<float>& ions = *spectrum.getIons();
    const std::vector<int>& values = *spectrum.getValues();
    x.assign(ions.begin(), ions.end());
    y.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        y[i] = static_cast<double>(values[i]) / divisor;
}

// x and y of a curve's points without copying them when the curve holds
// plain arrays (as setSamples gives it).
struct CurvePoints {
    // The cast gives null for a curve with another kind of data, whose points are then copied one
    // by one into xs and ys.
    explicit CurvePoints(const QwtPlotCurve& curve) : arrays(dynamic_cast<const QwtPointArrayData*>(curve.data()))
    {
        if (!arrays) {
            const std::size_t n = curve.dataSize();
            xs.reserve(static_cast<int>(n));
            ys.reserve(static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                const QPointF p = curve.sample(i);
                xs.push_back(p.x());
                ys.push_back(p.y());
            }
        }
    }
    const QVector<double>& x() const { return arrays ? arrays->xData() : xs; }
    const QVector<double>& y() const { return arrays ? arrays->yData() : ys; }

    // Owned by the curve. References from x() and y() may point into it, so they hold only until
    // the curve gets new samples.
    const QwtPointArrayData* arrays;
    QVector<double> xs, ys;
};

// A stick curve whose extent reaches down (or up) to its baseline. The y axis
// scales itself to the curves' extents; without the baseline a spectrum of a
// few strong ions (500, 550, 600) gets the axis 500..600, and its sticks
// then show ratios the data does not have.
class stickCurve : public QwtPlotCurve {
public:
    explicit stickCurve(const QString& title) : QwtPlotCurve(title) {}

    QRectF boundingRect() const override
    {
        QRectF r = QwtPlotCurve::boundingRect();
        // An empty curve keeps Qwt's invalid rectangle; stretching it to the baseline could make
        // it count as data. Lines are not drawn from the baseline, so their extent stays that of
        // the points.
        if (dataSize() == 0 || style() != QwtPlotCurve::Sticks)
            return r;
        // In plot coordinates top() is the smallest y. Values from 500 to 600 with baseline 0 give
        // low 0 and high 600, so the axis starts at 0.
        const double low = std::min(r.top(), baseline());
        const double high = std::max(r.bottom(), baseline());
        return QRectF(r.left(), low, r.width(), high - low);
    }
};

// The visible x range of the bottom axis, lower bound first.
std::pair<double, double> visibleRange(const QwtPlot& plot)
{
    // On an inverted axis the lower bound is the larger number; sorting the two lets callers test
    // with first <= x <= second.
    const QwtScaleDiv& div = plot.axisScaleDiv(QwtPlot::xBottom);
    return std::make_pair(std::min(div.lowerBound(), div.upperBound()),
                          std::max(div.lowerBound(), div.upperBound()));
}

// The caller has to drop the pointer from its map as well, with take() before the call or clear()
// after a loop.
void deleteMarker(QwtPlotMarker* marker)
{
    marker->detach();
    delete marker;
}

} // namespace

SpectrumPlot::SpectrumPlot(const QString& title_, QWidget* parent) : QWidget(parent), title(title_) { build(); }

SpectrumPlot::SpectrumPlot(QWidget* parent) : QWidget(parent) { build(); }

void SpectrumPlot::build()
{
    // Set before the canvas filter is installed below, since eventFilter reads captionCount. The
    // two null spectra mean that nothing is loaded yet.
    captionCount = 0;
    profileSpectrum = nullptr;
    centroidSpectrum = nullptr;
    normalizationMode = NoNormalization;
    autoReplotEnabled = true;
    displayMode = ProfileOnly;
    setWindowTitle(title);

    plot = new QwtPlot(this);
    plot->setAxisScaleDraw(QwtPlot::xBottom, new numberScaleDraw());
    plot->setAxisScaleDraw(QwtPlot::yLeft, new numberScaleDraw());
    // Captions are placed in pixels; a new canvas size places them again.
    plot->canvas()->installEventFilter(this);
    auto* grid = new QGridLayout();
    grid->addWidget(plot, 0, 0);
    setLayout(grid);

    actCentroidView = new QAction(QIcon(":/icons/centroid.png"), "Show centroided spectrum", this);
    actCentroidView->setCheckable(true);
    actCentroidView->setChecked(false);
    actProfileView = new QAction(QIcon(":/icons/profile.png"), "Show profile spectrum", this);
    actProfileView->setCheckable(true);
    actProfileView->setChecked(true);
    actSaveImage = new QAction(QIcon(":/icons/camera.png"), "Save spectrum as image", this);
    actCsvExport = new QAction(QIcon(":/icons/fileexport.png"), tr("&CSV Export..."), this);
    actNoNormalization = new QAction(QIcon(":/icons/none.png"), tr("&No normalization"), this);
    actRelativeIntensity = new QAction(QIcon(":/icons/sum.png"), tr("&Relative Intensity normalization"), this);
    actUnitNormalization = new QAction(QIcon(":/icons/squaresum.png"), tr("&Unit normalization"), this);
    actBasePeak = new QAction(QIcon(":/icons/bp.png"), tr("&Base Peak normalization"), this);
    normalizationGroup = new QActionGroup(this);
    normalizationGroup->setExclusive(true);
    for (QAction* a : {actNoNormalization, actBasePeak, actRelativeIntensity, actUnitNormalization}) {
        a->setCheckable(true);
        normalizationGroup->addAction(a);
    }
    actNoNormalization->setChecked(true);

    profileCurve = new stickCurve("Compound");
    profileCurve->setPen(QPen(Qt::blue));
    profileCurve->setStyle(QwtPlotCurve::Sticks);
    profileCurve->attach(plot);

    centroidCurve = new stickCurve("Centr. Compound");
    centroidCurve->setStyle(QwtPlotCurve::Sticks);
    QColor centroidColour(Qt::darkCyan);
    // Alpha 128 of 255 lets a profile stick beneath show through when both curves are drawn.
    centroidColour.setAlpha(128);
    QPen centroidPen(centroidColour);
    centroidPen.setWidth(2);
    centroidPen.setStyle(Qt::DashDotLine);
    centroidCurve->setPen(centroidPen);
    // Not attached, which fits the initial ProfileOnly mode. setSpectrumDisplayMode attaches it
    // when needed, and the destructor deletes it if it is detached at the end.
    centroidCurve->hide();

    zoomer = new QwtPlotZoomer(plot->canvas());
    // Qwt 6 form of dragging a rectangle from corner to corner.
    zoomer->setStateMachine(new QwtPickerDragRectMachine());
    zoomer->setRubberBand(QwtPicker::RectRubberBand);
    // QwtPlotZoomer returns to the zoom base on MouseSelect2 and goes one step back on
    // MouseSelect3: Ctrl with the right button resets the zoom, the right button alone undoes one
    // step.
    zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
    zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);

    panner = new QwtPlotPanner(plot->canvas());
    panner->setMouseButton(Qt::MiddleButton, Qt::NoModifier);
    panner->setAxisEnabled(QwtPlot::xTop, false);
    panner->setAxisEnabled(QwtPlot::yRight, false);

    picker = new PlotPicker(plot);
    connect(picker, SIGNAL(itemSelected(double, double, QwtPlotCurve*)), this,
            SLOT(dataPointClicked(double, double, QwtPlotCurve*)));
    connect(picker, SIGNAL(itemHighlighted(int, int)), this, SLOT(plotPickerMoved(int, int)));
    connect(actCsvExport, SIGNAL(triggered(bool)), this, SLOT(exportCSV()));
    // Both signals arrive when the axes already have their new scales, so plotPeakLabels picks its
    // peaks from the new visible range.
    connect(zoomer, SIGNAL(zoomed(const QRectF&)), this, SLOT(plotPeakLabels()));
    connect(panner, SIGNAL(panned(int, int)), this, SLOT(plotPeakLabels()));
    // setChecked does not send triggered, so setNormalization can tick an action without being
    // called again through this connection.
    connect(normalizationGroup, SIGNAL(triggered(QAction*)), this, SLOT(actNormalizationChanged()));

    // A PlotPicker starts enabled. Until setPlotPickerEnabled(true) a press selects no ion and a
    // move sends no info.
    picker->setEnabled(false);
    plot->canvas()->setCursor(Qt::CrossCursor);
}

SpectrumPlot::~SpectrumPlot()
{
    delete profileSpectrum;
    delete centroidSpectrum;
    // Deleted while its plot still exists; this also takes it out of the plot's children, so that
    // the plot does not delete it a second time.
    delete picker;
    // Attached curves go with the plot; a hidden, detached one is ours.
    for (QwtPlotCurve* curve : {profileCurve, centroidCurve})
        if (!curve->plot())
            delete curve;
}

void SpectrumPlot::replotWhenAuto()
{
    if (autoReplotEnabled)
        plot->replot();
}

void SpectrumPlot::setCompound(const gcms::Spectrum<int, float>& spectrum, bool replot)
{
    delete profileSpectrum;
    // An own copy, so that later normalisations do not depend on the caller's object.
    profileSpectrum = new MeasuredSpectrum(spectrum);

    MeasuredSpectrum* centroided = nullptr;
    // The returned spectrum belongs to this widget from here on. An exception and a null result
    // are both treated as having no centroids.
    try {
        centroided = profileSpectrum->getCentroidSpectrum(1);
    } catch (...) {
        centroided = nullptr;
    }
    if (!centroided) {
        // This path bypasses setNormalization: the raw intensities are plotted whatever the mode
        // is, and the centroid curve gets the single point (0, 0).
        std::vector<double> x(spectrum.getIons()->begin(), spectrum.getIons()->end());
        std::vector<double> y(spectrum.getValues()->begin(), spectrum.getValues()->end());
        setCurveData(x, y, std::vector<double>(1, 0.0), std::vector<double>(1, 0.0), replot);
        return;
    }
    delete centroidSpectrum;
    centroidSpectrum = centroided;

    // One redraw at the end instead of one per step.
    const bool autoReplotWas = autoReplotEnabled;
    autoReplotEnabled = false;
    // Forced, because the mode is usually the current one while the data is new; without force the
    // call would return early and leave the old curves.
    setNormalization(normalizationMode, true, replot);
    autoReplotEnabled = autoReplotWas;
    // Depends on the argument alone: a caller that asks for a redraw gets it even while
    // autoReplotEnabled is off.
    if (replot)
        plot->replot();
}

void SpectrumPlot::setNormalization(int mode, bool force, bool replot)
{
    // The action is ticked before anything else, so the menu agrees with the mode even when no
    // data is loaded. The group is exclusive and unticks the others. An unknown mode ticks no
    // normalisation and gets the divisor 1.
    switch (mode) {
    case RelativeIntensityNormalization:
        actRelativeIntensity->setChecked(true);
        break;
    case UnitNormalization:
        actUnitNormalization->setChecked(true);
        break;
    case BasePeakNormalization:
        actBasePeak->setChecked(true);
        break;
    default:
        actNoNormalization->setChecked(true);
        break;
    }
    if (!profileSpectrum || !centroidSpectrum) {
        // Without data the mode is only remembered; setCompound applies it to the next spectrum.
        normalizationMode = mode;
        return;
    }
    if (mode == normalizationMode && !force)
        return;
    normalizationMode = mode;
    std::vector<double> px, py, cx, cy;
    normalisedData(*profileSpectrum, mode, px, py);
    normalisedData(*centroidSpectrum, mode, cx, cy);
    setCurveData(px, py, cx, cy, replot);
}

void SpectrumPlot::setCurveData(const std::vector<double>& px, const std::vector<double>& py,
                                const std::vector<double>& cx, const std::vector<double>& cy, bool replot)
{
    // setSamples copies the arrays, so the caller's vectors may go afterwards. The shorter length
    // keeps it from reading past the end of either one.
    profileCurve->setSamples(px.data(), py.data(), static_cast<int>(std::min(px.size(), py.size())));
    centroidCurve->setSamples(cx.data(), cy.data(), static_cast<int>(std::min(cx.size(), cy.size())));

    double baseline = 0.0;
    if (!py.empty()) {
        // Sticks start at 0 unless the profile goes below it: a smallest value of 12 gives
        // baseline 0, one of -30 gives -30. The centroid curve gets the same baseline, so that
        // both stand on one line.
        baseline = std::min(0.0, *std::min_element(py.begin(), py.end()));
        profileCurve->setBaseline(baseline);
    }
    if (!cy.empty())
        centroidCurve->setBaseline(baseline);

    // The zoomer takes no mouse input while its stack is exchanged. Its former state comes back
    // below, since setZoomEnabled may have turned it off.
    const bool zoomWasEnabled = zoomer->isEnabled();
    zoomer->setEnabled(false);
    zoomer->setMaxStackDepth(10);

    // The data's own extent (not the baseline's). Only curves with points
    // count: Qwt gives an empty curve the rectangle (1, 1, -2, -2), which
    // would move the base.
    bool any = false;
    double left = 0, right = 0, bottom = 0, top = 0;
    for (const QwtPlotCurve* curve : {centroidCurve, profileCurve}) {
        if (curve->dataSize() == 0)
            continue;
        const QRectF r = curve->data()->boundingRect();
        if (!any) {
            left = r.left();
            right = r.right();
            bottom = r.top();
            top = r.bottom();
            any = true;
        } else {
            left = std::min(left, r.left());
            right = std::max(right, r.right());
            bottom = std::min(bottom, r.top());
            top = std::max(top, r.bottom());
        }
    }
    if (!any) {
        // With no points at all the base is built from the range 0 to 1 on both axes.
        right = 1;
        top = 1;
    }
    // A single ion has no width and equal intensities no height; either would
    // give an empty axis.
    if (right - left <= 0) {
        // A single ion at 300 gets the range 299.5 to 300.5.
        left -= 0.5;
        right = left + 1;
    }
    if (top - bottom <= 0)
        bottom = std::min(bottom, baseline);
    // Still flat when no value lies above the baseline. Intensities that are all 500 were already
    // widened to 0..500 by the step before; all zeros end here with 0..1.
    if (top - bottom <= 0)
        top = bottom + 1;
    const double w = right - left;
    const double h = top - bottom;
    // The margin is 2.5 % on the left and right and 5 % below, with none above. Data from 100 to
    // 300 and 0 to 1000 gives x from 95 to 305 and y from -50 to 1000.
    const QRectF base(left - 0.025 * w, bottom - 0.05 * h, w * 1.05, h * 1.05);

    QStack<QRectF> stack;
    stack.push(base);
    // A zoomed-in view survives new data: its rectangle is laid on top of the new base, and the
    // steps between them are dropped.
    if (zoomer->zoomRectIndex() != 0)
        stack.push(zoomer->zoomRect());
    // Index -1 makes the top of the stack current, which is the kept zoom rectangle if there is
    // one and the new base otherwise.
    zoomer->setZoomStack(stack, -1);
    zoomer->setEnabled(zoomWasEnabled);

    // The y axis follows the data again; its new scale is settled before
    // the captions are placed, so that they are placed in it.
    plot->setAxisAutoScale(QwtPlot::yLeft, true);
    plot->updateAxes();
    if (captionCount != 0)
        plotPeakLabels();
    if (replot && autoReplotEnabled)
        plot->replot();
}

void SpectrumPlot::setPlotTitle(const QString& text) { plot->setTitle(text); }

void SpectrumPlot::setSticksStyle(bool sticks)
{
    // Affects the profile only. With lines, stickCurve::boundingRect no longer includes the
    // baseline, so an automatically scaled y axis may stop starting there.
    profileCurve->setStyle(sticks ? QwtPlotCurve::Sticks : QwtPlotCurve::Lines);
    replotWhenAuto();
}

// Does not redraw or place the captions anew; the range becomes visible with the next replot.
void SpectrumPlot::setXRange(double min, double max) { plot->setAxisScale(QwtPlot::xBottom, min, max); }

void SpectrumPlot::addIonMarker(double mz, const QString& text, const QColor& color)
{
    // One marker for each mz: adding a second one replaces the first. take gives null when there
    // was none. Unlike the removing methods, this one leaves the redraw to the caller.
    if (QwtPlotMarker* old = ionMarkers.take(mz))
        deleteMarker(old);
    auto* marker = new QwtPlotMarker();
    marker->setXValue(mz);
    marker->setLineStyle(QwtPlotMarker::VLine);
    QPen pen(color);
    pen.setStyle(Qt::DotLine);
    marker->setLinePen(pen);
    marker->setLabel(QwtText(text));
    marker->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    marker->attach(plot);
    ionMarkers.insert(mz, marker);
}

void SpectrumPlot::removeIonMarker(double mz)
{
    if (QwtPlotMarker* marker = ionMarkers.take(mz))
        deleteMarker(marker);
    replotWhenAuto();
}

void SpectrumPlot::removeAllIonMarkers()
{
    for (QwtPlotMarker* marker : ionMarkers)
        deleteMarker(marker);
    // The loop leaves deleted pointers in the map, so it has to be cleared before anything else
    // looks into it.
    ionMarkers.clear();
    replotWhenAuto();
}

// Works in canvas pixels, where rows grow downwards and a caption stands above its row, and turns
// the final row back into a y value for the marker. It therefore needs settled axis scales.
// Without a placed list, as from addPeakCaption, no other caption is avoided.
void SpectrumPlot::placeCaption(double x, double y, const QString& text, std::vector<QRect>* placed)
{
    const QwtText label(text);
    const int fontHeight = QFontMetrics(label.font()).height();
    const int canvasHeight = plot->canvas()->height();
    int row = canvasPixel(plot->transform(QwtPlot::yLeft, y), canvasHeight);
    // Keeps the text clear of the top edge. With a font height of 15, a peak at row 20 would leave
    // 5 pixels, so the caption moves down to row 25, and y is recomputed to match.
    if (row - fontHeight <= 9) {
        row = fontHeight + 10;
        y = plot->invTransform(QwtPlot::yLeft, row);
    }
    // The label stands right of its peak, or left of it where it would run
    // past the canvas's right edge (a molecular ion at the end of the view).
    const QSize size = label.textSize(label.font()).toSize() + QSize(2, 2);
    const int canvasWidth = plot->canvas()->contentsRect().right() + 1;
    const int column = canvasPixel(plot->transform(QwtPlot::xBottom, x), canvasWidth);
    // On a canvas 800 wide, a label of width 50 at column 780 would end at 830, so it goes to the
    // left and starts at 730. If it does not fit there either, it stays on the right.
    const bool leftOfPeak = column + size.width() > canvasWidth && column - size.width() >= 0;
    if (placed) {
        // A caption that would cover one placed before (of a more intense
        // peak) goes up above it, while it stays clear of the top margin.
        const int left = leftOfPeak ? column - size.width() : column;
        const auto rectAt = [&](int r) { return QRect(QPoint(left, r - size.height()), size); };
        // Raising may run into another caption, so the search repeats until a pass moves nothing.
        // The row only ever goes up, so a cleared caption is not met again and one pass more than
        // there are captions is enough. Example: a label 20 high at row 95 covers rows 75 to 94;
        // one already at 80 to 99 raises it to row 79, where it covers 59 to 78.
        int raised = row;
        for (std::size_t pass = 0; pass <= placed->size(); ++pass) {
            bool moved = false;
            for (const QRect& other : *placed)
                if (rectAt(raised).intersects(other)) {
                    raised = other.top() - 1;
                    moved = true;
                }
            if (!moved)
                break;
        }
        // The raised row is used only if it keeps the top margin and is free. Otherwise the
        // caption stays at its peak and may overlap.
        if (raised != row && raised - fontHeight > 9 && !std::any_of(placed->begin(), placed->end(), [&](const QRect& o) {
                return rectAt(raised).intersects(o);
            })) {
            row = raised;
            y = plot->invTransform(QwtPlot::yLeft, row);
        }
        // Recorded at its final place, overlapping or not, so that the captions after it can avoid
        // it.
        placed->push_back(rectAt(row));
    }

    // Captions are keyed by x, so a second one at the same x replaces the first.
    if (QwtPlotMarker* old = peakCaptions.take(x))
        deleteMarker(old);
    auto* caption = new QwtPlotMarker();
    caption->setValue(x, y);
    caption->setLabel(label);
    caption->setLabelAlignment((leftOfPeak ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
    caption->attach(plot);
    peakCaptions.insert(x, caption);
}

void SpectrumPlot::addPeakCaption(double x, double y, const QString& text, bool replot)
{
    placeCaption(x, y, text);
    if (replot && autoReplotEnabled)
        plot->replot();
}

// x is the caption's position; for captions made by plotPeakLabels that is the x of the profile
// point, not the m/z in the text.
void SpectrumPlot::removePeakCaption(double x)
{
    if (QwtPlotMarker* caption = peakCaptions.take(x))
        deleteMarker(caption);
    replotWhenAuto();
}

void SpectrumPlot::removeAllPeakCaptions()
{
    for (QwtPlotMarker* caption : peakCaptions)
        deleteMarker(caption);
    peakCaptions.clear();
    replotWhenAuto();
}

void SpectrumPlot::plotPeakLabels()
{
    QMutexLocker lock(&captionLock);
    // Captions set with addPeakCaption are in the same map and go too, even when captionCount is
    // 0.
    removeAllPeakCaptions();
    if (!profileSpectrum || !centroidSpectrum || captionCount == 0)
        return;
    try {
        const std::pair<double, double> range = visibleRange(*plot);
        std::vector<std::pair<double, int> > peaks;
        const std::vector<float>& ions = *centroidSpectrum->getIons();
        const std::vector<int>& values = *centroidSpectrum->getValues();
        for (std::size_t i = 0; i < ions.size(); ++i)
            if (range.first <= ions[i] && ions[i] <= range.second)
                peaks.emplace_back(ions[i], values.at(i));
        // Strongest first, and on a tie the lower m/z: 300 at 80, 900 at 50 and 300 at 70 are
        // captioned in the order 50, 70, 80. The order matters beyond the cut below, because
        // earlier captions keep their place and later ones give way.
        std::sort(peaks.begin(), peaks.end(), [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        if (peaks.size() > captionCount)
            peaks.resize(static_cast<std::size_t>(captionCount));

        // The heights are read from the curve and not from profileSpectrum, because its values are
        // already normalised the way they are drawn.
        const CurvePoints points(*profileCurve);
        const QVector<double>& x = points.x();
        const QVector<double>& y = points.y();
        const int n = std::min(x.size(), y.size());
        std::vector<QRect> placed;
        // n > 0 guards the search below, which starts at point 0 and would read past the end of an
        // empty curve.
        for (std::size_t k = 0; k < peaks.size() && n > 0; ++k) {
            const double mz = peaks[k].first;
            int nearest = 0;
            for (int i = 1; i < n; ++i)
                if (std::fabs(x[i] - mz) < std::fabs(x[nearest] - mz))
                    nearest = i;
            // Climb to the local maximum of the profile around the peak, over
            // points closer than 0.01 in m/z.
            int top = nearest;
            while (top > 1 && y.at(top - 1) > y.at(top) && x.at(top) - x.at(top - 1) < 0.01)
                --top;
            // The right side is climbed from nearest again and has to exceed what the left side
            // reached. With heights 40, 70, 90, 60 at steps of 0.005 and nearest at 70, the left
            // climb stays at 70, the right one takes 90 and stops before 60.
            double best = y.at(top);
            for (int i = nearest + 1; i < n && y.at(i) > best && x.at(i) - x.at(i - 1) < 0.01; ++i) {
                top = i;
                best = y.at(i);
            }
            // The caption stands at the profile's local maximum but names the centroid's m/z, so
            // the two x values can differ slightly.
            placeCaption(x.at(top), y.at(top), QString::number(mz, 'f', 4), &placed);
        }
    } catch (const std::exception&) {
        // values.at throws, for example, when the centroid spectrum has fewer intensities than
        // ions.
        std::cout << "WARNING: Can not draw peak caption in SpectrumPlot. Array out of bound." << std::endl;
    } catch (...) {
        std::cout << "WARNING: Can not draw peak caption in SpectrumPlot." << std::endl;
    }
    // Also reached after an exception: the captions placed up to then stay and are drawn.
    replotWhenAuto();
}

void SpectrumPlot::printPlot(QPaintDevice& device)
{
    const QBrush background = plot->canvasBackground();
    // The renderer draws the live plot with its own background, so white is set for the duration
    // of the rendering and the former brush is put back afterwards.
    plot->setCanvasBackground(Qt::white);
    QwtPlotRenderer renderer;
    renderer.renderTo(plot, device);
    plot->setCanvasBackground(background);
}

void SpectrumPlot::setZoomEnabled(bool on)
{
    // Enabling these two can put their canvas filters ahead of the picker's, which is why the
    // picker is switched off and on below.
    zoomer->setEnabled(on);
    panner->setEnabled(on);
    if (on) {
        plot->canvas()->setCursor(Qt::CrossCursor);
        // Installed anew, the picker's filter sees canvas events before the
        // zoomer's and the panner's.
        if (picker->isEnabled()) {
            picker->setEnabled(false);
            picker->setEnabled(true);
        }
    } else {
        plot->canvas()->unsetCursor();
    }
}

void SpectrumPlot::setPlotSliderEnabled(bool) {}

void SpectrumPlot::setPlotPickerEnabled(bool on) { picker->setEnabled(on); }

void SpectrumPlot::setPlotPeakCaptionEnabled(bool on)
{
    if (on) {
        // captionCount is both the limit and the switch: at 0, plotPeakLabels places nothing and a
        // canvas resize queues no call.
        captionCount = 5;
        plotPeakLabels();
        return;
    }
    captionCount = 0;
    // Turning captions off removes the ion markers as well; a caller that still needs them has to
    // add them again. The maps are emptied here directly, so that one redraw covers both.
    for (QwtPlotMarker* marker : ionMarkers)
        deleteMarker(marker);
    ionMarkers.clear();
    for (QwtPlotMarker* caption : peakCaptions)
        deleteMarker(caption);
    peakCaptions.clear();
    replotWhenAuto();
}

void SpectrumPlot::setAxesLabelsEnabled(bool on)
{
    plot->setAxisTitle(QwtPlot::xBottom, on ? QString("m/z") : QString());
    plot->setAxisTitle(QwtPlot::yLeft, on ? QString("Intensity") : QString());
}

void SpectrumPlot::setSpectrumDisplayMode(SpectrumMode mode)
{
    // Relies on displayMode matching what is attached, which build sets up for ProfileOnly.
    if (mode == displayMode)
        return;
    displayMode = mode;
    switch (mode) {
    case CentroidOnly:
        profileCurve->hide();
        // A detached curve no longer counts in the automatic y scale, and the plot no longer owns
        // it; the destructor deletes it if it is still detached then.
        profileCurve->detach();
        centroidCurve->attach(plot);
        centroidCurve->show();
        break;
    case ProfileAndCentroid:
        profileCurve->attach(plot);
        profileCurve->show();
        centroidCurve->attach(plot);
        centroidCurve->show();
        break;
    default:
        profileCurve->attach(plot);
        profileCurve->show();
        centroidCurve->hide();
        centroidCurve->detach();
        break;
    }
    replotWhenAuto();
}

void SpectrumPlot::clear()
{
    // The curves are reduced to one point at the origin. The stored spectra remain, so a later
    // change of normalisation shows them again.
    const double zero = 0.0;
    profileCurve->setSamples(&zero, &zero, 1);
    centroidCurve->setSamples(&zero, &zero, 1);
    replotWhenAuto();
}

void SpectrumPlot::exportCSV() {}

void SpectrumPlot::exportToClipBoard()
{
    // Override cursors form a stack, so each way out of this method has to restore once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A copy: the events processed below may bring a new spectrum.
    const CurvePoints shown(*profileCurve);
    const QVector<double> x = shown.x();
    const QVector<double> y = shown.y();
    // Taken once before the loop, so that zooming during the export does not change which points
    // are written.
    const std::pair<double, double> range = visibleRange(*plot);
    const QPointer<SpectrumPlot> self(this);
    QString text;
    const int n = std::min(x.size(), y.size());
    for (int i = 0; i < n; ++i) {
        if (range.first <= x[i] && x[i] <= range.second) {
            // Six significant digits: 1234.5678 is written as 1234.57.
            text += QString::number(x[i], 'g', 6);
            text += QLatin1Char('\t');
            text += QString::number(y[i], 'g', 6);
            text += QLatin1Char('\n');
        }
        QCoreApplication::processEvents();
        // The events just processed may have deleted this widget. From then on no member may be
        // touched, and only the application's cursor is restored.
        if (!self) {
            QApplication::restoreOverrideCursor();
            return;
        }
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    QApplication::restoreOverrideCursor();
}

bool SpectrumPlot::eventFilter(QObject* object, QEvent* event)
{
    // Queued: a replot while the captions are rebuilt may itself resize the
    // canvas (wider tick labels), and the caption lock is not recursive.
    if (event->type() == QEvent::Resize && captionCount != 0 && object == plot->canvas())
        QMetaObject::invokeMethod(this, "plotPeakLabels", Qt::QueuedConnection);
    return QWidget::eventFilter(object, event);
}

void SpectrumPlot::sliderChanged(double value) { emit valueChanged(value); }

void SpectrumPlot::dataPointClicked(double x, double y, QwtPlotCurve* curve)
{
    // Picks on the centroid curve are ignored. y is the value as drawn: with base peak
    // normalisation, 50 out of a maximum of 200 arrives as 0.25.
    if (curve == profileCurve)
        emit ionSelected(x, y);
}

void SpectrumPlot::plotPickerMoved(int px, int py)
{
    // The position is in canvas pixels and is converted with the current axis scales, so the
    // intensity shown is in normalised units too.
    const double x = plot->invTransform(QwtPlot::xBottom, px);
    const double y = plot->invTransform(QwtPlot::yLeft, py);
    emit info(QString::asprintf("M/Z=%g, Intensity=%g", x, y));
}

void SpectrumPlot::actNormalizationChanged()
{
    int mode = NoNormalization;
    if (actNoNormalization->isChecked())
        mode = NoNormalization;
    else if (actRelativeIntensity->isChecked())
        mode = RelativeIntensityNormalization;
    else if (actUnitNormalization->isChecked())
        mode = UnitNormalization;
    else if (actBasePeak->isChecked())
        mode = BasePeakNormalization;
    // Not forced, so choosing the mode that is already active changes nothing.
    setNormalization(mode, false, true);
}
