/*
 * Serves signals and masses of one scan at a time from a scan file, steered by an index parsed
 * once at construction. The index fills maps keyed by scan number; moving to a scan looks up its
 * record there, checks it against the index and keeps its bytes in a buffer. Later reads try that
 * buffer first and fall back to the file. Masses go through a second cache keyed by file position,
 * which holds them as stored, before any mapping. Edits to features, coefficients or statistics
 * stay in memory until the index is rewritten.
 */
#include "gcms/rawdata/DataProvider.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/NumericSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <istream>
#include <limits>
#include <streambuf>

namespace gcms {

using rawdata_detail::saturatingCast;
using rawdata_detail::saturatingInt;

namespace {

// Thrown both when the index file cannot be read and when its leading magic number does not match.
const char* const kOpenIndex = "Error opening index file!";
const char* const kReadData = "Error reading data.";
// Also thrown for a stop past the last value and for an empty scan; start equal to stop is
// accepted and gives one value.
const char* const kWrongRange = "Wrong parameter. start must be lower than stop.";
// The widths are checked when values are asked for, not on opening, so an index with other widths
// still opens and its scan data such as TICs and times can be used.
const char* const kSignalBytes = "Number of bytes used for storing signal values does not match with the requested "
                                 "size.\n Maybe you used the wrong datatype?";
const char* const kMassBytes = "Number of bytes used for storing mass values does not match with the requested "
                               "size.\n Maybe you used the wrong datatype?";

// Lets the calibration's stream reader work on index bytes in memory,
// including the size queries that bound its counts.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const char* begin, std::size_t size)
    {
        // The stream interface wants a non-const pointer. Only a get area is set up, so the bytes
        // are read and not written.
        char* b = const_cast<char*>(begin);
        setg(b, b, b + size);
    }
    // Counts from the start of the buffer, which seeks leave in place, so a reader that jumps to
    // the end and back does not distort the result.
    std::size_t consumed() const { return static_cast<std::size_t>(gptr() - eback()); }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in))
            return pos_type(off_type(-1));
        // Offsets are relative to the start, the read position or the end. With 100 bytes, offset
        // 0 from the end gives 100, which is how a reader learns the size.
        char* base = dir == std::ios_base::beg ? eback() : dir == std::ios_base::cur ? gptr() : egptr();
        char* target = base + off;
        // The end itself is a valid target. A seek outside the buffer fails and leaves the read
        // position where it was.
        if (target < eback() || target > egptr())
            return pos_type(off_type(-1));
        setg(eback(), target, egptr());
        return pos_type(off_type(target - eback()));
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// The index up to its ion list, parsed from the file's bytes.
struct IndexPrefix {
    // Entries 0 to 2 are primitive type widths and must be 4, 8 and 8; entry 3 is the scan count,
    // entry 4 the bytes per mass and entry 5 the bytes per signal.
    std::uint32_t sizes[6] = {};
    // Lets the caller report mismatched type widths even when parsing fails further on.
    bool sizesRead = false;
    std::map<std::string, std::string> features;
    std::vector<double> coefficients;
    BaselineStatistics runStatistics;
    RICalculator calibration{"not available"};
    std::uint32_t ionCount = 0;
    // Points into the bytes being parsed and does not own them, so it is valid only as long as the
    // caller keeps that string.
    const char* ions = nullptr;
};

// The callers turn BadMagic into an open error and Corrupt into a read error.
enum class PrefixStatus { Ok, BadMagic, Corrupt };

