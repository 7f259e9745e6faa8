// Mouse interaction on a Qwt plot: the nearest-point picker (distance
// limit, ties, curves without points, enabling), the marker picker (city-
// block distance, hidden markers, stacked markers found at their drawn row,
// plain markers, hover states and cursor, markers their owner deleted), the
// stacked marker's states and drawing, and the slider (arm, drag, release,
// double click, enabling, destruction in either order). Events go to the
// canvas through sendEvent; expected pixels come from the plot's own maps.

#include "viewsTestSupport.h"

#include "views/MyQwtPlotMarker.h"
#include "views/PlotMarkerPicker.h"
#include "views/PlotPicker.h"
#include "views/PlotSlider.h"

#include <QPainter>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// A shown 400 x 300 plot with both axes fixed to 0..100.
struct PlotFixture {
    // The fixture owns the plot, and the plot deletes the items still attached to it, which is
    // Qwt's default. Pickers and sliders that a test declares after the fixture are therefore
    // destroyed before the plot.
    std::unique_ptr<QwtPlot> plot{new QwtPlot()};

    // The order matters: the fixed scales switch autoscaling off, showing the widget gives the
    // canvas its real size, and the replot then brings the scale maps in line with both. Before
    // that, transform would answer for another geometry.
    PlotFixture()
    {
        plot->setAxisScale(QwtPlot::xBottom, 0, 100);
        plot->setAxisScale(QwtPlot::yLeft, 0, 100);
        viewstest::showAndSettle(*plot, 400, 300);
        plot->replot();
        QApplication::processEvents();
    }
    QWidget* canvas() const { return plot->canvas(); }
    // Gives canvas coordinates, unrounded. The maps follow the last replot, so a test that changes
    // an axis scale has to replot before it asks for a pixel.
    QPointF pixel(double x, double y) const
    {
        return QPointF(plot->transform(QwtPlot::xBottom, x), plot->transform(QwtPlot::yLeft, y));
    }
    // The plot takes the curve over, so callers keep a plain pointer for comparing. No replot is
    // needed, since the fixed axes do not depend on the samples. Curves attached earlier come
    // earlier in the item list.
    QwtPlotCurve* curve(const std::vector<QPointF>& points)
    {
        auto* c = new QwtPlotCurve();
        c->setSamples(QVector<QPointF>(points.begin(), points.end()));
        c->attach(plot.get());
        return c;
    }
    // The button is passed twice, as the one that changed and as the one now held, which is how Qt
    // describes a press.
    void press(const QPointF& p, Qt::MouseButton button = Qt::LeftButton)
    {
        viewstest::sendMouse(canvas(), QEvent::MouseButtonPress, p, button, button);
    }
    // Qt reports the buttons held after the event, so a release carries no held button.
    void release(const QPointF& p, Qt::MouseButton button = Qt::LeftButton)
    {
        viewstest::sendMouse(canvas(), QEvent::MouseButtonRelease, p, button, Qt::NoButton);
    }
    // A move has no button of its own; a drag differs from a hover just in the held buttons.
    void move(const QPointF& p, Qt::MouseButtons held = Qt::NoButton)
    {
        viewstest::sendMouse(canvas(), QEvent::MouseMove, p, Qt::NoButton, held);
    }
    void doubleClick(const QPointF& p, Qt::MouseButton button = Qt::LeftButton)
    {
        viewstest::sendMouse(canvas(), QEvent::MouseButtonDblClick, p, button, button);
    }
};

// One itemSelected signal, kept so that a test can check the number of signals as well as their
// contents.
struct Picked {
    double x, y;
    QwtPlotCurve* curve;
};

// ---- PlotPicker ---------------------------------------------------------

