/*
 * Writes length-prefixed strings and checks counts read back before memory is spent on them.
 * readString() gets its length through readCount(), which asks countFits(), which compares the
 * claimed size with what remainingBytes() finds left in the stream. A count that cannot fit puts
 * the stream in a failed state.
 */
#include "gcms/model/BinaryIO.h"

namespace gcms {
namespace binio {

void writeString(std::ostream& out, const std::string& text)
{
    write<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::streamoff remainingBytes(std::istream& in)
{
    if (!in)
        return 0;
    std::streambuf* buf = in.rdbuf();
    if (!buf)
        return 0;
    const std::streampos here = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == std::streampos(std::streamoff(-1)))
        return -1;
    const std::streampos end = buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Puts the read position back where it was; otherwise the next field would be read from the
    // end.
    buf->pubseekpos(here, std::ios_base::in);
    if (end == std::streampos(std::streamoff(-1)))
        return -1;
    return std::streamoff(end - here);
}

bool countFits(std::istream& in, std::uint64_t count, std::size_t minElementBytes)
{
    if (minElementBytes == 0 || count == 0)
        return true;
    const std::streamoff left = remainingBytes(in);
    const std::uint64_t limit = left >= 0 ? static_cast<std::uint64_t>(left) : maxFieldBytesOfUnknownStream;
    // Dividing the limit avoids the overflow that count * minElementBytes could have: 100 bytes
    // left and 8-byte elements admit 12.
    return count <= limit / minElementBytes;
}

bool readCount(std::istream& in, std::uint32_t& count, std::size_t minElementBytes)
{
    count = read<std::uint32_t>(in);
    if (!in)
        return false;
    if (!countFits(in, count, minElementBytes)) {
        in.setstate(std::ios_base::failbit);
        return false;
    }
    return true;
}

bool readString(std::istream& in, std::string& text)
{
    std::uint32_t length = 0;
    if (!readCount(in, length, 1))
        return false;
    std::string result;
    // Read in slices so a corrupt length on a gzip stream cannot reserve gigabytes.
    char slice[4096];
    std::uint32_t left = length;
    while (left > 0) {
        const std::uint32_t n = left < sizeof(slice) ? left : static_cast<std::uint32_t>(sizeof(slice));
        in.read(slice, n);
        if (in.gcount() != static_cast<std::streamsize>(n))
            return false;
        result.append(slice, n);
        left -= n;
    }
    // Swapped in only once complete, so a short read leaves the caller's text unchanged.
    text.swap(result);
    return true;
}

} // namespace binio
} // namespace gcms
