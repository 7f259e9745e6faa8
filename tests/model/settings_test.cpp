/*
 * Checks the block in which the static settings are persisted: its exact bytes, its checksum, and
 * what survives when reading fails. Because the settings are global, a Values object serves as a
 * snapshot: apply stores one into the settings, current takes one, and expectValues compares.
 * blockOf builds the expected bytes independently of the code under test, and written returns the
 * bytes that code produces. The fixture puts the built-in values back around its tests, so one
 * test's changes to persisted settings do not reach the next.
 */
#include "ModelTestSupport.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

using S = gcms::GCMSSettings;
using Ranges = std::set<std::pair<float, float>>;

using modeltest::Bytes;

// Every persisted value, as the test sets and compares them.
struct Values {
    double leading[12];
    std::uint32_t resolution, minPeaks;
    double search[6];
    float binWidth;
    bool riWeight, spareFlag, spectralScore;
    double minDistance, maxQuality;
    Ranges ranges;
};

Values builtIn()
{
    return Values{{10.0, -10.0, 20.0, 0.5, 10.0, -5.0, 30.0, 10.0, -5.0, 20.0, 20.0, 1.0},
                  10, 10, {20.0, 0.5, 0.5, 2.0, 0.6, 1.0}, 0.3f, true, true, true, 0.5, 1.0, {}};
}

// The order inside the two arrays must match the pointer arrays in apply; a swap in just one of
// them would store values under the wrong setting.
Values current()
{
    return Values{{S::spare1, S::spare2, S::spare3, S::centroidIntensityFraction, S::spare4, S::spare5,
                   S::spare6, S::derivativeStartThreshold, S::derivativeEndThreshold, S::spare7,
                   S::signalToNoiseThreshold, S::deconvolutionParameter},
                  S::peakMaximumResolution, S::minPeaksPerComponent,
                  {S::riSigma, S::forwardSimilarityWeight, S::reverseSimilarityWeight, S::factor_mz,
                   S::factor_intensity, S::unmatchedPeakWeight},
                  S::librarySearchBinWidth, S::useRIWeight, S::spareFlag, S::useSpectralScore,
                  S::quantIonMinDistance, S::quantIonMaxPeakQuality, S::quantIonExclusionRanges};
}

// Writes just the persisted settings. A test that changes another one has to restore it itself.
void apply(const Values& v)
{
    double* leading[] = {&S::spare1, &S::spare2, &S::spare3, &S::centroidIntensityFraction, &S::spare4,
                         &S::spare5, &S::spare6, &S::derivativeStartThreshold, &S::derivativeEndThreshold,
                         &S::spare7, &S::signalToNoiseThreshold, &S::deconvolutionParameter};
    for (int i = 0; i < 12; ++i)
        *leading[i] = v.leading[i];
    S::peakMaximumResolution = v.resolution;
    S::minPeaksPerComponent = v.minPeaks;
    double* search[] = {&S::riSigma, &S::forwardSimilarityWeight, &S::reverseSimilarityWeight,
                        &S::factor_mz, &S::factor_intensity, &S::unmatchedPeakWeight};
    for (int i = 0; i < 6; ++i)
        *search[i] = v.search[i];
    S::librarySearchBinWidth = v.binWidth;
    S::useRIWeight = v.riWeight;
    S::spareFlag = v.spareFlag;
    S::useSpectralScore = v.spectralScore;
    S::quantIonMinDistance = v.minDistance;
    S::quantIonMaxPeakQuality = v.maxQuality;
    S::quantIonExclusionRanges = v.ranges;
}

// The block as the test expects it, built field by field from `v`.
std::string blockOf(const Values& v, double checksum)
{
    Bytes b;
    for (double d : v.leading)
        b.put<double>(d);
    b.put<std::uint32_t>(v.resolution).put<std::uint32_t>(v.minPeaks);
    for (double d : v.search)
        b.put<double>(d);
    b.put<float>(v.binWidth);
    b.put<std::uint8_t>(v.riWeight ? 1 : 0).put<std::uint8_t>(v.spareFlag ? 1 : 0);
    b.put<std::uint8_t>(v.spectralScore ? 1 : 0);
    b.put<double>(v.minDistance).put<double>(v.maxQuality);
    b.put<std::uint32_t>(static_cast<std::uint32_t>(v.ranges.size()));
    for (const auto& r : v.ranges)
        b.put<float>(r.first).put<float>(r.second);
    b.put<double>(checksum);
    return b.data;
}

// Exact comparison is right even for floating point, because the values are copied as bytes and
// not recalculated.
void expectValues(const Values& expected)
{
    const Values got = current();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(got.leading[i], expected.leading[i]) << "leading setting " << i + 1;
    EXPECT_EQ(got.resolution, expected.resolution);
    EXPECT_EQ(got.minPeaks, expected.minPeaks);
    // The label starts at 15 because twelve leading doubles and the two integers come first in the
    // block.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got.search[i], expected.search[i]) << "search setting " << i + 15;
    EXPECT_EQ(got.binWidth, expected.binWidth);
    EXPECT_EQ(got.riWeight, expected.riWeight);
    EXPECT_EQ(got.spareFlag, expected.spareFlag);
    EXPECT_EQ(got.spectralScore, expected.spectralScore);
    EXPECT_EQ(got.minDistance, expected.minDistance);
    EXPECT_EQ(got.maxQuality, expected.maxQuality);
    EXPECT_EQ(got.ranges, expected.ranges);
}