TEST(PlotPicker, PicksTheNearestPointWithinNinePixels)
{
    // Presses arrive at whole pixels: the middle point sits on one, so that
    // the distances are those of the offsets.
    const QPoint target(200, 120);
    // The limit is on the straight-line distance: 6, 7 is sqrt(85) = 9.22 pixels away and is still
    // picked, while 6, 8 is exactly 10 and is not.
    const struct {
        int dx, dy;
        bool picked;
    } cases[] = {{0, 0, true},   {9, 0, true},   {0, -9, true},  {-9, 0, true}, {6, 7, true},
                 {10, 0, false}, {0, 10, false}, {6, 8, false}, {8, 8, false}, {0, 25, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy);
        PlotFixture f;
        // Going from the whole pixel back to plot values makes the point map onto that pixel
        // again. A round value such as 50, 40 could fall between two pixels and shift the
        // distances at the limit.
        const QPointF value(f.plot->invTransform(QwtPlot::xBottom, target.x()),
                            f.plot->invTransform(QwtPlot::yLeft, target.y()));
        // The target is the middle sample, so a picker that reported the first or last point of
        // the curve would fail.
        QwtPlotCurve* curve = f.curve({{20, 20}, value, {80, 30}});
        PlotPicker picker(f.plot.get());
        std::vector<Picked> picks;
        QObject::connect(&picker, &PlotPicker::itemSelected,
                         [&](double x, double y, QwtPlotCurve* c) { picks.push_back({x, y, c}); });
        f.press(target + QPoint(c.dx, c.dy));
        ASSERT_EQ(picks.size(), c.picked ? 1u : 0u);
        if (c.picked) {
            // Exact comparison is meant: the signal has to carry the sample's own values, not
            // values computed back from the mouse position.
            EXPECT_EQ(picks[0].x, value.x());
            EXPECT_EQ(picks[0].y, value.y());
            EXPECT_EQ(picks[0].curve, curve);
        }
    }
}

TEST(PlotPicker, EqualDistanceKeepsTheEarlierCurveAndEmptyCurvesTakeNoPart)
{
    PlotFixture f;
    // An empty curve first: Qwt answers -1 without setting the distance.
    QwtPlotCurve* empty = f.curve({});
    // This curve and the next have the same single point, so a press near it is equally far from
    // both and just the order of attaching can decide.
    QwtPlotCurve* first = f.curve({{40, 40}});
    f.curve({{40, 40}});
    PlotPicker picker(f.plot.get());
    std::vector<Picked> picks;
    QObject::connect(&picker, &PlotPicker::itemSelected,
                     [&](double x, double y, QwtPlotCurve* c) { picks.push_back({x, y, c}); });
    // Three pixels off the point, well within the limit, so the empty curve in front is the one
    // thing that could disturb the pick.
    f.press(f.pixel(40, 40) + QPointF(3, 0));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].curve, first);
    EXPECT_NE(picks[0].curve, empty);

    // With nothing but an empty curve there is no valid index at all. Using the -1 or the distance
    // that was never set would show up here as a signal or a crash.
    PlotFixture onlyEmpty;
    onlyEmpty.curve({});
    PlotPicker alone(onlyEmpty.plot.get());
    int count = 0;
    QObject::connect(&alone, &PlotPicker::itemSelected, [&](double, double, QwtPlotCurve*) { ++count; });
    onlyEmpty.press(QPointF(5, 5));
    EXPECT_EQ(count, 0);
}

TEST(PlotPicker, ReportsMovesOnTheCanvasOnlyWhileEnabled)
{
    PlotFixture f;
    f.curve({{50, 50}});
    PlotPicker picker(f.plot.get());
    EXPECT_TRUE(picker.isEnabled());
    // The events of these tests are sent directly and would arrive without tracking. With a real
    // mouse, Qt delivers moves without a held button just to widgets that track, so the flag is
    // checked on its own.
    EXPECT_TRUE(f.canvas()->hasMouseTracking());
    std::vector<QPoint> moves;
    int picks = 0;
    QObject::connect(&picker, &PlotPicker::itemHighlighted, [&](int x, int y) { moves.emplace_back(x, y); });
    QObject::connect(&picker, &PlotPicker::itemSelected, [&](double, double, QwtPlotCurve*) { ++picks; });

    f.move(QPointF(12, 34));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], QPoint(12, 34));
    // Events of the plot widget itself are not the canvas's.
    viewstest::sendMouse(f.plot.get(), QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(moves.size(), 1u);

    picker.setEnabled(false);
    EXPECT_FALSE(picker.isEnabled());
    EXPECT_FALSE(f.canvas()->hasMouseTracking());
    f.move(QPointF(20, 20));
    // The press lands exactly on the curve's point, so the missing pick can come from nothing but
    // the disabled state. The same press picks again once the picker is enabled.
    f.press(f.pixel(50, 50));
    EXPECT_EQ(moves.size(), 1u);
    EXPECT_EQ(picks, 0);

    picker.setEnabled(true);
    f.press(f.pixel(50, 50));
    EXPECT_EQ(picks, 1);
}

