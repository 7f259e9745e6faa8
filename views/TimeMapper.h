#ifndef VIEWS_TIMEMAPPER_H
#define VIEWS_TIMEMAPPER_H

// Converts chromatographic times between the units a time axis can show:
// milliseconds ("ms"), minutes ("Min"), seconds ("s"), scan numbers ("Scan")
// and retention indices ("RI"). Times are held in milliseconds; scans go
// through the scan maps (setScanTimes), retention indices through the
// calibration. RetentionIndex acts as Minutes while the calibration holds no
// point. Example: with the unit RetentionIndex and no calibration, 120000 ms
// converts to 2 and the effective unit name is "Min".
//
// Scan look-ups take the first entry at or above the value, the last entry
// beyond the end, and 0 while there are no scans.

#include "gcms/model/RICalculator.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class TimeMapper : public QObject {
    Q_OBJECT

public:
    enum Unit { Milliseconds = 0, Minutes = 1, Seconds = 2, ScanNumber = 3, RetentionIndex = 4 };
    Q_ENUM(Unit)

    explicit TimeMapper(Unit unit);

    // Copies the calibration and announces the current unit again.
    void setRICalculator(const gcms::RICalculator& calibration);
    // Scan number -> time in ms, for both directions of the scan look-up. Of
    // scans at the same time the first keeps the time; times that are not a
    // number have no scan.
    void setScanTimes(const QMap<int, double>& scanTimes);

    Unit effectiveUnit() const;
    QString effectiveUnitName() const;

    // "ms", "Min", "s", "Scan", "RI".
    static QStringList unitNames();
    // Empty outside 0 to 4.
    static QString unitName(int unit);
    // Position of the name regardless of letter case; 0 for an unknown name.
    static int unitFromName(const QString& name);

    double fromMs(double ms) const;
    double toMs(double value, int unit) const;
    double toMs(double value) const;
    // A value in the current unit to `unit`.
    double toUnit(double value, int unit) const;
    // A value in `unit` to the current unit.
    double fromUnit(int unit, double value) const;
    // The time of every scan in ascending scan order, in `unit` (the scan
    // numbers themselves for ScanNumber).
    QVector<double> allTimes(int unit) const;
    QVector<double> allTimes() const;

public slots:
    // Announces the unit when it changes or `forceUpdate`; RetentionIndex
    // without a usable calibration announces Minutes first.
    void setUnit(Unit unit, bool forceUpdate);
    void setUnit(Unit unit);

signals:
    void unitChanged(Unit unit);

private:
    double msToUnit(double ms, int unit) const;
    void announce();

    int unit;
    QMap<double, int> timeToScan;
    QMap<int, double> scanToTime;
    gcms::RICalculator calibration;
};

#endif
