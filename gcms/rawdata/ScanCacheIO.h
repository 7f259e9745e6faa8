#ifndef GCMS_RAWDATA_SCANCACHEIO_H
#define GCMS_RAWDATA_SCANCACHEIO_H

// What the scan cache reader and writer share: file names, the index layout,
// little-endian encoding of whole arrays, and positioned reads of the scan
// file. Internal to the raw-data library.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/RICalculator.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace gcms {
namespace scancache {

constexpr std::uint64_t kMagic = 0x4B494104u;
// Bytes of a scan record before its signals: length, masses position, TIC,
// scan number, retention time, value count.
constexpr std::uint64_t kRecordHeaderBytes = 36;
constexpr std::uint64_t kTicOffset = 12;
// Scan number, two positions, TIC, retention time, count, mode, statistics.
constexpr std::uint64_t kIndexEntryBytes = 4 + 8 + 8 + 8 + 8 + 4 + 4 + 40;

inline std::string scanFileName(const std::string& base) { return base + ".bin"; }
inline std::string indexFileName(const std::string& base) { return base + ".idx"; }
// Files are written under these names and renamed into place when whole.
inline std::string temporaryName(const std::string& path) { return path + ".tmp"; }

constexpr bool hostIsLittleEndian()
{
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
}

// Growing little-endian byte buffer; a record or index is built here and
// written in one call.
class ByteWriter {
public:
    void clear() { bytes_.clear(); }
    const std::string& bytes() const { return bytes_; }

    template <typename T>
    void put(T value)
    {
        static_assert(sizeof(T) == 4 || sizeof(T) == 8, "fields of 4 or 8 bytes");
        std::uint64_t raw = 0;
        std::memcpy(&raw, &value, sizeof(T));
        char b[8];
        for (std::size_t i = 0; i < sizeof(T); ++i)
            b[i] = static_cast<char>((raw >> (8 * i)) & 0xff);
        bytes_.append(b, sizeof(T));
    }
    void putString(const std::string& text)
    {
        put<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
        bytes_.append(text);
    }
    void putStatistics(const BaselineStatistics& s)
    {
        put<double>(s.mean);
        put<double>(s.sd);
        put<double>(s.msd);
        put<double>(s.nf);
        put<std::int64_t>(s.numberOfPoints);
    }
    // Arrays of 4-byte numbers, in one piece where the host order allows.
    template <typename T>
    void putArray(const T* values, std::size_t count)
    {
        static_assert(sizeof(T) == 4, "4-byte elements");
        if (count == 0)
            return;
        if (hostIsLittleEndian()) {
            bytes_.append(reinterpret_cast<const char*>(values), 4 * count);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                put<T>(values[i]);
        }
    }
    void append(const std::string& raw) { bytes_.append(raw); }

private:
    std::string bytes_;
};

// Decodes `count` little-endian 4-byte numbers.
template <typename T>
void decodeArray(const unsigned char* bytes, std::size_t count, T* out)
{
    static_assert(sizeof(T) == 4, "4-byte elements");
    if (count == 0)
        return;
    if (hostIsLittleEndian()) {
        std::memcpy(out, bytes, 4 * count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* b = bytes + 4 * i;
        const std::uint32_t raw = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
                                  | std::uint32_t(b[3]) << 24;
        std::memcpy(out + i, &raw, 4);
    }
}

// Bounded little-endian reader over bytes in memory: a read past the end
// fails the reader instead of reading anything.
class ByteReader {
public:
    ByteReader(const char* data, std::size_t size) : data_(data), left_(size) {}

    bool ok() const { return ok_; }
    std::size_t left() const { return left_; }

    template <typename T>
    T get()
    {
        static_assert(sizeof(T) == 4 || sizeof(T) == 8, "fields of 4 or 8 bytes");
        if (!ok_ || left_ < sizeof(T)) {
            ok_ = false;
            return T(0);
        }
        std::uint64_t raw = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            raw |= std::uint64_t(static_cast<unsigned char>(data_[i])) << (8 * i);
        data_ += sizeof(T);
        left_ -= sizeof(T);
        T value;
        std::memcpy(&value, &raw, sizeof(T));
        return value;
    }
    bool skip(std::uint64_t bytes)
    {
        if (!ok_ || bytes > left_)
            return ok_ = false;
        data_ += bytes;
        left_ -= static_cast<std::size_t>(bytes);
        return true;
    }
    // A u32 length and that many bytes.
    bool getString(std::string& text)
    {
        const std::uint32_t length = get<std::uint32_t>();
        if (!ok_ || length > left_)
            return ok_ = false;
        text.assign(data_, length);
        data_ += length;
        left_ -= length;
        return true;
    }
    BaselineStatistics getStatistics(const BaselineStatistics& fallback)
    {
        BaselineStatistics s = fallback;
        s.mean = get<double>();
        s.sd = get<double>();
        s.msd = get<double>();
        s.nf = get<double>();
        s.numberOfPoints = get<std::int64_t>();
        return ok_ ? s : fallback;
    }
    const char* position() const { return data_; }
    void fail() { ok_ = false; }

private:
    const char* data_;
    std::size_t left_;
    bool ok_ = true;
};

// One per-scan record of the index.
struct IndexEntry {
    std::uint32_t scan;
    std::uint64_t recordPosition;
    std::uint64_t massesPosition;
    double tic;
    double retentionTime;
    std::uint32_t valueCount;
    std::uint32_t mode;
    BaselineStatistics statistics;
};

// The per-scan records in ascending scan order of the record positions; a
// scan missing from one of the other maps gets 0 there (statistics: zeros).
std::vector<IndexEntry> indexEntries(const std::map<std::uint32_t, std::uint64_t>& recordPositions,
                                     const std::map<std::uint32_t, std::uint64_t>& massesPositions,
                                     const std::map<std::uint32_t, double>& tics,
                                     const std::map<std::uint32_t, double>& retentionTimes,
                                     const std::map<std::uint32_t, std::uint32_t>& valueCounts,
                                     const std::map<std::uint32_t, BaselineStatistics>& statistics,
                                     std::uint32_t mode);

// The whole index file in its order. `calibration.write` may throw
// gcms::IOException.
std::string encodeIndex(const std::map<std::string, std::string>& features, const std::vector<double>& coefficients,
                        const BaselineStatistics& runStatistics, const RICalculator& calibration,
                        const std::vector<float>& ions, const std::vector<IndexEntry>& entries);

// Writes `bytes` to `path` (created or truncated); false when creating,
// writing or closing fails.
bool writeWholeFile(const std::string& path, const std::string& bytes);

// Reads a whole file; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes);

// Read-only file for positioned reads: no shared stream position, so a read
// never depends on an earlier seek. Positions are 64-bit.
class PositionedFile {
public:
    PositionedFile() = default;
    ~PositionedFile();
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    bool open(const std::string& path);
    std::uint64_t size() const { return size_; }
    // Reads exactly `bytes` bytes at `position`; false on any shortfall or
    // error, also when the range lies beyond the size seen at opening.
    bool readAt(std::uint64_t position, void* buffer, std::size_t bytes) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace scancache
} // namespace gcms

#endif