// ---- MyQwtPlotMarker -------------------------------------------------------

MyQwtPlotMarker* stackedMarker(QwtPlot* plot, double x, int row)
{
    // The marker gets an x and a row but no y value, since its height on the canvas follows from
    // the row. The plot owns it from attach on, unless a test detaches it.
    auto* m = new MyQwtPlotMarker();
    m->setSymbol(QwtSymbol(QwtSymbol::Rect, QBrush(Qt::green), QPen(Qt::black), QSize(10, 10)));
    m->setXValue(x);
    m->setRow(row);
    m->attach(plot);
    return m;
}

TEST(MyQwtPlotMarker, StatesRebuildTheSymbolOnlyOnChange)
{
    MyQwtPlotMarker m;
    // A new marker starts in the normal state 2, and its drawn row is -1 until it has been painted
    // as a stacked marker.
    EXPECT_EQ(m.state(), 2);
    EXPECT_EQ(m.drawnY(), -1);
    EXPECT_EQ(m.row(), 0);
    EXPECT_EQ(m.userValue(), -1);
    EXPECT_EQ(m.userData(), 0u);
    m.setSymbol(QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::green), QPen(Qt::blue), QSize(8, 6)));
    // State 0 gives dark gray and 1 gives red, while 2 and the unlisted 7 give the brush that was
    // set. The last entry goes back to red after green, which shows that the original brush
    // survives the recolouring.
    const struct {
        int state;
        QColor brush;
    } cases[] = {{0, Qt::darkGray}, {1, Qt::red}, {2, Qt::green}, {7, Qt::green}, {1, Qt::red}};
    for (const auto& c : cases) {
        m.setState(c.state);
        ASSERT_NE(m.symbol(), nullptr);
        EXPECT_EQ(m.symbol()->brush().color(), c.brush) << "state " << c.state;
        EXPECT_EQ(m.symbol()->style(), QwtSymbol::Ellipse);
        EXPECT_EQ(m.symbol()->pen().color(), QColor(Qt::blue));
        EXPECT_EQ(m.symbol()->size(), QSize(8, 6));
    }
    // The loop ended in state 1, so setting 1 again is no change and the same symbol object must
    // stay. A rebuild would show as a different pointer.
    const QwtSymbol* before = m.symbol();
    m.setState(1);
    EXPECT_EQ(m.symbol(), before);
    // The value needs more than 32 bits, so storing it in a narrower type would be noticed.
    m.setUserData(0x1234567890ull);
    m.setUserValue(2.5);
    EXPECT_EQ(m.userData(), 0x1234567890ull);
    EXPECT_EQ(m.userValue(), 2.5);
}

