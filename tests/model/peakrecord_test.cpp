/*
 * Pins the binary form of peak descriptions and peaks: field order, widths, older versions,
 * damage, write failures and round trips through plain and gzip files. Sample builders supply
 * fixed objects, the record helpers turn them into bytes, and readers bring them back for
 * comparison. Comparing bytes again after reading also covers the merge count, which has no
 * accessor. One wrapper captures stdout while reading and another captures stderr while collecting
 * the message; they use different streams, so they can be nested, but neither can be nested in
 * itself.
 */
#include "ModelTestSupport.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GzStream.h"
#include "gcms/model/Peak.h"
#include "gcms/model/PeakEssential.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <vector>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

using modeltest::Bytes;

// The values differ from what the constructors leave behind, so a field lost in writing or reading
// shows up. The maximum is 47 from the start because the interpolated 47.3 has to be within one
// scan of it. The ion 117 fits all three ion types.
template <typename V>
gcms::PeakEssential<V> sampleEssential()
{
    gcms::PeakEssential<V> p(static_cast<V>(117), 40, 58, 47);
    p.setSharpness(12.5);
    p.setQuality(3.25);
    p.setIntegral(98765.5);
    p.setSignalToNoise(41.75);
    p.setModelParameter(0.875);
    p.setInterpolatedMaxScan(47.3);
    return p;
}

// Compares with exact equality, since a binary round trip must not change a bit. The merge count
// is missing here; callers that care about it compare the written records as well.
template <typename V>
void expectSameEssential(const gcms::PeakEssential<V>& a, const gcms::PeakEssential<V>& b)
{
    EXPECT_EQ(a.getIon(), b.getIon());
    EXPECT_EQ(a.getSharpness(), b.getSharpness());
    EXPECT_EQ(a.getQuality(), b.getQuality());
    EXPECT_EQ(a.getIntegral(), b.getIntegral());
    EXPECT_EQ(a.getSignalToNoise(), b.getSignalToNoise());
    EXPECT_EQ(a.getBegin(), b.getBegin());
    EXPECT_EQ(a.getEnd(), b.getEnd());
    EXPECT_EQ(a.getMaxScan(), b.getMaxScan());
    EXPECT_EQ(a.getInterpolatedMaxScan(), b.getInterpolatedMaxScan());
    EXPECT_EQ(a.getModelParameter(), b.getModelParameter());
}

template <typename V>
std::string recordOf(const gcms::PeakEssential<V>& p)
{
    std::ostringstream out(std::ios::binary);
    p.write(out);
    return out.str();
}

template <typename V>
class EssentialRecord : public testing::Test {};
using IonTypes = testing::Types<double, float, short>;
// The ion comes first and is 8, 4 or 2 bytes wide, so each type moves the fields after it to other
// offsets.
TYPED_TEST_SUITE(EssentialRecord, IonTypes);

TYPED_TEST(EssentialRecord, FullFormRoundTrip)
{
    using V = TypeParam;
    const auto written = sampleEssential<V>();
    const std::string bytes = recordOf(written);
    // After the ion come six doubles of 8 bytes and four 32-bit words, 64 bytes in all.
    EXPECT_EQ(bytes.size(), sizeof(V) + 64);
    // Versions 0, 4 and 5 use the full form. The target starts from default values, so equality
    // shows that each compared field was read.
    for (std::size_t version : {0u, 4u, 5u}) {
        std::istringstream in(bytes);
        gcms::PeakEssential<V> target;
        gcms::PeakEssential<V>::read(in, target, version);
        expectSameEssential(target, written);
        EXPECT_EQ(recordOf(target), bytes); // the count survives too
    }
}

