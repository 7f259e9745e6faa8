#ifndef VIEWS_PLOTSLIDER_H
#define VIEWS_PLOTSLIDER_H

// A vertical line on a plot that the user drags with the left button, or
// double-clicks to, and whose x value (bottom axis) it reports with
// sliderChanged: on release after a drag, at once after a double click.
// Resting the pointer within 5 pixels of the line arms it (split cursor); a
// press on the armed line does not reach the canvas.
//
// Its parent is the plot. The line marker belongs to the plot while
// attached; a slider destroyed before its plot takes its marker with it, and
// a marker deleted by the plot is made again when next needed.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <qwt_plot.h>
#include <qwt_plot_marker.h>

class PlotSlider : public QObject {
    Q_OBJECT

public:
    // The line marker; tells its slider when it is deleted.
    class MyQwtPlotMarker : public QwtPlotMarker {
    public:
        explicit MyQwtPlotMarker(PlotSlider* slider);
        ~MyQwtPlotMarker() override;

    private:
        friend class PlotSlider;
        PlotSlider* slider;
    };

    explicit PlotSlider(QwtPlot* plot);
    ~PlotSlider() override;

    // A new line at x 100, replacing any previous one (when the plot exists).
    void createMarker();
    // Moves the line to the x value of a canvas position and labels it.
    void moveMarker(const QPoint& pos);
    // Whether a canvas position lies within 5 pixels of the line; sets the
    // cursor accordingly.
    bool isOnMarker(const QPoint& pos);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

public slots:
    // On: the line is attached and moved to the middle of the plot; off: it
    // is detached and the canvas events are no longer filtered.
    void setEnabled(bool on);

signals:
    void sliderChanged(double x);

private:
    // The marker, made when missing; false when the plot is gone.
    bool ensureMarker();
    double markerPixel() const;

    QPointer<QwtPlot> plot;
    MyQwtPlotMarker* marker;
    bool armed;
};

#endif
