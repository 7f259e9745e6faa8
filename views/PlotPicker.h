#ifndef VIEWS_PLOTPICKER_H
#define VIEWS_PLOTPICKER_H

// Picks the curve point nearest to a mouse press on a plot's canvas and
// reports the pointer position on every move. It filters the canvas events
// without consuming any. A press picks, over all curves in the plot's item
// order, the point with the smallest pixel distance (the earlier curve on a
// tie) and reports it with itemSelected when it lies within 10 pixels;
// curves without points take no part.
//
// Its parent is the plot; it starts enabled (filter installed, canvas mouse
// tracking on).

#include <QObject>
#include <QPoint>

class QEvent;
class QMouseEvent;
class QwtPlot;
class QwtPlotCurve;

class PlotPicker : public QObject {
    Q_OBJECT

public:
    explicit PlotPicker(QwtPlot* plot);

    bool isEnabled() const { return enabled; }

    virtual void selectItem(const QPoint& pos);
    virtual void highlightItem(QMouseEvent* event);

    bool eventFilter(QObject* object, QEvent* event) override;

public slots:
    // On: filter installed anew (it then sees canvas events before filters
    // installed earlier) and mouse tracking on; off: both removed.
    void setEnabled(bool on);

signals:
    // x and y value of the picked point and its curve.
    void itemSelected(double x, double y, QwtPlotCurve* curve);
    // Pointer position in canvas pixels.
    void itemHighlighted(int x, int y);

protected:
    QwtPlot* plot() const;

private:
    QwtPlotCurve* selectedCurve;
    int selectedPoint;
    bool enabled;
};

#endif