// Reads the fields strictly in file order and leaves the reader at the first ion, so that the
// caller can decode the ions or skip them. On failure the prefix may be partly filled.
PrefixStatus parsePrefix(scancache::ByteReader& in, IndexPrefix& prefix)
{
    // A file too short to hold the number is reported in the same way as one with a different
    // number.
    if (in.get<std::uint64_t>() != scancache::kMagic || !in.ok())
        return PrefixStatus::BadMagic;
    for (std::uint32_t& s : prefix.sizes)
        s = in.get<std::uint32_t>();
    prefix.sizesRead = in.ok();
    const std::uint32_t featureCount = in.get<std::uint32_t>();
    // An entry takes at least its two lengths.
    if (!in.ok() || featureCount > in.left() / 8)
        return PrefixStatus::Corrupt;
    for (std::uint32_t i = 0; i < featureCount; ++i) {
        std::string key, value;
        if (!in.getString(key) || !in.getString(value))
            return PrefixStatus::Corrupt;
        // A key that occurs twice keeps its last value.
        prefix.features[key] = value;
    }
    const std::uint32_t coefficientCount = in.get<std::uint32_t>();
    // A coefficient takes 8 bytes, so 80 bytes left allow at most 10. This bounds the reservation
    // below and means the loop cannot run out of data.
    if (!in.ok() || coefficientCount > in.left() / 8)
        return PrefixStatus::Corrupt;
    prefix.coefficients.reserve(coefficientCount);
    for (std::uint32_t i = 0; i < coefficientCount; ++i) {
        const double c = in.get<double>();
        // Corrected masses key ordered maps.
        if (!std::isfinite(c))
            return PrefixStatus::Corrupt;
        prefix.coefficients.push_back(c);
    }
    prefix.runStatistics = in.getStatistics(BaselineStatistics());
    if (!in.ok())
        return PrefixStatus::Corrupt;
    MemoryBuffer buffer(in.position(), in.left());
    std::istream record(&buffer);
    // A calibration that cannot be read becomes a status here, so that callers raise their own
    // exception type for a damaged index.
    try {
        prefix.calibration = RICalculator(record);
    } catch (const IOException&) {
        return PrefixStatus::Corrupt;
    }
    // The stream read through its own buffer and did not move the byte reader, so the reader has
    // to be advanced by the same amount before the ion count is read.
    in.skip(buffer.consumed());
    prefix.ionCount = in.get<std::uint32_t>();
    prefix.ions = in.position();
    return in.ok() ? PrefixStatus::Ok : PrefixStatus::Corrupt;
}

} // namespace

// A null base name is treated as an empty one. The mass cache starts with the largest position as
// its key, which marks it as holding nothing.
template <typename T, typename V>
DataProvider<T, V>::DataProvider(const char* baseName_)
    : dataMode(0), baseName(baseName_ ? baseName_ : ""), calibration("not available"), baselineCorrection(false),
      currentDataPosition(0), currentMassesPosition(0), currentTic(0), currentScan(0), currentRetentionTime(0),
      currentValueCount(0), bytesPerSignal(4), bytesPerMass(4),
      bufferStart(0), massCachePosition(std::numeric_limits<std::uint64_t>::max()), massCacheCount(0)
{
    static_assert(sizeof(T) == 4 && sizeof(V) == 4, "the cache stores 4-byte signals and masses");
    if (!scanFile.open(scancache::scanFileName(baseName)))
        throw DataProviderException("Error opening cache file!");
    // The index has to be read first, because moving to a scan looks up the record position that
    // it supplies.
    readIndex();
    moveToScan(0);
}

template <typename T, typename V>
DataProvider<T, V>::~DataProvider() = default;

template <typename T, typename V>
void DataProvider<T, V>::failIndex() const
{
    throw DataProviderException(kReadData);
}

