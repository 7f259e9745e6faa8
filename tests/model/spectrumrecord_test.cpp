/*
 * Checks the binary record that a Spectrum writes to and reads from a stream, down to single
 * bytes. A record holds scan, RT, RI, bin width, counted ions, counted values and a checksum equal
 * to scan plus ion count. Hand-made and patched records drive the reader, and spectra written by
 * the class itself go through memory, plain files and gzip files. Reading passes its data to the
 * virtual setData, so the sorting and refusals of an in-memory spectrum apply to records too.
 * Small stream buffers stand in for streams that cannot seek or that run out of room.
 */
#include "ModelTestSupport.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/GzStream.h"
#include "gcms/model/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using IntSpectrum = gcms::Spectrum<int, float>;

// Takes ints because bytes above 0x7f would be a narrowing error in a braced list of signed char.
std::string bytesOf(const std::vector<int>& hex)
{
    std::string out;
    for (int b : hex)
        out.push_back(static_cast<char>(b));
    return out;
}

// Scan 7, RT 12.5, RI -1, bin width 1, ions 100 and 101, intensities 1000 and 80.
const std::vector<int> kExample = {
    0x07, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0xbf,
    0x00, 0x00, 0x80, 0x3f,
    0x02, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xc8, 0x42, 0x00, 0x00, 0xca, 0x42,
    0x02, 0x00, 0x00, 0x00,
    0xe8, 0x03, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00,
    0x09, 0x00, 0x00, 0x00,
};

// RI and bin width stay at their defaults, -1 and 1, which are the values the example record
// holds.
std::unique_ptr<IntSpectrum> exampleSpectrum()
{
    testing::internal::CaptureStdout();
    std::unique_ptr<IntSpectrum> s(new IntSpectrum(new std::vector<int>{1000, 80}, new std::vector<float>{100, 101}));
    testing::internal::GetCapturedStdout();
    s->setScan(7);
    s->setRT(12.5);
    return s;
}

std::string recordOf(const IntSpectrum& s)
{
    std::ostringstream out(std::ios::binary);
    s.write(out);
    return out.str();
}

class SpectrumRecordFallback : public testing::Test {
protected:
    // Switches the static fallback off again, even after a failed assertion, so that later tests
    // of this instantiation see the stored RI.
    void TearDown() override { IntSpectrum::setRIFallback(false); }
};

TEST_F(SpectrumRecordFallback, ExampleRecordByteForByte)
{
    const auto s = exampleSpectrum();
    // The stored RI is written, not the one the fallback would derive.
    IntSpectrum::setRIFallback(true);
    // The checksum closing the record is scan 7 plus 2 ions = 9.
    EXPECT_EQ(recordOf(*s), bytesOf(kExample));
}

TEST(SpectrumRecord, EmptySpectrumRecord)
{
    testing::internal::CaptureStdout();
    IntSpectrum empty(new std::vector<int>(), new std::vector<float>());
    testing::internal::GetCapturedStdout();
    const std::string record = recordOf(empty);
    // 36 bytes is the fixed part of a record: 4 for scan, 8 each for RT and RI, 4 for bin width, 4
    // for each of the two counts and 4 for the checksum.
    ASSERT_EQ(record.size(), 36u);
    EXPECT_EQ(record.substr(24, 4), std::string(4, '\0'));
    EXPECT_EQ(record.substr(28, 8), std::string(8, '\0'));   // value count and checksum

    std::istringstream in(record, std::ios::binary);
    testing::internal::CaptureStdout();
    IntSpectrum back = IntSpectrum::createFromStream(in);
    // Exactly one line is expected: the empty data arrives through setData, with no warning about
    // constructing an empty spectrum on top.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: setting empty data to spectrum.\n");
    EXPECT_EQ(back.size(), 0u);
    EXPECT_EQ(back.getRT(), -1);
    EXPECT_EQ(back.getRI(), -1);
}

template <typename S>
class SpectrumRecordRoundTrip : public testing::Test {};

