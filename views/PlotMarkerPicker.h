#ifndef VIEWS_PLOTMARKERPICKER_H
#define VIEWS_PLOTMARKERPICKER_H

// A PlotPicker for markers: the pointer highlights the MyQwtPlotMarker under
// it (state 0, pointing-hand cursor) and a press selects it (state 1) and
// emits markerSelected; plain QwtPlotMarkers are reported but not
// remembered. A marker is found within a city-block distance of 10 pixels
// from its x value on the bottom axis and, for a MyQwtPlotMarker, the row
// it was last drawn at (for others the y value on the left axis); hidden
// markers are never found.
//
// The hovered and the selected marker are only touched while they are items
// of the plot: a marker the owner has detached or deleted is forgotten.

#include "views/PlotPicker.h"

class MyQwtPlotMarker;
class QwtPlotMarker;

class PlotMarkerPicker : public PlotPicker {
    Q_OBJECT

public:
    explicit PlotMarkerPicker(QwtPlot* plot);

    // The nearest visible marker within 10 pixels, or null.
    QwtPlotMarker* findMarker(const QPoint& pos);
    // Forgets the hovered and the selected marker, their states unchanged.
    void clearMarkers();

    void selectItem(const QPoint& pos) override;
    void highlightItem(QMouseEvent* event) override;

public slots:
    // Selects `marker` without emitting anything.
    void setSelectedPlotMarker(QwtPlotMarker* marker);

signals:
    void markerSelected(QwtPlotMarker* marker);

private:
    // `marker` when it is still an item of the plot, else null.
    MyQwtPlotMarker* attached(MyQwtPlotMarker* marker) const;
    void deselect();

    MyQwtPlotMarker* hovered;
    MyQwtPlotMarker* selected;
    int savedCursorShape;
};

#endif
