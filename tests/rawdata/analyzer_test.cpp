// The run analyser on peaks built by hand: which peaks make a component's
// model, which are dropped from its compound (too small an overlap, a fitted
// intensity below 1, exactly 0.9 among them), one peak per ion, integrals,
// bins (flat tops, peaks before the start scan), the peak width estimate,
// the refused parameters, progress and cancelling of the detection over a
// run, and the alignment of maxima. Component peaks are mostly triangles
// K * (0, 1, 2, 1, 0) over scans 48 to 52, so a model of summed triangles
// fits each of them exactly.

#include "gcms/rawdata/GCMSAnalyzer.h"

#include "RunTestSupport.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"
#include "gcms/rawdata/DefaultPeakDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

using gcms::BaselineStatistics;
using gcms::GCMSAnalyzer;
using rawtest::CacheFiles;
using rawtest::messageOf;
using rawtest::stderrOf;
using rawtest::stdoutOf;
using rawtest::TestCache;
typedef gcms::Peak<int, float> PeakType;
typedef gcms::GCMSDiskScan<int, float> DiskScan;

PeakType triangle(float ion, int k, double sharpness, double quality = 0.0)
{
    PeakType p(ion, 48, 52, 50, {0, k, 2 * k, k, 0}, 1.0);
    p.setSharpness(sharpness);
    p.setQuality(quality);
    return p;
}

// A peak whose only value is at `scan`, binned at `position`.
PeakType spike(float ion, unsigned scan, int value, double position)
{
    PeakType p(ion, scan - 1, scan + 1, scan, {0, value, 0}, 1.0);
    p.setInterpolatedMaxScan(position);
    return p;
}

std::vector<double> scaled(double s)
{
    return {0.0, s, 2.0 * s, s, 0.0};
}

// A mode-2 run of 120 scans (RT 100 + s, RI 1000 + 10 s), for the times,
// indices and data mode the deconvolution reads.
class AnalyzerTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestCache c;
        c.mode = 2;
        c.run = BaselineStatistics(5, 1, 0, 0.5, 1000);
        c.calibration = {{100.0, 1000.0}, {200.0, 2000.0}};
        for (unsigned s = 0; s < 120; ++s)
            c.addScan(s, 100.0 + s, 0, {1}, {100.0f});
        c.write(cache.base);
        run.reset(new DiskScan(cache.c_str()));
        analyzer.reset(new GCMSAnalyzer(run.get(), new gcms::DefaultPeakDetector<int, float>()));
    }
    void TearDown() override
    {
        for (auto* c : analyzer->getCompounds())
            delete c;
    }

    // Deconvolves over the whole run and returns the only compound.
    const gcms::Compound<int, float>* single(const std::list<PeakType>& peaks)
    {
        stdoutOf([&] { analyzer->deconvolute(peaks, 120, 0, 1.0); });
        const auto compounds = analyzer->getCompounds();
        EXPECT_EQ(compounds.size(), 1u);
        return compounds.empty() ? nullptr : compounds.front();
    }

    CacheFiles cache{"analyzer"};
    std::unique_ptr<DiskScan> run;
    std::unique_ptr<GCMSAnalyzer> analyzer;
};

TEST_F(AnalyzerTest, TheModelSumsTheSharpestOfTheCleanPeaks)
{
    // Twelve peaks, sharpness 12 down to 1; five have a quality of at most
    // 10 (the 2nd, 4th, 5th, 8th and 10th sharpest). q = trunc(12 / 4) = 3,
    // so the model is the sum of the 2nd, 4th and 5th: K = 64 + 128 + 160.
    std::list<PeakType> peaks;
    const std::set<int> clean = {1, 3, 4, 7, 9};
    for (int i = 0; i < 12; ++i)
        peaks.push_back(triangle(100.0f + i, 32 * (i + 1), 12.0 - i, clean.count(i) ? 5.0 : 20.0));
    const auto* compound = single(peaks);
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->getModelPeak()->getValues(), scaled(352.0));
    EXPECT_EQ(compound->getModelPeak()->getBegin(), 48u);
    EXPECT_EQ(compound->getModelPeak()->getMaxScan(), 50u);
    EXPECT_EQ(compound->getScan(), 50);
    EXPECT_EQ(compound->getRT(), 150.0);
    EXPECT_EQ(compound->getRI(), 1500.0);
    EXPECT_EQ(compound->getBinWidth(), 1.0f);
    ASSERT_EQ(compound->size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // c2 = K / 352; intensity c2 * 704 = 2 K, integral c2 * 4 * 352 = 4 K.
        EXPECT_NEAR(compound->getValues()->at(i), 64 * (i + 1), 1);
        EXPECT_NEAR(compound->getIntegral(100.0f + i, 0.1f), 128.0 * (i + 1), 1e-4);
    }
}

