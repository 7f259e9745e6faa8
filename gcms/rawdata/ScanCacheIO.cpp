/*
 * Joins per-scan maps into index entries, encodes them as the bytes of an index, and moves whole
 * files or byte ranges to and from disk. indexEntries builds the list that encodeIndex lays out
 * after the run-wide data, and the resulting string suits writeWholeFile. PositionedFile keeps a
 * descriptor and the size seen at opening, which bound each readAt, so open must succeed first.
 */
#include "gcms/rawdata/ScanCacheIO.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace gcms {
namespace scancache {

namespace {

// T is deduced from both the map and the fallback, so callers must spell the exact type, as in
// std::uint64_t(0).
template <typename K, typename T>
T valueOr(const std::map<K, T>& map, const K& key, const T& fallback)
{
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

} // namespace

std::vector<IndexEntry> indexEntries(const std::map<std::uint32_t, std::uint64_t>& recordPositions,
                                     const std::map<std::uint32_t, std::uint64_t>& massesPositions,
                                     const std::map<std::uint32_t, double>& tics,
                                     const std::map<std::uint32_t, double>& retentionTimes,
                                     const std::map<std::uint32_t, std::uint32_t>& valueCounts,
                                     const std::map<std::uint32_t, BaselineStatistics>& statistics,
                                     std::uint32_t mode)
{
    std::vector<IndexEntry> entries;
    entries.reserve(recordPositions.size());
    // recordPositions decides which scans exist: a scan found only in another map yields no entry.
    for (const auto& record : recordPositions) {
        const std::uint32_t scan = record.first;
        entries.push_back({scan, record.second, valueOr(massesPositions, scan, std::uint64_t(0)),
                           valueOr(tics, scan, 0.0), valueOr(retentionTimes, scan, 0.0),
                           valueOr(valueCounts, scan, std::uint32_t(0)), mode,
                           valueOr(statistics, scan, BaselineStatistics())});
    }
    return entries;
}

std::string encodeIndex(const std::map<std::string, std::string>& features, const std::vector<double>& coefficients,
                        const BaselineStatistics& runStatistics, const RICalculator& calibration,
                        const std::vector<float>& ions, const std::vector<IndexEntry>& entries)
{
    ByteWriter out;
    out.put<std::uint64_t>(kMagic);
    out.put<std::uint32_t>(4);
    out.put<std::uint32_t>(8);
    out.put<std::uint32_t>(8);
    out.put<std::uint32_t>(static_cast<std::uint32_t>(entries.size()));
    out.put<std::uint32_t>(4);
    out.put<std::uint32_t>(4);
    out.put<std::uint32_t>(static_cast<std::uint32_t>(features.size()));
    for (const auto& feature : features) {
        out.putString(feature.first);
        out.putString(feature.second);
    }
    out.put<std::uint32_t>(static_cast<std::uint32_t>(coefficients.size()));
    for (double c : coefficients)
        out.put<double>(c);
    out.putStatistics(runStatistics);
    // The calibration writes to a stream, so its bytes pass through a string; they are appended
    // with no length in front.
    std::ostringstream record(std::ios::out | std::ios::binary);
    calibration.write(record);
    out.append(record.str());
    out.put<std::uint32_t>(static_cast<std::uint32_t>(ions.size()));
    out.putArray(ions.data(), ions.size());
    // Field order and widths must match kIndexEntryBytes: 4 + 8 + 8 + 8 + 8 + 4 + 4, then 40 for
    // the statistics, 84 in all.
    for (const IndexEntry& e : entries) {
        out.put<std::uint32_t>(e.scan);
        out.put<std::uint64_t>(e.recordPosition);
        out.put<std::uint64_t>(e.massesPosition);
        out.put<double>(e.tic);
        out.put<double>(e.retentionTime);
        out.put<std::uint32_t>(e.valueCount);
        out.put<std::uint32_t>(e.mode);
        out.putStatistics(e.statistics);
    }
    return out.bytes();
}

bool writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may be written only on close, so the state is checked afterwards. A failure
    // can leave a partial file at path.
    out.close();
    return !out.fail();
}

bool readWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(&data[0], size);
    // A short read fails before the swap, so bytes keeps its old content on failure. An empty file
    // passes and gives an empty string.
    if (in.gcount() != size)
        return false;
    bytes.swap(data);
    return true;
}

PositionedFile::~PositionedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool PositionedFile::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The old descriptor is closed only once the new file has passed, so a failed open leaves the
    // earlier file readable.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool PositionedFile::readAt(std::uint64_t position, void* buffer, std::size_t bytes) const
{
    // Comparing with size_ - position avoids overflow in position + bytes. With size 100 and
    // position 90, 20 bytes are refused because 20 > 10.
    if (fd_ < 0 || position > size_ || bytes > size_ - position)
        return false;
    char* p = static_cast<char*>(buffer);
    while (bytes > 0) {
        const ssize_t got = ::pread(fd_, p, bytes, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file has shrunk since open; the buffer may already be partly filled.
        if (got <= 0)
            return false;
        p += got;
        bytes -= static_cast<std::size_t>(got);
        position += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace scancache
} // namespace gcms