TYPED_TEST(EssentialRecord, ShortFormKeepsTheScanFields)
{
    using V = TypeParam;
    const auto written = sampleEssential<V>();
    // The short form is the first six fields of the full record.
    const std::string shortForm = recordOf(written).substr(0, sizeof(V) + 36);

    // Reading into an existing object replaces the stored fields and leaves the rest as they were.
    // The target has its own range, maximum and model parameter, so an overwrite with defaults
    // would be noticed.
    gcms::PeakEssential<V> target(static_cast<V>(1), 3, 9, 4);
    target.setModelParameter(2);
    target.setInterpolatedMaxScan(4.5);
    std::istringstream in(shortForm);
    gcms::PeakEssential<V>::read(in, target, 2);
    EXPECT_EQ(target.getIon(), written.getIon());
    EXPECT_EQ(target.getIntegral(), written.getIntegral());
    EXPECT_EQ(target.getQuality(), written.getQuality());
    EXPECT_EQ(target.getSignalToNoise(), written.getSignalToNoise());
    EXPECT_EQ(target.getBegin(), 3u);
    EXPECT_EQ(target.getEnd(), 9u);
    EXPECT_EQ(target.getMaxScan(), 4u);
    EXPECT_EQ(target.getInterpolatedMaxScan(), 4.5);
    EXPECT_EQ(target.getModelParameter(), 2);

    std::istringstream again(shortForm);
    // This overload returns a new object that the caller has to delete. Having no earlier values
    // to keep, it shows the defaults for the fields the short form lacks.
    gcms::PeakEssential<V>* fresh = gcms::PeakEssential<V>::read(again, 3);
    EXPECT_EQ(fresh->getSharpness(), written.getSharpness());
    EXPECT_EQ(fresh->getBegin(), 0u);
    EXPECT_EQ(fresh->getMaxScan(), 0u);
    EXPECT_EQ(fresh->getModelParameter(), 1);
    delete fresh;
}

// Cuts the record at each possible length, in the short form for version 1 and in the full form
// for version 4. Comparing the target's own record before and after covers the count too, so a
// reader that fills the target field by field would fail here.
TYPED_TEST(EssentialRecord, TruncatedRecordThrowsAndLeavesTargetUnchanged)
{
    using V = TypeParam;
    const std::string bytes = recordOf(sampleEssential<V>());
    for (std::size_t version : {1u, 4u}) {
        const std::size_t whole = version == 1 ? sizeof(V) + 36 : bytes.size();
        for (std::size_t cut = 0; cut < whole; ++cut) {
            gcms::PeakEssential<V> target(static_cast<V>(5), 1, 2, 1);
            const std::string before = recordOf(target);
            std::istringstream in(bytes.substr(0, cut));
            testing::internal::CaptureStderr();
            EXPECT_THROW(gcms::PeakEssential<V>::read(in, target, version), gcms::PeakException)
                << "cut at " << cut;
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(recordOf(target), before);
        }
    }
}

TEST(EssentialRecordLayout, FieldOrderAndWidths)
{
    // 258 is 0x0102, two different bytes, so a swapped byte order cannot go unnoticed. Begin and
    // end differ from the maximum, which is stored apart from them, behind the model parameter.
    gcms::PeakEssential<short> p(258, 3, 9, 5);
    p.setSharpness(1.0);
    p.setIntegral(2.0);
    p.setQuality(0.5);
    p.setSignalToNoise(-1.0);
    p.setModelParameter(1.0);
    p.setInterpolatedMaxScan(5.5);
    Bytes expected;
    expected.put<std::uint16_t>(0x0102)
        .put<std::uint64_t>(0x3FF0000000000000ull)  // sharpness 1
        .put<std::uint64_t>(0x4000000000000000ull)  // integral 2
        .put<std::uint64_t>(0x3FE0000000000000ull)  // quality 0.5
        .put<std::uint64_t>(0xBFF0000000000000ull)  // sn -1
        .put<std::uint32_t>(1)                      // count
        .put<std::uint32_t>(3)                      // begin
        .put<std::uint32_t>(9)                      // end
        .put<std::uint64_t>(0x3FF0000000000000ull)  // model parameter 1
        .put<std::uint32_t>(5)                      // max scan
        .put<std::uint64_t>(0x4016000000000000ull); // interpolated 5.5
    EXPECT_EQ(recordOf(p), expected.data);
}

