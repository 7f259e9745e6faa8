/*
 * Tests the gzip streams against the gzip tool, plain files, damaged files and a device that is
 * always full. Most tests write pseudo-random bytes to a temporary file, close the stream, and
 * read the file back through the input stream or the tool. The stream state carries the result: an
 * ordinary end sets eofbit, while damage or a failed open or write sets badbit. Write errors can
 * stay hidden until close, so the state is checked after it.
 */
#include "ModelTestSupport.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/Exceptions.h"
#include "gcms/model/GzStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using modeltest::fileExists;
using modeltest::readFile;
using modeltest::writeFile;

std::string tempPath(const std::string& name)
{
    return modeltest::tempPath("gzstream", name);
}

// Output of a shell command, read through a pipe.
std::string runCommand(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        // No process was started, so there is no exit status; -1 makes a caller's check for 0
        // fail.
        status = -1;
        return out;
    }
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, n);
    // The status from pclose is 0 only if the command ended normally with exit code 0.
    status = ::pclose(pipe);
    return out;
}

// Every byte value, in an order that does not compress to nothing.
std::string sampleBytes(std::size_t size)
{
    std::string data(size, '\0');
    // The fixed start value makes the bytes repeatable, and a shorter sample is the beginning of a
    // longer one.
    std::uint32_t state = 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after very few
        // steps; the lowest one just alternates.
        data[i] = static_cast<char>((state >> 16) & 0xff);
    }
    return data;
}

// The last read is usually short and sets failbit, yet gcount still tells how many bytes arrived,
// so they are kept. With 2500 bytes there are two full reads, one failed read with 500 bytes, and
// a fourth that yields 0 and ends the loop.
std::string readAll(igzstream& in)
{
    std::string data;
    char chunk[1000];
    while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0)
        data.append(chunk, static_cast<std::size_t>(in.gcount()));
    return data;
}

class GzStreamRoundTrip : public testing::TestWithParam<std::size_t> {};

// Sizes around the 302-byte put area and 299-byte reads, and well beyond.
TEST_P(GzStreamRoundTrip, ReadsBackWhatWasWrittenAndGzipAgrees)
{
    const std::size_t size = GetParam();
    const std::string path = tempPath("roundtrip_" + std::to_string(size) + ".gz");
    const std::string data = sampleBytes(size);
    {
        ogzstream out(path.c_str());
        ASSERT_TRUE(out.good());
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        EXPECT_TRUE(out.good());
    }
    const std::string raw = readFile(path);
    // Guards the two index accesses below. It holds for size 0 too, since an empty gzip file still
    // has a header and a trailer.
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8b);

    int status = 0;
    // The tool decompresses independently, so an error shared by our writer and reader would show
    // here.
    EXPECT_EQ(runCommand("gzip -dc '" + path + "'", status), data);
    EXPECT_EQ(status, 0);

    igzstream in(path.c_str());
    ASSERT_TRUE(in.good());
    EXPECT_EQ(readAll(in), data);
    // Eofbit without badbit is what separates a regular end from damage.
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.bad());
    std::remove(path.c_str());
}

// Sizes 302 and 303 lie on either side of a full put area, 299 is exactly one read, and 100000
// needs many refills.
INSTANTIATE_TEST_SUITE_P(Sizes, GzStreamRoundTrip,
                         testing::Values(0u, 1u, 299u, 302u, 303u, 1000u, 100000u));

TEST(GzStream, RecordFieldsSurviveCompression)
{
    const std::string path = tempPath("fields.gz");
    const std::vector<double> values = {1.5, -2.25, 1e300, 0.0};
    {
        ogzstream out(path.c_str());
        gcms::binio::write<std::uint32_t>(out, 0xdeadbeefu);
        gcms::binio::writeVector(out, values);
        gcms::binio::writeString(out, "succinate 2TMS");
        out.close();
        ASSERT_TRUE(out.good());
    }
    igzstream in(path.c_str());
    // The fields carry no type marks, so they must be read in the order and with the types they
    // were written.
    EXPECT_EQ(gcms::binio::read<std::uint32_t>(in), 0xdeadbeefu);
    std::vector<double> back;
    EXPECT_TRUE(gcms::binio::readVector(in, back));
    EXPECT_EQ(back, values);
    std::string text;
    EXPECT_TRUE(gcms::binio::readString(in, text));
    EXPECT_EQ(text, "succinate 2TMS");
    // Each read takes exactly the bytes of its field, so the end of the file has not been touched
    // yet.
    EXPECT_TRUE(in.good());
    std::remove(path.c_str());
}