template <typename T, typename V>
void DataProvider<T, V>::readIndex()
{
    std::string bytes;
    if (!scancache::readWholeFile(scancache::indexFileName(baseName), bytes))
        throw DataProviderException(kOpenIndex);
    scanStatistics.clear();
    scancache::ByteReader in(bytes.data(), bytes.size());
    IndexPrefix prefix;
    const PrefixStatus status = parsePrefix(in, prefix);
    if (status == PrefixStatus::BadMagic)
        throw DataProviderException(kOpenIndex);
    // The order of these checks decides the message: a width mismatch is reported before general
    // corruption, since wrong widths can themselves make the rest unreadable.
    if (!prefix.sizesRead)
        failIndex();
    if (prefix.sizes[0] != 4 || prefix.sizes[1] != 8 || prefix.sizes[2] != 8)
        throw DataProviderException("Number of used bytes for primitive data types does not match.");
    if (status != PrefixStatus::Ok)
        failIndex();
    const std::uint32_t scanCount = prefix.sizes[3];
    // Clamping keeps an oversized width from wrapping into a valid one: 65540 cut to 16 bits would
    // be 4, but it is stored as 65535 and fails the later width checks.
    bytesPerMass = static_cast<std::uint16_t>(std::min<std::uint32_t>(prefix.sizes[4], 0xffff));
    bytesPerSignal = static_cast<std::uint16_t>(std::min<std::uint32_t>(prefix.sizes[5], 0xffff));
    features.swap(prefix.features);
    coefficients.swap(prefix.coefficients);
    runStatistics = prefix.runStatistics;
    calibration = prefix.calibration;
    // The skip runs first, so the bytes left are counted from the scan entries. Both products are
    // formed in 64 bits and cannot wrap, and a scan count larger than the file can hold is
    // rejected before the loop.
    if (!in.skip(std::uint64_t(prefix.ionCount) * bytesPerMass)
        || std::uint64_t(scanCount) * scancache::kIndexEntryBytes > in.left())
        failIndex();

    timeIndex.clear();
    scanTimes.clear();
    recordPositions.clear();
    massesPositions.clear();
    scanTics.clear();
    valueCounts.clear();
    for (std::uint32_t i = 0; i < scanCount; ++i) {
        const std::uint32_t scan = in.get<std::uint32_t>();
        const std::uint64_t recordPosition = in.get<std::uint64_t>();
        const std::uint64_t massesPosition = in.get<std::uint64_t>();
        const double tic = in.get<double>();
        const double rt = in.get<double>();
        const std::uint32_t count = in.get<std::uint32_t>();
        const std::uint32_t mode = in.get<std::uint32_t>();
        const BaselineStatistics statistics = in.getStatistics(BaselineStatistics(-1, -1, -1, -1, 0));
        // The retention time keys the time index.
        if (!in.ok() || !std::isfinite(rt))
            failIndex();
        // A scan number seen before keeps its first record.
        timeIndex.emplace(rt, scan);
        scanTimes.emplace(scan, rt);
        recordPositions.emplace(scan, recordPosition);
        massesPositions.emplace(scan, massesPosition);
        scanTics.emplace(scan, tic);
        valueCounts.emplace(scan, count);
        // Unlike the maps, the mode is overwritten by each entry, so the value of the last one
        // stands for the run.
        dataMode = mode;
        scanStatistics.emplace(scan, statistics);
    }
}

// Reads the index file again on each call, because the provider does not keep the ion list. The
// result therefore reflects the file and not unsaved changes in memory.
template <typename T, typename V>
std::unique_ptr<std::vector<V>> DataProvider<T, V>::getIons()
{
    std::string bytes;
    if (!scancache::readWholeFile(scancache::indexFileName(baseName), bytes))
        throw DataProviderException(kOpenIndex);
    scancache::ByteReader in(bytes.data(), bytes.size());
    IndexPrefix prefix;
    const PrefixStatus status = parsePrefix(in, prefix);
    if (status == PrefixStatus::BadMagic)
        throw DataProviderException(kOpenIndex);
    if (status != PrefixStatus::Ok || prefix.ionCount > in.left() / 4)
        throw DataProviderException("Error reading index file!");
    std::unique_ptr<std::vector<V>> ions(new std::vector<V>(prefix.ionCount));
    scancache::decodeArray(reinterpret_cast<const unsigned char*>(prefix.ions), prefix.ionCount, ions->data());
    // Only NaN differs from itself, and as a map key it would break the ordering.
    for (V ion : *ions) {
        // Masses key the ordered look-up tables of a mass correction.
        if (ion != ion)
            throw DataProviderException("Error reading index file!");
    }
    return ions;
}

template <typename T, typename V>
void DataProvider<T, V>::setCoefficients(const std::vector<double>& coefficients_)
{
    coefficients = coefficients_;
}

template <typename T, typename V>
void DataProvider<T, V>::setRICalculator(const RICalculator& calculator)
{
    calibration = calculator;
}

template <typename T, typename V>
void DataProvider<T, V>::mapIon(V&)
{
}

