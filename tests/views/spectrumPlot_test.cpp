// The spectrum plot with the alanine 2TMS spectrum of MassBank OUF00104 (47
// peaks, m/z 85 to 220, base peak 116 at 999): curve data, the zoom base
// and zoom stack with the mouse bindings, the normalisations, the clipboard
// text, the peak captions, the picker, the display modes and printing; and
// spectra that must show safely in every mode (empty, all zero, one ion).
// Expected values are worked out by hand from the peak list.

#include "viewsTestSupport.h"

#include "tests/fragments/calculatorTestSupport.h"
#include "views/SpectrumPlot.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTimer>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Intensities are whole numbers and m/z values are floats, so an expected m/z that is not exact in
// binary has to be written as a float first, as in double(99.995f).
typedef gcms::Spectrum<int, float> MeasuredSpectrum;

boost::shared_ptr<MeasuredSpectrum> alanineSpectrum()
{
    // The tests pass the result straight to setCompound and keep no pointer, so later redraws,
    // such as after a new normalisation, rely on what the widget holds.
    return calctest::massbankSpectrum("MSBNK-Osaka_Univ-OUF00104.txt");
}

// A shown plot and its parts, found as a user of the widget would.
struct PlotView {
    SpectrumPlot widget{"Spectrum"};
    // Neither pointer is owned; both objects go with the widget. The zoomer is a child of the
    // canvas and is searched for there.
    QwtPlot* plot;
    QwtPlotZoomer* zoomer;

    PlotView()
    {
        viewstest::showAndSettle(widget, 800, 600);
        plot = widget.findChild<QwtPlot*>();
        zoomer = plot->canvas()->findChild<QwtPlotZoomer*>();
    }
    // Null means that no curve of this title is attached, which is how the display mode test sees
    // that a curve is switched off.
    QwtPlotCurve* curve(const QString& title) const
    {
        for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
            if (item->title().text() == title)
                return static_cast<QwtPlotCurve*>(item);
        return nullptr;
    }
    // Copies the samples, so a result stays valid after the curve gets new data. A curve that is
    // not attached gives no points, and loops over them then check nothing.
    std::vector<QPointF> points(const QString& title) const
    {
        std::vector<QPointF> p;
        if (QwtPlotCurve* c = curve(title))
            for (std::size_t i = 0; i < c->dataSize(); ++i)
                p.push_back(c->sample(i));
        return p;
    }
    // Caption texts by their x.
    std::map<double, QString> captions() const
    {
        // Captions are the markers without a line. The map orders them by m/z whatever the order
        // they were made in; two at the same x would count as one.
        std::map<double, QString> texts;
        for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotMarker)) {
            auto* m = static_cast<QwtPlotMarker*>(item);
            if (m->lineStyle() == QwtPlotMarker::NoLine)
                texts[m->xValue()] = m->label().text();
        }
        return texts;
    }
    QAction* action(const QString& text) const
    {
        // The text is compared with its mnemonic, so the ampersand belongs to the name that is
        // asked for.
        for (QAction* a : widget.findChildren<QAction*>())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }
    std::pair<double, double> xRange() const
    {
        // These are the bounds of the scale last computed for the axis, thus what the plot shows
        // and not what the zoomer intends.
        const QwtScaleDiv& d = plot->axisScaleDiv(QwtPlot::xBottom);
        return {d.lowerBound(), d.upperBound()};
    }
    std::pair<double, double> yRange() const
    {
        const QwtScaleDiv& d = plot->axisScaleDiv(QwtPlot::yLeft);
        return {d.lowerBound(), d.upperBound()};
    }
    QPointF pixel(double x, double y) const
    {
        return QPointF(plot->transform(QwtPlot::xBottom, x), plot->transform(QwtPlot::yLeft, y));
    }
    void mouse(QEvent::Type type, const QPointF& p, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        viewstest::sendMouse(plot->canvas(), type, p, button, held, modifiers);
    }
    void click(const QPointF& p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qwt's zoomer acts on its back and base buttons at the release, so a press alone would
        // leave the zoom as it is.
        mouse(QEvent::MouseButtonPress, p, button, button, modifiers);
        mouse(QEvent::MouseButtonRelease, p, button, Qt::NoButton, modifiers);
    }
};