TEST(EssentialRecordLayout, WriteFailureIsReported)
{
    std::ostringstream out;
    // Setting badbit beforehand makes the writes fail without needing a broken device.
    out.setstate(std::ios::badbit);
    testing::internal::CaptureStderr();
    EXPECT_THROW(sampleEssential<float>().write(out), gcms::PeakException);
    testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------------------
// Peak records

std::string peakMessage(const std::function<void()>& call)
{
    testing::internal::CaptureStderr();
    std::string message = "<no exception>";
    try {
        call();
    } catch (gcms::PeakException e) {
        message = e.getMessage();
    }
    testing::internal::GetCapturedStderr();
    return message;
}

// The small whole values fit each value type used here, and 38 is their sum. The captured
// constructor output ends before the setters run. Integral, signal to noise and model parameter
// are set by hand to have known, non-default contents.
template <typename T, typename V>
gcms::Peak<T, V> samplePeak()
{
    testing::internal::CaptureStdout();
    gcms::Peak<T, V> p(static_cast<V>(73), 20, 24, 22, {T(3), T(9), T(14), T(10), T(2)}, 0.75);
    testing::internal::GetCapturedStdout();
    p.setIntegral(38);
    p.setSignalToNoise(55.5);
    p.setModelParameter(1.25);
    return p;
}

template <typename T, typename V>
std::string peakRecordOf(const gcms::Peak<T, V>& p)
{
    std::ostringstream out(std::ios::binary);
    p.write(out);
    return out.str();
}

// Returns a new peak owned by the caller. The capture has to be closed on the failing path as well
// before the exception goes on, or the next capture would abort the test program.
template <typename T, typename V>
gcms::Peak<T, V>* readPeak(const std::string& bytes, std::size_t version)
{
    std::istringstream in(bytes);
    testing::internal::CaptureStdout();
    try {
        gcms::Peak<T, V>* p = gcms::Peak<T, V>::read(in, version);
        testing::internal::GetCapturedStdout();
        return p;
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
}

template <typename P>
class PeakRecord : public testing::Test {};
// A typed test takes one type per case, so this pair carries the value type and the ion type
// together.
template <typename T, typename V>
struct Types {
    using Value = T;
    using Ion = V;
};
using PeakTypes = testing::Types<Types<double, double>, Types<double, short>, Types<int, float>, Types<int, short>>;
TYPED_TEST_SUITE(PeakRecord, PeakTypes);

TYPED_TEST(PeakRecord, CurrentFormRoundTrip)
{
    using T = typename TypeParam::Value;
    using V = typename TypeParam::Ion;
    const auto written = samplePeak<T, V>();
    const std::string bytes = peakRecordOf(written);
    // The description is followed by the noise factor (8), the number of values (4), the five
    // values and a checksum word (4).
    EXPECT_EQ(bytes.size(), sizeof(V) + 64 + 8 + 4 + 5 * sizeof(T) + 4);

    // Versions 4 and 7 read the same bytes, so version numbers above 4 are treated as the current
    // form.
    for (std::size_t version : {4u, 7u}) {
        gcms::Peak<T, V>* read = readPeak<T, V>(bytes, version);
        expectSameEssential<V>(*read, written);
        EXPECT_EQ(read->getNoiseFactor(), 0.75);
        EXPECT_EQ(read->getValues(), written.getValues());
        EXPECT_EQ(peakRecordOf(*read), bytes);
        delete read;
    }

    // An empty trace has no value bytes.
    const gcms::Peak<T, V> empty;
    const std::string emptyBytes = peakRecordOf(empty);
    // Without values there remain the noise factor, a count of 0 and the checksum, 16 bytes behind
    // the description.
    EXPECT_EQ(emptyBytes.size(), sizeof(V) + 64 + 16);
    gcms::Peak<T, V>* back = readPeak<T, V>(emptyBytes, 4);
    EXPECT_EQ(back->getValueCount(), 0u);
    delete back;
}

TEST(PeakRecordLayout, IntFloatRecordWithFiveValues)
{
    const auto p = samplePeak<int, float>();
    const std::string bytes = peakRecordOf(p);
    // 68 + 8 + 4 + 5 * 4 + 4 = 104. The test stops here if the size is wrong, because substr would
    // throw when its start lies behind the end.
    ASSERT_EQ(bytes.size(), 104u);
    Bytes tail;
    tail.put<double>(0.75).put<std::uint32_t>(5);
    for (int v : {3, 9, 14, 10, 2})
        tail.put<std::int32_t>(v);
    // The checksum is the sum of end, begin, maximum and number of values, here 71. The values
    // themselves do not enter it.
    tail.put<std::uint32_t>(24 + 20 + 22 + 5);
    EXPECT_EQ(bytes.substr(68), tail.data);
}

// Description fields common to the hand-built legacy records.
template <typename V>
void putShortDescription(Bytes& b, V ion, double sharpness)
{
    b.put(ion);
    b.put<double>(sharpness).put<double>(-1).put<double>(2.5).put<double>(30).put<std::uint32_t>(1);
}

// Version 1 stores no scan fields, so begin, end and maximum are 0 and the checksum is just the
// number of values, 3. The trace is accepted although it does not cover the range 0 to 0.
TEST(PeakRecordLegacy, VersionOne)
{
    Bytes b;
    putShortDescription<float>(b, 88.0f, 4.5);
    b.put<double>(0.5).put<std::uint32_t>(3).put<std::int32_t>(1).put<std::int32_t>(7).put<std::int32_t>(2);
    // If this second array were not skipped in full, its length 2 or one of its values would be
    // taken for the checksum, and the read would fail.
    b.put<std::uint32_t>(2).put<std::int32_t>(100).put<std::int32_t>(200); // discarded
    b.put<std::uint32_t>(3);
    gcms::Peak<int, float>* p = readPeak<int, float>(b.data, 1);
    EXPECT_EQ(p->getIon(), 88.0f);
    EXPECT_EQ(p->getSharpness(), 4.5);
    EXPECT_EQ(p->getQuality(), 2.5);
    EXPECT_EQ(p->getSignalToNoise(), 30);
    EXPECT_EQ(p->getBegin(), 0u);
    EXPECT_EQ(p->getEnd(), 0u);
    EXPECT_EQ(p->getMaxScan(), 0u);
    EXPECT_EQ(p->getNoiseFactor(), 0.5);
    EXPECT_EQ(p->getValues(), (std::vector<int>{1, 7, 2}));
    delete p;
}

// Scan block of versions 0, 2 and 3, followed by four dropped doubles.
void putScanBlock(Bytes& b, std::uint32_t begin, std::uint32_t end, std::uint32_t max, double interpolated)
{
    b.put<std::uint32_t>(begin).put<std::uint32_t>(end).put<std::uint32_t>(max).put<double>(interpolated);
    for (int i = 0; i < 4; ++i)
        b.put<double>(99.0 + i);
}

// Writes a length and then the values as doubles, so it suits records of peaks with double values.
// The same shape serves for the kept trace and for the arrays that are dropped.
void putTrace(Bytes& b, const std::vector<double>& values)
{
    b.put<std::uint32_t>(static_cast<std::uint32_t>(values.size()));
    for (double v : values)
        b.put<double>(v);
}

TEST(PeakRecordLegacy, VersionsTwoAndThreeAndZero)
{
    const std::vector<double> trace = {1, 4, 6, 3, 1};
    for (std::size_t version : {0u, 2u, 3u}) {
        Bytes b;
        // Version 0 starts with a full description, so its model parameter of 2 survives, while
        // range 0 to 100 and maximum 50 give way to the block. Versions 2 and 3 have the short
        // form, where the model parameter keeps its default of 1.
        if (version == 0) {
            // full description whose scan fields the block then replaces
            b.put<double>(60.0).put<double>(1.5).put<double>(-1).put<double>(2.5).put<double>(30)
                .put<std::uint32_t>(1).put<std::uint32_t>(0).put<std::uint32_t>(100).put<double>(2.0)
                .put<std::uint32_t>(50).put<double>(50.0);
        } else {
            putShortDescription<double>(b, 60.0, 1.5);
        }
        putScanBlock(b, 10, 14, 12, 12.2);
        b.put<double>(0.25);
        putTrace(b, trace);
        // One array is dropped in version 0 and three in versions 2 and 3. Their lengths 0, 1 and
        // 2 check that each length is honoured, including an empty array.
        const int dropped = version == 0 ? 1 : 3;
        for (int i = 0; i < dropped; ++i)
            putTrace(b, std::vector<double>(static_cast<std::size_t>(i), 5.0));
        // The sum uses the block's scans and the length of the kept trace, 41 in total. The old
        // range in a version 0 description and the dropped lengths do not count.
        b.put<std::uint32_t>(10 + 14 + 12 + 5);

        gcms::Peak<double, double>* p = readPeak<double, double>(b.data, version);
        EXPECT_EQ(p->getIon(), 60.0);
        EXPECT_EQ(p->getBegin(), 10u);
        EXPECT_EQ(p->getEnd(), 14u);
        EXPECT_EQ(p->getMaxScan(), 12u);
        EXPECT_DOUBLE_EQ(p->getInterpolatedMaxScan(), 12.2);
        EXPECT_EQ(p->getNoiseFactor(), 0.25);
        EXPECT_EQ(p->getValues(), trace);
        EXPECT_EQ(p->getModelParameter(), version == 0 ? 2.0 : 1.0);
        delete p;
    }
}

TEST(PeakRecordLegacy, ScanBlockIsChecked)
{
    Bytes b;
    putShortDescription<double>(b, 60.0, 1.5);
    putScanBlock(b, 10, 14, 15, 15.0); // maximum after the end
    b.put<double>(0.25);
    putTrace(b, {1, 2, 3, 4, 5});
    for (int i = 0; i < 3; ++i)
        putTrace(b, {});
    // The checksum matches the faulty maximum on purpose, so the refusal comes from the range
    // check and not from the sum.
    b.put<std::uint32_t>(10 + 14 + 15 + 5);
    EXPECT_EQ(peakMessage([&] { delete readPeak<double, double>(b.data, 2); }), "Invalid max scan.");
}

// Every damaged record is refused with the peak exception.
TEST(PeakRecordCorruption, DamagedRecordsAreRefused)
{
    const std::string good = peakRecordOf(samplePeak<int, float>());
    const std::size_t beginAt = 4 + 32 + 4;   // p_begin in the description
    const std::size_t countAt = 68 + 8;      // number of trace values
    const std::size_t checksumAt = good.size() - 4;
    const std::string checksumError = "Error reading peak: checksum error.";
    const std::string truncated = "Error reading peak: record is truncated or corrupt.";

    struct Flip {
        const char* what;
        std::size_t byte;
        unsigned char mask;
        std::string message;
    };
    // Flipping 0x04 turns begin 20 into 16 and the sum no longer fits. With a count of 4 the fifth
    // value, 2, is read as the checksum where 70 is expected. With 7 the values run over the
    // checksum and past the end. The high byte asks for more than two thousand million values.
    const Flip flips[] = {
        {"checksum word", checksumAt, 0x01, checksumError},
        {"begin scan", beginAt, 0x04, checksumError},
        {"count 5 to 4", countAt, 0x01, checksumError},
        {"count 5 to 7", countAt, 0x02, truncated},
        {"high byte of the count", countAt + 3, 0x80, truncated},
    };
    for (const Flip& f : flips) {
        std::string bad = good;
        bad[f.byte] = static_cast<char>(bad[f.byte] ^ f.mask);
        EXPECT_EQ(peakMessage([&] { delete readPeak<int, float>(bad, 4); }), f.message) << f.what;
    }
    // No shorter prefix may pass as a complete record. The description and the peak part word
    // their messages differently, and either one is accepted wherever the cut falls.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::string part = good.substr(0, cut);
        const std::string message = peakMessage([&] { delete readPeak<int, float>(part, 4); });
        EXPECT_TRUE(message == truncated || message == "Error reading peak description: record is truncated.")
            << "cut at " << cut << ": " << message;
    }

    // A dropped array of an old record with an impossible length.
    Bytes b;
    putShortDescription<float>(b, 88.0f, 4.5);
    b.put<double>(0.5).put<std::uint32_t>(1).put<std::int32_t>(1);
    // The length promises about four thousand million values while one follows. The result has to
    // be the peak exception; a failed allocation would not be caught by peakMessage.
    b.put<std::uint32_t>(0xF0000000u).put<std::int32_t>(0);
    b.put<std::uint32_t>(1);
    EXPECT_EQ(peakMessage([&] { delete readPeak<int, float>(b.data, 1); }), truncated);
}

// Accepts only the first `room` bytes, like a full disk.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(std::size_t room) : room_(room) {}

protected:
    // The buffer has no put area, so each character ends up here. Bytes are counted and thrown
    // away, and returning eof once the room is used up makes the stream set its error state.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()) || room_ == 0)
            return traits_type::eof();
        --room_;
        return c;
    }

