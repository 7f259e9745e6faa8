#ifndef GCMS_MODEL_RICALCULATOR_H
#define GCMS_MODEL_RICALCULATOR_H

#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace gcms {

// Retention time to retention index calibration: piecewise linear between the
// calibration points, extrapolated from the first or last two points. The
// time offset is subtracted from a retention time before the look-up and
// added to a retention time that comes out of one.
class RICalculator {
public:
    explicit RICalculator(const std::string& source);
    // Reads a record as written by write(); gcms::IOException when the record
    // is incomplete or holds a value that is not a finite number.
    explicit RICalculator(std::istream& in);

    // -1 when fewer than two points are known.
    virtual double getRI(const double& rt) const;
    virtual double getRT(const double& ri) const;
    virtual double getTimeOffset() const { return offset; }

    double getOffset() const { return offset; }
    const std::map<double, double>& getCalibration() const { return calibration; }
    const std::string& getSource() const { return source; }
    // One point is enough to count as valid, although look-ups need two.
    bool isValid() const { return !calibration.empty(); }

    // An existing RT (or RI) keeps its first point. Points that are not finite
    // numbers are ignored: they cannot be ordered in the maps.
    void addCalibrationPoint(const double& rt, const double& ri);

    // Record: u32 count, count x (f64 RT, f64 RI) in ascending RT, f64 offset,
    // u32 length and the source bytes. Write errors show in the stream state.
    void write(std::ostream& out) const;

    // Lines of "RT<tab>RI", six significant digits; gcms::IOException
    // "Error writing to file." when the file cannot be written or closed.
    void exportCalibration(const char* fileName) const;
    // Replaces the points by those of a text file of two whitespace-separated
    // columns; gcms::IOException "Error opening file." or, for a line without
    // a second field or a number that is not finite, "Error reading file."
    // (then the calibration is empty, offset 0, source "not available").
    // Empty lines are skipped; CR LF line ends read like LF.
    void importCalibration(const char* fileName);

private:
    [[noreturn]] void failRead();

    std::map<double, double> calibration;
    std::map<double, double> inverse;
    std::string source;
    double offset;
};

} // namespace gcms

#endif