std::vector<double> ysOf(const std::vector<QPointF>& points)
{
    // Keeps the order of the points, so an index into the result is the index of the peak in the
    // spectrum.
    std::vector<double> y;
    for (const QPointF& p : points)
        y.push_back(p.y());
    return y;
}

TEST(SpectrumPlot, ShowsTheSpectrumWithItsZoomBase)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    const std::vector<QPointF> profile = view.points("Compound");
    ASSERT_EQ(profile.size(), 47u);
    EXPECT_EQ(profile.front(), QPointF(85, 3));
    EXPECT_EQ(profile.back(), QPointF(220, 1));
    // 135 wide: 2.5 % of it, 3.375, on each side.
    EXPECT_DOUBLE_EQ(view.xRange().first, 81.625);
    EXPECT_DOUBLE_EQ(view.xRange().second, 223.375);
    // The padded range is the bottom of the zoom stack itself, not a zoom lying on top of it.
    EXPECT_EQ(view.zoomer->zoomRectIndex(), 0u);
    EXPECT_EQ(view.curve("Compound")->baseline(), 0.0);
    EXPECT_EQ(view.widget.windowTitle(), "Spectrum");
}

TEST(SpectrumPlot, NormalisationsDivideByTheirDivisor)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    // Both curves must be attached, or the lookup by title below would find no points for one of
    // them.
    view.widget.setSpectrumDisplayMode(SpectrumPlot::ProfileAndCentroid);
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        view.widget.setNormalization(mode, false, true);
        EXPECT_EQ(view.widget.normalization(), mode);
        for (const char* title : {"Compound", "Centr. Compound"}) {
            // The peaks are whole m/z values apart and none are merged, so the centroid curve has
            // the same 47 points and the same sums.
            const std::vector<double> y = ysOf(view.points(title));
            ASSERT_EQ(y.size(), 47u) << title;
            double sum = 0, squares = 0, max = 0;
            for (double v : y) {
                sum += v;
                squares += v * v;
                max = std::max(max, v);
            }
            const double at116 = y[21];  // 85, 86, 87, 88, 89, 92, ... 116
            // The modes divide by nothing, by the highest intensity 999, by the sum 1831 and by
            // the square root of the sum of squares. In mode 1 the base peak is 999 / 999, exactly
            // 1.
            switch (mode) {
            case 0:
                EXPECT_EQ(at116, 999);
                EXPECT_EQ(sum, 1831);
                break;
            case 1:
                EXPECT_EQ(at116, 1.0);
                EXPECT_EQ(max, 1.0);
                break;
            case 2:
                // Adding 47 rounded quotients need not give exactly 1, so a small tolerance is
                // allowed; the single quotient below is compared more strictly.
                EXPECT_NEAR(sum, 1.0, 1e-12);
                EXPECT_DOUBLE_EQ(at116, 999.0 / 1831);
                break;
            case 3:
                EXPECT_NEAR(std::sqrt(squares), 1.0, 1e-12);
                break;
            }
        }
    }
}

TEST(SpectrumPlot, NormalisationActionsRedrawOnlyOnChange)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    QAction* basePeak = view.action("&Base Peak normalization");
    QAction* none = view.action("&No normalization");
    EXPECT_TRUE(none->isChecked());
    basePeak->trigger();
    EXPECT_EQ(view.widget.normalization(), SpectrumPlot::BasePeakNormalization);
    // New samples come with a new data object, so the pointer tells whether the curve was filled
    // again.
    const auto* data = view.curve("Compound")->data();
    basePeak->trigger();
    EXPECT_EQ(view.curve("Compound")->data(), data) << "already selected: nothing redrawn";
    view.widget.setCompound(*alanineSpectrum(), true);
    EXPECT_NE(view.curve("Compound")->data(), data) << "a new spectrum is always drawn";
    // The new spectrum is drawn with the normalisation chosen before, not with the default.
    EXPECT_EQ(ysOf(view.points("Compound"))[21], 1.0);

    // Choosing from code also has to move the check mark, and the actions exclude one another.
    view.widget.setNormalization(SpectrumPlot::UnitNormalization, false, true);
    EXPECT_TRUE(view.action("&Unit normalization")->isChecked());
    EXPECT_FALSE(basePeak->isChecked());
    // Getting exactly 999 back shows that the divisor is applied to the measured intensities and
    // not to values that were already divided.
    none->trigger();
    EXPECT_EQ(ysOf(view.points("Compound"))[21], 999);
}