using AllSpectra = testing::Types<gcms::Spectrum<int, float>, gcms::Spectrum<float, float>,
                                  gcms::Spectrum<double, double>, gcms::Spectrum<int, int>,
                                  gcms::Spectrum<float, int>>;
// Runs the round trip once per listed type, which covers 4-byte and 8-byte elements and both
// integral and floating-point ions.
TYPED_TEST_SUITE(SpectrumRecordRoundTrip, AllSpectra);

// The numbers are chosen to be exact in each of the listed element types, so a round trip can be
// compared with == and no tolerance. The zero value adds a warning, hence the capture.
template <typename S>
S sampleSpectrum()
{
    using T = typename S::value_type;
    using V = typename S::ion_type;
    testing::internal::CaptureStdout();
    S s(new std::vector<T>{T(1000), T(0), T(3)}, new std::vector<V>{V(40), V(41), V(300)});
    testing::internal::GetCapturedStdout();
    s.setScan(-3);   // a negative scan still sums to a matching checksum
    s.setRT(12.25);
    s.setRI(1024.5);
    s.setBinWidth(0.5f);
    return s;
}

template <typename S>
void expectSame(const S& a, const S& b)
{
    EXPECT_EQ(*a.getIons(), *b.getIons());
    EXPECT_EQ(*a.getValues(), *b.getValues());
    EXPECT_EQ(a.getScan(), b.getScan());
    EXPECT_EQ(a.getRT(), b.getRT());
    EXPECT_EQ(a.getRI(), b.getRI());
    EXPECT_EQ(a.getBinWidth(), b.getBinWidth());
}

// Two records are written back to back, so the second reads correctly only if the first read
// consumed exactly its own bytes. For int values and float ions one record is 36 + 3 * 8 = 60
// bytes, and two are 120.
TYPED_TEST(SpectrumRecordRoundTrip, ThroughMemoryAndPlainFile)
{
    using S = TypeParam;
    const S original = sampleSpectrum<S>();
    const std::size_t width = sizeof(typename S::value_type) + sizeof(typename S::ion_type);

    std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
    original.write(buffer);
    original.write(buffer);
    EXPECT_EQ(buffer.str().size(), 2 * (36 + 3 * width));
    // The zero intensity in the sample is reported again on each read, since reading sets the data
    // anew.
    testing::internal::CaptureStdout();
    S first;
    S::read(buffer, first);
    S second = S::createFromStream(buffer);
    testing::internal::GetCapturedStdout();
    expectSame(first, original);
    expectSame(second, original);

    std::string name = testing::UnitTest::GetInstance()->current_test_info()->type_param();
    // The type name contains characters such as '<' and ':' that do not belong in a file name.
    // Replacing them still leaves a separate file per type. The cast matters because isalnum() is
    // undefined for negative char values.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    const std::string path = modeltest::tempPath("spectrumrecord", name + ".bin");
    {
        // The inner scope closes the file, and so flushes it, before it is opened for reading.
        std::ofstream out(path, std::ios::binary);
        original.write(out);
    }
    std::ifstream in(path, std::ios::binary);
    testing::internal::CaptureStdout();
    S fromFile = S::createFromStream(in);
    testing::internal::GetCapturedStdout();
    expectSame(fromFile, original);
    std::remove(path.c_str());
}

