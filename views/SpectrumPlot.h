#ifndef VIEWS_SPECTRUMPLOT_H
#define VIEWS_SPECTRUMPLOT_H

// Interactive stick plot of one mass spectrum: the profile curve "Compound"
// (the spectrum as loaded) and the centroid curve "Centr. Compound"
// (centroided with each group's largest value), both divided by the
// divisor of the normalisation mode (1, base peak, sum or Euclidean norm of
// the curve's own spectrum; a divisor of 0, all intensities 0, counts as 1).
//
// Mouse: left drag zooms into a rectangle, right button goes one zoom step
// back, Ctrl + right button back to the whole spectrum, the middle button
// pans. A zoom the user made stays the view when a new spectrum is shown.
// The zoom base is the data's bounding rectangle widened by 2.5 % on each
// side and lowered by 5 % below; one ion gets a base 1 m/z wide around it.
// Example: ions 85 to 220 give the x range 81.625 to 223.375.
//
// With captions on, the five most intense centroid peaks in the visible
// range are labelled with their m/z ("116.0000"), rebuilt on zoom and pan.
// exportToClipBoard() copies the visible profile points as lines of
// "m/z<tab>intensity" (6 significant digits, '.' as decimal point).
//
// GUI thread only. The plot owns copies of the spectra it shows.

#include "gcms/model/Spectrum.h"

#include <QColor>
#include <QMap>
#include <QMutex>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class PlotPicker;
class QAction;
class QActionGroup;
class QPaintDevice;
class QwtPlot;
class QwtPlotCurve;
class QwtPlotMarker;
class QwtPlotPanner;
class QwtPlotZoomer;

class SpectrumPlot : public QWidget {
    Q_OBJECT

public:
    enum SpectrumMode { CentroidOnly = 0, ProfileOnly = 1, ProfileAndCentroid = 2 };
    Q_ENUM(SpectrumMode)
    enum NormalizationMode {
        NoNormalization = 0,
        BasePeakNormalization = 1,
        RelativeIntensityNormalization = 2,
        UnitNormalization = 3
    };
    Q_ENUM(NormalizationMode)

    // The title becomes the widget's window title; the plot itself shows no
    // title unless setPlotTitle gives one.
    explicit SpectrumPlot(const QString& title, QWidget* parent = nullptr);
    explicit SpectrumPlot(QWidget* parent = nullptr);
    ~SpectrumPlot() override;

    // Shows a copy of the spectrum and its centroided form with the current
    // normalisation and display mode. When centroiding fails the profile is
    // shown unnormalised and the centroid curve holds (0, 0).
    void setCompound(const gcms::Spectrum<int, float>& spectrum, bool replot = true);
    // Redraws with the divisor of `mode` when the mode changes or `force`.
    virtual void setNormalization(int mode, bool force = false, bool replot = true);
    // Copies the data into the curves (the shorter of each x, y pair sets the
    // length), sets the stick baseline (the lowest negative profile value,
    // else 0) and rebuilds the zoom stack.
    void setCurveData(const std::vector<double>& profileX, const std::vector<double>& profileY,
                      const std::vector<double>& centroidX, const std::vector<double>& centroidY,
                      bool replot = true);

    void setAutoReplot(bool on) { autoReplotEnabled = on; }
    bool autoReplot() const { return autoReplotEnabled; }
    int normalization() const { return normalizationMode; }
    int spectrumDisplayMode() const { return displayMode; }

    void setPlotTitle(const QString& title);
    // Sticks (true) or lines (false) for the profile curve.
    void setSticksStyle(bool sticks);
    void setXRange(double min, double max);

    // Vertical dotted line at an m/z, labelled; one per m/z.
    void addIonMarker(double mz, const QString& text, const QColor& color);
    void removeIonMarker(double mz);
    void removeAllIonMarkers();
    // A caption at (x, y), lowered when it would reach into the top 10 pixels
    // of the canvas; one per x.
    void addPeakCaption(double x, double y, const QString& text, bool replot = true);
    void removePeakCaption(double x);
    void removeAllPeakCaptions();

    // Renders the plot onto the device with a white canvas.
    void printPlot(QPaintDevice& device);

public slots:
    void setZoomEnabled(bool on);
    // No slider is shown; kept for callers that switch one.
    void setPlotSliderEnabled(bool on);
    void setPlotPickerEnabled(bool on);
    void setPlotPeakCaptionEnabled(bool on);
    // "m/z" and "Intensity" as axis titles, or none.
    void setAxesLabelsEnabled(bool on);
    virtual void setSpectrumDisplayMode(SpectrumMode mode);
    // Each curve becomes the single point (0, 0); spectra, captions and zoom
    // stay.
    virtual void clear();
    // Writes nothing yet; the CSV format is not settled.
    virtual void exportCSV();
    virtual void exportToClipBoard();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

signals:
    void valueChanged(double value);
    // A point of the profile curve picked with the picker: m/z and the
    // plotted (normalised) intensity.
    void ionSelected(double mz, double intensity);
    void info(QString text);

private slots:
    void sliderChanged(double value);
    void dataPointClicked(double x, double y, QwtPlotCurve* curve);
    void plotPickerMoved(int x, int y);
    void plotPeakLabels();
    void actNormalizationChanged();

private:
    void build();
    // Places one caption; with `placed`, clear of the captions placed
    // before (their label rectangles, which it extends).
    void placeCaption(double x, double y, const QString& text, std::vector<QRect>* placed = nullptr);
    void replotWhenAuto();

    QwtPlotCurve* profileCurve;
    QwtPlotCurve* centroidCurve;
    QwtPlotZoomer* zoomer;
    QwtPlotPanner* panner;
    QwtPlot* plot;
    PlotPicker* picker;
    QAction* actCentroidView;
    QAction* actProfileView;
    QAction* actSaveImage;
    QAction* actCsvExport;
    QAction* actNoNormalization;
    QAction* actRelativeIntensity;
    QAction* actUnitNormalization;
    QAction* actBasePeak;
    QActionGroup* normalizationGroup;
    QString title;
    QMap<double, QwtPlotMarker*> ionMarkers;
    QMap<double, QwtPlotMarker*> peakCaptions;
    quint64 captionCount;
    gcms::Spectrum<int, float>* profileSpectrum;
    gcms::Spectrum<int, float>* centroidSpectrum;
    int normalizationMode;
    QMutex captionLock;
    bool autoReplotEnabled;
    int displayMode;
};

#endif