TEST(SpectrumPlot, ClipboardHoldsTheVisiblePointsAsTabSeparatedLines)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    view.widget.setNormalization(SpectrumPlot::BasePeakNormalization, false, true);
    view.widget.exportToClipBoard();
    // The text ends with a newline, so splitting would yield an empty last piece; it is skipped
    // here and the newline is checked further down.
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 47);
    EXPECT_EQ(lines.first(), "85\t0.003003");  // 3 / 999
    EXPECT_EQ(lines.count("116\t1"), 1);
    EXPECT_EQ(lines.last(), "220\t0.001001");
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith('\n'));

    // A view without points gives an empty text, which still replaces the
    // clipboard's.
    view.zoomer->zoom(QRectF(151, 0, 20, 0.5));
    // A known text is put there first, since an empty clipboard alone could not show that the
    // export wrote anything.
    QApplication::clipboard()->setText("before");
    view.widget.exportToClipBoard();
    EXPECT_EQ(QApplication::clipboard()->text(), "");

    // The view runs from 99.5 to 103.5 and so holds 100 to 103. Their intensities 63, 17, 17 and
    // 46 are divided by 999 and written with six digits: 63 / 999 = 0.0630631.
    view.zoomer->zoom(QRectF(99.5, 0, 4, 0.5));
    view.widget.exportToClipBoard();
    EXPECT_EQ(QApplication::clipboard()->text(), "100\t0.0630631\n101\t0.017017\n102\t0.017017\n103\t0.046046\n");
}

TEST(SpectrumPlot, ClipboardExportKeepsThePointsItStartedWith)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    // The export lets events through after every point; one of them brings
    // a new spectrum.
    auto other = calctest::spectrumOf({{90, 10}, {91, 20}});
    // A timer of 0 ms waits for the next event processing, and in this test that happens inside
    // exportToClipBoard.
    QTimer::singleShot(0, &view.widget, [&] { view.widget.setCompound(*other, true); });
    view.widget.exportToClipBoard();
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 47);
    EXPECT_EQ(lines[21], "116\t999");
    // Two points show that the new spectrum did arrive during the export; otherwise the 47 lines
    // above would prove nothing.
    EXPECT_EQ(view.points("Compound").size(), 2u);
}

TEST(SpectrumPlot, RightButtonGoesOneZoomBackAndControlRightToTheBase)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    // Kept for the exact comparison at the end, when the stack is back at its bottom.
    const QRectF base = view.zoomer->zoomRect();
    // Left drag from corner to corner zooms in.
    const QPointF from = view.pixel(100, 900), to = view.pixel(150, 50);
    view.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The move halfway makes this a drag as a user would do it, with the selection growing before
    // the button is let go.
    view.mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    view.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    view.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(view.zoomer->zoomRectIndex(), 1u);
    // The drag ends on whole pixels. With 141.75 m/z on a canvas less than 800 pixels wide, one
    // pixel is worth about 0.2 m/z, hence the tolerance.
    EXPECT_NEAR(view.xRange().first, 100, 0.5);
    EXPECT_NEAR(view.xRange().second, 150, 0.5);
    // A zoom from code adds a level just as a drag does, so there are now two levels above the
    // base and one step back can be told from a jump to it.
    view.zoomer->zoom(QRectF(110, 0, 10, 200));
    ASSERT_EQ(view.zoomer->zoomRectIndex(), 2u);

    view.click(view.pixel(115, 100), Qt::RightButton);
    EXPECT_EQ(view.zoomer->zoomRectIndex(), 1u);
    // Two levels again, so that reaching index 0 with one click shows the jump.
    view.zoomer->zoom(QRectF(110, 0, 10, 200));
    view.click(view.pixel(115, 100), Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(view.zoomer->zoomRectIndex(), 0u);
    EXPECT_EQ(view.zoomer->zoomRect(), base);
}

