#include "gcms/model/Exceptions.h"
#include "gcms/model/PeakEssential.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

// Little-endian encoder of the test's own, so that layouts are checked
// against bytes built independently of the writers under test.
struct Bytes {
    std::string data;
    template <typename T>
    Bytes& put(T value)
    {
        std::uint64_t raw = 0;
        std::memcpy(&raw, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            data.push_back(static_cast<char>((raw >> (8 * i)) & 0xff));
        return *this;
    }
};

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
TYPED_TEST_SUITE(EssentialRecord, IonTypes);

TYPED_TEST(EssentialRecord, FullFormRoundTrip)
{
    using V = TypeParam;
    const auto written = sampleEssential<V>();
    const std::string bytes = recordOf(written);
    EXPECT_EQ(bytes.size(), sizeof(V) + 64);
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
    gcms::PeakEssential<V>* fresh = gcms::PeakEssential<V>::read(again, 3);
    EXPECT_EQ(fresh->getSharpness(), written.getSharpness());
    EXPECT_EQ(fresh->getBegin(), 0u);
    EXPECT_EQ(fresh->getMaxScan(), 0u);
    EXPECT_EQ(fresh->getModelParameter(), 1);
    delete fresh;
}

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
    out.setstate(std::ios::badbit);
    testing::internal::CaptureStderr();
    EXPECT_THROW(sampleEssential<float>().write(out), gcms::PeakException);
    testing::internal::GetCapturedStderr();
}

} // namespace
