#include "gcms/model/GzStream.h"

#include "gcms/model/Exceptions.h"

#include <zlib.h>

#include <cstring>
#include <string>

gzstreambuf::gzstreambuf()
    : file(nullptr), opened(0), mode(0)
{
    // The put area stops one byte short so overflow() can always store its
    // character before writing out.
    setp(buffer, buffer + (bufferSize - 1));
    setg(buffer + putBack, buffer + putBack, buffer + putBack);
}

gzstreambuf::~gzstreambuf()
{
    close();
}

gzstreambuf* gzstreambuf::open(const char* name, int open_mode)
{
    if (is_open())
        return nullptr;
    mode = open_mode;
    const bool input = (mode & std::ios_base::in) != 0;
    const bool output = (mode & std::ios_base::out) != 0;
    // zlib cannot append to or seek in a compressed file, nor read and write one.
    if ((mode & std::ios_base::ate) || (mode & std::ios_base::app) || (input && output))
        return nullptr;
    if (name == nullptr)
        return nullptr;
    char fmode[3];
    char* p = fmode;
    if (input)
        *p++ = 'r';
    else if (output)
        *p++ = 'w';
    *p++ = 'b';
    *p = '\0';
    file = gzopen(name, fmode);
    if (file == nullptr)
        return nullptr;
    opened = 1;
    // The buffer holds either get or put data; a reading buffer offers no put
    // area so stray writes reach overflow() and are refused.
    if (input)
        setp(nullptr, nullptr);
    else
        setp(buffer, buffer + (bufferSize - 1));
    setg(buffer + putBack, buffer + putBack, buffer + putBack);
    return this;
}

gzstreambuf* gzstreambuf::close()
{
    if (!is_open())
        return nullptr;
    const bool flushed = sync() == 0;
    opened = 0;
    const int rc = gzclose(file);
    file = nullptr;
    setp(buffer, buffer + (bufferSize - 1));
    setg(buffer + putBack, buffer + putBack, buffer + putBack);
    if (!flushed || rc != Z_OK)
        return nullptr;
    return this;
}

int gzstreambuf::underflow()
{
    if (gptr() && gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!(mode & std::ios_base::in) || !opened)
        return traits_type::eof();

    int kept = static_cast<int>(gptr() - eback());
    if (kept > putBack)
        kept = putBack;
    std::memmove(buffer + (putBack - kept), gptr() - kept, static_cast<std::size_t>(kept));

    const int got = gzread(file, buffer + putBack, static_cast<unsigned>(bufferSize - putBack));
    if (got <= 0) {
        int err = Z_OK;
        const char* what = gzerror(file, &err);
        // A damaged or cut-off file must not look like one that simply ended.
        if (got < 0 || err != Z_OK) {
            const std::string message = std::string("Error reading gzip file: ") + (what ? what : "") + ".";
            throw gcms::IOException(message.c_str());
        }
        return traits_type::eof();
    }
    setg(buffer + (putBack - kept), buffer + putBack, buffer + putBack + got);
    return traits_type::to_int_type(*gptr());
}

bool gzstreambuf::flushBuffer()
{
    const int pending = static_cast<int>(pptr() - pbase());
    if (pending > 0) {
        const int written = gzwrite(file, pbase(), static_cast<unsigned>(pending));
        if (written != pending) {
            // Drop the data: the stream is bad from now on, and keeping a full
            // put area would let a later overflow() write past the buffer.
            setp(buffer, buffer + (bufferSize - 1));
            return false;
        }
        pbump(-pending);
    }
    return true;
}

int gzstreambuf::overflow(int c)
{
    if (!(mode & std::ios_base::out) || !opened)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    if (!flushBuffer())
        return traits_type::eof();
    return traits_type::not_eof(c);
}

int gzstreambuf::sync()
{
    if (pptr() && pptr() > pbase()) {
        if (!flushBuffer())
            return -1;
    }
    return 0;
}

gzstreambase::gzstreambase()
{
    init(&buf);
}

gzstreambase::gzstreambase(const char* name, int open_mode)
{
    init(&buf);
    open(name, open_mode);
}

gzstreambase::~gzstreambase()
{
    buf.close();
}

void gzstreambase::open(const char* name, int open_mode)
{
    if (!buf.open(name, open_mode))
        setstate(std::ios_base::badbit);
    else
        clear();
}

void gzstreambase::close()
{
    if (buf.is_open()) {
        if (!buf.close())
            setstate(std::ios_base::badbit);
    }
}
