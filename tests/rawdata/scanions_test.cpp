// Pins down how a result series fills zero integrals from a raw run written
// with the scan-cache writer: the window from the observed retention times
// or indices, the share of samples a series needs, the deconvolved integral
// and the fall-back without components, and that nothing else changes.

#include "RunTestSupport.h"
#include "SeriesTestSupport.h"

#include "gcms/model/RICalculator.h"
#include "gcms/rawdata/GCMSDiskScan.h"
#include "gcms/rawdata/GCMSDiskScanWriter.h"
#include "gcms/rawdata/PeakSelector.h"
#include "gcms/rawdata/ResultSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using gcms::CompoundSeriesException;
using gcms::LibraryHit;
using gcms::ResultSeriesException;
using rawtest::messageOf;
using namespace seriestest;

namespace {

typedef gcms::ResultSeries<int, float> Series;
typedef gcms::GCMSDiskScan<int, float> DiskScan;
typedef gcms::PeakEssential<float> Description;

// 300 scans 500 ms apart from 600000 ms, masses 60 .. 159 on a baseline of
// 20 to 26. Peaks (sigma 2 scans): m/z 73 of height 5000 and m/z 147 of
// 2000 at scan 100 (650000 ms), m/z 91 of 3000 at scan 200, m/z 100 of
// 5000, 3000 and 2000 at scans 100, 110 and 120. m/z 120 is 0 but for bumps
// of height 4 at scans 150 and 160, too small to make a component.
//
// A deconvolution of the peaks selected for an ion bins them from one scan
// before the first maximum to the last, and its filter copies its edge
// values over the first and last scan of that range: the first (or only)
// peak of a selection never starts a component there. A lone peak thus
// gives its stored integral through the fall-back; m/z 100 has components
// at 110 and 120.
const unsigned kScans = 300;
const double kStored73 = 4321.0;
const double kStored147 = 1234.0;
const double kFirstTime = 600000.0;
const double kInterval = 500.0;

double timeOf(double scan)
{
    return kFirstTime + kInterval * scan;
}

int countAt(unsigned scan, unsigned mass)
{
    const auto gauss = [&](double centre, double height) {
        const double z = (scan - centre) / 2.0;
        return height * std::exp(-0.5 * z * z);
    };
    if (mass == 120)
        return int(std::floor(gauss(150, 4) + gauss(160, 4) + 0.5));
    double v = 20 + (scan * 31 + mass * 17) % 7;
    if (mass == 73)
        v += gauss(100, 5000);
    if (mass == 147)
        v += gauss(100, 2000);
    if (mass == 91)
        v += gauss(200, 3000);
    if (mass == 100)
        v += gauss(100, 5000) + gauss(110, 3000) + gauss(120, 2000);
    return int(std::floor(v + 0.5));
}

double traceSum(unsigned mass, unsigned begin, unsigned end)
{
    double sum = 0;
    for (unsigned s = begin; s <= end; ++s)
        sum += countAt(s, mass);
    return sum;
}

// The run's peak descriptions, as a deconvolution of the run would have
// stored them in the run's compounds; their integrals mark the fall-back.
std::unique_ptr<C> runCompound(const std::vector<Description>& peaks)
{
    std::vector<float> ions;
    std::vector<Description*> owned;
    for (const Description& d : peaks) {
        ions.push_back(d.getIon());
        owned.push_back(new Description(d));
    }
    std::unique_ptr<C> c(new C(kFirstTime, new std::vector<int>(ions.size(), 100), new std::vector<float>(ions), 1.0f));
    c->setPeaks(owned);
    return c;
}

Description described(float ion, unsigned begin, unsigned end, unsigned max, double integral)
{
    Description d(ion, begin, end, max);
    d.setIntegral(integral);
    return d;
}

class ScanIons : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cache.reset(new rawtest::CacheFiles("scanions"));
        gcms::GCMSDiskScanWriter writer(cache->c_str(), 0);
        for (unsigned s = 0; s < kScans; ++s) {
            std::vector<float> masses;
            std::vector<int> values;
            for (unsigned m = 60; m < 160; ++m) {
                masses.push_back(float(m));
                values.push_back(countAt(s, m));
            }
            writer.addScan(s, timeOf(s), &masses, &values);
        }
        writer.close();
    }
    static void TearDownTestSuite() { cache.reset(); }

    void SetUp() override
    {
        stdoutOf([&] { run.reset(new DiskScan(cache->c_str())); });
        ASSERT_GT(run->getNoiseFactor(), 0.0);
        found.push_back(runCompound({described(73.0f, 90, 110, 100, kStored73), described(91.0f, 190, 210, 200, 2.0),
                                     described(100.0f, 95, 105, 100, 1.0), described(120.0f, 145, 155, 150, 77.0),
                                     described(147.0f, 90, 110, 100, kStored147)}));
        found.push_back(runCompound({described(100.0f, 105, 115, 110, 2.0), described(120.0f, 155, 165, 160, 55.0)}));
        found.push_back(runCompound({described(100.0f, 115, 125, 120, 3.0)}));
        selector.reset(new gcms::PeakSelector(run.get(), pointers()));
    }

    std::vector<C*> pointers() const
    {
        std::vector<C*> v;
        for (const auto& c : found)
            v.push_back(c.get());
        return v;
    }

    // A target of the given user ions whose sample j holds a compound at
    // times[j] (ms; -1: not found, a null sample) with integrals[j] at every
    // ion, and retention index indices[j] when given.
    void addTarget(const std::string& name, const std::set<float>& ions,
                                                const std::vector<double>& times,
                                                const std::vector<double>& integrals,
                                                const std::vector<double>& indices = {})
    {
        std::vector<float> mz(ions.begin(), ions.end());
        targets.push_back(makeLibraryCompound(*makeCompound(kFirstTime, mz, std::vector<int>(mz.size(), 100), name),
                                              ions));
        LC* target = targets.back().get();
        while (samples.size() < times.size()) {
            samples.emplace_back();
            sampleNames.push_back("s" + std::to_string(sampleNames.size()));
        }
        for (std::size_t j = 0; j < times.size(); ++j) {
            if (times[j] < 0)
                continue;
            std::vector<IonPeak> peaks;
            for (float ion : ions)
                peaks.push_back({ion, 100, integrals[j], 0.1, 50.0});
            sampleCompounds.push_back(makePeakCompound(times[j], peaks, name));
            if (!indices.empty())
                sampleCompounds.back()->setRI(indices[j]);
            samples[j].emplace(target, LibraryHit(sampleCompounds.back().get()));
        }
    }

    // Adds every sample to a new series.
    void build()
    {
        series.reset(new Series(&library, 0.8, true, false));
        for (std::size_t j = 0; j < samples.size(); ++j)
            stdoutOf([&] { series->addSeries(samples[j], {}, sampleNames[j]); });
    }

    const Series::CompoundSeriesType& of(std::size_t target) const
    {
        return series->getCompoundSeries(targets[target].get());
    }

    std::string scan(gcms::PeakSelector& with, const std::string& sample, double width)
    {
        return stdoutOf([&] { series->scanIons(with, sample, width); });
    }
    std::string scan(const std::string& sample, double width) { return scan(*selector, sample, width); }

    static std::unique_ptr<rawtest::CacheFiles> cache;
    std::unique_ptr<DiskScan> run;
    std::vector<std::unique_ptr<C> > found;
    std::unique_ptr<gcms::PeakSelector> selector;
    gcms::LibrarySearch<int, float> library;
    std::vector<std::unique_ptr<LC> > targets;
    std::vector<std::unique_ptr<C> > sampleCompounds;
    std::vector<Series::HitMap> samples;
    std::vector<std::string> sampleNames;
    std::unique_ptr<Series> series;
};