TEST_F(AnalyzerTest, WithoutCleanPeaksTheModelTakesThoseNearlyAsSharpAsTheSharpest)
{
    std::list<PeakType> peaks;
    const double sharpness[] = {10, 9, 8, 7.5, 7, 6, 5, 4, 3, 2};
    for (int i = 0; i < 10; ++i)
        peaks.push_back(triangle(100.0f + i, 10 * (i + 1), sharpness[i], 50.0));
    const gcms::Compound<int, float>* compound = nullptr;
    const std::string out = stdoutOf([&] {
        analyzer->deconvolute(peaks, 120, 0, 1.0);
        compound = analyzer->getCompounds().front();
    });
    EXPECT_NE(out.find("WARNING: Using peak of bad quality for model peak construction..."), std::string::npos);
    // 75 % of 10 admits 9, 8 and 7.5; 7 ends the run.
    EXPECT_EQ(compound->getModelPeak()->getValues(), scaled(10 + 20 + 30 + 40));
}

TEST_F(AnalyzerTest, AModelPeakAddsOnlyTheValuesOfItsOwnScans)
{
    // q = trunc(11 / 4) = 2: the model sums the two sharpest, K = 10 and 20.
    // The sharpest ends at scan 50 although its trace runs on to 52; its
    // values beyond its end are not its own.
    std::list<PeakType> peaks;
    for (int i = 0; i < 11; ++i)
        peaks.push_back(triangle(100.0f + i, 10 * (i + 1), 20.0 - i));
    peaks.front().setEnd(50);
    const gcms::Compound<int, float>* compound = nullptr;
    stderrOf([&] { compound = single(peaks); });
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->getModelPeak()->getValues(), (std::vector<double>{0, 30, 60, 20, 0}));
}

TEST_F(AnalyzerTest, EquallySharpPeaksKeepTheOrderOfDetection)
{
    // One component over two bins: the first four peaks found at 50.0 (bin
    // 500), the other six at 49.9 (bin 499, so first in bin order). q = 2
    // takes the first two found: K = 10 + 20.
    std::list<PeakType> peaks;
    for (int i = 0; i < 10; ++i) {
        peaks.push_back(triangle(100.0f + i, 10 * (i + 1), 5.0));
        if (i >= 4)
            peaks.back().setInterpolatedMaxScan(49.9);
    }
    const auto* compound = single(peaks);
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->getModelPeak()->getValues(), scaled(30.0));
}

TEST_F(AnalyzerTest, AComponentOfNinePeaksIsRejected)
{
    std::list<PeakType> peaks;
    for (int i = 0; i < 9; ++i)
        peaks.push_back(triangle(100.0f + i, 100, 10.0 - i));
    const std::string out = stdoutOf([&] { analyzer->deconvolute(peaks, 120, 0, 1.0); });
    EXPECT_NE(out.find("Rejecting component because only 9 peaks were detected."), std::string::npos);
    EXPECT_TRUE(analyzer->getCompounds().empty());
    ASSERT_EQ(analyzer->getComponents().size(), 1u);
    EXPECT_EQ(analyzer->getComponents().front().peaks.size(), 9u);
}

