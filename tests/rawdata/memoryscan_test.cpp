// Chromatograms held in memory: what a scan lacking an ion contributes, the
// row checks, the largest signal, baseline correction and new coefficients
// or providers reloading the rows, loading progress, and the memory run
// giving the disk run's chromatograms and noise factor for whole synthetic
// runs in modes 1 and 2, and the disk run's noise factor in modes 0 and 2.

#include "gcms/rawdata/GCMSMemoryScan.h"

#include "RunTestSupport.h"

#include "gcms/model/Exceptions.h"
#include "gcms/rawdata/ChromatogramProvider.h"
#include "gcms/rawdata/DataProvider.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using gcms::BaselineStatistics;
using gcms::ChromatogramProviderException;
using rawtest::CacheFiles;
using rawtest::messageOf;
using rawtest::stdoutOf;
using rawtest::TestCache;
using rawtest::valuesOf;
typedef gcms::GCMSMemoryScan<int, float> MemoryScan;
typedef gcms::GCMSDiskScan<int, float> DiskScan;

// Ion 70 only in scan 1; scan means 3.9, 12.5 and 2.2.
TestCache threeScans()
{
    TestCache c;
    c.mode = 1;
    c.run = BaselineStatistics(5, 1, 0, 0.5, 1000);
    // Each scan carries a mean of its own; the run's mean of 5 appears in no expected
    // chromatogram, so filling or correcting with the wrong one would show.
    c.addScan(0, 1.0, 0, {1, 2}, {60.0f, 80.0f}, 0, BaselineStatistics(3.9, 1, 0, 0.5, 100));
    c.addScan(1, 2.0, 0, {9, 40, 3}, {60.0f, 70.0f, 80.0f}, 0, BaselineStatistics(12.5, 1, 0, 0.5, 100));
    c.addScan(2, 3.0, 0, {2, 1}, {60.0f, 80.0f}, 0, BaselineStatistics(2.2, 1, 0, 0.5, 100));
    return c;
}

TEST(MemoryScan, AScanWithoutTheIonGivesItsBaselineMeanOrZero)
{
    CacheFiles cache("three");
    threeScans().write(cache.base);
    MemoryScan run(cache.c_str());
    // Position 1 is ion 70. Scans 0 and 2 lack it and give their means cut to integers, 3.9 to 3
    // and 2.2 to 2.
    EXPECT_EQ(valuesOf(run.getSIC(1u)), (std::vector<int>{3, 40, 2}));
    EXPECT_EQ(run.getSIC(1u)->getIon(), 70.0);
    EXPECT_EQ(*run.getSIC(1u)->times, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(run.getMaxSignal(), 40);
    // Three ions occupy positions 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(messageOf<ChromatogramProviderException>([&] { run.getSIC(3u); }), "No such index.");

    // Switching the correction reloads the rows with corrected signals.
    run.setBaselineCorrection(true);
    // The mean is cut to an integer before it is subtracted: 40 - 12 = 28, where cutting 40 - 12.5
    // = 27.5 would give 27. A scan without the ion now gives 0 instead of its mean.
    EXPECT_EQ(valuesOf(run.getSIC(1u)), (std::vector<int>{0, 28, 0}));
    EXPECT_EQ(valuesOf(run.getSIC(0u)), (std::vector<int>{-2, -3, 0}));
    EXPECT_EQ(run.getMaxSignal(), 28);
    // The exact-ion form answers from memory too.
    EXPECT_EQ(valuesOf(run.getSIC(70.0)), (std::vector<int>{0, 28, 0}));
}

TEST(MemoryScan, TheLargestSignalIsNeverBelowZero)
{
    CacheFiles cache("low");
    TestCache c;
    c.mode = 2;
    c.run = BaselineStatistics(5, 1, 0, 0.5, 1000);
    c.addScan(0, 1.0, 0, {5, 9}, {60.0f, 61.0f}, 0, BaselineStatistics(10, 1, 0, 0.5, 100));
    c.addScan(1, 2.0, 0, {7, 10}, {60.0f, 61.0f}, 0, BaselineStatistics(10, 1, 0, 0.5, 100));
    c.write(cache.base);
    // The flag turns the correction on from the start. Both means are 10, so the corrected signals
    // are -5, -1, -3 and 0 and the largest is 0.
    MemoryScan run(cache.c_str(), true);
    EXPECT_EQ(run.getMaxSignal(), 0);
    run.setBaselineCorrection(false);
    EXPECT_EQ(run.getMaxSignal(), 10);
}

TEST(MemoryScan, ReportsLoadingEveryTwoHundredScans)
{
    CacheFiles cache("progress");
    TestCache c;
    c.run = BaselineStatistics(5, 1, 0, 0.5, 1000);
    // 601 scans make the last scan, number 600, fall on a multiple of 200, so the count reported
    // last is 600 and not the total 601.
    for (unsigned s = 0; s < 601; ++s)
        c.addScan(s, s, 0, {1}, {50.0f});
    c.write(cache.base);
    rawtest::RecordingListener listener;
    MemoryScan run(cache.c_str(), &listener, false);
    EXPECT_EQ(listener.calls, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                  {0, 601}, {200, 601}, {400, 601}, {600, 601}}));
}