// A block with every value changed from the built-in ones.
Values changedValues()
{
    // The floating-point values are sums of powers of two, so the checksum is exact in whatever
    // order its terms are added.
    Values v{{1.5, 2.5, 3.5, 0.25, 4.5, 5.5, 6.5, 7.5, -8.5, 9.5, 11.5, 12.5},
             7, 3, {15.5, 0.75, 0.25, 3.0, 0.5, 2.0}, 0.5f, false, false, false, 0.125, 2.5,
             {{50.0f, 60.0f}, {100.0f, 110.0f}}};
    return v;
}

// Covers four terms: spare1, forwardSimilarityWeight, derivativeStartThreshold and the number of
// ranges. The built-in values give 10 + 0.5 + 10 + 0 = 20.5, the changed ones 1.5 + 0.75 + 7.5 + 2
// = 11.75.
double checksumOf(const Values& v)
{
    return v.leading[0] + v.search[1] + v.leading[7] + static_cast<double>(v.ranges.size());
}

std::string written()
{
    std::ostringstream out(std::ios::binary);
    S::write(out);
    return out.str();
}

// Runs f and returns the message of the settings exception it throws.
template <typename F>
std::string settingsFailure(F f)
{
    // The captured stderr text is thrown away; capturing just keeps expected errors out of the
    // test log.
    testing::internal::CaptureStderr();
    std::string message = "<no exception>";
    try {
        f();
    } catch (const gcms::GCMSSettingsException& e) {
        message = e.getMessage();
    }
    testing::internal::GetCapturedStderr();
    return message;
}

void readBlock(const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    S::read(in);
}

std::string tempPath(const std::string& name)
{
    return modeltest::tempPath("settings", name);
}

// Restoring before a test guards against earlier changes, and restoring after it covers settings
// that a refused read has left altered.
class Settings : public testing::Test {
protected:
    void SetUp() override { apply(builtIn()); }
    void TearDown() override { apply(builtIn()); }
};

TEST_F(Settings, BuiltInValuesOfBlockAndOfTheRest)
{
    expectValues(builtIn());
    // These six settings are not part of Values, so SetUp does not write them.
    EXPECT_EQ(S::reducedSearchMinHits, 3);
    EXPECT_EQ(S::reducedSearchFragmentCount, 5);
    EXPECT_EQ(S::sqlSearchMinScore, 0.8);
    EXPECT_TRUE(S::modelPeakFlag);
    EXPECT_TRUE(S::libraryIonExclusionRanges.empty());
    EXPECT_EQ(S::componentIonIntensityFraction, 0.0);
}

TEST_F(Settings, BuiltInBlockIs187BytesEndingIn20point5)
{
    const std::string block = written();
    ASSERT_EQ(block.size(), 187u);
    EXPECT_EQ(block, blockOf(builtIn(), 20.5));
    double tail;
    // Offset 179 is the end of the range count: 96 bytes of leading doubles, 8 of integers, 48 of
    // search doubles, 4 for the bin width, 3 flags, 16 for the quant ion limits and 4 for the
    // count. It is not a multiple of 8, so the double is copied out instead of read through a cast
    // pointer.
    std::memcpy(&tail, block.data() + 179, sizeof(tail));
    EXPECT_EQ(tail, 20.5);
    // Byte 96 is the low byte of peakMaximumResolution, which pins little-endian storage.
    EXPECT_EQ(static_cast<unsigned char>(block[96]), 10u);
    EXPECT_EQ(block.substr(156, 3), std::string("\x01\x01\x01"));
}

// Values outside the block do not enter it.
TEST_F(Settings, UnpersistedSettingsLeaveTheBlockAlone)
{
    S::componentIonIntensityFraction = 0.25;
    S::sqlSearchMinScore = 0.1;
    S::libraryIonExclusionRanges.insert({1.0f, 2.0f});
    EXPECT_EQ(written(), blockOf(builtIn(), 20.5));
    // The fixture does not cover these three, so they are put back by hand.
    S::componentIonIntensityFraction = 0.0;
    S::sqlSearchMinScore = 0.8;
    S::libraryIonExclusionRanges.clear();
}

TEST_F(Settings, WrittenBlockReadsBackEveryValue)
{
    const Values changed = changedValues();
    apply(changed);
    const std::string block = written();
    // Ranges go out in set order, (50, 60) before (100, 110).
    EXPECT_EQ(block.size(), 187u + 16u);
    EXPECT_EQ(block, blockOf(changed, 7.5 + 0.75 + 1.5 + 2.0));

    // Going back to the built-in values first makes sure the comparison sees what readBlock
    // stored.
    apply(builtIn());
    readBlock(block);
    expectValues(changed);
}