TEST_F(AnalyzerTest, PeaksThatCannotBeFittedOrAreTooSmallAreDropped)
{
    std::list<PeakType> peaks;
    for (int i = 0; i < 11; ++i)
        peaks.push_back(triangle(100.0f + i, 100, 20.0 - i));
    // Overlaps the model (48 .. 52) on scans 51 and 52 only; binned beside it.
    PeakType edge(200.0f, 51, 60, 51, {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, 1.0);
    edge.setInterpolatedMaxScan(50.1);
    edge.setSharpness(0.5);
    edge.setQuality(50);
    peaks.push_back(edge);
    // Against u = (0, 1, 2, 1, 0) the value a at the apex fits with slope
    // 1.2 a / 2.8, so 6 a / 7 at the apex: 0.857 for a = 1 (dropped), 1.714
    // for a = 2 (kept, truncated to 1).
    for (int a : {1, 2}) {
        PeakType tiny(200.0f + a, 48, 52, 50, {0, 0, a, 0, 0}, 1.0);
        tiny.setSharpness(0.1);
        tiny.setQuality(50);
        peaks.push_back(tiny);
    }
    const gcms::Compound<int, float>* compound = nullptr;
    const std::string err = stderrOf([&] { compound = single(peaks); });
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(err.find("Error during model peak function calculation"), std::string::npos);
    const std::vector<float>& ions = *compound->getIons();
    EXPECT_EQ(std::count(ions.begin(), ions.end(), 200.0f), 0);
    EXPECT_EQ(std::count(ions.begin(), ions.end(), 201.0f), 0);
    ASSERT_EQ(ions.back(), 202.0f);
    EXPECT_EQ(compound->getValues()->back(), 1);
    EXPECT_EQ(ions.size(), 12u);
    EXPECT_EQ(compound->getPeaks().size(), 12u);
}

TEST_F(AnalyzerTest, AFittedIntensityOfNineTenthsIsDropped)
{
    // Twelve hats K * (0, 4, 9, 4, 0) over scans 48 .. 52, the three sharpest
    // with K = 1, 1 and 2: q = trunc(15 / 4) = 3, so the model is
    // (0, 16, 36, 16, 0) with the apex 36. A probe over scans 49 .. 51 is
    // fitted exactly (three scans, three coefficients): c2 = (y1 - (y0 + y2) /
    // 2) / (36 - (16 + 16) / 2), and the intensity is c2 * 36.
    struct Row {
        const char* name;
        std::vector<int> trace;
        double c2;
        int intensity;   // 0: dropped
    };
    const Row rows[] = {
        // 0.025 * 36 is 0.9 in doubles too, not a value just below it.
        {"nine_tenths", {0, 1, 1}, 0.025, 0},
        {"one_and_eight_tenths", {0, 1, 0}, 0.05, 1},
        {"two_and_seven_tenths", {0, 2, 1}, 0.075, 2},
    };
    const int k[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::list<PeakType> peaks;
    for (int i = 0; i < 12; ++i) {
        PeakType p(100.0f + i, 48, 52, 50, {0, 4 * k[i], 9 * k[i], 4 * k[i], 0}, 1.0);
        p.setSharpness(20.0 - i);
        p.setQuality(0.0);
        peaks.push_back(p);
    }
    gcms::ModelPeak model;
    model.first = 48;
    model.last = 52;
    model.apex = 50;
    model.values = {0, 16, 36, 16, 0};
    for (std::size_t r = 0; r < 3; ++r) {
        PeakType probe(200.0f + r, 49, 51, 50, rows[r].trace, 1.0);
        probe.setInterpolatedMaxScan(50.0);
        probe.setSharpness(0.1);
        probe.setQuality(50);
        const std::vector<double> c = analyzer->fitModelPeak(probe, model);
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[2], rows[r].c2) << rows[r].name;
        peaks.push_back(probe);
    }

    const gcms::Compound<int, float>* compound = nullptr;
    const std::string err = stderrOf([&] { compound = single(peaks); });
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->getModelPeak()->getValues(), (std::vector<double>{0, 16, 36, 16, 0}));
    EXPECT_EQ(err, "");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(compound->getValue(100.0f + i), 9 * k[i]) << i;
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(rows[r].name);
        const std::vector<float>& ions = *compound->getIons();
        const auto at = std::find(ions.begin(), ions.end(), 200.0f + r);
        if (rows[r].intensity == 0) {
            EXPECT_EQ(at, ions.end());
        } else {
            ASSERT_NE(at, ions.end());
            EXPECT_EQ(compound->getValues()->at(static_cast<std::size_t>(at - ions.begin())), rows[r].intensity);
        }
    }
}

TEST_F(AnalyzerTest, AnIonKeepsTheIntensityAndPeakOfItsSharperPeak)
{
    std::list<PeakType> peaks;
    for (int i = 0; i < 11; ++i)
        peaks.push_back(triangle(100.0f + i, 64, 20.0 - i));
    // A second, less sharp peak of ion 100 with a larger trace.
    peaks.push_back(triangle(100.0f, 192, 1.0));
    const auto* compound = single(peaks);
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->size(), 11u);
    // Model: the three sharpest, K = 3 * 64. Ion 100: 2 * 64 and 4 * 64.
    EXPECT_NEAR(compound->getValues()->front(), 128, 1);
    EXPECT_NEAR(compound->getIntegral(100.0f, 0.1f), 256.0, 1e-4);
    EXPECT_EQ(compound->getPeak(100.0f)->getSharpness(), 20.0);
}