TEST(SpectrumPlot, NewSpectrumKeepsAZoomedViewAndReplacesTheBase)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    const QRectF zoomed(100, 0, 50, 500);
    // The zoomed range must survive although the next spectrum runs from 50 to 250 and has no peak
    // between 100 and 150.
    view.zoomer->zoom(zoomed);
    auto other = calctest::spectrumOf({{50, 100}, {60, 300}, {250, 50}});
    view.widget.setCompound(*other, true);
    EXPECT_EQ(view.zoomer->zoomRect(), zoomed);
    EXPECT_DOUBLE_EQ(view.xRange().first, 100);
    EXPECT_DOUBLE_EQ(view.xRange().second, 150);
    // The base below is the new spectrum's: 200 wide, 5 on each side.
    view.zoomer->zoom(0);
    EXPECT_DOUBLE_EQ(view.xRange().first, 45);
    EXPECT_DOUBLE_EQ(view.xRange().second, 255);
    // At the base, in contrast, a new spectrum moves the view to its own range: 85 - 3.375 =
    // 81.625.
    view.widget.setCompound(*alanineSpectrum(), true);
    EXPECT_DOUBLE_EQ(view.xRange().first, 81.625);
}

TEST(SpectrumPlot, CaptionsNameTheFiveMostIntensePeaksInView)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    view.widget.setPlotPeakCaptionEnabled(true);
    // The text is the m/z with four decimals. The five are chosen by intensity, while the map
    // lists them by m/z.
    const std::map<double, QString> expected = {
        {100, "100.0000"}, {103, "103.0000"}, {116, "116.0000"}, {117, "117.0000"}, {147, "147.0000"}};
    EXPECT_EQ(view.captions(), expected);

    // Zooming rebuilds them; fewer than five peaks in view get one each.
    view.zoomer->zoom(QRectF(110, 0, 40, 1100));
    const std::map<double, QString> zoomed = {
        {116, "116.0000"}, {117, "117.0000"}, {118, "118.0000"}, {147, "147.0000"}, {148, "148.0000"}};
    EXPECT_EQ(view.captions(), zoomed);
    view.zoomer->zoom(QRectF(170, 0, 25, 50));
    const std::map<double, QString> few = {
        {174, "174.0000"}, {175, "175.0000"}, {190, "190.0000"}, {191, "191.0000"}, {192, "192.0000"}};
    EXPECT_EQ(view.captions(), few);
    // From 189 to 194 there are just the peaks at 190, 191 and 192.
    view.zoomer->zoom(QRectF(189, 0, 5, 50));
    EXPECT_EQ(view.captions().size(), 3u);
    // 129 and 134 share the fifth place at 4: the lower m/z is taken.
    view.zoomer->zoom(QRectF(128.5, 0, 7, 50));
    const std::map<double, QString> tie = {
        {129, "129.0000"}, {130, "130.0000"}, {131, "131.0000"}, {132, "132.0000"}, {133, "133.0000"}};
    EXPECT_EQ(view.captions(), tie);

    // Panning rebuilds them too: dragging the view 110..150 to the left by
    // 10 m/z brings 120..160 into view.
    view.zoomer->zoom(QRectF(110, 0, 40, 1100));
    // The content follows the pointer, so moving it from 130 to 120 shifts both ends of the view
    // up by 10.
    const QPointF from = view.pixel(130, 500), to = view.pixel(120, 500);
    view.mouse(QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
    view.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::MiddleButton);
    view.mouse(QEvent::MouseButtonRelease, to, Qt::MiddleButton, Qt::NoButton);
    // With 40 m/z across the canvas a pixel is worth less than 0.1, so rounding to whole pixels
    // stays within the tolerance.
    EXPECT_NEAR(view.xRange().first, 120, 0.2);
    const std::map<double, QString> panned = {
        {128, "128.0000"}, {131, "131.0000"}, {133, "133.0000"}, {147, "147.0000"}, {148, "148.0000"}};
    EXPECT_EQ(view.captions(), panned);

    view.widget.setPlotPeakCaptionEnabled(false);
    EXPECT_TRUE(view.captions().empty());
}

