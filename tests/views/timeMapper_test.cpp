// Time axis units: names, conversions between milliseconds, minutes,
// seconds, scans and retention indices (with and without a calibration),
// the scan look-ups at and beyond their ends, and the unit announcements.

#include "views/TimeMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The lambda runs during each emission, so the result holds the units in the order they were sent.
// It captures the local list by reference, hence the disconnect before returning: the same mapper
// is used for several calls, and a connection left behind would write into a dead list.
std::vector<int> announced(TimeMapper& mapper, std::function<void()> action)
{
    std::vector<int> units;
    auto connection =
        QObject::connect(&mapper, &TimeMapper::unitChanged, [&](TimeMapper::Unit u) { units.push_back(u); });
    action();
    QObject::disconnect(connection);
    return units;
}

// RT 60000 ms is RI 1000, RT 120000 ms is RI 2000.
gcms::RICalculator twoPointCalibration()
{
    // The two points give a slope of 1000 RI per 60000 ms, or 1 RI per 60 ms, from which the
    // expected values of the tests follow.
    gcms::RICalculator c("test");
    c.addCalibrationPoint(60000, 1000);
    c.addCalibrationPoint(120000, 2000);
    return c;
}

TEST(TimeMapper, UnitNamesAndTheirLookUp)
{
    EXPECT_EQ(TimeMapper::unitNames(), (QStringList{"ms", "Min", "s", "Scan", "RI"}));
    EXPECT_EQ(TimeMapper::unitName(TimeMapper::ScanNumber), "Scan");
    EXPECT_EQ(TimeMapper::unitName(5), "");
    EXPECT_EQ(TimeMapper::unitName(-1), "");
    const struct {
        const char* name;
        int unit;
    } cases[] = {{"ri", 4}, {"RI", 4}, {"min", 1}, {"SCAN", 3}, {"s", 2}, {"ms", 0}, {"hours", 0}, {"", 0}};
    // Look-up ignores case, and an unknown or empty name falls back to 0, milliseconds.
    for (const auto& c : cases)
        EXPECT_EQ(TimeMapper::unitFromName(c.name), c.unit) << c.name;
}