TEST_F(AnalyzerTest, WithoutTheModelFlagAnIntegralScalesThePeaksOwnTrace)
{
    std::list<PeakType> peaks;
    for (int i = 0; i < 10; ++i)
        peaks.push_back(triangle(100.0f + i, 32 * (i + 1), 20.0 - i));
    struct FlagGuard {
        ~FlagGuard() { gcms::GCMSSettings::modelPeakFlag = true; }
    } guard;
    gcms::GCMSSettings::modelPeakFlag = false;
    const auto* compound = single(peaks);
    ASSERT_NE(compound, nullptr);
    // q = trunc(10 / 4) = 2: model K = 32 + 64 = 96; ion 109 (K = 320): c2 =
    // 320 / 96 times its own trace, 4 * 320 (the model would give 4 * 320).
    EXPECT_NEAR(compound->getIntegral(109.0f, 0.1f), 320.0 / 96.0 * 1280.0, 1e-3);
}

TEST_F(AnalyzerTest, BinsCheckTheirPositions)
{
    // Inside a flat top the parabola has no vertex, so the interpolated
    // maximum is never set; the peak is binned at the middle of the top
    // (47 .. 50: 48.5), not at scan 0 (nor at its maximum, 48).
    PeakType flat(100.0f, 45, 52, 48, {0, 100, 200, 200, 200, 200, 100, 0}, 1.0);
    ASSERT_GT(std::fabs(flat.getInterpolatedMaxScan() - 48.0), 1.0);
    std::list<PeakType> peaks = {flat, spike(101.0f, 10, 50, 10.0)};
    std::string err;
    stdoutOf([&] { err = stderrOf([&] { analyzer->deconvolute(peaks, 120, 30, 1.0); }); });
    // Relative to start scan 30: the flat top at 18.5, the spike before the start.
    EXPECT_EQ(analyzer->getBins().at(185).peaks.size(), 1u);
    EXPECT_EQ(analyzer->getBins().at(185).sum, 200.0);
    EXPECT_NE(err.find("Invalid interpolated max scan: -20\nmax scan: 10\nbegin: 9\nend: 11"), std::string::npos);
    EXPECT_EQ(analyzer->getBins().at(0).peaks.size(), 0u);
}

TEST_F(AnalyzerTest, ComponentsSpanTheFilteredRiseAndItsFlanks)
{
    // 1211 bins, half-width 10. A lone total of 1000 at bin b filters to
    // 1000 * (1.73 / sqrt 10) (1 - t^2) exp(-t^2 / 2), t = 4 (j - b) / 10:
    // above 5 from b - 2 to b + 2, then falling to the lobes' minima at b - 4
    // and b + 4, where the extensions stop. At bin 1200 the copied right edge
    // keeps the filtered series above 5 to the last bin, which ends the search.
    std::list<PeakType> peaks = {spike(100.0f, 50, 1000, 50.0), spike(101.0f, 120, 1000, 120.0)};
    const std::string out = stdoutOf([&] { analyzer->deconvolute(peaks, 120, 0, 1.0); });
    const std::vector<gcms::PeakComponent>& components = analyzer->getComponents();
    ASSERT_EQ(analyzer->getBins().size(), 1211u);
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0].first, 496u);
    EXPECT_EQ(components[0].last, 504u);
    ASSERT_EQ(components[0].peaks.size(), 1u);
    EXPECT_EQ(components[0].peaks[0]->getIon(), 100.0f);
    EXPECT_EQ(components[1].first, 1196u);
    EXPECT_EQ(components[1].last, 1210u);
    ASSERT_EQ(components[1].peaks.size(), 1u);
    EXPECT_EQ(components[1].peaks[0]->getIon(), 101.0f);
    EXPECT_NE(out.find("Rejecting component because only 1 peaks were detected."), std::string::npos);
}

TEST_F(AnalyzerTest, AnEmptyComponentIsSkipped)
{
    // Negative apex values of -1000 at bin 500 and -500 at bin 506 filter to
    // positive lobes; the one right of them, bins 507 .. 517, holds no peak.
    // With a minimum of 0 it is reported and skipped, not built.
    std::list<PeakType> peaks = {spike(100.0f, 50, -1000, 50.0), spike(101.0f, 50, -500, 50.6)};
    analyzer->setMinPeaksPerComponent(0);
    std::string err;
    stdoutOf([&] { err = stderrOf([&] { analyzer->deconvolute(peaks, 120, 0, 1.0); }); });
    const std::vector<gcms::PeakComponent>& components = analyzer->getComponents();
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[2].first, 507u);
    EXPECT_EQ(components[2].last, 517u);
    EXPECT_TRUE(components[2].peaks.empty());
    EXPECT_NE(err.find("No peaks! First bin: 507\n"), std::string::npos);
    EXPECT_EQ(err.find("At least one peak object"), std::string::npos);
}