TEST(SpectrumPlot, CaptionAtTheTopIsLoweredTenPixelsBelowTheCanvasTop)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    view.widget.setPlotPeakCaptionEnabled(true);
    // The axis ends at 1000 and the peak is at 999, so a caption placed above the peak itself
    // would be cut off at the canvas top.
    view.zoomer->zoom(QRectF(110, 0, 40, 1000));
    QwtPlotMarker* top = nullptr;
    for (QwtPlotItem* item : view.plot->itemList(QwtPlotItem::Rtti_PlotMarker))
        if (static_cast<QwtPlotMarker*>(item)->xValue() == 116)
            top = static_cast<QwtPlotMarker*>(item);
    ASSERT_NE(top, nullptr);
    const int fontHeight = QFontMetrics(top->label().font()).height();
    EXPECT_LT(top->yValue(), 999);
    // The marker's y is the lower edge of the text. At the font height plus 10 pixels, the text's
    // upper edge is 10 pixels below the canvas top. The half pixel allows for converting to a plot
    // value and back.
    EXPECT_NEAR(view.plot->transform(QwtPlot::yLeft, top->yValue()), fontHeight + 10, 0.5);

    // Captions placed directly follow the same rule.
    view.widget.addPeakCaption(130, 2000, "far up", true);
    for (QwtPlotItem* item : view.plot->itemList(QwtPlotItem::Rtti_PlotMarker)) {
        auto* m = static_cast<QwtPlotMarker*>(item);
        if (m->xValue() == 130) {
            EXPECT_NEAR(view.plot->transform(QwtPlot::yLeft, m->yValue()), fontHeight + 10, 0.5);
        }
    }
    view.widget.removePeakCaption(130);
    EXPECT_EQ(view.captions().count(130), 0u);
}

TEST(SpectrumPlot, CaptionsStayWithinTheCanvas)
{
    // The strongest ion is the last one, as a molecular ion often is: its
    // caption would run past the right edge. Shown in a dock's width and a
    // narrow one.
    auto spectrum = calctest::spectrumOf({{73, 300}, {147, 200}, {218, 150}, {230, 120}, {319, 900}});
    for (int width : {800, 400}) {
        SCOPED_TRACE(width);
        PlotView view;
        // The new size has to be processed before the captions are made, because their side and
        // place depend on the canvas width.
        view.widget.resize(width, 300);
        QApplication::processEvents();
        view.widget.setCompound(*spectrum, true);
        view.widget.setPlotPeakCaptionEnabled(true);
        const QRect canvas = view.plot->canvas()->contentsRect();
        int captions = 0;
        for (QwtPlotItem* item : view.plot->itemList(QwtPlotItem::Rtti_PlotMarker)) {
            auto* m = static_cast<QwtPlotMarker*>(item);
            SCOPED_TRACE(m->label().text().toStdString());
            ++captions;
            // Qwt puts the label beside the point on the side of its
            // horizontal alignment, 2 pixels off.
            const QSizeF size = m->label().textSize();
            const double px = view.plot->transform(QwtPlot::xBottom, m->xValue());
            // Left alignment puts the text to the left of the point: its left edge is the point
            // less the gap of 2 and the text's width. Otherwise the text starts 2 pixels to the
            // right.
            const double left = (m->labelAlignment() & Qt::AlignLeft) ? px - 2 - size.width() : px + 2;
            EXPECT_GE(left, canvas.left());
            // QRect::right is the last pixel inside the rectangle, so the edge itself is one
            // further.
            EXPECT_LE(left + size.width(), canvas.right() + 1);
        }
        EXPECT_EQ(captions, 5);
    }
}