// Assembles records by hand, because a Spectrum has already sorted its ions and could not write
// these. Sorting alone keeps the checksum valid. In the second case 3 ions plus scan 1 give a
// stored 4, but after one duplicate is dropped the reader computes 2 + 1 = 3 and objects.
TEST(SpectrumRecord, UnsortedIonsReadBackSorted)
{
    struct Case {
        std::vector<float> ions;
        std::vector<int> values;
        std::vector<float> wantIons;
        std::vector<int> wantValues;
        bool checksumError;   // a dropped duplicate changes the count
    };
    const Case cases[] = {
        {{3, 1, 2}, {30, 10, 20}, {1, 2, 3}, {10, 20, 30}, false},
        {{5, 5, 7}, {1, 2, 3}, {5, 7}, {1, 3}, true},
    };
    for (const Case& c : cases) {
        std::ostringstream out(std::ios::binary);
        gcms::binio::write<std::int32_t>(out, 1);
        gcms::binio::write<double>(out, 2.0);
        gcms::binio::write<double>(out, -1.0);
        gcms::binio::write<float>(out, 1.0f);
        gcms::binio::writeVector(out, c.ions);
        gcms::binio::writeVector(out, c.values);
        gcms::binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(c.ions.size()) + 1);

        std::istringstream in(out.str(), std::ios::binary);
        IntSpectrum s;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool threw = false;
        try {
            IntSpectrum::read(in, s);
        } catch (const gcms::SpectrumException& e) {
            // Comparing the text keeps another SpectrumException from passing as the expected
            // checksum error.
            threw = e.getMessage() == "Error reading peak: checksum error.";
        }
        testing::internal::GetCapturedStderr();
        const std::string stdoutText = testing::internal::GetCapturedStdout();
        EXPECT_EQ(stdoutText, "WARNING: Ions are not sorted. Now sorting ions...\n");
        EXPECT_EQ(threw, c.checksumError);
        // Checked after a checksum error too: by then the sorted data is already in the spectrum
        // and stays there.
        EXPECT_EQ(*s.getIons(), c.wantIons);
        EXPECT_EQ(*s.getValues(), c.wantValues);
    }
}

// Each damaged record must fail with its own message. Errors found before the data is accepted
// leave the target as it was; the checksum is compared last, so its failure leaves the new data in
// place.
TEST(SpectrumRecord, CorruptRecordsThrowAndKeepTheTarget)
{
    const std::string good = bytesOf(kExample);
    const char* const shortStream = "Error reading peak: unexpected end of stream.";
    const char* const checksum = "Error reading peak: checksum error.";
    const char* const mismatch = "Size of values and ions array does not match!";
    const char* const nan = "Invalid ion: not a number.";
    struct Case {
        const char* what;
        std::string record;
        const char* message;
        bool targetKept;   // false: a checksum failure keeps what was read
    };
    // Overwrites bytes in a copy, so the cases cannot affect each other. Offsets in the 52-byte
    // example: scan 0, RT 4, RI 12, bin width 20, ion count 24, ions 28, value count 36, values
    // 40, checksum 48.
    auto patched = [&good](std::size_t at, std::vector<int> bytes) {
        std::string r = good;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            r[at + i] = static_cast<char>(bytes[i]);
        return r;
    };
    // A wrong count shifts everything behind it. With value count 3 the checksum bytes are taken
    // as the third value and nothing is left for the checksum, so the stream ends early. With
    // value count 1 all reads succeed, and the mismatch with 2 ions has to be noticed before the
    // checksum is judged.
    std::vector<Case> cases = {
        {"scan changed", patched(0, {0x08}), checksum, false},
        {"checksum byte flipped", patched(48, {0x19}), checksum, false},
        {"value count 1", patched(36, {0x01}), mismatch, true},
        {"value count 3", patched(36, {0x03}), shortStream, true},
        {"ion count 3", patched(24, {0x03}), shortStream, true},
        {"ion count huge", patched(24, {0xff, 0xff, 0xff, 0xff}), shortStream, true},
        {"value count huge", patched(36, {0xff, 0xff, 0xff, 0x7f}), shortStream, true},
        {"ion is NaN", patched(28, {0x00, 0x00, 0xc0, 0x7f}), nan, true},
        {"empty stream", "", shortStream, true},
    };
    // Cuts fall inside fields as well as between them: 23 leaves 3 of the 4 bin width bytes, 36
    // ends right before the value count, 44 splits the values and 51 lacks the last checksum byte.
    for (std::size_t cut : {3u, 23u, 27u, 30u, 36u, 39u, 44u, 48u, 51u})
        cases.push_back({"truncated", good.substr(0, cut), shortStream, true});

    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // Ion 55, scan 42 and RT 3.0 differ from the record's contents, so a partly applied read
        // would show.
        IntSpectrum target(new std::vector<int>{5}, new std::vector<float>{55});
        testing::internal::GetCapturedStdout();
        target.setScan(42);
        target.setRT(3.0);
        std::istringstream in(c.record, std::ios::binary);
        // Stays empty if nothing is thrown, which then fails the comparison with the expected
        // message.
        std::string message;
        testing::internal::CaptureStderr();
        try {
            IntSpectrum::read(in, target);
        } catch (const gcms::SpectrumException& e) {
            message = e.getMessage();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(message, c.message) << c.what << " (" << c.record.size() << " bytes)";
        if (c.targetKept) {
            EXPECT_EQ(*target.getIons(), std::vector<float>{55}) << c.what;
            EXPECT_EQ(target.getScan(), 42) << c.what;
            EXPECT_EQ(target.getRT(), 3.0) << c.what;
        } else {
            EXPECT_EQ(*target.getIons(), (std::vector<float>{100, 101})) << c.what;
        }
    }
}

