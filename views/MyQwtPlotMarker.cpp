/*
 * Keeps the parts of a base symbol, builds from them the symbol shown in each state, and paints it
 * at a pixel row counted up from the bottom of the device. Drawing also records that row, which
 * PlotMarkerPicker later reads to measure the distance from the mouse.
 */
#include "views/MyQwtPlotMarker.h"

#include "views/plotPixels.h"

#include <QPaintDevice>
#include <QPainter>

#include <qwt_scale_map.h>

MyQwtPlotMarker::MyQwtPlotMarker()
    : userData_(0), currentState(2), symbolRow(0), lastDrawnY(-1), userValue_(-1)
{
    const QwtSymbol normal;
    normalStyle = normal.style();
    normalBrush = normal.brush();
    normalPen = normal.pen();
    normalSize = normal.size();
}

void MyQwtPlotMarker::setSymbol(const QwtSymbol& symbol)
{
    normalStyle = symbol.style();
    normalBrush = symbol.brush();
    normalPen = symbol.pen();
    normalSize = symbol.size();
    // The base class takes ownership of the new symbol and deletes the one it replaces.
    QwtPlotMarker::setSymbol(new QwtSymbol(normalStyle, normalBrush, normalPen, normalSize));
}

void MyQwtPlotMarker::setState(int state)
{
    if (state == currentState)
        return;
    currentState = state;
    QBrush brush = normalBrush;
    if (state == 0)
        brush = QBrush(Qt::darkGray, Qt::SolidPattern);
    else if (state == 1)
        brush = QBrush(Qt::red, Qt::SolidPattern);
    // Calls the base setter on purpose: the one of this class would store the state's brush as the
    // normal one, and state 2 could not bring it back.
    QwtPlotMarker::setSymbol(new QwtSymbol(normalStyle, brush, normalPen, normalSize));
}

void MyQwtPlotMarker::draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                           const QRectF& canvasRect) const
{
    const QwtSymbol* shown = symbol();
    if (!shown || shown->style() == QwtSymbol::NoSymbol) {
        QwtPlotMarker::draw(painter, xMap, yMap, canvasRect);
        return;
    }
    const int x = canvasPixel(xMap.transform(xValue()) - canvasRect.left(), qRound(canvasRect.width())) +
                  qRound(canvasRect.left());
    // The device height in logical pixels (a backing store may hold more
    // device pixels than the canvas has logical ones).
    const QPaintDevice* device = painter->device();
    const int height = device ? qRound(device->height() / device->devicePixelRatioF())
                              : qRound(canvasRect.bottom());
    // With a height of 200 and a symbol 10 high, row 0 gives 198 and row 3 gives 168.
    const int y = height - (shown->size().height() * symbolRow + 2);
    shown->drawSymbol(painter, QPointF(x, y));
    lastDrawnY = y;
}