TEST(MemoryScan, AScanMassMissingFromTheIonListIsRefused)
{
    CacheFiles cache("unlisted");
    TestCache c = threeScans();
    c.ions.erase(70.0f);
    c.write(cache.base);
    gcms::DataProvider<int, float> provider(cache.c_str());
    EXPECT_THROW((gcms::ChromatogramProvider<int, float>(cache.c_str(), &provider)), ChromatogramProviderException);
}

TEST(MemoryScan, NewCoefficientsAndProvidersReloadTheRows)
{
    CacheFiles a("coefficients_a"), b("coefficients_b");
    TestCache c = threeScans();
    // Offset 0 and factor 1 leave the masses as they are, so the later change to 0.5 and 1 moves
    // 70 to 0.5 + 1 * 70 = 70.5.
    c.coefficients = {0.0, 1.0};
    c.write(a.base);
    TestCache other = threeScans();
    // The copy keeps the mode and run statistics but drops the scans and ions, so the second cache
    // holds mass 90 alone and no row of the first can pass for one of its own.
    other.entries.clear();
    other.scans.data.clear();
    other.ions.clear();
    for (unsigned s = 0; s < 3; ++s)
        other.addScan(s, 1.0 + s, 0, {int(100 + s)}, {90.0f}, 0, BaselineStatistics(1, 1, 0, 0.5, 100));
    other.write(b.base);

    MemoryScan run(a.c_str());
    run.setCoefficients({0.5, 1.0});
    EXPECT_EQ(run.getSIC(1u)->getIon(), 70.5);
    // Only the masses move; the signals, and the means standing in for the missing ion, stay.
    EXPECT_EQ(valuesOf(run.getSIC(1u)), (std::vector<int>{3, 40, 2}));
    EXPECT_EQ(run.getIons()->at(1), 70.5f);
    // The disk run asks its provider for the corrected masses.
    DiskScan disk(a.c_str());
    disk.setCoefficients({0.5, 1.0});
    EXPECT_EQ(valuesOf(disk.getSIC(70.5)), (std::vector<int>{3, 40, 2}));
    EXPECT_EQ(disk.getSpectrum(1u)->getIons()->at(1), 70.5f);

    run.setDataProvider(new gcms::DataProvider<int, float>(b.c_str()));
    // Rows left over from the first cache would give 1, 9 and 2 here.
    EXPECT_EQ(valuesOf(run.getSIC(0u)), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(run.getSIC(0u)->getIon(), 90.0);
}

// Opens both scans on one cache and compares them position by position, without and with
// correction. A failed ASSERT leaves only this function, not the calling test.
void expectSameChromatograms(const std::string& base)
{
    DiskScan disk(base.c_str());
    MemoryScan memory(base.c_str());
    ASSERT_EQ(disk.getNumberOfIons(), memory.getNumberOfIons());
    // Without ions the loop below would compare nothing and pass.
    ASSERT_GT(disk.getNumberOfIons(), 0u);
    for (bool corrected : {false, true}) {
        SCOPED_TRACE(corrected);
        disk.setBaselineCorrection(corrected);
        memory.setBaselineCorrection(corrected);
        for (unsigned i = 0; i < disk.getNumberOfIons(); ++i) {
            const auto d = disk.getSIC(i);
            const auto m = memory.getSIC(i);
            ASSERT_EQ(*d->values, *m->values) << i;
            ASSERT_EQ(*d->times, *m->times) << i;
            ASSERT_EQ(d->getIon(), m->getIon()) << i;
        }
    }
}

TEST(MemoryScan, GivesTheDiskRunsChromatogramsInModesOneAndTwo)
{
    rawtest::RunParameters p = rawtest::smallRunParameters();
    p.scans = 200;
    p.masses = 30;
    p.compounds = 3;
    const rawtest::SyntheticRun synthetic(p);

    CacheFiles mode2("same_mode2");
    rawtest::writeRun(synthetic, mode2.base, 2);
    stdoutOf([&] { expectSameChromatograms(mode2.base); });

    // Profile scans reduced to their peaks: each scan has masses of its own.
    CacheFiles mode1("same_mode1");
    stdoutOf([&] {
        // The run statistics are computed after the last scan is written and before the writer
        // closes; the cache is read only after that.
        gcms::GCMSDiskScanWriter writer(mode1.c_str(), 1);
        synthetic.writeProfile(writer, 6);
        writer.calculateRunBaselineStatistics();
        writer.close();
    });
    stdoutOf([&] { expectSameChromatograms(mode1.base); });
}

// Mode 0 with scans of two mass sets: the odd scans lack mass 51, so the
// disk run's chromatogram of position 1 mixes 51 and 52 and position 2 cannot
// be read in the odd scans, while memory files every point by its mass.
void writeShiftingPositions(const std::string& base)
{
    TestCache c;
    c.mode = 0;
    for (unsigned s = 0; s < 60; ++s) {
        // The remainder is cast to int before 8 is taken off, since unsigned arithmetic would wrap
        // below zero. The noise depends on s alone, so repeated calls write the same signals: scan
        // 0 gets 100 - 8 = 92, 308 and 484.
        const int noise = static_cast<int>((s * 37) % 17) - 8;
        if (s % 2 == 0)
            c.addScan(s, s, 0, {100 + noise, 300 - noise, 500 + 2 * noise}, {50.0f, 51.0f, 52.0f});
        else
            c.addScan(s, s, 0, {100 - noise, 500 + noise}, {50.0f, 52.0f});
    }
    c.write(base);
}

TEST(MemoryScan, MeasuresMissingNoiseAsTheDiskRunDoes)
{
    const rawtest::SyntheticRun synthetic(rawtest::smallRunParameters());
    struct Row {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    const Row rows[] = {
        {"mode2", [&](const std::string& base) { rawtest::writeRun(synthetic, base, 2); }},
        {"mode0_shifting_positions", writeShiftingPositions},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each run gets its own copy of the cache, so neither can find a noise factor stored by
        // the other, and the two indexes can be compared at the end.
        CacheFiles forDisk(std::string("noise_disk_") + row.name), forMemory(std::string("noise_memory_") + row.name);
        row.write(forDisk.base);
        row.write(forMemory.base);
        double nfDisk = 0, nfMemory = 0;
        stdoutOf([&] { nfDisk = DiskScan(forDisk.c_str()).getNoiseFactor(); });
        const std::string out = stdoutOf([&] { nfMemory = MemoryScan(forMemory.c_str()).getNoiseFactor(); });
        // Both factors start at 0, so without this check two runs that measured nothing would
        // agree.
        EXPECT_GT(nfDisk, 0.0);
        EXPECT_EQ(nfMemory, nfDisk);
        const std::string information = "INFORMATION: Noise was not analyzed before.";
        const std::size_t first = out.find(information);
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(out.find(information, first + 1), std::string::npos);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both index files whole.
        EXPECT_TRUE(rawtest::readFile(forMemory.idx()) == rawtest::readFile(forDisk.idx())) << "the indexes differ";
    }
}

} // namespace