TEST(SpectrumPlot, CaptionsSitOnTheLocalMaximumOfCloseProfilePoints)
{
    // A profile peak sampled every 0.005: the centroid's m/z lies nearest the
    // point at 100.000; the caption climbs to the higher neighbour at 99.995.
    auto profile = calctest::spectrumOf(
        {{99.990f, 5}, {99.995f, 40}, {100.000f, 35}, {100.005f, 30}, {100.010f, 5}, {120.0f, 10}});
    // The centroid spectrum comes as a plain pointer that the caller has to delete.
    std::unique_ptr<MeasuredSpectrum> centroid(profile->getCentroidSpectrum(1));
    // The five close points become one ion and the point at 120 stays the other.
    ASSERT_EQ(centroid->size(), 2u);
    const double mz = centroid->ionAt(0);
    // Guards the test's own premise. If the centroid were nearer to 99.995, a caption put simply
    // on the nearest point would pass as well.
    ASSERT_LT(std::fabs(mz - 100.0), std::fabs(mz - 99.995f));

    PlotView view;
    view.widget.setCompound(*profile, true);
    view.widget.setPlotPeakCaptionEnabled(true);
    // Leaves the ion at 120 out of view, so exactly one caption is expected.
    view.zoomer->zoom(QRectF(99, 0, 2, 100));
    const auto captions = view.captions();
    ASSERT_EQ(captions.size(), 1u);
    // Place and text come from different sources: x is that of the highest measured point, while
    // the text names the centroid's m/z.
    EXPECT_EQ(captions.begin()->first, double(99.995f));
    EXPECT_EQ(captions.begin()->second, QString::number(mz, 'f', 4));
}

TEST(SpectrumPlot, PickerReportsProfilePointsAndIgnoresCentroidSticks)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    // The curve now runs from 0 to 1, so both the position of a peak and the reported value are
    // fractions of the base peak, such as 180 / 999 for m/z 147.
    view.widget.setNormalization(SpectrumPlot::BasePeakNormalization, false, true);
    view.widget.setPlotPickerEnabled(true);
    std::vector<std::pair<double, double> > ions;
    std::vector<QString> infos;
    QObject::connect(&view.widget, &SpectrumPlot::ionSelected, [&](double x, double y) { ions.emplace_back(x, y); });
    QObject::connect(&view.widget, &SpectrumPlot::info, [&](QString t) { infos.push_back(t); });

    // The offset of 4 and 3 is 5 pixels, near enough to pick. The exact values below show that the
    // peak is reported, not the place of the click.
    view.click(view.pixel(147, 180.0 / 999) + QPointF(4, 3), Qt::LeftButton);
    ASSERT_EQ(ions.size(), 1u);
    EXPECT_EQ(ions[0].first, 147);
    EXPECT_DOUBLE_EQ(ions[0].second, 180.0 / 999);

    // The pointer over m/z 190 at a tenth of the base peak: the text names
    // both, to the pixel.
    view.mouse(QEvent::MouseMove, view.pixel(190, 0.1).toPoint(), Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(infos.empty());
    const QRegularExpressionMatch match =
        QRegularExpression("^M/Z=([-0-9.e+]+), Intensity=([-0-9.e+]+)$").match(infos.back());
    ASSERT_TRUE(match.hasMatch()) << infos.back().toStdString();
    // The pixel distance of one unit, inverted, is what one pixel is worth on that axis. The
    // pointer's position cannot be read back any finer than that.
    const double mzPerPixel = 1 / std::fabs(view.pixel(191, 0).x() - view.pixel(190, 0).x());
    const double intensityPerPixel = 1 / std::fabs(view.pixel(0, 1).y() - view.pixel(0, 0).y());
    EXPECT_NEAR(match.captured(1).toDouble(), 190, mzPerPixel);
    EXPECT_NEAR(match.captured(2).toDouble(), 0.1, intensityPerPixel);

    view.widget.setSpectrumDisplayMode(SpectrumPlot::CentroidOnly);
    view.click(view.pixel(147, 180.0 / 999), Qt::LeftButton);
    EXPECT_EQ(ions.size(), 1u);
    view.widget.setPlotPickerEnabled(false);
    // The profile is attached again, so this click would pick if the picker were still enabled.
    view.widget.setSpectrumDisplayMode(SpectrumPlot::ProfileOnly);
    view.click(view.pixel(147, 180.0 / 999), Qt::LeftButton);
    EXPECT_EQ(ions.size(), 1u);
}