template <typename T, typename V>
void DataProvider<T, V>::mapIons(V*, std::size_t)
{
}

template <typename T, typename V>
void DataProvider<T, V>::unmapIon(V&)
{
}

template <typename T, typename V>
void DataProvider<T, V>::unmapIons(V*, std::size_t)
{
}

// Points into the statistics map, which callers can change through its getter. The pointer is
// looked up afresh for each use instead of being kept across scans.
template <typename T, typename V>
const BaselineStatistics* DataProvider<T, V>::currentStatistics() const
{
    const auto it = scanStatistics.find(currentScan);
    return it == scanStatistics.end() ? nullptr : &it->second;
}

// The subtraction is done in 64 bits so that it cannot overflow the signal type. A value of 100
// with a mean of 12.7 becomes 88. Without statistics for the scan the value stays as it is.
template <typename T, typename V>
void DataProvider<T, V>::subtractBaseline(T& value)
{
    if (const BaselineStatistics* s = currentStatistics())
        value = saturatingInt(std::int64_t(value) - saturatingCast<T>(s->mean));
}

template <typename T, typename V>
void DataProvider<T, V>::subtractBaselines(T* values, std::size_t count)
{
    const BaselineStatistics* s = currentStatistics();
    // Missing statistics are reported but are not an error: the caller gets the uncorrected
    // values.
    if (!s) {
        std::cerr << "Error getting BaselineStatistics..." << std::endl;
        return;
    }
    const std::int64_t mean = saturatingCast<T>(s->mean);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = saturatingInt(std::int64_t(values[i]) - mean);
}

// Everything is read and checked in a second buffer before any current field changes, so an
// exception leaves the previous scan fully usable.
template <typename T, typename V>
void DataProvider<T, V>::moveToScan(std::uint32_t scan)
{
    const auto record = recordPositions.find(scan);
    if (record == recordPositions.end())
        throw DataProviderException("No such element.");
    const std::uint64_t position = record->second;
    const auto indexCount = valueCounts.find(scan);
    // A missing count is taken as 0 for sizing the read; the comparison after the read then
    // rejects the scan.
    const std::uint64_t expectedCount = indexCount == valueCounts.end() ? 0 : indexCount->second;
    const auto masses = massesPositions.find(scan);
    const std::uint64_t massesPosition = masses == massesPositions.end() ? 0 : masses->second;
    // One read takes the header, the signals and the scan's own masses, as
    // far as the file holds them; the reads below check what they need.
    const std::uint64_t size = scanFile.size();
    if (position > size || size - position < scancache::kRecordHeaderBytes)
        throw DataProviderException("IO-Failure during moveToScan.");
    const std::uint64_t signalsEnd = position + scancache::kRecordHeaderBytes + 4 * expectedCount;
    // Masses are read along only when they directly follow the signals. A scan of 100 values then
    // takes 400 bytes of each in one read; a scan using a mass list stored elsewhere reads its
    // signals alone.
    std::uint64_t end = massesPosition == signalsEnd ? signalsEnd + 4 * expectedCount : signalsEnd;
    // A file that ends early shortens the read instead of failing it, so the values that are
    // present can still be served.
    end = std::min(end, size);
    const std::uint64_t first = position + scancache::kTicOffset;
    nextBuffer.resize(static_cast<std::size_t>(end - first));
    if (!scanFile.readAt(first, nextBuffer.data(), nextBuffer.size()))
        throw DataProviderException("IO-Failure during moveToScan.");
    scancache::ByteReader in(reinterpret_cast<const char*>(nextBuffer.data()), nextBuffer.size());
    const double tic = in.get<double>();
    const std::uint32_t scanRead = in.get<std::uint32_t>();
    const double rt = in.get<double>();
    const std::uint32_t count = in.get<std::uint32_t>();
    if (scanRead != scan)
        throw DataProviderException("Scan numbers do not match! This file must be corrupt.");
    if (indexCount == valueCounts.end() || indexCount->second != count)
        throw DataProviderException("Value counts do not match! This file must be corrupt.");
    // From here on nothing can fail. Swapping also hands the old buffer's memory to the next move
    // for reuse.
    recordBuffer.swap(nextBuffer);
    bufferStart = first;
    currentTic = tic;
    currentScan = scan;
    currentRetentionTime = rt;
    currentValueCount = count;
    currentDataPosition = position + scancache::kRecordHeaderBytes;
    currentMassesPosition = massesPosition;
}

