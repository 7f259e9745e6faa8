/*
 * Converts between units by way of milliseconds: toMs brings a value into ms, msToUnit takes it on
 * to the target, and toUnit and fromUnit chain the two. A factor changed in one of the two
 * switches must change in the other as well. The scan maps serve one direction each and are filled
 * together, while the calibration decides whether retention indices or minutes come out. Changes
 * of unit or calibration end in announce(); new scan times emit no signal.
 */
#include "views/TimeMapper.h"

#include <algorithm>
#include <cmath>
#include <limits>

TimeMapper::TimeMapper(Unit unit_) : unit(unit_), calibration("not available") {}

void TimeMapper::setRICalculator(const gcms::RICalculator& calibration_)
{
    calibration = calibration_;
    announce();
}

void TimeMapper::setScanTimes(const QMap<int, double>& scanTimes)
{
    scanToTime = scanTimes;
    timeToScan.clear();
    // A NaN key would break the ordering that lowerBound relies on, since NaN compares false with
    // everything. With scans 1 and 2 both at 500 ms the map keeps 500 -> 1.
    for (auto it = scanTimes.constBegin(); it != scanTimes.constEnd(); ++it)
        if (!std::isnan(it.value()) && !timeToScan.contains(it.value()))
            timeToScan.insert(it.value(), it.key());
}

TimeMapper::Unit TimeMapper::effectiveUnit() const
{
    if (unit == RetentionIndex && !calibration.isValid())
        return Minutes;
    return static_cast<Unit>(unit);
}

QString TimeMapper::effectiveUnitName() const { return unitName(effectiveUnit()); }

QStringList TimeMapper::unitNames() { return QStringList{"ms", "Min", "s", "Scan", "RI"}; }

QString TimeMapper::unitName(int unit)
{
    const QStringList names = unitNames();
    return unit >= 0 && unit < names.size() ? names.at(unit) : QString();
}

int TimeMapper::unitFromName(const QString& name)
{
    const QStringList names = unitNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return Milliseconds;
}

double TimeMapper::msToUnit(double ms, int u) const
{
    switch (u) {
    case Seconds:
        return ms / 1000;
    case ScanNumber: {
        if (timeToScan.isEmpty())
            return 0;
        // Rounds up: with scans 1 and 2 at 1000 and 2000 ms, 1001 gives scan 2, and so does 2500
        // through the last entry. The empty map must be ruled out before, as constEnd() - 1 needs
        // an entry.
        const auto it = timeToScan.lowerBound(ms);
        return it == timeToScan.constEnd() ? (timeToScan.constEnd() - 1).value() : it.value();
    }
    case RetentionIndex:
        if (calibration.isValid())
            return calibration.getRI(ms);
        return ms / 60000;
    case Minutes:
        return ms / 60000;
    default:
        return ms;
    }
}

double TimeMapper::fromMs(double ms) const { return msToUnit(ms, unit); }

double TimeMapper::toMs(double value, int u) const
{
    switch (u) {
    case Seconds:
        return 1000 * value;
    case ScanNumber: {
        if (scanToTime.isEmpty())
            return 0;
        // Truncated like a cast, kept within int (and NaN as scan 0) so that
        // the conversion is defined for any value.
        const double limit = std::numeric_limits<int>::max();
        const int scan = std::isnan(value) ? 0 : static_cast<int>(std::max(-limit, std::min(limit, value)));
        const auto it = scanToTime.lowerBound(scan);
        return it == scanToTime.constEnd() ? (scanToTime.constEnd() - 1).value() : it.value();
    }
    case RetentionIndex:
        if (calibration.isValid())
            return calibration.getRT(value);
        return 60000 * value;
    case Minutes:
        return 60000 * value;
    default:
        return value;
    }
}

double TimeMapper::toMs(double value) const { return toMs(value, unit); }

// With Minutes as the current unit, toUnit(2, Seconds) goes through 120000 ms and gives 120.
double TimeMapper::toUnit(double value, int u) const { return msToUnit(toMs(value, unit), u); }

double TimeMapper::fromUnit(int u, double value) const { return msToUnit(toMs(value, u), unit); }

QVector<double> TimeMapper::allTimes(int u) const
{
    QVector<double> times;
    times.reserve(scanToTime.size());
    // Scan numbers come straight from the keys; looked up by time, scans sharing a time would all
    // give the first one's number.
    for (auto it = scanToTime.constBegin(); it != scanToTime.constEnd(); ++it)
        times.push_back(u == ScanNumber ? it.key() : msToUnit(it.value(), u));
    return times;
}

QVector<double> TimeMapper::allTimes() const { return allTimes(unit); }

void TimeMapper::setUnit(Unit u, bool forceUpdate)
{
    if (u == unit && !forceUpdate)
        return;
    // Stored before the signal, so a slot that converts values already gets the new unit.
    unit = u;
    announce();
}

void TimeMapper::setUnit(Unit u) { setUnit(u, false); }

void TimeMapper::announce()
{
    if (unit == RetentionIndex && !calibration.isValid())
        emit unitChanged(Minutes);
    emit unitChanged(static_cast<Unit>(unit));
}