// A stream that cannot tell its length, as a gzip stream cannot: counts are
// then checked against the data that really arrives.
class UnseekableBuffer : public std::streambuf {
public:
    explicit UnseekableBuffer(std::string data) : data_(std::move(data))
    {
        // The whole string becomes the read area, and the base class reports end of file once it
        // is used up. Seeking is not overridden, so the inherited version fails and the stream's
        // length stays unknown.
        setg(&data_[0], &data_[0], &data_[0] + data_.size());
    }

private:
    std::string data_;
};

TEST(SpectrumRecord, HugeCountOnUnseekableStreamFailsWithoutHugeAllocation)
{
    std::string record = bytesOf(kExample);
    // The count becomes 0x3fffffff, which at 4 bytes per ion would need about 4 GB if it were
    // allocated on trust. The reader has to run out of data first.
    record[24] = record[25] = record[26] = static_cast<char>(0xff);
    record[27] = 0x3f;   // about a billion ions announced
    UnseekableBuffer buffer(record);
    std::istream in(&buffer);
    IntSpectrum target;
    testing::internal::CaptureStderr();
    EXPECT_THROW(IntSpectrum::read(in, target), gcms::SpectrumException);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(target.size(), 0u);

    // The same kind of stream with an undamaged record must work, which shows that the failure
    // above came from the count and not from the missing seek.
    UnseekableBuffer intact(bytesOf(kExample));
    std::istream whole(&intact);
    IntSpectrum::read(whole, target);
    EXPECT_EQ(*target.getValues(), (std::vector<int>{1000, 80}));
}

// Accepts a fixed number of bytes, then refuses, like a full disk.
class LimitedSink : public std::streambuf {
public:
    explicit LimitedSink(std::size_t limit) : left_(limit) {}

protected:
    // Receives single characters, as no buffer area is set up. An eof argument carries no
    // character, so it succeeds without using up any room.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (left_ == 0)
            return traits_type::eof();
        --left_;
        return c;
    }
    // Returning fewer bytes than were offered is how a full sink shows itself; std::ostream::write
    // then sets badbit.
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        const std::streamsize k = std::min<std::streamsize>(n, static_cast<std::streamsize>(left_));
        left_ -= static_cast<std::size_t>(k);
        return k;
    }

private:
    std::size_t left_;
};

TEST(SpectrumRecord, WriteFailureIsReported)
{
    const auto s = exampleSpectrum();
    // The limits stop the record at its first byte, inside the RT, inside the ions and one byte
    // before the end. The last one proves that the final field is checked as well; 52 bytes are
    // exactly enough.
    for (std::size_t limit : {0u, 10u, 30u, 51u}) {
        LimitedSink sink(limit);
        std::ostream out(&sink);
        testing::internal::CaptureStderr();
        EXPECT_THROW(s->write(out), gcms::SpectrumException) << limit;
        testing::internal::GetCapturedStderr();
    }
    LimitedSink roomy(52);
    std::ostream out(&roomy);
    EXPECT_NO_THROW(s->write(out));
}