TEST_F(Settings, ChangedSpare1IsRefusedButKept)
{
    std::string block = written();
    std::string spare = Bytes().put<double>(11.0).data;
    // spare1 becomes 11, so the terms add up to 21.5 while the stored checksum is still 20.5.
    block.replace(0, 8, spare);
    EXPECT_EQ(settingsFailure([&] { readBlock(block); }), "Invalid file");
    // The new value is in place despite the exception, so a checksum failure does not roll back;
    // callers cannot assume the old settings still hold.
    EXPECT_EQ(S::spare1, 11.0);
}

TEST_F(Settings, UndetectedChangesAreRead)
{
    std::string block = written();
    block[156] = 2;  // useRIWeight: only a byte of 1 is true
    // Offset 104 is the first search double, after 96 bytes of leading doubles and two 4-byte
    // integers.
    block.replace(104, 8, Bytes().put<double>(35.0).data);  // riSigma is not in the checksum
    EXPECT_EQ(settingsFailure([&] { readBlock(block); }), "<no exception>");
    EXPECT_FALSE(S::useRIWeight);
    EXPECT_EQ(S::riSigma, 35.0);
}

TEST_F(Settings, RepeatedRangeIsStoredOnceAndCountsInTheChecksum)
{
    Values v = builtIn();
    v.ranges = {{50.0f, 60.0f}};
    // Values holds a set, which cannot contain the same range twice, so the repeat is spliced in
    // by hand: cut the checksum, raise the count to 2, then append the second copy and a new
    // checksum.
    std::string block = blockOf(v, 0);
    block.resize(block.size() - 8);  // drop checksum
    block.replace(175, 4, Bytes().put<std::uint32_t>(2).data);
    // The checksum is 20.5 + 2, using the count from the block. Counting the stored set would give
    // 21.5 and refuse it.
    block += Bytes().put<float>(50.0f).put<float>(60.0f).put<double>(22.5).data;
    EXPECT_EQ(settingsFailure([&] { readBlock(block); }), "<no exception>");
    EXPECT_EQ(S::quantIonExclusionRanges, (Ranges{{50.0f, 60.0f}}));
}

// A block cut anywhere is refused before any setting changes.
TEST_F(Settings, TruncatedBlockChangesNothing)
{
    const Values changed = changedValues();
    const std::string block = blockOf(changed, checksumOf(changed));
    for (std::size_t length = 0; length < block.size(); ++length) {
        EXPECT_EQ(settingsFailure([&] { readBlock(block.substr(0, length)); }), "Invalid file")
            << "length " << length;
        // ASSERT stops at the first length that alters a setting, since later rounds would start
        // from changed values. The block carries 1.5 for spare1, so a premature store would show
        // here.
        ASSERT_EQ(S::spare1, 10.0) << "length " << length;
        ASSERT_TRUE(S::quantIonExclusionRanges.empty()) << "length " << length;
    }
    expectValues(builtIn());
}

TEST_F(Settings, CorruptRangesAreRefused)
{
    Values v = builtIn();
    std::string block = blockOf(v, 20.5);
    // The count promises billions of ranges, but the 8 checksum bytes are what follows.
    block.replace(175, 4, Bytes().put<std::uint32_t>(0xfffffff0u).data);
    EXPECT_EQ(settingsFailure([&] { readBlock(block); }), "Invalid file");

    v.ranges = {{std::nanf(""), 60.0f}};
    // The checksum 21.5 is correct for one range, so the NaN bound is the reason for the refusal.
    // NaN compares false with everything, which would break the ordering of the set.
    EXPECT_EQ(settingsFailure([&] { readBlock(blockOf(v, 21.5)); }), "Invalid file");
    expectValues(builtIn());
}

TEST_F(Settings, SaveAndLoadFile)
{
    const std::string path = tempPath("block.bin");
    const Values changed = changedValues();
    apply(changed);
    S::save(path.c_str());
    apply(builtIn());
    S::load(path.c_str());
    expectValues(changed);

    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file must hold the bare block, with nothing before or after it.
    EXPECT_EQ(bytes, blockOf(changed, checksumOf(changed)));
    std::remove(path.c_str());
}

TEST_F(Settings, LoadOfMissingFileChangesNothingSilently)
{
    // A value other than the built-in one shows that load neither overwrites nor resets the
    // settings.
    S::spare2 = 42.0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    S::load(tempPath("missing.bin").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(S::spare2, 42.0);
}

TEST_F(Settings, SaveErrorsAreReported)
{
    const std::string noFolder = tempPath("no_such_folder") + "/block.bin";
    // The first path fails on opening; /dev/full opens but refuses the data, so save also has to
    // check the outcome of writing. Both end in the same message.
    EXPECT_EQ(settingsFailure([&] { S::save(noFolder.c_str()); }), "Error writing to file.");
    EXPECT_EQ(settingsFailure([&] { S::save("/dev/full"); }), "Error writing to file.");

    std::ostringstream closed;
    // The stream is already bad before the write, and write reports it with a text different from
    // the one save uses.
    closed.setstate(std::ios_base::badbit);
    EXPECT_EQ(settingsFailure([&] { S::write(closed); }), "Error writing settings.");
}

} // namespace