// A file compressed by the gzip tool, not by this code.
TEST(GzStream, ReadsPublicGzipFileLikeTheGzipTool)
{
    const std::string path = std::string(TEST_DATA_DIR) + "/sdf/mona_export_sample.sdf.gz";
    int status = 0;
    const std::string expected = runCommand("gzip -dc '" + path + "'", status);
    // Stops here if the tool failed, since its output would be no valid reference.
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(expected.empty());
    igzstream in(path.c_str());
    ASSERT_TRUE(in.good());
    EXPECT_EQ(readAll(in), expected);
    EXPECT_FALSE(in.bad());
}

TEST(GzStream, PlainFileIsReadUnchanged)
{
    const std::string path = tempPath("plain.txt");
    // The line end must stay two characters, and the 700 further bytes force the buffer to be
    // refilled in this mode too.
    const std::string data = "not compressed\r\n" + sampleBytes(700);
    writeFile(path, data);
    igzstream in(path.c_str());
    ASSERT_TRUE(in.good());
    EXPECT_EQ(readAll(in), data);
    EXPECT_FALSE(in.bad());
    std::remove(path.c_str());
}

// One kind of damage. The function is a plain pointer, so the lambdas given for it must not
// capture anything.
struct Damage {
    const char* name;
    // Takes the compressed bytes and returns the damaged file.
    std::string (*apply)(const std::string&);
};

class GzStreamDamaged : public testing::TestWithParam<Damage> {};