TEST(SpectrumPlot, DisplayModesAttachTheirCurves)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    EXPECT_EQ(view.widget.spectrumDisplayMode(), SpectrumPlot::ProfileOnly);
    // Uses up the paints still waiting from the set-up, which would otherwise be counted below.
    QApplication::processEvents();
    viewstest::EventCounter counter(QEvent::Paint);
    view.plot->canvas()->installEventFilter(&counter);
    view.widget.setSpectrumDisplayMode(SpectrumPlot::ProfileOnly);
    QApplication::processEvents();
    EXPECT_EQ(counter.count, 0) << "the current mode draws nothing";
    const struct {
        SpectrumPlot::SpectrumMode mode;
        bool profile, centroid;
    } cases[] = {{SpectrumPlot::CentroidOnly, false, true},
                 {SpectrumPlot::ProfileAndCentroid, true, true},
                 {SpectrumPlot::ProfileOnly, true, false}};
    for (const auto& c : cases) {
        // Counted anew for each mode: a change must lead to one repaint, however many curves it
        // attaches or detaches.
        counter.count = 0;
        view.widget.setSpectrumDisplayMode(c.mode);
        QApplication::processEvents();
        EXPECT_EQ(counter.count, 1) << c.mode;
        EXPECT_EQ(view.widget.spectrumDisplayMode(), c.mode);
        EXPECT_EQ(view.curve("Compound") != nullptr, c.profile) << c.mode;
        EXPECT_EQ(view.curve("Centr. Compound") != nullptr, c.centroid) << c.mode;
        if (QwtPlotCurve* centroid = view.curve("Centr. Compound")) {
            EXPECT_TRUE(centroid->isVisible());
        }
    }
    view.widget.clear();
    // Clearing does not leave the curve empty; it holds a single point at the origin.
    EXPECT_EQ(view.points("Compound"), std::vector<QPointF>{QPointF(0, 0)});
}