TEST_F(AnalyzerTest, RefusesAFilterOfNoBins)
{
    std::list<PeakType> peaks;
    for (int i = 0; i < 10; ++i)
        peaks.push_back(triangle(100.0f + i, 100, 20.0 - i));
    stdoutOf([&] { analyzer->deconvolute(peaks, 120, 0, 1.0); });
    ASSERT_EQ(analyzer->getCompounds().size(), 1u);
    for (double parameter : {0.05, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(parameter);
        EXPECT_THROW(analyzer->deconvolute(peaks, 120, 0, parameter), gcms::GCMSAnalyzerException);
        EXPECT_EQ(analyzer->getCompounds().size(), 1u);
        EXPECT_EQ(analyzer->getPeaks().size(), 10u);
    }
}

TEST_F(AnalyzerTest, EstimatesThePeakWidthFromTheStrongestBinPeaks)
{
    // In the bin totals a lone bin makes a peak 4 bins wide, widened to 12;
    // two adjacent bins one of 5, widened to 15.
    const auto twoBins = [](std::list<PeakType>& peaks, unsigned scan, int value) {
        peaks.push_back(spike(100.0f, scan, value, scan));
        peaks.push_back(spike(101.0f, scan, value - 1, scan + 0.1));
    };
    struct Row {
        const char* name;
        std::list<PeakType> peaks;
        double width;
    };
    std::vector<Row> rows(3);
    rows[0] = {"none", {}, 0.0};
    rows[1].name = "one";
    twoBins(rows[1].peaks, 50, 1000);
    rows[1].width = 15.0;
    // Ten apex values: 3 are taken (more than 0.2 * 10), the strongest two
    // bins wide, the next two lone bins; the seven weaker are two bins wide.
    rows[2].name = "ten";
    twoBins(rows[2].peaks, 10, 1000);
    rows[2].peaks.push_back(spike(100.0f, 20, 900, 20.0));
    rows[2].peaks.push_back(spike(100.0f, 30, 800, 30.0));
    for (unsigned i = 0; i < 7; ++i)
        twoBins(rows[2].peaks, 40 + 10 * i, 700 - 100 * static_cast<int>(i));
    rows[2].width = 12.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stdoutOf([&] { analyzer->deconvolute(row.peaks, 120, 0, 1.0); });
        EXPECT_EQ(analyzer->estimatePeakWidth(), row.width);
    }
}

TEST_F(AnalyzerTest, AlignmentChecksItsPeaks)
{
    // Maxima beyond the run's bins, and an ion the run does not list.
    stdoutOf([&] { stderrOf([&] { analyzer->deconvolute({spike(100.0f, 200, 50, 200.0)}, 300, 0, 1.0); }); });
    EXPECT_EQ(messageOf<gcms::GCMSAnalyzerException>([&] { analyzer->reorderPeaks(1.0f, 1.0f); }),
              "Invalid interpolated max scan.");
    stdoutOf([&] {
        analyzer->deconvolute({spike(55.0f, 50, 50, 50.0), spike(100.0f, 50, 50, 50.0)}, 120, 0, 1.0);
    });
    EXPECT_EQ(messageOf<gcms::GCMSAnalyzerException>([&] { analyzer->reorderPeaks(1.0f, 1.0f); }),
              "Unexpected end during ion search.");
}

// A run of `ions` masses without peaks.
void writeFlatRun(const std::string& base, unsigned ions, unsigned mode, double nf)
{
    TestCache c;
    c.mode = mode;
    c.run = BaselineStatistics(20, 4, 0, nf, 1000);
    std::vector<float> masses;
    for (unsigned i = 0; i < ions; ++i)
        masses.push_back(50.0f + i);
    for (unsigned s = 0; s < 20; ++s)
        c.addScan(s, s, 0, std::vector<int>(ions, 20), masses, 0, BaselineStatistics(20, 4, 0, nf, 100));
    c.write(base);
}

