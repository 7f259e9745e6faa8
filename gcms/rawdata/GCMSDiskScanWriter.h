#ifndef GCMS_RAWDATA_GCMSDISKSCANWRITER_H
#define GCMS_RAWDATA_GCMSDISKSCANWRITER_H

// Creates the scan cache of one GC-MS run (base name + ".bin" and ".idx", the
// layout DataProvider reads). Scans are appended as they are added; the index
// is kept in memory and written at close. Both files are written under
// temporary names (".bin.tmp", ".idx.tmp") and put in place only by close,
// so an existing cache of the same base name stays whole until then.
//
// Data modes: 0 stores scans as given with a peak-area TIC; 1 also records
// per-scan baseline statistics (window 100) and reduces each scan to the
// points of its signal peaks; 2 stores scans as given with the plain sum as
// TIC and zero statistics. Other modes behave like 0 without statistics.
//
// Failures are GCMSDiskScanWriterException. Example: three scans of 100
// values on one mass axis, none shared, give records of 836 bytes at 0, 836
// and 1672 with their masses at 436, 1272 and 2108; a scan that shares scan
// 0's masses instead has a record of 436 bytes.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/rawdata/ScanCacheIO.h"

#include <cstdint>
#include <fstream>
#include <ios>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gcms {

class GCMSDiskScanWriter {
public:
    // "Error opening cache-file." when the scan file cannot be created.
    GCMSDiskScanWriter(const char* baseName, int mode);
    // Closes an open writer (with a warning line on standard output); a
    // failure to close is reported on standard error.
    ~GCMSDiskScanWriter();
    GCMSDiskScanWriter(const GCMSDiskScanWriter&) = delete;
    GCMSDiskScanWriter& operator=(const GCMSDiskScanWriter&) = delete;

    // Stores a scan with its own masses and a computed TIC; true once written.
    bool addScan(std::uint32_t scan, double retentionTime, std::vector<float>* masses, std::vector<int>* values);
    bool addScan(std::uint32_t scan, double retentionTime, const std::map<float, int>& data);
    std::streampos addScan(std::uint32_t scan, double retentionTime, const std::map<float, int>& data,
                           std::streampos sharedMasses, double tic);
    // The full form. `sharedMasses` (offset 0: none) must be the masses
    // position returned for an earlier scan with as many values; mode 1
    // ignores it, since its reduction changes the masses, and rewrites both
    // vectors. A tic of -1 asks for the computed one. Returns the position of
    // this scan's masses. Refused before anything is written: masses and
    // values of different length ("Size of ion and value array mismatch."),
    // a scan number added before, masses that decrease or are not numbers,
    // a shared position that is not an earlier scan's own masses, a writer
    // already closed. "Error writing data during addScan()." when writing
    // fails.
    std::streampos addScan(std::uint32_t scan, double retentionTime, std::vector<float>* masses,
                           std::vector<int>* values, std::streampos sharedMasses, double tic);

    void setFeature(const std::string& key, const std::string& value) { features[key] = value; }
    void setCoefficients(const std::vector<double>& coefficients_) { coefficients = coefficients_; }
    // Start threshold, end threshold and baseline factor of the mode-1
    // reduction (5.0, -3.0 and 30.0 until set).
    void setPeakPickingParameters(double startThreshold, double endThreshold, double baselineFactor);
    // Pools the per-scan statistics (ascending scan order) into the run's:
    // mean, sd, msd 0, the median nf, the number of points. A scan whose
    // pooling fails is left out after "ERROR: Error calculating global
    // noise." on standard output.
    void calculateRunBaselineStatistics();
    std::map<std::uint32_t, BaselineStatistics>& getScanStatistics() { return scanStatistics; }
    const BaselineStatistics& getRunStatistics() const { return runStatistics; }

    // Completes the scan file, writes the index and puts both in place (old
    // index removed, scan file, then index). "Error writing to cache-file."
    // or "Error writing to index file." on failure; then no index is written
    // over a failed scan file and the temporary files are removed. A second
    // close does nothing.
    void close();
    void closeFile() { close(); }
    // Closes the writer without putting anything in place and deletes the
    // base name's cache files and the temporary files (errors ignored).
    void removeFiles();
    // Closes the writer without putting anything in place and removes only
    // the temporary files: an existing cache of the base name stays as it
    // was. For a write that cannot be completed.
    void discard();
    bool isClosed() const { return closed; }

    // Mode 2: the plain sum. Otherwise the smoothed values of the runs that
    // start with a derivative above 15, rise while it stays at 1 or more and
    // fall while it stays negative; 0 for fewer than 5 values.
    double calculateTic(const std::vector<int>& values) const;

private:
    void checkScan(const std::vector<float>& masses, const std::vector<int>& values,
                   std::uint64_t sharedPosition) const;
    void reduceToPeaks(std::vector<float>& masses, std::vector<int>& values, const BaselineStatistics& statistics);
    void discardTemporaryFiles();

    // What the index needs of one scan.
    struct ScanRecord {
        std::uint64_t recordPosition;
        std::uint64_t massesPosition;
        double retentionTime;
        double tic;
        std::uint32_t valueCount;
    };

    std::string baseName;
    int mode;
    std::ofstream scanStream;
    bool closed;
    std::map<std::uint32_t, ScanRecord> scans;
    std::map<std::uint32_t, BaselineStatistics> scanStatistics;
    std::set<float> allIons;
    std::vector<double> coefficients;
    std::map<std::string, std::string> features;
    double startThreshold;
    double endThreshold;
    double baselineFactor;
    BaselineStatistics runStatistics;

    // Position of every scan's own masses and their count, for checking
    // shared positions.
    std::map<std::uint64_t, std::uint32_t> ownMasses;
    std::uint64_t fileEnd;
    scancache::ByteWriter record;
    std::vector<char> covered;
    std::vector<char> streamBuffer;
};

} // namespace gcms

#endif
