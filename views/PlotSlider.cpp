/*
 * Lets a vertical marker be dragged by filtering the canvas's mouse events. A move without a
 * button runs isOnMarker and sets armed; armed then decides whether a press is swallowed, whether
 * a left-button move drags the line and whether the release emits sliderChanged. Marker and slider
 * point at each other, and whichever goes first clears the other's pointer, so that ensureMarker
 * can make a lost line again.
 */
#include "views/PlotSlider.h"

#include "views/plotPixels.h"

#include <QEvent>
#include <QMouseEvent>
#include <QString>

#include <qwt_plot_canvas.h>
#include <qwt_text.h>

PlotSlider::MyQwtPlotMarker::MyQwtPlotMarker(PlotSlider* slider_) : slider(slider_) {}

PlotSlider::MyQwtPlotMarker::~MyQwtPlotMarker()
{
    // The comparison keeps a marker that has been replaced from clearing the pointer to its
    // successor.
    if (slider && slider->marker == this)
        slider->marker = nullptr;
}

PlotSlider::PlotSlider(QwtPlot* plot_) : QObject(plot_), plot(plot_), marker(nullptr), armed(false)
{
    plot_->canvas()->installEventFilter(this);
    plot_->canvas()->setMouseTracking(true);
    createMarker();
    plot_->replot();
}

PlotSlider::~PlotSlider()
{
    // An attached marker is deleted by a plot that goes first; one that is
    // left here (detached, or the slider goes first) must not outlive the
    // slider it refers to.
    if (marker) {
        MyQwtPlotMarker* m = marker;
        marker = nullptr;
        m->slider = nullptr;
        m->detach();
        delete m;
    }
}

void PlotSlider::createMarker()
{
    if (!plot)
        return;
    if (marker) {
        MyQwtPlotMarker* old = marker;
        marker = nullptr;
        old->slider = nullptr;
        old->detach();
        delete old;
    }
    marker = new MyQwtPlotMarker(this);
    marker->setXValue(100);
    marker->setLineStyle(QwtPlotMarker::VLine);
    marker->setLinePen(QPen(Qt::darkGray));
    marker->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    marker->attach(plot);
}

bool PlotSlider::ensureMarker()
{
    if (!marker)
        createMarker();
    return marker != nullptr;
}

// Needs an existing marker; isOnMarker calls ensureMarker first.
double PlotSlider::markerPixel() const
{
    return canvasPixel(plot->transform(QwtPlot::xBottom, marker->xValue()), plot->canvas()->width());
}

void PlotSlider::moveMarker(const QPoint& pos)
{
    if (!ensureMarker())
        return;
    const double x = plot->invTransform(QwtPlot::xBottom, pos.x());
    marker->setXValue(x);
    // Six significant digits: 123.45678 is labelled 123.457.
    marker->setLabel(QwtText(QString::number(x, 'g', 6)));
    plot->replot();
}

bool PlotSlider::isOnMarker(const QPoint& pos)
{
    if (!ensureMarker())
        return false;
    const double p = markerPixel();
    if (p - 5 < pos.x() && pos.x() < p + 5) {
        plot->canvas()->setCursor(Qt::SplitHCursor);
        return true;
    }
    if (!armed)
        plot->canvas()->unsetCursor();
    return false;
}

void PlotSlider::setEnabled(bool on)
{
    if (!plot)
        return;
    QWidget* canvas = plot->canvas();
    if (on) {
        ensureMarker();
        canvas->installEventFilter(this);
        canvas->setMouseTracking(true);
        // A marker detached by an earlier setEnabled(false) goes back on the plot here. The move
        // that follows emits nothing, so enabling does not report a value.
        marker->attach(plot);
        moveMarker(QPoint(plot->width() / 2, plot->height() / 2));
    } else {
        canvas->removeEventFilter(this);
        canvas->setMouseTracking(false);
        if (marker)
            marker->detach();
    }
    plot->replot();
}

bool PlotSlider::event(QEvent* event) { return QObject::event(event); }

bool PlotSlider::eventFilter(QObject* object, QEvent* event)
{
    if (!plot || object != plot->canvas())
        return QObject::eventFilter(object, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
        return QObject::eventFilter(object, event);
    if (!ensureMarker())
        return false;

    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButtons held = mouse->buttons();
    switch (type) {
    case QEvent::MouseButtonPress:
        return armed;
    case QEvent::MouseButtonRelease:
        // A click on the armed line without a drag also reports its value. Clearing armed means
        // that the pointer has to hover over the line again before the next drag.
        if (armed) {
            emit sliderChanged(marker->xValue());
            armed = false;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return false;
        moveMarker(mouse->pos());
        if (marker)
            emit sliderChanged(marker->xValue());
        return true;
    default:
        break;
    }
    // Moves.
    if (held == Qt::LeftButton) {
        // A left drag that began off the line is left to the canvas and its other filters.
        if (!armed)
            return false;
        moveMarker(mouse->pos());
        return true;
    }
    // Only a move with no button held can arm the line; one that crosses it with the right button
    // down does not.
    if (isOnMarker(mouse->pos()))
        armed = held == Qt::NoButton;
    else
        armed = false;
    return false;
}
