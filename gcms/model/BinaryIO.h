#ifndef GCMS_MODEL_BINARYIO_H
#define GCMS_MODEL_BINARYIO_H

// Little-endian field I/O shared by every byte-stream record: each field in
// its natural width, no padding, sequences as a u32 count, strings as a u32
// length followed by the bytes. The writers and readers work on any
// std::ostream / std::istream, so plain files and gzip streams share them.

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace gcms {
namespace binio {

template <typename T>
void write(std::ostream& out, T value)
{
    static_assert(std::is_arithmetic<T>::value, "fields are numbers");
    unsigned char bytes[sizeof(T)];
    if constexpr (std::is_same<T, bool>::value) {
        bytes[0] = value ? 1 : 0;
    } else {
        typename std::conditional<sizeof(T) == 8, std::uint64_t,
            typename std::conditional<sizeof(T) == 4, std::uint32_t,
            typename std::conditional<sizeof(T) == 2, std::uint16_t, std::uint8_t>::type>::type>::type raw;
        std::memcpy(&raw, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<unsigned char>(raw >> (8 * i));
    }
    out.write(reinterpret_cast<const char*>(bytes), sizeof(T));
}

// Reads one field. A stream that has ended leaves `value` zero and the stream
// in a failed state; callers check the state where a record must be whole.
template <typename T>
T read(std::istream& in)
{
    static_assert(std::is_arithmetic<T>::value, "fields are numbers");
    unsigned char bytes[sizeof(T)] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof(T));
    if (in.gcount() != static_cast<std::streamsize>(sizeof(T)))
        std::memset(bytes, 0, sizeof(T));
    if constexpr (std::is_same<T, bool>::value) {
        return bytes[0] == 1;
    } else {
        typename std::conditional<sizeof(T) == 8, std::uint64_t,
            typename std::conditional<sizeof(T) == 4, std::uint32_t,
            typename std::conditional<sizeof(T) == 2, std::uint16_t, std::uint8_t>::type>::type>::type raw = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            raw |= static_cast<decltype(raw)>(bytes[i]) << (8 * i);
        T value;
        std::memcpy(&value, &raw, sizeof(T));
        return value;
    }
}

template <typename T>
void read(std::istream& in, T& value) { value = read<T>(in); }

void writeString(std::ostream& out, const std::string& text);

// Bytes the stream can still deliver, or -1 when it cannot tell (a gzip or
// other non-seekable stream).
std::streamoff remainingBytes(std::istream& in);

// Largest string or sequence, in record bytes, read from a stream whose
// length cannot be told (gzip). A few kilobytes of gzip can hold a gigabyte
// of data, so without a bound one corrupt length field there would make a
// reader hold that much; a longer field marks the record as damaged.
const std::uint64_t maxFieldBytesOfUnknownStream = std::uint64_t(16) << 20;

// Whether `count` elements of at least `minElementBytes` each can be real:
// they fit in what the stream still holds, or, on a stream of unknown
// length, within maxFieldBytesOfUnknownStream.
bool countFits(std::istream& in, std::uint64_t count, std::size_t minElementBytes);

// Reads a u32 count of elements that take at least `minElementBytes` each.
// Returns false (stream left failed) when the stream has ended or when the
// count does not pass countFits, so that a corrupt count never makes a
// reader allocate gigabytes.
bool readCount(std::istream& in, std::uint32_t& count, std::size_t minElementBytes);

// Reads a string; false when the length is implausible (countFits with one
// byte per character) or the stream ends.
bool readString(std::istream& in, std::string& text);

// Upper bound for reserve() on a count read from a file, for streams whose
// remaining size is unknown: the vector then grows as the data really comes.
inline std::size_t boundedReserve(std::uint32_t count) { return count < 65536u ? count : 65536u; }

template <typename T>
void writeVector(std::ostream& out, const std::vector<T>& values)
{
    write<std::uint32_t>(out, static_cast<std::uint32_t>(values.size()));
    for (const T& v : values)
        write<T>(out, v);
}

template <typename T>
bool readVector(std::istream& in, std::vector<T>& values)
{
    std::uint32_t count = 0;
    if (!readCount(in, count, sizeof(T)))
        return false;
    std::vector<T> result;
    result.reserve(boundedReserve(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        T v = read<T>(in);
        if (!in)
            return false;
        result.push_back(v);
    }
    values.swap(result);
    return true;
}

} // namespace binio
} // namespace gcms

#endif
