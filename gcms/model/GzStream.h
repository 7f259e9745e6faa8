#ifndef GCMS_MODEL_GZSTREAM_H
#define GCMS_MODEL_GZSTREAM_H

// Standard streams over gzip files (zlib), so that the record readers and
// writers serve plain binary streams and compressed list files alike.
//
// Detecting failures:
// - A file that cannot be opened, or an illegal mode (append, at-end, or
//   input and output together), sets badbit right after construction/open.
// - Writing: a zlib write that fails sets badbit on the ostream. zlib keeps
//   small amounts of data until the file is closed, so a full disk may only
//   show at close: call close() explicitly and test the stream afterwards
//   (`out.close(); if (!out) ...`). The destructor closes too, but it has
//   nobody to tell.
// - Reading: clean end of data sets eofbit and failbit as usual. A damaged or
//   truncated gzip file (zlib reports an error, e.g. a missing trailer) sets
//   badbit, so `in.bad()` tells it apart from a file that simply ended. The
//   buffer signals this by throwing gcms::IOException from underflow(); the
//   istream operations turn that into badbit (or rethrow it when badbit is in
//   exceptions()). Code that reads the buffer directly, such as
//   std::istreambuf_iterator, sees the exception itself.
// - A file that is not in gzip format is read unchanged (zlib's transparent
//   mode), so plain files can be read through igzstream.

#include <istream>
#include <ostream>

struct gzFile_s;

class gzstreambuf : public std::streambuf {
public:
    gzstreambuf();
    ~gzstreambuf() override;

    gzstreambuf(const gzstreambuf&) = delete;
    gzstreambuf& operator=(const gzstreambuf&) = delete;

    bool is_open() const { return opened != 0; }
    // Null when a file is already open, the mode is illegal or zlib fails.
    gzstreambuf* open(const char* name, int open_mode);
    // Flushes and closes; null when nothing was open or a flush or zlib's
    // close failed (the file is closed either way).
    gzstreambuf* close();

protected:
    int overflow(int c = traits_type::eof()) override;
    int underflow() override;
    int sync() override;

private:
    static const int bufferSize = 303;
    static const int putBack = 4;

    bool flushBuffer();

    gzFile_s* file;
    char buffer[bufferSize];
    char opened;
    int mode;
};

class gzstreambase : virtual public std::basic_ios<char> {
public:
    gzstreambase();
    gzstreambase(const char* name, int open_mode);
    ~gzstreambase() override;

    gzstreambase(const gzstreambase&) = delete;
    gzstreambase& operator=(const gzstreambase&) = delete;

    // Sets badbit when the file cannot be opened.
    void open(const char* name, int open_mode);
    // Sets badbit when flushing or closing fails; a second close does nothing.
    void close();
    bool is_open() const { return buf.is_open(); }
    gzstreambuf* rdbuf() { return &buf; }

protected:
    gzstreambuf buf;
};

class igzstream : public gzstreambase, public std::istream {
public:
    igzstream() : std::istream(&buf) {}
    // Opens in the body: the istream part resets the state when it is built,
    // which would hide a failed open done by the base.
    explicit igzstream(const char* name, int open_mode = std::ios_base::in)
        : std::istream(&buf) { gzstreambase::open(name, open_mode); }
    gzstreambuf* rdbuf() { return gzstreambase::rdbuf(); }
    void open(const char* name, int open_mode = std::ios_base::in)
    {
        gzstreambase::open(name, open_mode);
    }
};

class ogzstream : public gzstreambase, public std::ostream {
public:
    ogzstream() : std::ostream(&buf) {}
    explicit ogzstream(const char* name, int open_mode = std::ios_base::out)
        : std::ostream(&buf) { gzstreambase::open(name, open_mode); }
    gzstreambuf* rdbuf() { return gzstreambase::rdbuf(); }
    void open(const char* name, int open_mode = std::ios_base::out)
    {
        gzstreambase::open(name, open_mode);
    }
};

namespace gcms {
using ::igzstream;
using ::ogzstream;
}

#endif