// Delivers the bytes in file order, so callers have to decode them.
template <typename T, typename V>
bool DataProvider<T, V>::fetch(std::uint64_t position, std::size_t count, void* out) const
{
    const std::uint64_t bytes = 4 * std::uint64_t(count);
    // The offset is checked before it is subtracted from the buffer size, which keeps the unsigned
    // difference from wrapping. With the buffer at 1000 holding 800 bytes, 100 values at 1024 need
    // 400 of the 776 bytes left and are copied.
    if (position >= bufferStart && position - bufferStart <= recordBuffer.size()
        && bytes <= recordBuffer.size() - (position - bufferStart)) {
        // memcpy requires valid pointers even for zero bytes, and an empty request may not have
        // one.
        if (bytes > 0)
            std::memcpy(out, recordBuffer.data() + (position - bufferStart), static_cast<std::size_t>(bytes));
        return true;
    }
    return scanFile.readAt(position, out, static_cast<std::size_t>(bytes));
}

// Fills a fresh array and hands it over only on success, so the caller's pointer is unchanged when
// false is returned.
template <typename T, typename V>
template <typename E>
bool DataProvider<T, V>::fetchArray(std::uint64_t position, std::size_t count, std::unique_ptr<E[]>& out) const
{
    // Checked against the file before anything is allocated.
    const std::uint64_t bytes = std::uint64_t(count) * 4;
    if (position > scanFile.size() || bytes > scanFile.size() - position)
        return false;
    std::unique_ptr<E[]> values(new E[count]);
    if (!fetch(position, count, values.get()))
        return false;
    if (!scancache::hostIsLittleEndian()) {
        // The bytes are copied first so that decoding does not read from the array it is writing
        // to.
        const std::vector<unsigned char> raw(reinterpret_cast<unsigned char*>(values.get()),
                                             reinterpret_cast<unsigned char*>(values.get()) + bytes);
        scancache::decodeArray(raw.data(), count, values.get());
    }
    out.swap(values);
    return true;
}

// The cache counts as current when both the position and the number of masses match, so two scans
// sharing a position but differing in length do not get each other's list.
template <typename T, typename V>
bool DataProvider<T, V>::loadMasses()
{
    const std::uint32_t n = currentValueCount;
    if (massCachePosition == currentMassesPosition && massCacheCount == n)
        return true;
    // The key is cleared before the read and set again only after the cache is filled, so a
    // failure in between leads to a new read next time.
    massCachePosition = std::numeric_limits<std::uint64_t>::max();
    std::unique_ptr<V[]> masses;
    if (!fetchArray(currentMassesPosition, n, masses))
        return false;
    massCache.assign(masses.get(), masses.get() + n);
    massCachePosition = currentMassesPosition;
    massCacheCount = n;
    return true;
}

template <typename T, typename V>
std::unique_ptr<T[]> DataProvider<T, V>::getSignals(std::uint32_t start, std::uint32_t stop)
{
    if (currentValueCount == 0 || start > stop || stop >= currentValueCount)
        throw DataProviderException(kWrongRange);
    if (bytesPerSignal != 4)
        throw DataProviderException(kSignalBytes);
    // Both ends are included: 10 to 19 gives 10 values, read from 40 bytes past the first signal.
    const std::size_t count = std::size_t(stop) - start + 1;
    std::unique_ptr<T[]> values;
    if (!fetchArray(currentDataPosition + std::uint64_t(start) * 4, count, values))
        throw DataProviderException("IO-Failure during getSignals().");
    // The correction works on the returned copy. The buffer keeps the stored signals, so switching
    // the correction on or off takes effect with the next call.
    if (baselineCorrection)
        subtractBaselines(values.get(), count);
    return values;
}

