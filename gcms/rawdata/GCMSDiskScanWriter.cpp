/*
 * Appends scan records to a temporary file while the facts the index needs gather in memory, then
 * turns both into a finished pair of files in close(). The addScan overloads all lead to the one
 * taking vectors, a shared position and a TIC, which checks the input, writes the record and
 * updates the maps. Positions come from fileEnd, a running byte count, not from the stream.
 * Features, coefficients and run statistics must be set before close(), because it encodes them
 * into the index. After close() or discard(), further scans are refused.
 */
#include "gcms/rawdata/GCMSDiskScanWriter.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/RICalculator.h"
#include "gcms/model/Statistics.h"
#include "gcms/rawdata/BaselineAnalysis.h"
#include "gcms/rawdata/NumericSupport.h"
#include "gcms/rawdata/SignalFilters.h"
#include "gcms/rawdata/SignalPeaks.h"
#include "gcms/rawdata/StatisticsPool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace gcms {

namespace {

const char* const kScanFileFailure = "Error writing to cache-file.";
const char* const kIndexFailure = "Error writing to index file.";

// Maps a stream position to an unsigned offset; a failed position (-1) becomes 0, the value that
// means "no shared masses" in this class.
std::uint64_t offsetOf(std::streampos position)
{
    const std::streamoff offset = position;
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

} // namespace

GCMSDiskScanWriter::GCMSDiskScanWriter(const char* baseName_, int mode_)
    : baseName(baseName_ ? baseName_ : ""), mode(mode_), closed(false), startThreshold(5.0), endThreshold(-3.0),
      baselineFactor(30.0), fileEnd(0)
{
    // Records are a few kB: a large buffer saves most write calls.
    streamBuffer.resize(1 << 20);
    // The buffer has to be installed before open(), since a file stream may ignore it afterwards.
    // streamBuffer is declared after scanStream and so is destroyed first; the stream must be
    // closed by then, which the destructor sees to.
    scanStream.rdbuf()->pubsetbuf(streamBuffer.data(), static_cast<std::streamsize>(streamBuffer.size()));
    scanStream.open(scancache::temporaryName(scancache::scanFileName(baseName)),
                    std::ios::out | std::ios::binary | std::ios::trunc);
    if (!scanStream)
        throw GCMSDiskScanWriterException("Error opening cache-file.");
}

// A writer left open is completed, not dropped: its files replace an existing cache even when an
// exception is unwinding the stack. Call discard() first if the data is incomplete. Nothing may
// escape from here, as an exception leaving a destructor ends the program.
GCMSDiskScanWriter::~GCMSDiskScanWriter()
{
    if (closed)
        return;
    std::cout << "WARNING: file created by GCMSDiskScanWriter was not closed. Closing file now." << std::endl;
    try {
        close();
    } catch (const GCMSScanException& e) {
        std::cerr << "ERROR: The cache " << baseName << " could not be completed: " << e.getMessage() << std::endl;
    } catch (...) {
        std::cerr << "ERROR: The cache " << baseName << " could not be completed." << std::endl;
    }
}

void GCMSDiskScanWriter::setPeakPickingParameters(double startThreshold_, double endThreshold_,
                                                  double baselineFactor_)
{
    // Read afresh at each mode 1 scan, so a change affects only the scans added after it.
    startThreshold = startThreshold_;
    endThreshold = endThreshold_;
    baselineFactor = baselineFactor_;
}

bool GCMSDiskScanWriter::addScan(std::uint32_t scan, double retentionTime, std::vector<float>* masses,
                                 std::vector<int>* values)
{
    // A masses position is never 0, because a record header always precedes the masses, so a
    // normal return gives true and failures arrive as exceptions.
    return offsetOf(addScan(scan, retentionTime, masses, values, std::streampos(0), -1.0)) != 0;
}

bool GCMSDiskScanWriter::addScan(std::uint32_t scan, double retentionTime, const std::map<float, int>& data)
{
    return offsetOf(addScan(scan, retentionTime, data, std::streampos(0), -1.0)) != 0;
}

std::streampos GCMSDiskScanWriter::addScan(std::uint32_t scan, double retentionTime,
                                           const std::map<float, int>& data, std::streampos sharedMasses, double tic)
{
    // The map already yields its masses in ascending order without duplicates. Mode 1 reduces
    // these local copies, so the caller's map keeps all its points.
    std::vector<float> masses;
    std::vector<int> values;
    masses.reserve(data.size());
    values.reserve(data.size());
    for (const auto& point : data) {
        masses.push_back(point.first);
        values.push_back(point.second);
    }
    return addScan(scan, retentionTime, &masses, &values, sharedMasses, tic);
}

void GCMSDiskScanWriter::checkScan(const std::vector<float>& masses, const std::vector<int>& values,
                                   std::uint64_t sharedPosition) const
{
    if (masses.size() != values.size())
        throw GCMSDiskScanWriterException("Size of ion and value array mismatch.");
    if (closed)
        throw GCMSDiskScanWriterException("The cache-file is already closed.");
    if (sharedPosition != 0) {
        // The masses given are not stored; those of the earlier scan are.
        const auto own = ownMasses.find(sharedPosition);
        // Only the start of a scan's own masses is a valid key, so a position inside a record is
        // refused. The count must match too, because a reader takes as many masses as the record
        // has values.
        if (own == ownMasses.end() || own->second != masses.size())
            throw GCMSDiskScanWriterException(
                "Shared masses must be the masses of an earlier scan with as many values.");
        return;
    }
    for (std::size_t i = 0; i < masses.size(); ++i) {
        // A number that differs from itself is NaN. Equal neighbours pass: 50, 50, 51 is accepted,
        // 50, 49 is not.
        if (masses[i] != masses[i] || (i > 0 && masses[i] < masses[i - 1]))
            throw GCMSDiskScanWriterException("Masses must be ascending numbers.");
    }
}

// Every check comes before the first change to the maps or the file, so a refused scan leaves the
// writer as it was.
std::streampos GCMSDiskScanWriter::addScan(std::uint32_t scan, double retentionTime, std::vector<float>* masses,
                                           std::vector<int>* values, std::streampos sharedMasses, double tic)
{
    if (!masses || !values)
        throw GCMSDiskScanWriterException("Size of ion and value array mismatch.");
    const std::uint64_t shared = mode == 1 ? 0 : offsetOf(sharedMasses);
    checkScan(*masses, *values, shared);
    // A second record of a scan number would be paired with the first one's
    // masses and count in the index.
    const auto next = scans.lower_bound(scan);
    if (next != scans.end() && next->first == scan)
        throw GCMSDiskScanWriterException("Scan number was added before.");

    // Computed before the mode 1 reduction, so the TIC covers the full scan and not just the
    // points that are kept.
    if (tic == -1.0)
        tic = calculateTic(*values);
    if (mode == 1) {
        // The statistics also need the unreduced values; once only peak points remain, the
        // baseline can no longer be measured.
        const BaselineStatistics statistics = calculateBaselineStatistics(*values, 100);
        scanStatistics.emplace_hint(scanStatistics.end(), scan, statistics);
        reduceToPeaks(*masses, *values, statistics);
    } else if (mode == 2) {
        scanStatistics.emplace_hint(scanStatistics.end(), scan, BaselineStatistics(0, 0, 0, 0, 0));
    }
    // Taken after the reduction, because the record holds only what is left. If mode 1 keeps 300
    // of 12000 points, signalBytes is 1200, the masses start 1236 bytes into the record and its
    // length is 2436.
    const std::size_t n = values->size();

    const std::uint64_t recordPosition = fileEnd;
    const std::uint64_t signalBytes = 4 * std::uint64_t(n);
    const std::uint64_t length = scancache::kRecordHeaderBytes + signalBytes + (shared ? 0 : signalBytes);
    const std::uint64_t massesPosition = shared ? shared : recordPosition + scancache::kRecordHeaderBytes + signalBytes;

    // The six fields take 4 + 8 + 8 + 4 + 8 + 4 = 36 bytes. kRecordHeaderBytes must equal that
    // sum, as the positions above are calculated from it; a new or resized field has to change
    // both.
    record.clear();
    record.put<std::uint32_t>(static_cast<std::uint32_t>(length));
    record.put<std::uint64_t>(massesPosition);
    record.put<double>(tic);
    record.put<std::uint32_t>(scan);
    record.put<double>(retentionTime);
    record.put<std::uint32_t>(static_cast<std::uint32_t>(n));
    record.putArray(values->data(), n);
    if (!shared)
        record.putArray(masses->data(), n);
    scanStream.write(record.bytes().data(), static_cast<std::streamsize>(record.bytes().size()));

    // Scans usually come in ascending order, which makes the hint exact.
    scans.emplace_hint(next, scan,
                       ScanRecord{recordPosition, massesPosition, retentionTime, tic, static_cast<std::uint32_t>(n)});
    fileEnd += length;
    if (!shared) {
        ownMasses.emplace(massesPosition, static_cast<std::uint32_t>(n));
        // Masses ascend, so the hint makes each known mass a constant-time step.
        auto hint = allIons.begin();
        for (float m : *masses) {
            hint = allIons.insert(hint, m);
            ++hint;
        }
    }
    // Writes pass through the large buffer, so a full disk may show up only at a later scan or in
    // close().
    if (!scanStream)
        throw GCMSDiskScanWriterException("Error writing data during addScan().");
    // For a sharing scan this is the earlier scan's position, so the result can be passed on to
    // the next scan in either case.
    return std::streampos(static_cast<std::streamoff>(massesPosition));
}

// Shrinks both vectors in place to the points covered by a signal peak, keeping values and masses
// paired. Without any peak both end up empty and the scan is stored with 0 values.
void GCMSDiskScanWriter::reduceToPeaks(std::vector<float>& masses, std::vector<int>& values,
                                       const BaselineStatistics& statistics)
{
    const std::size_t n = values.size();
    if (n <= 9999)
        std::cout << "Only " << n << " values..." << std::endl;
    const std::vector<SpectrumPeak<int>> peaks =
        findSignalPeaks(values, startThreshold, endThreshold, baselineFactor, true, &statistics);
    // Widened peaks overlap; each covered position is stored once, ascending.
    covered.assign(n, 0);
    // getEnd() is the last position inside the peak, hence the + 1. Peaks 2 to 5 and 4 to 7
    // together mark positions 2 to 7, six points.
    for (const SpectrumPeak<int>& peak : peaks)
        std::fill(covered.begin() + static_cast<std::ptrdiff_t>(peak.getBegin()),
                  covered.begin() + static_cast<std::ptrdiff_t>(peak.getEnd()) + 1, char(1));
    std::size_t kept = 0;
    // kept never exceeds i, so no point is overwritten before it has been read.
    for (std::size_t i = 0; i < n; ++i) {
        if (covered[i]) {
            values[kept] = values[i];
            masses[kept] = masses[i];
            ++kept;
        }
    }
    values.resize(kept);
    masses.resize(kept);
}

double GCMSDiskScanWriter::calculateTic(const std::vector<int>& v) const
{
    if (mode == 2) {
        // Summed in 64 bits, since many large int signals would overflow an int.
        std::int64_t sum = 0;
        for (int x : v)
            sum += x;
        return static_cast<double>(sum);
    }
    const std::unique_ptr<std::vector<int>> derivative = tools::savitzkyGolayDerivative(v);
    const std::unique_ptr<std::vector<int>> smoothed = tools::savitzkyGolaySmooth(v);
    const std::size_t n = v.size();
    // Must precede n - 3, which would wrap around for fewer than three values.
    if (n < 5)
        return 0.0;
    const std::vector<int>& d = *derivative;
    const std::vector<int>& s = *smoothed;
    const std::size_t last = n - 3;
    std::int64_t sum = 0;
    std::size_t i = 2;
    // Two positions at either end are left out. With derivatives 3, 20, 4, -6, -2, 0 and smoothed
    // values 10, 30, 50, 40, 20, 12 at positions 2 to 7, the peak starts at 20 and adds 30 + 50 +
    // 40 + 20 = 140.
    while (i <= last) {
        if (!(d[i] > 15)) {
            ++i;
            continue;
        }
        sum += s[i];
        std::size_t j = i + 1;
        while (j <= last && d[j] >= 1)
            sum += s[j++];
        while (j <= last && d[j] < 0)
            sum += s[j++];
        // A slope of exactly 0 ends the peak without being added; the search
        // goes on at the first position not added.
        i = j;
    }
    return static_cast<double>(sum);
}

// close() does not call this, so it has to run after the last scan and before close() for the
// pooled values to reach the index. Each call starts from an empty pool and replaces the earlier
// result.
void GCMSDiskScanWriter::calculateRunBaselineStatistics()
{
    rawdata_detail::StatisticsPool pool;
    for (const auto& entry : scanStatistics) {
        if (!pool.add(entry.second))
            std::cout << "ERROR: Error calculating global noise." << std::endl;
    }
    runStatistics = pool.result();
}

void GCMSDiskScanWriter::discardTemporaryFiles()
{
    std::remove(scancache::temporaryName(scancache::scanFileName(baseName)).c_str());
    std::remove(scancache::temporaryName(scancache::indexFileName(baseName)).c_str());
}

void GCMSDiskScanWriter::close()
{
    if (closed)
        return;
    // Set before anything can fail, so that the destructor does not try again after an exception.
    closed = true;
    scanStream.close();
    // Closing flushes the buffer, and the fail state persists, so this also catches writes that
    // failed earlier.
    if (scanStream.fail()) {
        discardTemporaryFiles();
        throw GCMSDiskScanWriterException(kScanFileFailure);
    }
    std::vector<scancache::IndexEntry> entries;
    entries.reserve(scans.size());
    // Both maps ascend by scan number: one walk pairs them.
    auto statistics = scanStatistics.begin();
    for (const auto& entry : scans) {
        const std::uint32_t scan = entry.first;
        const ScanRecord& r = entry.second;
        // Statistics without a scan record are skipped; a scan without statistics, as in mode 0,
        // gets default ones.
        while (statistics != scanStatistics.end() && statistics->first < scan)
            ++statistics;
        const bool measured = statistics != scanStatistics.end() && statistics->first == scan;
        entries.push_back({scan, r.recordPosition, r.massesPosition, r.tic, r.retentionTime, r.valueCount,
                           static_cast<std::uint32_t>(mode), measured ? statistics->second : BaselineStatistics()});
    }
    const std::vector<float> ions(allIons.begin(), allIons.end());
    std::string index;
    try {
        index = scancache::encodeIndex(features, coefficients, runStatistics, RICalculator("not calibrated"), ions,
                                       entries);
    } catch (const IOException&) {
        discardTemporaryFiles();
        throw GCMSDiskScanWriterException(kIndexFailure);
    }
    const std::string scanFile = scancache::scanFileName(baseName);
    const std::string indexFile = scancache::indexFileName(baseName);
    const std::string temporaryIndex = scancache::temporaryName(indexFile);
    // The whole index is on disk under its temporary name before the existing cache is touched, so
    // a failure up to here leaves that cache intact.
    if (!scancache::writeWholeFile(temporaryIndex, index)) {
        discardTemporaryFiles();
        throw GCMSDiskScanWriterException(kIndexFailure);
    }
    // The old index goes first, so that it is never paired with the new scans.
    if (std::remove(indexFile.c_str()) != 0 && errno != ENOENT) {
        discardTemporaryFiles();
        throw GCMSDiskScanWriterException(kIndexFailure);
    }
    // The scan file moves before the index, so an index under its final name always has its scans
    // beside it. If either rename fails, no index remains.
    if (std::rename(scancache::temporaryName(scanFile).c_str(), scanFile.c_str()) != 0) {
        discardTemporaryFiles();
        throw GCMSDiskScanWriterException(kScanFileFailure);
    }
    if (std::rename(temporaryIndex.c_str(), indexFile.c_str()) != 0) {
        discardTemporaryFiles();
        throw GCMSDiskScanWriterException(kIndexFailure);
    }
}

void GCMSDiskScanWriter::discard()
{
    // Marked closed first, so that the destructor does not recreate the index.
    closed = true;
    scanStream.close();
    discardTemporaryFiles();
}

void GCMSDiskScanWriter::removeFiles()
{
    // Closing comes before the deletions. This also works after a successful close(), where it
    // deletes the finished cache.
    discard();
    std::remove(scancache::scanFileName(baseName).c_str());
    std::remove(scancache::indexFileName(baseName).c_str());
}

} // namespace gcms