std::unique_ptr<rawtest::CacheFiles> ScanIons::cache;

TEST_F(ScanIons, FillsZerosInsideTheWindowOnly)
{
    // A: found in every sample, but with 0 at m/z 73 in s1. H: not found
    // in s1. F: its peak at scan 200 lies outside its observed window.
    addTarget("A", {73.0f}, {650000.0, 650500.0, 651000.0}, {700.0, 0.0, 800.0});
    addTarget("H", {147.0f}, {650000.0, -1, 650500.0}, {300.0, 0.0, 350.0});
    addTarget("F", {91.0f}, {680000.0, -1, 680000.0}, {10.0, 0.0, 20.0});
    build();

    const std::string out = scan("s1", 0.02);
    EXPECT_EQ(of(0).getIntegrals(73.0f, 1), kStored73);
    EXPECT_EQ(of(1).getIntegrals(147.0f, 1), kStored147);
    EXPECT_EQ(of(2).getIntegrals(91.0f, 1), 0.0);
    EXPECT_NE(out.find("INFORMATION: Found additional information for compound A Ion: 73 Index: 1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("INFORMATION: Found additional information for compound H Ion: 147 Index: 1\n"),
              std::string::npos);
    EXPECT_EQ(out.find("compound F"), std::string::npos);

    // Nothing else moved: other samples, the null sample's other readings.
    EXPECT_EQ(of(0).getIntegrals(73.0f, 0), 700.0);
    EXPECT_EQ(of(0).getIntegrals(73.0f, 2), 800.0);
    EXPECT_EQ(of(1).getIntegrals(147.0f, 2), 350.0);
    EXPECT_EQ(of(1).getPeakQuality(147.0f, 1), -1.0);
    EXPECT_EQ(of(1).getRetentionTime(1), -1.0);
    EXPECT_EQ(of(2).getIntegrals(91.0f, 0), 10.0);

    EXPECT_EQ(messageOf<CompoundSeriesException>([&] { series->scanIons(*selector, "s9", 0.02); }), "No such name");
}

TEST_F(ScanIons, AnIonWithoutObservedTimesKeepsItsZero)
{
    // Found in both samples, at negative times: no window to scan.
    addTarget("A", {73.0f}, {}, {});
    build();
    auto withValue = makePeakCompound(-2.0, {{73.0f, 100, 5.0, 0.1, 50.0}}, "A");
    auto zero = makePeakCompound(-2.0, {{73.0f, 100, 0.0, 0.1, 50.0}}, "A");
    for (const C* c : {withValue.get(), zero.get()}) {
        Series::HitMap hits;
        hits.emplace(targets[0].get(), LibraryHit(const_cast<C*>(c)));
        stdoutOf([&] { series->addSeries(hits, {}, c == zero.get() ? "zero" : "value"); });
    }

    const std::string out = scan("zero", 0.02);
    EXPECT_EQ(of(0).getIntegrals(73.0f, 1), 0.0);
    EXPECT_EQ(of(0).getIntegrals(73.0f, 0), 5.0);
    EXPECT_EQ(out, "");
}

TEST_F(ScanIons, OnlyTheZeroIonOfASampleIsScanned)
{
    addTarget("A", {73.0f, 147.0f}, {650000.0, 650500.0}, {700.0, 123.0});
    build();
    // A null sample s2, then s3 with 0 at m/z 73 and 123 at m/z 147.
    stdoutOf([&] { series->addSeries({}, {}, "s2"); });
    std::vector<IonPeak> peaks{{73.0f, 100, 0.0, 0.1, 50.0}, {147.0f, 100, 123.0, 0.1, 50.0}};
    auto partial = makePeakCompound(650500.0, peaks, "A");
    Series::HitMap hits;
    hits.emplace(targets[0].get(), LibraryHit(partial.get()));
    stdoutOf([&] { series->addSeries(hits, {}, "s3"); });

    scan("s3", 0.02);
    EXPECT_EQ(of(0).getIntegrals(73.0f, 3), kStored73);
    EXPECT_EQ(of(0).getIntegrals(147.0f, 3), 123.0);
    EXPECT_EQ(of(0).getIntegrals(73.0f, 2), 0.0); // another sample
}

TEST_F(ScanIons, ASeriesNeedsValuesInAQuarterOfTheSamples)
{
    struct Case {
        std::size_t samples;
        std::size_t withValue;
        bool scanned;
    };
    // Needed: int(0.25 n + 0.5).
    const Case cases[] = {{1, 0, true}, {4, 0, false}, {4, 1, true}, {6, 1, false}, {6, 2, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.withValue) + " of " + std::to_string(k.samples));
        targets.clear();
        samples.clear();
        sampleNames.clear();
        std::vector<double> integrals(k.samples, 0.0);
        for (std::size_t j = 0; j < k.withValue; ++j)
            integrals[j] = 5.0;
        addTarget("A", {73.0f}, std::vector<double>(k.samples, 650000.0), integrals);
        build();
        const std::string last = sampleNames.back();
        const std::string out = scan(last, 0.02);
        EXPECT_EQ(of(0).getIntegrals(73.0f, k.samples - 1) != 0, k.scanned);
        EXPECT_EQ(out.find("INFORMATION: Skipping this series, because only " + std::to_string(k.withValue)
                           + " samples have an integral!=0.0\n")
                      != std::string::npos,
                  !k.scanned)
            << out;
    }
}