template <typename T, typename V>
std::unique_ptr<V[]> DataProvider<T, V>::getMasses(std::uint32_t start, std::uint32_t stop)
{
    if (currentValueCount == 0 || start > stop || stop >= currentValueCount)
        throw DataProviderException(kWrongRange);
    if (bytesPerMass != 4)
        throw DataProviderException(kMassBytes);
    const std::size_t count = std::size_t(stop) - start + 1;
    std::unique_ptr<V[]> masses;
    // Loading the whole list can fail on a shortened file while the requested part is still there.
    // If 60 of 100 masses are present, positions 0 to 49 are still delivered by the direct read.
    if (loadMasses()) {
        // Scans that share one mass axis read it once.
        masses.reset(new V[count]);
        std::copy(massCache.begin() + start, massCache.begin() + start + count, masses.get());
    } else if (!fetchArray(currentMassesPosition + std::uint64_t(start) * 4, count, masses)) {
        throw DataProviderException("IO-Failure during getMasses().");
    }
    // Only the copy is mapped; the cache must keep stored masses, because getSignal compares
    // against them.
    mapIons(masses.get(), count);
    return masses;
}

template <typename T, typename V>
T DataProvider<T, V>::getSignal(V ion)
{
    // The ion is turned back into its stored form before the search. It was passed by value, so
    // the caller's variable does not change.
    unmapIon(ion);
    if (bytesPerMass != 4)
        throw DataProviderException(kMassBytes);
    if (bytesPerSignal != 4)
        throw DataProviderException(kSignalBytes);
    if (!loadMasses())
        throw DataProviderException("IO-Failure during getSignal().");
    // Masses ascend: the first equal one is taken, a greater one ends the search.
    const std::uint32_t n = currentValueCount;
    // With stored masses 50, 73 and 147, a search for 100 stops at 147 without a match.
    for (std::uint32_t i = 0; i < n; ++i) {
        const V stored = massCache[i];
        if (stored == ion) {
            unsigned char raw[4];
            if (!fetch(currentDataPosition + std::uint64_t(i) * 4, 1, raw))
                throw DataProviderException("IO-Failure during getSignal().");
            T value;
            scancache::decodeArray(raw, 1, &value);
            if (baselineCorrection)
                subtractBaseline(value);
            return value;
        }
        if (stored > ion)
            break;
    }
    // Both results describe the same baseline level: the mean itself without correction, and 0
    // once the mean is subtracted. A mean of 12.7 gives 12.
    if (baselineCorrection)
        return T(0);
    const BaselineStatistics* s = currentStatistics();
    return s ? saturatingCast<T>(s->mean) : T(0);
}

template <typename T, typename V>
void DataProvider<T, V>::writeIndex()
{
    // The qualified call bypasses overrides, so masses mapped by a derived class do not end up in
    // the index. The ions come from the old index file and must be read before it is replaced.
    const std::unique_ptr<std::vector<V>> ions = DataProvider<T, V>::getIons();
    const std::vector<scancache::IndexEntry> entries = scancache::indexEntries(
        recordPositions, massesPositions, scanTics, scanTimes, valueCounts, scanStatistics, dataMode);
    const char* const failure = "Error writing to index file.";
    std::string bytes;
    try {
        bytes = scancache::encodeIndex(features, coefficients, runStatistics, calibration, *ions, entries);
    } catch (const IOException&) {
        throw GCMSDiskScanWriterException(failure);
    }
    const std::string index = scancache::indexFileName(baseName);
    const std::string temporary = scancache::temporaryName(index);
    // The rename is tried only after a complete write, and if either step fails the temporary file
    // is removed.
    if (!scancache::writeWholeFile(temporary, bytes) || std::rename(temporary.c_str(), index.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw GCMSDiskScanWriterException(failure);
    }
}

// Returns a reference into the feature map, so a later setFeature for the same key changes the
// text the caller sees.
template <typename T, typename V>
const std::string& DataProvider<T, V>::getFeature(const std::string& key) const
{
    const auto it = features.find(key);
    if (it == features.end())
        throw DataProviderException("No such feature");
    return it->second;
}

// The member definitions are visible only here, so another pair of types would need its own
// instantiation to link.
template class DataProvider<int, float>;

} // namespace gcms