TEST(AnalyzerRun, ReportsProgressEveryHundredIonsAndCanBeCancelled)
{
    CacheFiles cache("thousand");
    writeFlatRun(cache.base, 1000, 2, 0.5);
    DiskScan run(cache.c_str());
    GCMSAnalyzer analyzer(&run, new gcms::DefaultPeakDetector<int, float>());
    rawtest::RecordingListener listener;
    analyzer.addProgressListener(&listener);
    bool done = false;
    const std::string out = stdoutOf([&] { done = analyzer.analyze(true, 1.0f, 1.0f); });
    EXPECT_TRUE(done);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    for (std::uint32_t i = 0; i <= 1000; i += 100)
        expected.emplace_back(i, 1000);
    EXPECT_EQ(listener.calls, expected);
    std::size_t lines = 0;
    for (std::size_t at = out.find("Processing ion "); at != std::string::npos; at = out.find("Processing ion ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u);
    EXPECT_NE(out.find("detected 0 peaks..."), std::string::npos);
    // Mode 2 is never reordered.
    EXPECT_EQ(out.find("INFORMATION: Reordering peaks."), std::string::npos);

    rawtest::RecordingListener canceller;
    canceller.cancelAfter = 2;
    analyzer.removeProgressListener(&listener);
    analyzer.addProgressListener(&canceller);
    stdoutOf([&] { done = analyzer.analyze(false, 1.0f, 1.0f); });
    EXPECT_FALSE(done);
    EXPECT_EQ(canceller.calls, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                   {0, 1000}, {100, 1000}, {200, 1000}, {1000, 1000}}));
}

TEST(AnalyzerRun, RefusesARunWhoseNoiseWasNotAnalysed)
{
    struct Row {
        const char* name;
        double nf;
    };
    for (const Row& row : {Row{"zero", 0.0}, Row{"nan", std::numeric_limits<double>::quiet_NaN()}}) {
        SCOPED_TRACE(row.name);
        CacheFiles cache(row.name);
        writeFlatRun(cache.base, 3, 1, row.nf);
        DiskScan run(cache.c_str(), false, true);
        GCMSAnalyzer analyzer(&run, new gcms::DefaultPeakDetector<int, float>());
        EXPECT_THROW(analyzer.analyze(false, 1.0f, 1.0f), gcms::GCMSAnalyzerException);
    }
}

TEST(AnalyzerRun, AlignsTheMaximaOfNeighbouringIons)
{
    // Ions 100 and 101 with Gaussian peaks (sigma 2) at scans 50 and 51: their
    // sum peaks at 50 (equal at 50 and 51, the first counts) with the vertex
    // at 50.5.
    CacheFiles cache("align");
    TestCache c;
    c.mode = 1;
    c.run = BaselineStatistics(0, 1, 0, 0.5, 1000);
    for (unsigned s = 0; s < 100; ++s) {
        const auto g = [s](double centre) {
            return static_cast<int>(std::lround(10000.0 * std::exp(-0.5 * std::pow((s - centre) / 2.0, 2))));
        };
        c.addScan(s, s, 0, {g(50.0), g(51.0)}, {100.0f, 101.0f}, 0, BaselineStatistics(0, 1, 0, 0.5, 100));
    }
    c.write(cache.base);
    DiskScan run(cache.c_str());
    struct Row {
        bool reorder;
        unsigned max100, max101;
        double interpolated100, interpolated101;
    };
    for (const Row& row : {Row{false, 50, 51, 50.0, 51.0}, Row{true, 50, 50, 50.5, 50.5}}) {
        SCOPED_TRACE(row.reorder);
        GCMSAnalyzer analyzer(&run, new gcms::DefaultPeakDetector<int, float>());
        const std::string out = stdoutOf([&] { analyzer.analyze(row.reorder, 2.0f, 1.0f); });
        EXPECT_EQ(out.find("INFORMATION: Reordering peaks.") != std::string::npos, row.reorder);
        const std::list<PeakType> peaks = analyzer.getPeaks();
        ASSERT_EQ(peaks.size(), 2u);
        EXPECT_EQ(peaks.front().getIon(), 100.0f);
        EXPECT_EQ(peaks.front().getMaxScan(), row.max100);
        EXPECT_EQ(peaks.back().getMaxScan(), row.max101);
        EXPECT_NEAR(peaks.front().getInterpolatedMaxScan(), row.interpolated100, 1e-9);
        EXPECT_NEAR(peaks.back().getInterpolatedMaxScan(), row.interpolated101, 1e-9);
    }
}

} // namespace