TEST_F(ScanIons, TheTimeWindowIsWidenedByAThousandTimesHalfTheWidth)
{
    // Scan 100 is 650000 ms; 649742 + 10 lies nearer scan 100, 649742 + 5
    // nearer scan 99.
    addTarget("A", {73.0f}, {649742.0, -1}, {700.0, 0.0});
    build();
    Series& s = *series;
    double wide = 0;
    stdoutOf([&] { wide = s.scanIon(*selector, {649742.0}, 73.0f, 20.0, true); });
    EXPECT_EQ(wide, kStored73);
    EXPECT_EQ(s.scanIon(*selector, {649742.0}, 73.0f, 10.0, true), 0.0);
    EXPECT_EQ(s.scanIon(*selector, {}, 73.0f, 1e9, true), 0.0);

    scan("s1", 0.01);
    EXPECT_EQ(of(0).getIntegrals(73.0f, 1), 0.0);
    scan("s1", 0.02);
    EXPECT_GT(of(0).getIntegrals(73.0f, 1), 0.0);

    Series unobserved(&library, 0.8, false, false);
    EXPECT_EQ(messageOf<ResultSeriesException>([&] { unobserved.scanIon(*selector, {650000.0}, 73.0f, 20.0, true); }),
              "Not implemented yet");
}