TEST(SpectrumPlot, SticksRiseFromTheBaselineWhichTheYAxisShows)
{
    // The baseline is 0 or the lowest intensity if that is negative. With -5 in the spectrum the
    // sticks rise from -5, and both curves have to agree on it.
    const struct {
        const char* name;
        std::vector<std::pair<float, int> > peaks;
        double baseline;
    } cases[] = {
        {"negative intensity", {{100, -5}, {101, 20}, {110, 7}}, -5},
        // Without the baseline the axis would run 500..600 and hide the
        // weakest stick.
        {"strong ions only", {{100, 500}, {101, 600}, {110, 550}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlotView view;
        view.widget.setCompound(*calctest::spectrumOf(c.peaks), true);
        view.widget.setSpectrumDisplayMode(SpectrumPlot::ProfileAndCentroid);
        QApplication::processEvents();
        EXPECT_EQ(view.curve("Compound")->baseline(), c.baseline);
        EXPECT_EQ(view.curve("Centr. Compound")->baseline(), c.baseline);
        // The scale may start lower than the baseline, as Qwt may round its bounds, but never
        // above it.
        EXPECT_LE(view.yRange().first, c.baseline);
        double top = c.baseline;
        for (const auto& p : c.peaks)
            top = std::max(top, double(p.second));
        EXPECT_GE(view.yRange().second, top);
    }
}

TEST(SpectrumPlot, PrintingRendersTheSticksOnWhite)
{
    PlotView view;
    view.widget.setCompound(*alanineSpectrum(), true);
    // Remembered because printing is done on white, and the plot on screen has to look the same
    // afterwards.
    const QBrush background = view.plot->canvasBackground();
    QImage image(800, 600, QImage::Format_RGB32);
    // Starting from black means that white pixels can have come just from the printing.
    image.fill(Qt::black);
    view.widget.printPlot(image);
    int white = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The comparison counts as 1 or 0, so this adds up the matching pixels.
            white += c == qRgb(255, 255, 255);
            // Limits rather than one exact colour, so that slightly blended pixels of a stick
            // count too.
            blue += qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
        }
    EXPECT_GT(white, image.width() * image.height() / 2);
    // The base peak's stick alone is more than 400 pixels long.
    EXPECT_GT(blue, 400);
    EXPECT_EQ(view.plot->canvasBackground(), background);
}

// Spectra with nothing to normalise or no extent: finite curves and axes,
// in every normalisation and display mode, with captions on.
TEST(SpectrumPlot, EmptyAllZeroAndOneIonSpectraShowSafely)
{
    // A range without extent is first made 1 wide and then padded by 2.5 % on each side. One ion
    // at 100 gives 99.5 to 100.5 and so 99.475 to 100.525; an empty spectrum is shown from 0 to 1.
    const struct {
        const char* name;
        std::vector<std::pair<float, int> > peaks;
        double xLow, xHigh;
    } cases[] = {
        {"empty", {}, -0.025, 1.025},
        {"all zero", {{100, 0}, {101, 0}}, 99.975, 101.025},
        {"one ion", {{100, 500}}, 99.475, 100.525},
        {"one zero ion", {{100, 0}}, 99.475, 100.525},
    };
    for (const auto& c : cases) {
        for (int mode = 0; mode < 4; ++mode) {
            for (auto display : {SpectrumPlot::ProfileOnly, SpectrumPlot::CentroidOnly, SpectrumPlot::ProfileAndCentroid}) {
                SCOPED_TRACE(testing::Message() << c.name << ", normalisation " << mode << ", display " << display);
                // Each combination gets a new widget, so nothing left from an earlier spectrum can
                // hide a wrong range.
                PlotView view;
                view.widget.setPlotPeakCaptionEnabled(true);
                view.widget.setNormalization(mode, false, true);
                view.widget.setSpectrumDisplayMode(display);
                // The spectrum comes last, so that its first drawing already uses the captions,
                // the normalisation and the display mode under test.
                view.widget.setCompound(*calctest::spectrumOf(c.peaks), true);
                QApplication::processEvents();
                // In a mode that shows one curve, the other title gives no points and is passed
                // over.
                for (const char* title : {"Compound", "Centr. Compound"})
                    for (const QPointF& p : view.points(title))
                        EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y())) << title;
                EXPECT_DOUBLE_EQ(view.xRange().first, c.xLow);
                EXPECT_DOUBLE_EQ(view.xRange().second, c.xHigh);
                EXPECT_TRUE(std::isfinite(view.yRange().first) && std::isfinite(view.yRange().second));
                // A scale with equal ends has no extent to map to pixels, so the lower bound must
                // be truly below the upper one.
                EXPECT_LT(view.yRange().first, view.yRange().second);
                // Ions of zero intensity get their captions too: the two in "all zero" give two
                // captions.
                EXPECT_EQ(view.captions().size(), c.peaks.size());
                // Back at the base (which sets the y axis itself) every stick
                // shows from the baseline up.
                view.zoomer->zoom(QRectF(c.xLow, 0, 0.1, 0.1));
                view.zoomer->zoom(0);
                EXPECT_LE(view.yRange().first, 0.0);
                for (const QPointF& p : view.points("Compound"))
                    EXPECT_GE(view.yRange().second, p.y());
                view.widget.exportToClipBoard();
                // One line for each ion, including those of zero intensity, and an empty text for
                // the empty spectrum.
                EXPECT_EQ(QApplication::clipboard()->text().count('\n'), int(c.peaks.size()));
                // The image is not looked at; the grab makes the widget paint itself with this
                // data, captions included.
                viewstest::grabImage(view.widget);
            }
        }
    }
}

} // namespace