private:
    std::size_t room_;
};

TEST(PeakRecordCorruption, WriteFailureIsReported)
{
    const auto p = samplePeak<int, float>();
    // The limits fall at different stages: nothing written, inside the description, after the
    // number of values at 80, and just before the checksum at 100. The last one shows that a
    // failure in the final word is reported too.
    for (std::size_t room : {0u, 50u, 80u, 100u}) {
        LimitedBuffer buffer(room);
        std::ostream out(&buffer);
        const std::string message = peakMessage([&] { p.write(out); });
        // rfind with position 0 tests for a prefix, so the rest of the message may depend on the
        // stage that failed.
        EXPECT_EQ(message.rfind("Error writing peak", 0), 0u) << room << " bytes of room: " << message;
    }
    // 104 bytes is the exact record size, so writing needs no room beyond it.
    LimitedBuffer enough(104);
    std::ostream out(&enough);
    EXPECT_EQ(peakMessage([&] { p.write(out); }), "<no exception>");
}

// ---------------------------------------------------------------------------
// Files, plain and gzip-compressed

std::string tempPath(const char* name)
{
    return modeltest::tempPath("peakrecord", name);
}

// Writes a description and two peaks one after the other, as a list file nests them.
void writeSequence(std::ostream& out)
{
    sampleEssential<float>().write(out);
    samplePeak<int, float>().write(out);
    samplePeak<double, short>().write(out);
}