TEST(MyQwtPlotMarker, DrawsItsSymbolAtItsRowAboveTheBottom)
{
    PlotFixture f;
    MyQwtPlotMarker* low = stackedMarker(f.plot.get(), 30, 0);
    MyQwtPlotMarker* high = stackedMarker(f.plot.get(), 60, 3);
    high->setState(1);
    // With the style NoSymbol it is a plain marker: its line and no drawn
    // row.
    auto* plain = new MyQwtPlotMarker();
    plain->setSymbol(QwtSymbol(QwtSymbol::NoSymbol, QBrush(Qt::green), QPen(Qt::black), QSize(10, 10)));
    plain->setXValue(80);
    plain->setLineStyle(QwtPlotMarker::VLine);
    plain->setLinePen(QPen(Qt::blue, 3));
    plain->attach(f.plot.get());

    // The drawn row is set while painting, so replot is followed by a grab that really renders the
    // canvas. Without it drawnY could still be -1.
    f.plot->replot();
    const QImage image = viewstest::grabImage(*f.canvas());
    const int h = f.canvas()->height();
    // Row 0 lies 2 pixels above the bottom and each further row of these 10 pixel symbols 10
    // higher, so row 3 is at h - 2 - 30 = h - 32.
    EXPECT_EQ(low->drawnY(), h - 2);
    EXPECT_EQ(high->drawnY(), h - 32);
    EXPECT_EQ(plain->drawnY(), -1);
    // The probe is the centre of the 10 x 10 symbol, away from its black outline. Red also proves
    // that the state's brush reaches the painter.
    const QPoint redAt(qRound(f.plot->transform(QwtPlot::xBottom, 60)), h - 32);
    EXPECT_EQ(QColor(image.pixel(redAt)), QColor(Qt::red));
    const int blueX = qRound(f.plot->transform(QwtPlot::xBottom, 80));
    EXPECT_EQ(QColor(image.pixel(blueX, h / 2)), QColor(Qt::blue));

    // A marker far off the scale is drawn off the canvas, without overflow.
    MyQwtPlotMarker* far = stackedMarker(f.plot.get(), 1e300, 1);
    f.plot->replot();
    viewstest::grabImage(*f.canvas());
    // Row 1 gives h - 2 - 10 = h - 12: the row is worked out independently of the x value, however
    // far off that is.
    EXPECT_EQ(far->drawnY(), h - 12);
}

// ---- PlotMarkerPicker ----------------------------------------------------

TEST(PlotMarkerPicker, FindsTheNearestVisibleMarkerByCityBlockDistance)
{
    PlotFixture f;
    auto* plain = new QwtPlotMarker();
    plain->setValue(50, 50);
    plain->attach(f.plot.get());
    PlotMarkerPicker picker(f.plot.get());
    const QPointF at = f.pixel(50, 50);
    // City-block distance adds both offsets: 5, 4 makes 9 and is found, 5, 5 makes 10 and is not.
    // The straight-line distance of 5, 5 is 7.07, so this case tells the two measures apart.
    const struct {
        double dx, dy;
        bool found;
    } cases[] = {{0, 0, true}, {9, 0, true}, {5, 4, true}, {-4, -5, true}, {10, 0, false}, {5, 5, false}};
    for (const auto& c : cases)
        EXPECT_EQ(picker.findMarker((at + QPointF(c.dx, c.dy)).toPoint()) != nullptr, c.found)
            << c.dx << ", " << c.dy;

    // Never drawn: found at pixel row 0.
    MyQwtPlotMarker* stacked = stackedMarker(f.plot.get(), 20, 0);
    const int x20 = qRound(f.plot->transform(QwtPlot::xBottom, 20));
    // The query is 3 pixels below row 0, within the limit. The same query misses after the drawing
    // below, because the marker has moved to its real row near the bottom.
    EXPECT_EQ(picker.findMarker(QPoint(x20, 3)), stacked);
    // Drawn: found at its row.
    f.plot->replot();
    viewstest::grabImage(*f.canvas());
    EXPECT_EQ(picker.findMarker(QPoint(x20, stacked->drawnY() - 2)), stacked);
    EXPECT_EQ(picker.findMarker(QPoint(x20, 3)), nullptr);
    // Hiding leaves drawnY as it was, so the marker would still match by position; its visibility
    // has to be checked separately.
    stacked->hide();
    EXPECT_EQ(picker.findMarker(QPoint(x20, stacked->drawnY())), nullptr);

    // Equal distance: the earlier item stays.
    auto* twin = new QwtPlotMarker();
    twin->setValue(50, 50);
    twin->attach(f.plot.get());
    EXPECT_EQ(picker.findMarker(at.toPoint()), plain);

    // Far off the scale: never near, and no overflow.
    auto* far = new QwtPlotMarker();
    // Both coordinates map to pixels far beyond the range of int. Converting them before measuring
    // the distance could wrap round to a place near the queried corner.
    far->setValue(std::numeric_limits<double>::max(), -std::numeric_limits<double>::max());
    far->attach(f.plot.get());
    EXPECT_EQ(picker.findMarker(QPoint(399, 0)), nullptr);
}