// Writes a small and a large record into one gzip file, reads both back in order, then repeats the
// read on a file cut in half. The large one takes 36 + 20000 * 8 = 160036 bytes uncompressed.
TEST(SpectrumRecord, RoundTripThroughGzipFile)
{
    const std::string path = modeltest::tempPath("spectrumrecord", "records.gz");
    const auto example = exampleSpectrum();
    std::vector<float> manyIons;
    std::vector<int> manyValues;
    for (int i = 0; i < 20000; ++i) {
        // Steps of 0.25 are exact in float and strictly ascending, from 35 to 5034.75, so no ion
        // is sorted, merged or rounded.
        manyIons.push_back(35.0f + 0.25f * static_cast<float>(i));
        // Spreads the intensities so that they do not follow the ions. The largest product, 19999
        // * 7919, still fits a 32-bit int.
        manyValues.push_back((i * 7919) % 100000);
    }
    testing::internal::CaptureStdout();
    IntSpectrum large(new std::vector<int>(manyValues), new std::vector<float>(manyIons));
    testing::internal::GetCapturedStdout();
    large.setScan(123456);
    large.setRI(1500.5);
    {
        gcms::ogzstream out(path.c_str());
        ASSERT_TRUE(out.good());
        example->write(out);
        large.write(out);
        // Closing explicitly writes out the remaining compressed data while the stream can still
        // be asked whether that worked; the destructor could not report it.
        out.close();
        ASSERT_TRUE(out.good());
    }
    // The file really is compressed: it starts with the gzip magic.
    std::ifstream raw(path, std::ios::binary);
    std::string compressed((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    // Stops the test before the two bytes are indexed if the file turned out shorter.
    ASSERT_GE(compressed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(compressed[1]), 0x8b);

    {
        gcms::igzstream in(path.c_str());
        ASSERT_TRUE(in.good());
        testing::internal::CaptureStdout();
        IntSpectrum first = IntSpectrum::createFromStream(in);
        IntSpectrum second = IntSpectrum::createFromStream(in);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(*first.getValues(), (std::vector<int>{1000, 80}));
        EXPECT_EQ(first.getRT(), 12.5);
        EXPECT_EQ(*second.getIons(), manyIons);
        EXPECT_EQ(*second.getValues(), manyValues);
        EXPECT_EQ(second.getScan(), 123456);
        EXPECT_EQ(second.getRI(), 1500.5);
    }

    // The compressed file cut short: no half-read spectrum.
    const std::string cutPath = modeltest::tempPath("spectrumrecord", "records_cut.gz");
    {
        std::ofstream cut(cutPath, std::ios::binary);
        cut.write(compressed.data(), static_cast<std::streamsize>(compressed.size() / 2));
    }
    {
        gcms::igzstream in(cutPath.c_str());
        IntSpectrum target;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        IntSpectrum::read(in, target);   // the small record lies in the intact half
        // The large record breaks off in the middle. The target must still hold the small record
        // from the read before, which the last check of this block confirms.
        EXPECT_THROW(IntSpectrum::read(in, target), gcms::SpectrumException);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(*target.getValues(), (std::vector<int>{1000, 80}));
    }
    std::remove(path.c_str());
    std::remove(cutPath.c_str());
}

// A derived spectrum's setData runs on read, and sees the record's RT.
class RecordingSpectrum : public IntSpectrum {
public:
    void setData(std::vector<int>* values, std::vector<float>* ions) override
    {
        // Taken before the base class stores the data, so it shows that the record's RT is already
        // set when setData is called. A refusal must still leave the old RT, as the corrupt-record
        // test demands for a NaN ion.
        rtSeen = getRT();
        IntSpectrum::setData(values, ions);
    }
    // Starts at 0, so 12.5 can come only from the override having run.
    double rtSeen = 0;
};

// read() gets the object as a plain IntSpectrum, so the override is reached only through a virtual
// call to setData.
TEST(SpectrumRecord, ReadGoesThroughDerivedSetData)
{
    std::istringstream in(bytesOf(kExample), std::ios::binary);
    RecordingSpectrum s;
    IntSpectrum::read(in, s);
    EXPECT_EQ(s.rtSeen, 12.5);
    EXPECT_EQ(s.getScan(), 7);
}

} // namespace