void expectSequence(std::istream& in)
{
    gcms::PeakEssential<float> essential;
    gcms::PeakEssential<float>::read(in, essential, 4);
    expectSameEssential(essential, sampleEssential<float>());
    gcms::Peak<int, float>* first = gcms::Peak<int, float>::read(in, 4);
    // Comparing written bytes covers description, noise factor, trace and count in one step.
    EXPECT_EQ(peakRecordOf(*first), peakRecordOf(samplePeak<int, float>()));
    delete first;
    gcms::Peak<double, short>* second = gcms::Peak<double, short>::read(in, 4);
    EXPECT_EQ(peakRecordOf(*second), peakRecordOf(samplePeak<double, short>()));
    delete second;
    // Reaching the end shows that the last record left no bytes unread.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST(PeakRecordFiles, PlainFileRoundTrip)
{
    const std::string path = tempPath("plain.bin");
    {
        std::ofstream out(path, std::ios::binary);
        writeSequence(out);
        // Buffered data may not reach the disk until close, so the stream is checked after it; a
        // failure inside the destructor would go unnoticed.
        out.close();
        ASSERT_TRUE(out);
    }
    std::ifstream in(path, std::ios::binary);
    expectSequence(in);
    std::remove(path.c_str());
}

TEST(PeakRecordFiles, GzipFileRoundTrip)
{
    const std::string path = tempPath("records.gz");
    {
        gcms::ogzstream out(path.c_str());
        writeSequence(out);
        // Closing writes what is left of the compressed data, so it has to come before the stream
        // check and before the file is opened again.
        out.close();
        ASSERT_TRUE(out);
    }
    {
        std::ifstream raw(path, std::ios::binary);
        ASSERT_EQ(raw.get(), 0x1f); // gzip magic: the records really went through zlib
        ASSERT_EQ(raw.get(), 0x8b);
    }
    gcms::igzstream in(path.c_str());
    expectSequence(in);
    in.close();
    std::remove(path.c_str());
}

TEST(PeakRecordFiles, DamagedGzipFileIsRefused)
{
    const std::string path = tempPath("damaged.gz");
    std::string compressed;
    {
        gcms::ogzstream out(path.c_str());
        samplePeak<int, float>().write(out);
        // The file is complete only after close, so the compressed bytes are read back after it.
        out.close();
        std::ifstream raw(path, std::ios::binary);
        compressed.assign(std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>());
    }
    // Cut into the compressed data, and a count that promises more than the file holds.
    std::string bigCount = peakRecordOf(samplePeak<int, float>());
    // Byte 79 is the high byte of the number of values, which turns 5 into 0x7F000005, over two
    // thousand million. The bytes behind it are unchanged.
    bigCount[68 + 8 + 3] = static_cast<char>(0x7f);
    struct Case {
        const char* what;
        std::string bytes;
        bool compress;
    };
    // The first case damages the compressed data itself and is written as it is. The other two are
    // compressed properly, so decompression succeeds and the record reader has to notice. At 90 of
    // 104 bytes the cut lies within the trace values.
    const Case cases[] = {
        {"compressed data cut short", compressed.substr(0, compressed.size() / 2), false},
        {"record cut short", peakRecordOf(samplePeak<int, float>()).substr(0, 90), true},
        {"huge trace count", bigCount, true},
    };
    for (const Case& c : cases) {
        if (c.compress) {
            gcms::ogzstream out(path.c_str());
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
            out.close();
        } else {
            // The stream closes at the end of this block, so the bytes are in the file before it
            // is opened for reading.
            std::ofstream out(path, std::ios::binary);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        gcms::igzstream in(path.c_str());
        // Depending on where the data ends, the description or the peak part notices.
        const std::string message = peakMessage([&] { delete gcms::Peak<int, float>::read(in, 4); });
        EXPECT_TRUE(message == "Error reading peak: record is truncated or corrupt."
                    || message == "Error reading peak description: record is truncated.")
            << c.what << ": " << message;
    }
    std::remove(path.c_str());
}

} // namespace
