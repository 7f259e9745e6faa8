/*
 * Finds the marker nearest to a mouse position and keeps two pointers, one to the hovered and one
 * to the selected marker, turning them into marker states and a cursor shape. The plot's item list
 * decides whether a remembered marker still exists, so both pointers go through attached() before
 * use. State changes become visible with the replot that ends hovering and selecting.
 */
#include "views/PlotMarkerPicker.h"

#include "views/MyQwtPlotMarker.h"
#include "views/plotPixels.h"

#include <QMouseEvent>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>

#include <cstdlib>

PlotMarkerPicker::PlotMarkerPicker(QwtPlot* plot)
    : PlotPicker(plot), hovered(nullptr), selected(nullptr), savedCursorShape(-1)
{
}

MyQwtPlotMarker* PlotMarkerPicker::attached(MyQwtPlotMarker* marker) const
{
    if (!marker)
        return nullptr;
    // Compared as addresses only: the marker may be gone. The item found is
    // alive and its type is checked again, in case another item now lives
    // at that address.
    for (QwtPlotItem* item : plot()->itemList())
        if (item == static_cast<QwtPlotItem*>(marker))
            return dynamic_cast<MyQwtPlotMarker*>(item);
    return nullptr;
}

QwtPlotMarker* PlotMarkerPicker::findMarker(const QPoint& pos)
{
    QwtPlot* p = plot();
    const QWidget* canvas = p->canvas();
    QwtPlotMarker* nearest = nullptr;
    // Distances are the horizontal plus the vertical offset and must stay below 10: offsets of 6
    // and 3 hit, 6 and 4 miss. On a tie the item earlier in the list wins.
    int distance = 10;
    for (QwtPlotItem* item : p->itemList()) {
        if (item->rtti() != QwtPlotItem::Rtti_PlotMarker || !item->isVisible())
            continue;
        auto* marker = static_cast<QwtPlotMarker*>(item);
        const int x = canvasPixel(p->transform(QwtPlot::xBottom, marker->xValue()), canvas->width());
        int y = 0;
        if (auto* own = dynamic_cast<MyQwtPlotMarker*>(marker))
            y = own->drawnY() < 0 ? 0 : own->drawnY();
        else
            y = canvasPixel(p->transform(QwtPlot::yLeft, marker->yValue()), canvas->height());
        const int d = std::abs(x - pos.x()) + std::abs(y - pos.y());
        if (d < distance) {
            nearest = marker;
            distance = d;
        }
    }
    return nearest;
}

// Only forgets the pointers and leaves the markers' states alone, so it also works after they were
// deleted.
void PlotMarkerPicker::clearMarkers()
{
    hovered = nullptr;
    selected = nullptr;
}

void PlotMarkerPicker::deselect()
{
    if (MyQwtPlotMarker* m = attached(selected))
        m->setState(2);
    selected = nullptr;
}

void PlotMarkerPicker::selectItem(const QPoint& pos)
{
    QwtPlotMarker* marker = findMarker(pos);
    if (!marker)
        return;
    // Must come before the new state is set: on a second click on the selected marker, the reverse
    // order would leave it in state 2.
    deselect();
    if (auto* own = dynamic_cast<MyQwtPlotMarker*>(marker)) {
        own->setState(1);
        selected = own;
    }
    plot()->replot();
    emit markerSelected(marker);
}

void PlotMarkerPicker::highlightItem(QMouseEvent* event)
{
    // The marker left behind turns red again if it is the selected one, otherwise normal. This
    // runs before the search, which may highlight the same marker again.
    if (MyQwtPlotMarker* m = attached(hovered))
        m->setState(m == attached(selected) ? 1 : 2);
    hovered = nullptr;

    QWidget* canvas = plot()->canvas();
    if (QwtPlotMarker* marker = findMarker(event->pos())) {
        if (auto* own = dynamic_cast<MyQwtPlotMarker*>(marker)) {
            own->setState(0);
            hovered = own;
        }
        // Saved only when coming from empty canvas; moving straight from one marker to another
        // would otherwise store the pointing hand as the shape to restore.
        if (savedCursorShape == -1)
            savedCursorShape = canvas->cursor().shape();
        canvas->setCursor(Qt::PointingHandCursor);
    } else if (savedCursorShape != -1) {
        canvas->setCursor(static_cast<Qt::CursorShape>(savedCursorShape));
        savedCursorShape = -1;
    }
    plot()->replot();
}

// Null or a plain marker just clears the selection. Unlike selectItem(), this emits no
// markerSelected.
void PlotMarkerPicker::setSelectedPlotMarker(QwtPlotMarker* marker)
{
    deselect();
    if (auto* own = dynamic_cast<MyQwtPlotMarker*>(marker)) {
        own->setState(1);
        selected = own;
    }
    plot()->replot();
}