TEST(PlotMarkerPicker, PressSelectsHoverHighlightsAndPlainMarkersAreOnlyReported)
{
    PlotFixture f;
    MyQwtPlotMarker* a = stackedMarker(f.plot.get(), 20, 0);
    MyQwtPlotMarker* b = stackedMarker(f.plot.get(), 70, 0);
    auto* plain = new QwtPlotMarker();
    plain->setValue(50, 50);
    plain->attach(f.plot.get());
    PlotMarkerPicker picker(f.plot.get());
    // Stacked markers are found where they were last drawn, so the canvas is painted before any
    // pointer position is taken from drawnY.
    f.plot->replot();
    viewstest::grabImage(*f.canvas());
    std::vector<QwtPlotMarker*> selected;
    QObject::connect(&picker, &PlotMarkerPicker::markerSelected, [&](QwtPlotMarker* m) { selected.push_back(m); });
    // Reads the drawn row at the time of the call, and so is of use just after a paint. It applies
    // to stacked markers, as plain ones have a y value.
    const auto on = [&](MyQwtPlotMarker* m) {
        return QPointF(f.plot->transform(QwtPlot::xBottom, m->xValue()), m->drawnY());
    };

    f.press(QPointF(150, 100));  // nothing there
    EXPECT_TRUE(selected.empty());
    f.press(on(a));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.back(), a);
    // State 1 is the selected look; 0 is used for hovering and 2 for neither.
    EXPECT_EQ(a->state(), 1);

    // Hover over b: highlighted with the hand cursor; leaving restores both.
    f.canvas()->setCursor(Qt::CrossCursor);
    f.move(on(b));
    EXPECT_EQ(b->state(), 0);
    EXPECT_EQ(f.canvas()->cursor().shape(), Qt::PointingHandCursor);
    // The pointer jumps from one marker straight to the other with no empty place between, so a
    // single move has to restore b and highlight a.
    f.move(on(a));
    EXPECT_EQ(b->state(), 2);
    EXPECT_EQ(a->state(), 0);  // the selected marker shows hover while under the pointer
    f.move(QPointF(150, 100));
    // The hover ends in state 1, not 2, because a is still the selected marker.
    EXPECT_EQ(a->state(), 1);
    EXPECT_EQ(f.canvas()->cursor().shape(), Qt::CrossCursor);

    // A plain marker is reported and ends the previous selection.
    f.press(f.pixel(50, 50));
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected.back(), plain);
    EXPECT_EQ(a->state(), 2);

    // Selecting from code changes the state but sends no signal; the count stays at 2.
    picker.setSelectedPlotMarker(b);
    EXPECT_EQ(b->state(), 1);
    EXPECT_EQ(selected.size(), 2u);
    // The picker drops its pointers without using them. That is why b keeps its selected look
    // although a is selected next.
    picker.clearMarkers();
    f.press(on(a));
    EXPECT_EQ(b->state(), 1);  // forgotten, not changed
    EXPECT_EQ(a->state(), 1);
}

TEST(PlotMarkerPicker, MarkersTheOwnerDeletedAreNotTouched)
{
    PlotFixture f;
    MyQwtPlotMarker* a = stackedMarker(f.plot.get(), 20, 0);
    MyQwtPlotMarker* b = stackedMarker(f.plot.get(), 70, 0);
    PlotMarkerPicker picker(f.plot.get());
    f.plot->replot();
    viewstest::grabImage(*f.canvas());
    // Both positions are taken now, while the markers exist, because a is deleted before the last
    // use of its place.
    const QPointF onA(f.plot->transform(QwtPlot::xBottom, 20), a->drawnY());
    const QPointF onB(f.plot->transform(QwtPlot::xBottom, 70), b->drawnY());

    f.press(onA);
    f.move(onA);
    // Qwt takes a deleted item out of the plot's list, but a pointer kept by the picker would
    // dangle. The next move would normally restore this marker's look, so it must first be clear
    // that it still exists.
    delete a;  // selected and hovered
    f.move(onB);
    EXPECT_EQ(b->state(), 0);
    f.press(onB);
    EXPECT_EQ(b->state(), 1);

    // Detached but alive: left as it is.
    b->detach();
    f.move(QPointF(150, 100));
    f.press(QPointF(f.plot->transform(QwtPlot::xBottom, 20), 0));
    EXPECT_EQ(b->state(), 1);
    // A detached item no longer belongs to the plot, so the test has to delete it.
    delete b;
}

