/*
 * Turns mouse events on the plot's canvas into virtual calls: eventFilter hands a press to
 * selectItem and a move to highlightItem, and both answer with signals. A subclass that overrides
 * either one keeps the event handling as it is. The filter passes on the base class's result, so
 * the canvas still handles each event afterwards.
 */
#include "views/PlotPicker.h"

#include <QEvent>
#include <QMouseEvent>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

PlotPicker::PlotPicker(QwtPlot* plot_) : QObject(plot_), selectedCurve(nullptr), selectedPoint(-1), enabled(true)
{
    plot_->canvas()->installEventFilter(this);
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unreported.
    plot_->canvas()->setMouseTracking(true);
}

QwtPlot* PlotPicker::plot() const { return static_cast<QwtPlot*>(parent()); }

void PlotPicker::setEnabled(bool on)
{
    enabled = on;
    QWidget* canvas = plot()->canvas();
    if (on) {
        canvas->installEventFilter(this);
        canvas->setMouseTracking(true);
    } else {
        canvas->removeEventFilter(this);
        canvas->setMouseTracking(false);
    }
}

bool PlotPicker::eventFilter(QObject* object, QEvent* event)
{
    if (object == plot()->canvas()) {
        if (event->type() == QEvent::MouseButtonPress)
            selectItem(static_cast<QMouseEvent*>(event)->pos());
        else if (event->type() == QEvent::MouseMove)
            highlightItem(static_cast<QMouseEvent*>(event));
    }
    return QObject::eventFilter(object, event);
}

void PlotPicker::selectItem(const QPoint& pos)
{
    QwtPlotCurve* nearest = nullptr;
    int index = -1;
    // Larger than any pixel distance on a canvas, so the first curve with points is always taken;
    // the 10 pixel limit is applied after the loop.
    double distance = 1e11;
    const QwtPlotItemList& items = plot()->itemList();
    for (QwtPlotItem* item : items) {
        if (item->rtti() != QwtPlotItem::Rtti_PlotCurve)
            continue;
        auto* curve = static_cast<QwtPlotCurve*>(item);
        double d = 0.0;
        // -1 for a curve without points; its distance is then not set.
        const int i = curve->closestPoint(pos, &d);
        if (i >= 0 && d < distance) {
            nearest = curve;
            index = i;
            distance = d;
        }
    }
    // Cleared before the test, so that a press on empty space drops the previous pick.
    selectedCurve = nullptr;
    selectedPoint = -1;
    if (nearest && distance < 10) {
        selectedCurve = nearest;
        selectedPoint = index;
        const QPointF point = nearest->sample(static_cast<size_t>(index));
        emit itemSelected(point.x(), point.y(), nearest);
    }
}

void PlotPicker::highlightItem(QMouseEvent* event) { emit itemHighlighted(event->x(), event->y()); }