// A damaged file must end in badbit, never look like a file that just ended.
TEST_P(GzStreamDamaged, ReadingSetsBadbit)
{
    const std::string path = tempPath(std::string("damaged_") + GetParam().name + ".gz");
    const std::string data = sampleBytes(5000);
    {
        ogzstream out(path.c_str());
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        ASSERT_TRUE(out.good());
    }
    writeFile(path, GetParam().apply(readFile(path)));

    testing::internal::CaptureStderr();
    igzstream in(path.c_str());
    // Opening succeeds despite the damage, which comes to light during reading.
    ASSERT_TRUE(in.good());
    const std::string back = readAll(in);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(in.bad());
    EXPECT_NE(err.find("Error reading gzip file"), std::string::npos) << err;
    EXPECT_LE(back.size(), data.size());
    // Bytes handed out before the error must be the true beginning of the data, though there may
    // be fewer of them.
    EXPECT_EQ(back, data.substr(0, back.size()));
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds, GzStreamDamaged, testing::Values(
    Damage{"half", [](const std::string& z) { return z.substr(0, z.size() / 2); }},
    // All data present, only the CRC and length trailer are missing.
    Damage{"notrailer", [](const std::string& z) { return z.substr(0, z.size() - 8); }},
    Damage{"badcrc", [](const std::string& z) {
        std::string d = z;
        // A gzip file ends with four bytes of CRC and four of length, so the eighth byte from the
        // end belongs to the CRC. Flipping one bit leaves the compressed data itself intact.
        d[d.size() - 8] = static_cast<char>(d[d.size() - 8] ^ 0x01);
        return d;
    }}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(GzStream, DamageIsRethrownWhenBadbitIsInExceptions)
{
    const std::string path = tempPath("rethrow.gz");
    {
        ogzstream out(path.c_str());
        out << sampleBytes(2000);
        out.close();
    }
    const std::string z = readFile(path);
    // Removes the length field and keeps the CRC, so the data is complete but the trailer is not.
    writeFile(path, z.substr(0, z.size() - 4));
    testing::internal::CaptureStderr();
    igzstream in(path.c_str());
    // A standard stream catches what its buffer throws and sets badbit. With badbit in the mask it
    // rethrows that same exception, so the IOException arrives here and not
    // std::ios_base::failure.
    in.exceptions(std::ios_base::badbit);
    EXPECT_THROW(readAll(in), gcms::IOException);
    testing::internal::GetCapturedStderr();
    std::remove(path.c_str());
}

TEST(GzStream, FailedOpenSetsBadbit)
{
    const std::string missingDir = tempPath("no_such_dir") + "/file.gz";
    ogzstream out(missingDir.c_str());
    EXPECT_TRUE(out.bad());
    EXPECT_FALSE(out.is_open());

    igzstream in(tempPath("missing_input.gz").c_str());
    EXPECT_TRUE(in.bad());
}

struct ModeCase {
    const char* name;
    std::ios_base::openmode mode;
};

class GzStreamIllegalMode : public testing::TestWithParam<ModeCase> {};

// Case names in test output, rather than a dump of the struct's bytes
// (padding included, which memory checkers report as uninitialised).
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

TEST_P(GzStreamIllegalMode, IsRefusedAndCreatesNoFile)
{
    const std::string path = tempPath(std::string("mode_") + GetParam().name + ".gz");
    // Clears a leftover of an earlier run, which would look like a file created by the refused
    // open.
    std::remove(path.c_str());
    ogzstream out(path.c_str(), GetParam().mode);
    EXPECT_TRUE(out.bad());
    EXPECT_FALSE(fileExists(path));
}

// Each mode breaks the rule in its own way: both directions, an output mode with a position flag
// added, or no direction at all.
INSTANTIATE_TEST_SUITE_P(Modes, GzStreamIllegalMode, testing::Values(
    ModeCase{"inout", std::ios_base::in | std::ios_base::out},
    ModeCase{"append", std::ios_base::out | std::ios_base::app},
    ModeCase{"atend", std::ios_base::out | std::ios_base::ate},
    ModeCase{"neither", std::ios_base::binary}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// zlib holds small writes until the file is closed, so only close can tell.
TEST(GzStream, WriteErrorOnFullDeviceShowsAtClose)
{
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // On Linux this device opens normally and then fails each write as if the disk had no space
    // left.
    ogzstream out("/dev/full");
    ASSERT_TRUE(out.good());
    out << "a few bytes";
    out.close();
    EXPECT_TRUE(out.bad());
}

TEST(GzStream, LargeWriteToFullDeviceFailsDuringWriting)
{
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ogzstream out("/dev/full");
    // A mebibyte that hardly compresses is more than zlib holds back, so the device is written to,
    // and fails, before close.
    const std::string data = sampleBytes(1 << 20);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(out.bad());
    out.close();
    // Closing must not clear an error that was already reported.
    EXPECT_TRUE(out.bad());
}

TEST(GzStream, SecondOpenOfBufferFailsAndKeepsFirstFile)
{
    const std::string first = tempPath("first.gz");
    const std::string second = tempPath("second.gz");
    std::remove(second.c_str());
    ogzstream out(first.c_str());
    // Calls the buffer directly, so the refusal shows as a null result and the stream state stays
    // good for the write below.
    EXPECT_EQ(out.rdbuf()->open(second.c_str(), std::ios_base::out), nullptr);
    EXPECT_FALSE(fileExists(second));
    out << "kept";
    out.close();
    EXPECT_TRUE(out.good());
    int status = 0;
    EXPECT_EQ(runCommand("gzip -dc '" + first + "'", status), "kept");
    std::remove(first.c_str());
}

TEST(GzStream, SecondCloseDoesNothing)
{
    const std::string path = tempPath("twice.gz");
    ogzstream out(path.c_str());
    out << "x";
    out.close();
    ASSERT_TRUE(out.good());
    out.close();
    EXPECT_TRUE(out.good());
    // The buffer answers a close with nothing open by null, while the stream's own second close
    // above did not count that as an error.
    EXPECT_EQ(out.rdbuf()->close(), nullptr);
    std::remove(path.c_str());
}

TEST(GzStream, FourCharactersCanBePutBackAfterRefill)
{
    const std::string path = tempPath("putback.gz");
    const std::string data = sampleBytes(1000);
    {
        // There is no close call here; the file is finished when the stream goes out of scope.
        ogzstream out(path.c_str());
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    igzstream in(path.c_str());
    // Exactly one buffer filling, so the buffer is used up and the next access has to refill it.
    std::string first(299, '\0');
    ASSERT_TRUE(in.read(&first[0], 299));
    // The next character needs a refill, which keeps the last four read.
    ASSERT_EQ(in.peek(), static_cast<unsigned char>(data[299]));
    // Steps back from byte 299 to 298, 297, 296 and 295, which lie before the refill.
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(in.unget()) << i;
        EXPECT_EQ(in.peek(), static_cast<unsigned char>(data[299 - i])) << i;
    }
    // A fifth step would need byte 294, which the refill did not keep.
    EXPECT_FALSE(in.unget());
    std::remove(path.c_str());
}

TEST(GzStream, ReopensAfterClose)
{
    const std::string a = tempPath("reopen_a.gz");
    const std::string b = tempPath("reopen_b.gz");
    ogzstream out(a.c_str());
    out << "one";
    out.close();
    // The same stream object is used again, so nothing of the first file may remain in its buffer
    // or state.
    out.open(b.c_str());
    out << "two";
    out.close();
    EXPECT_TRUE(out.good());

    igzstream in(a.c_str());
    std::string word;
    in >> word;
    EXPECT_EQ(word, "one");
    in >> word;
    // The second extraction finds no more characters and sets failbit as well as eofbit. That
    // makes the check after the next open meaningful: the state is good only if it was cleared on
    // the way.
    EXPECT_TRUE(in.eof());
    in.close();
    in.open(b.c_str());
    ASSERT_TRUE(in.good());
    in >> word;
    EXPECT_EQ(word, "two");
    std::remove(a.c_str());
    std::remove(b.c_str());
}

} // namespace