// ---- PlotSlider ------------------------------------------------------------

QwtPlotMarker* sliderLine(QwtPlot& plot)
{
    // The slider's line is recognised by its vertical line style. Null means that none is
    // attached, and each call also checks that there is at most one, which some tests use as their
    // whole check.
    QwtPlotMarker* found = nullptr;
    int count = 0;
    for (QwtPlotItem* item : plot.itemList(QwtPlotItem::Rtti_PlotMarker)) {
        auto* m = static_cast<QwtPlotMarker*>(item);
        if (m->lineStyle() == QwtPlotMarker::VLine) {
            found = m;
            ++count;
        }
    }
    EXPECT_LE(count, 1);
    return found;
}

TEST(PlotSlider, StartsAtOneHundredAndDoubleClickMovesAndReports)
{
    PlotFixture f;
    // With 0 to 200 the starting value 100 lies within the view rather than on its right edge.
    f.plot->setAxisScale(QwtPlot::xBottom, 0, 200);
    f.plot->replot();
    PlotSlider slider(f.plot.get());
    QwtPlotMarker* line = sliderLine(*f.plot);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->xValue(), 100);
    EXPECT_EQ(line->linePen().color(), QColor(Qt::darkGray));
    std::vector<double> values;
    QObject::connect(&slider, &PlotSlider::sliderChanged, [&](double v) { values.push_back(v); });

    f.doubleClick(QPointF(60, 100), Qt::RightButton);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(line->xValue(), 100);

    f.doubleClick(QPointF(60, 100));
    // The line takes the value under the clicked pixel from the plot's own map, so the comparison
    // can be exact.
    const double expected = f.plot->invTransform(QwtPlot::xBottom, 60);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], expected);
    EXPECT_EQ(line->xValue(), expected);
    // The label shows the value with six significant digits, whereas the signal carries it in
    // full.
    EXPECT_EQ(line->label().text(), QString::number(expected, 'g', 6));
}

TEST(PlotSlider, ArmedLineIsDraggedAndReportsOnceOnRelease)
{
    PlotFixture f;
    viewstest::EventCounter earlier(QEvent::MouseButtonPress);
    // Qt calls the filter installed last first. This one goes in before the slider's and therefore
    // counts just the presses that the slider lets through.
    f.canvas()->installEventFilter(&earlier);
    PlotSlider slider(f.plot.get());
    f.plot->setAxisScale(QwtPlot::xBottom, 0, 200);
    f.plot->replot();
    QApplication::processEvents();
    std::vector<double> values;
    QObject::connect(&slider, &PlotSlider::sliderChanged, [&](double v) { values.push_back(v); });
    QwtPlotMarker* line = sliderLine(*f.plot);
    // Taken after the replot with the new scale; before it, 100 was the right end of the axis.
    const double p = f.plot->transform(QwtPlot::xBottom, 100);

    // Outside the band: nothing; a press reaches the canvas.
    f.move(QPointF(p + 5, 50));
    EXPECT_NE(f.canvas()->cursor().shape(), Qt::SplitHCursor);
    f.press(QPointF(p + 5, 50));
    f.release(QPointF(p + 5, 50));
    EXPECT_EQ(earlier.count, 1);

    // Resting on the line arms it; only the cursor changes.
    f.move(QPointF(p + 4, 50));
    EXPECT_EQ(f.canvas()->cursor().shape(), Qt::SplitHCursor);
    EXPECT_TRUE(values.empty());
    f.press(QPointF(p + 4, 50));
    EXPECT_EQ(earlier.count, 1);  // consumed
    // Two moves show that the line follows the pointer while no value is reported until the
    // release.
    f.move(QPointF(p + 40, 60), Qt::LeftButton);
    f.move(QPointF(p + 60, 60), Qt::LeftButton);
    // Mouse positions arrive at whole pixels, so the expected value is that of the rounded pixel.
    const double dragged = f.plot->invTransform(QwtPlot::xBottom, qRound(p + 60));
    EXPECT_EQ(line->xValue(), dragged);
    EXPECT_TRUE(values.empty());
    f.release(QPointF(p + 60, 60));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], dragged);

    // Disarmed: a drag from elsewhere does not move the line.
    f.move(QPointF(10, 60), Qt::LeftButton);
    f.release(QPointF(10, 60));
    EXPECT_EQ(line->xValue(), dragged);
    EXPECT_EQ(values.size(), 1u);
}