TEST_F(ScanIons, TheComponentNearestToTheObservationsGivesTheIntegral)
{
    addTarget("B", {100.0f}, {650000.0, -1}, {1.0, 0.0});
    build();
    // Windows of 12 s more on each side hold all three peaks. A one-peak
    // component is its own model: its integral is its trace.
    struct Case {
        const char* why;
        std::vector<double> observed;
        double expected;
    };
    const Case cases[] = {
        {"mean at scan 118", {658000.0, 660000.0}, traceSum(100, 115, 125)},
        {"mean at scan 108", {650000.0, 658000.0}, traceSum(100, 105, 115)},
        {"scan 115, as far from both: the larger integral", {650000.0, 665000.0}, traceSum(100, 105, 115)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        double value = 0;
        const std::string out = stdoutOf([&] { value = series->scanIon(*selector, k.observed, 100.0f, 24000.0, true); });
        EXPECT_NEAR(value, k.expected, 1e-6 * k.expected);
        EXPECT_EQ(out.find("without deconvolution"), std::string::npos) << out;
    }
}

TEST_F(ScanIons, WithoutComponentsTheNearestPeakPerIonCounts)
{
    addTarget("small", {120.0f}, {650000.0, -1}, {1.0, 0.0});
    build();
    // Windows in scans (500 ms each from 600000 ms) and the mean's scan.
    struct Case {
        const char* why;
        std::vector<double> observed;
        double width;
        double expected;
    };
    const Case cases[] = {
        {"both bumps in scans 150 .. 161, mean at scan 156: the one at 160", {677500.0, 678000.0}, 5000.0, 55.0},
        {"scans 147 .. 157 hold the bump at 150 only", {676000.0}, 5000.0, 77.0},
        {"both at distance 5 from scan 155: the first selected", {677500.0}, 6000.0, 77.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        double value = 0;
        const std::string out =
            stdoutOf([&] { value = series->scanIon(*selector, k.observed, 120.0f, k.width, true); });
        EXPECT_EQ(value, k.expected);
        EXPECT_NE(out.find("INFORMATION: Found additional peak areas without deconvolution\n"), std::string::npos)
            << out;
    }
}

TEST_F(ScanIons, IndexModeNeedsACalibrationOfTwoPoints)
{
    // Under the two-point calibration index 1500 is scan 100, where m/z 73
    // and 147 peak, and 1800 is scan 160, where nothing elutes; so is
    // 680000 ms. "T" is observed at the peak by time, "X" by index.
    addTarget("T", {73.0f}, {650000.0, -1, 650000.0}, {700.0, 0.0, 800.0}, {1800.0, -1, 1800.0});
    addTarget("X", {147.0f}, {680000.0, -1, 680000.0}, {300.0, 0.0, 350.0}, {1500.0, -1, 1500.0});
    gcms::RICalculator one("test");
    one.addCalibrationPoint(650000.0, 1500.0);
    gcms::RICalculator two("test");
    two.addCalibrationPoint(600000.0, 1000.0);
    two.addCalibrationPoint(700000.0, 2000.0);
    struct Case {
        const char* why;
        const gcms::RICalculator& calibration;
        double byTime;
        double byIndex;
    };
    const Case cases[] = {
        {"one point: time mode", one, kStored73, 0.0},
        {"two points: index mode", two, 0.0, kStored147},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        build();
        run->setRICalculator(k.calibration);
        scan("s1", 0.02);
        EXPECT_EQ(of(0).getIntegrals(73.0f, 1), k.byTime);
        EXPECT_EQ(of(1).getIntegrals(147.0f, 1), k.byIndex);
    }
}

TEST_F(ScanIons, AScanThatFailsLeavesTheSeriesAsItWas)
{
    // m/z 73 is filled first; then the peak at m/z 130, a damaged
    // description whose maximum lies before its scans, cannot be deconvolved.
    addTarget("A", {73.0f, 130.0f}, {650000.0, 650500.0}, {700.0, 0.0});
    build();
    auto damaged = runCompound({described(130.0f, 120, 125, 100, 9.0)});
    gcms::PeakSelector failing(run.get(), {found[0].get(), damaged.get()});
    EXPECT_ANY_THROW(scan(failing, "s1", 0.02));
    EXPECT_EQ(of(0).getIntegrals(73.0f, 1), 0.0);

    scan("s1", 0.02); // no peak at m/z 130 here
    EXPECT_EQ(of(0).getIntegrals(73.0f, 1), kStored73);
    EXPECT_EQ(of(0).getIntegrals(130.0f, 1), 0.0);
}

} // namespace
