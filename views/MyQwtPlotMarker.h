#ifndef VIEWS_MYQWTPLOTMARKER_H
#define VIEWS_MYQWTPLOTMARKER_H

// A plot marker drawn as its symbol stacked at the bottom of the canvas, in
// one of three states: 0 highlighted (dark grey brush), 1 selected (red
// brush), 2 normal (the brush of the symbol set). Row r puts the symbol
// r symbol heights above the bottom; the marker's y value is not used. A
// marker without symbol, or with QwtSymbol::NoSymbol, is drawn as a plain
// marker. For use with PlotMarkerPicker, which finds it at the pixel row it
// was last drawn at (drawnY(), -1 before the first drawing).

#include <QBrush>
#include <QPen>
#include <QSize>

#include <qwt_plot_marker.h>
#include <qwt_symbol.h>

class MyQwtPlotMarker : public QwtPlotMarker {
public:
    MyQwtPlotMarker();

    // Sets a copy of the symbol (style, brush, pen and size) and keeps them
    // as the normal symbol that every state is built from.
    void setSymbol(const QwtSymbol& symbol);
    // A new state rebuilds the symbol; the current state changes nothing.
    void setState(int state);
    int state() const { return currentState; }

    void setRow(int row) { symbolRow = row; }
    int row() const { return symbolRow; }
    int drawnY() const { return lastDrawnY; }
    // Stored for the owner, not interpreted.
    void setUserData(quint64 data) { userData_ = data; }
    quint64 userData() const { return userData_; }
    void setUserValue(double value) { userValue_ = value; }
    double userValue() const { return userValue_; }

    void draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
              const QRectF& canvasRect) const override;

private:
    quint64 userData_;
    // The normal symbol, kept as its parts: QwtSymbol cannot be copied.
    QwtSymbol::Style normalStyle;
    QBrush normalBrush;
    QPen normalPen;
    QSize normalSize;
    int currentState;
    int symbolRow;
    mutable int lastDrawnY;
    double userValue_;
};

#endif