TEST(PlotSlider, EnablingAttachesAtTheMiddleAndDisablingDetaches)
{
    PlotFixture f;
    PlotSlider slider(f.plot.get());
    std::vector<double> values;
    QObject::connect(&slider, &PlotSlider::sliderChanged, [&](double v) { values.push_back(v); });
    slider.setEnabled(false);
    EXPECT_EQ(sliderLine(*f.plot), nullptr);
    f.doubleClick(QPointF(30, 30));
    EXPECT_TRUE(values.empty());

    slider.setEnabled(true);
    QwtPlotMarker* line = sliderLine(*f.plot);
    ASSERT_NE(line, nullptr);
    // The middle is half the width of the plot widget, used as a canvas pixel: 200 for the 400
    // pixel wide plot. The value 100 of a new slider is not used again.
    EXPECT_EQ(line->xValue(), f.plot->invTransform(QwtPlot::xBottom, f.plot->width() / 2));
    f.doubleClick(QPointF(30, 30));
    // One value after the double click also shows that enabling, which moved the line, reported
    // nothing.
    EXPECT_EQ(values.size(), 1u);
}

TEST(PlotSlider, MarkerLivesNoLongerThanEitherOwner)
{
    {
        // Slider first: its line leaves the plot with it.
        PlotFixture f;
        auto* slider = new PlotSlider(f.plot.get());
        ASSERT_NE(sliderLine(*f.plot), nullptr);
        delete slider;
        EXPECT_EQ(sliderLine(*f.plot), nullptr);
    }
    {
        // Disabled slider first: the detached line is deleted with it.
        PlotFixture f;
        auto* slider = new PlotSlider(f.plot.get());
        slider->setEnabled(false);
        // There is nothing to compare here. While detached, the line belongs to the slider alone,
        // and the plot is destroyed afterwards without it.
        delete slider;
    }
    {
        // The plot deletes the line: the slider makes a new one when needed.
        PlotFixture f;
        PlotSlider slider(f.plot.get());
        // The second argument makes Qwt delete the items, so the slider's line is gone without the
        // slider having removed it.
        f.plot->detachItems(QwtPlotItem::Rtti_PlotMarker, true);
        EXPECT_EQ(sliderLine(*f.plot), nullptr);
        // The question itself brings the line back, at the starting value 100; the answer is still
        // no, as that is far from pixel 0.
        EXPECT_FALSE(slider.isOnMarker(QPoint(0, 0)));
        ASSERT_NE(sliderLine(*f.plot), nullptr);
        EXPECT_EQ(sliderLine(*f.plot)->xValue(), 100);
        slider.createMarker();
        sliderLine(*f.plot);  // still exactly one
    }
    {
        // Plot first, with its slider and pickers as children: the canvas
        // still gets events while the plot is being destroyed.
        PlotFixture f;
        new PlotSlider(f.plot.get());
        new PlotPicker(f.plot.get());
        new PlotMarkerPicker(f.plot.get());
        // Deletes the children through the plot's destructor. The fixture's own destructor then
        // finds an empty pointer.
        f.plot.reset();
    }
}

TEST(PlotSlider, FarOffLineIsNeverUnderThePointer)
{
    PlotFixture f;
    PlotSlider slider(f.plot.get());
    sliderLine(*f.plot)->setXValue(1e300);
    EXPECT_FALSE(slider.isOnMarker(QPoint(399, 10)));
    // Comparisons with NaN are false, so a test for being too far away would let it pass as near.
    // It has to count as a miss.
    sliderLine(*f.plot)->setXValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(slider.isOnMarker(QPoint(0, 10)));
}

} // namespace