TEST(TimeMapper, ConvertsBetweenTimeUnits)
{
    const struct {
        TimeMapper::Unit unit;
        double ms, value;
    } cases[] = {
        {TimeMapper::Milliseconds, 1234.5, 1234.5},
        {TimeMapper::Seconds, 1500, 1.5},
        {TimeMapper::Minutes, 120000, 2},
        // No calibration: retention indices behave as minutes.
        {TimeMapper::RetentionIndex, 120000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        TimeMapper mapper(c.unit);
        EXPECT_DOUBLE_EQ(mapper.fromMs(c.ms), c.value);
        EXPECT_DOUBLE_EQ(mapper.toMs(c.value), c.ms);
        // The mapper itself is in milliseconds here, so the right result can only come from the
        // unit passed as the argument.
        EXPECT_DOUBLE_EQ(TimeMapper(TimeMapper::Milliseconds).toMs(c.value, c.unit), c.ms);
    }
    TimeMapper ri(TimeMapper::RetentionIndex);
    EXPECT_EQ(ri.effectiveUnit(), TimeMapper::Minutes);
    EXPECT_EQ(ri.effectiveUnitName(), "Min");

    TimeMapper seconds(TimeMapper::Seconds);
    EXPECT_DOUBLE_EQ(seconds.toUnit(90, TimeMapper::Minutes), 1.5);
    EXPECT_DOUBLE_EQ(seconds.fromUnit(TimeMapper::Minutes, 1.5), 90);
    EXPECT_DOUBLE_EQ(seconds.toUnit(2, TimeMapper::Milliseconds), 2000);
}

TEST(TimeMapper, RetentionIndicesFollowTheCalibration)
{
    TimeMapper mapper(TimeMapper::RetentionIndex);
    mapper.setRICalculator(twoPointCalibration());
    EXPECT_EQ(mapper.effectiveUnit(), TimeMapper::RetentionIndex);
    EXPECT_EQ(mapper.effectiveUnitName(), "RI");
    EXPECT_DOUBLE_EQ(mapper.fromMs(90000), 1500);
    // 30000 ms past the last point adds 500 to its index of 2000.
    EXPECT_DOUBLE_EQ(mapper.fromMs(150000), 2500);  // extrapolated
    EXPECT_DOUBLE_EQ(mapper.toMs(1500), 90000);
    // Goes through milliseconds: RI 1500 is 90000 ms, which is 1.5 minutes.
    EXPECT_DOUBLE_EQ(mapper.toUnit(1500, TimeMapper::Minutes), 1.5);
    EXPECT_DOUBLE_EQ(mapper.fromUnit(TimeMapper::Seconds, 120), 2000);

    // One point is a valid calibration that cannot interpolate: -1.
    gcms::RICalculator one("one");
    one.addCalibrationPoint(60000, 1000);
    mapper.setRICalculator(one);
    // A single point is enough to keep RI as the effective unit, so there is no fallback to
    // minutes and callers can meet the -1.
    EXPECT_EQ(mapper.effectiveUnit(), TimeMapper::RetentionIndex);
    EXPECT_EQ(mapper.fromMs(60000), -1);
}

TEST(TimeMapper, ScansAreLookedUpAtOrAboveAndClampedAtTheEnds)
{
    TimeMapper mapper(TimeMapper::ScanNumber);
    // Without scan times both directions give 0 rather than failing.
    EXPECT_EQ(mapper.fromMs(1000), 0);
    EXPECT_EQ(mapper.toMs(3), 0);
    EXPECT_TRUE(mapper.allTimes().isEmpty());

    // The list has a gap, as scan 4 is absent, and a duplicate, as scans 3 and 5 share 3000 ms.
    mapper.setScanTimes({{1, 1000}, {2, 2000}, {3, 3000}, {5, 3000}});
    const struct {
        double ms, scan;
    } toScan[] = {{0, 1}, {1000, 1}, {1500, 2}, {2000, 2}, {3000, 3}, {2999.9, 3}, {9000, 3}};
    // 1500 ms lies between scans 1 and 2 and gives 2. At 3000 ms the first of the two scans
    // sharing that time is expected, and 9000 ms gives 3 as well.
    for (const auto& c : toScan)
        EXPECT_EQ(mapper.fromMs(c.ms), c.scan) << c.ms << " ms";
    const struct {
        double scan, ms;
    } toTime[] = {{2.9, 2000}, {2, 2000}, {4, 3000}, {-7, 1000}, {99, 3000},
                  {1e300, 3000}, {-1e300, 1000}, {std::numeric_limits<double>::quiet_NaN(), 1000}};
    // The fraction of a scan number is dropped: 2.9 gives the time of scan 2. The values of 1e300
    // do not fit an int, so they must be limited before any conversion to one; NaN is expected to
    // give the first time.
    for (const auto& c : toTime)
        EXPECT_EQ(mapper.toMs(c.scan), c.ms) << "scan " << c.scan;

    // With no argument the list is in the mapper's own unit, here the scan numbers. In seconds,
    // scans 3 and 5 both appear as 3, so duplicates are kept.
    EXPECT_EQ(mapper.allTimes(), (QVector<double>{1, 2, 3, 5}));
    EXPECT_EQ(mapper.allTimes(TimeMapper::Seconds), (QVector<double>{1, 2, 3, 3}));
    EXPECT_EQ(mapper.toUnit(2, TimeMapper::Seconds), 2);
    // 2.5 s is 2500 ms, and the first scan at or after that is 3.
    EXPECT_EQ(mapper.fromUnit(TimeMapper::Seconds, 2.5), 3);
}

// One mapper is carried through all the steps, so each expectation depends on the unit and
// calibration left by the step before; reordering them changes the results.
TEST(TimeMapper, AnnouncesUnitChanges)
{
    TimeMapper mapper(TimeMapper::Seconds);
    EXPECT_TRUE(announced(mapper, [&] { mapper.setUnit(TimeMapper::Seconds); }).empty());
    // The second argument forces an announcement even though the unit stays the same.
    EXPECT_EQ(announced(mapper, [&] { mapper.setUnit(TimeMapper::Seconds, true); }),
              (std::vector<int>{TimeMapper::Seconds}));
    EXPECT_EQ(announced(mapper, [&] { mapper.setUnit(TimeMapper::Minutes); }),
              (std::vector<int>{TimeMapper::Minutes}));
    // Without calibration RI announces the minutes it falls back to first.
    EXPECT_EQ(announced(mapper, [&] { mapper.setUnit(TimeMapper::RetentionIndex); }),
              (std::vector<int>{TimeMapper::Minutes, TimeMapper::RetentionIndex}));
    // An empty calculator leaves the minutes fallback in place, so both units are announced again;
    // once there are points, RI is announced alone.
    EXPECT_EQ(announced(mapper, [&] { mapper.setRICalculator(gcms::RICalculator("empty")); }),
              (std::vector<int>{TimeMapper::Minutes, TimeMapper::RetentionIndex}));
    EXPECT_EQ(announced(mapper, [&] { mapper.setRICalculator(twoPointCalibration()); }),
              (std::vector<int>{TimeMapper::RetentionIndex}));
    mapper.setUnit(TimeMapper::ScanNumber);
    // A new calibration announces the current unit even when that unit is scans.
    EXPECT_EQ(announced(mapper, [&] { mapper.setRICalculator(twoPointCalibration()); }),
              (std::vector<int>{TimeMapper::ScanNumber}));
}

} // namespace
