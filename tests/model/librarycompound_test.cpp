/*
 * Tests how a library compound is built, merged, filtered, centroided and stored. Many cases start
 * from raw(), which builds a compound of one spectrum, and then call addCompound to raise ion
 * frequencies and average intensities. The assertions read the state these merges leave behind:
 * frequency per ion, spectrum count, sources, retention data and peaks. The list tests write
 * records to a gzip file and read them back, or assemble the bytes by hand to get damaged files
 * and older versions. Expected failures are compared by their message through messageOf.
 */
#include "ModelTestSupport.h"

#include "gcms/model/GzStream.h"
#include "gcms/model/LibraryCompound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using gcms::Compound;
using gcms::LibraryCompound;
using gcms::PeakEssential;
using gcms::SpectrumException;

namespace {

typedef Compound<int, float> C;
typedef LibraryCompound<int, float> L;
typedef PeakEssential<float> P;

using modeltest::Bytes;
using modeltest::messageOf;

// Returns a heap object that the tests pass on to setPeaks and do not delete themselves.
P* makePeak(float ion, double integral, double quality = 0.0)
{
    P* p = new P(ion);
    p->setIntegral(integral);
    p->setQuality(quality);
    return p;
}

// A library compound from raw data, with one peak per ion when asked.
std::unique_ptr<L> raw(const std::vector<float>& ions, const std::vector<int>& values,
                       const std::string& source = "run", bool withPeaks = true,
                       const std::vector<double>& integrals = {})
{
    // Tests rely on the fixed retention time of 10 and on a count of one spectrum per call. The
    // source is stored at once, so a later merge appends to a list that already has one entry.
    std::unique_ptr<L> l(new L(10.0, new std::vector<int>(values), new std::vector<float>(ions), 1.0f, source));
    if (withPeaks) {
        std::vector<P*> peaks;
        // When integrals is not empty it must have an entry for each ion, since it is indexed by
        // the ion's position. Left empty, each peak gets an integral of 1, which makes summed
        // integrals equal to the number of merged peaks.
        for (std::size_t i = 0; i < ions.size(); ++i)
            peaks.push_back(makePeak(ions[i], integrals.empty() ? 1.0 : integrals[i]));
        l->setPeaks(peaks);
    }
    return l;
}

using FreeAll = modeltest::FreeAll<L>;

std::string tempPath(const std::string& name)
{
    return modeltest::tempPath("librarycompound", name);
}

void writeGzFile(const std::string& path, const std::string& content)
{
    ogzstream out(path.c_str(), std::ios::out);
    // Unformatted output with an explicit length, because the records contain zero bytes.
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing comes before the check so that errors while flushing the compressed data are noticed
    // too. A failed ASSERT leaves this helper only, not the test that called it.
    out.close();
    ASSERT_TRUE(out.good());
}

} // namespace

TEST(LibraryCompoundConstruction, FromCompoundHoldsPerMilleFromRawDataRawIntensities)
{
    // The strongest ion, 20000, is the reference: 5000 becomes 250 per mille. The value 4 would be
    // 0.2 and is expected as 1, so a very weak ion does not drop to zero.
    C compound(12.0, new std::vector<int>{5000, 20000, 4}, new std::vector<float>{73.0f, 147.0f, 200.0f}, 1.0f);
    compound.setRI(1500.0);
    const L fromCompound(compound, "no source");
    EXPECT_EQ(fromCompound.getIonIntensities(),
              (std::map<float, int>{{73.0f, 250}, {147.0f, 1000}, {200.0f, 1}}));
    EXPECT_EQ(*fromCompound.getValues(), (std::vector<int>{250, 1000, 1}));
    EXPECT_EQ(fromCompound.getIonFrequencies(),
              (std::map<float, unsigned>{{73.0f, 1}, {147.0f, 1}, {200.0f, 1}}));
    EXPECT_EQ(fromCompound.getSpectrumCount(), 1u);
    EXPECT_EQ(fromCompound.getRetentionIndices(), (std::list<double>{1500.0}));
    EXPECT_EQ(fromCompound.getRetentionTimes(), (std::list<double>{12.0}));
    // "no source" is stored but never known.
    EXPECT_EQ(fromCompound.getSources(), (std::list<std::string>{"no source"}));
    EXPECT_FALSE(fromCompound.hasSource("no source"));
    // id from the per-mille values: 12 * 2^31 + 1251
    EXPECT_EQ(fromCompound.getId(), 25769803776LL + 1251);

    // The raw constructor keeps intensities unscaled and records no retention observations, even
    // though it is given a retention time. Sources match by the whole name, so a prefix is not
    // found.
    auto fromRaw = raw({73.0f, 147.0f}, {5000, 20000}, "run1.cdf", false);
    EXPECT_EQ(*fromRaw->getValues(), (std::vector<int>{5000, 20000}));
    EXPECT_TRUE(fromRaw->getRetentionIndices().empty());
    EXPECT_TRUE(fromRaw->getRetentionTimes().empty());
    EXPECT_TRUE(fromRaw->hasSource("run1.cdf"));
    EXPECT_FALSE(fromRaw->hasSource("run1.cd"));
    // Asking for an absent ion raises an error; it does not return a frequency of 0.
    EXPECT_EQ(messageOf([&] { fromRaw->getIonFrequency(74.0f); }),
              "Error getting ion frequency: No such ion.");
}

TEST(LibraryCompoundMerge, NearbyIonsMergeWeightedByFrequency)
{
    // 73.0 seen in three spectra with intensity 1000.
    auto target = raw({73.0f, 147.0f}, {1000, 500}, "a");
    // These two merges raise the frequency of 73 to 3 and its summed integral to 3.0, the weights
    // that the checks below start from.
    target->addCompound(*raw({73.0f, 147.0f}, {1000, 500}, "b"), 0.0001, true);
    target->addCompound(*raw({73.0f, 147.0f}, {1000, 500}, "c"), 0.0001, true);
    ASSERT_EQ(target->getIonFrequency(73.0f), 3u);

    const auto incoming = raw({73.00005f}, {600}, "d", true, {5.0});
    // Each tolerance gets its own copy, so both merges begin with the same frequencies.
    L merged(*target);
    merged.addCompound(*incoming, 0.0001, true);
    // 3/4 * 1000 + 1/4 * 600
    EXPECT_EQ(merged.getIonIntensities(), (std::map<float, int>{{73.0f, 900}, {147.0f, 500}}));
    EXPECT_EQ(merged.getIonFrequency(73.0f), 4u);
    EXPECT_EQ(*merged.getValues(), (std::vector<int>{900, 500}));
    // Integrals are added, not averaged like the intensities. The merged ion keeps the target's
    // m/z of 73.0, and 147, which the incoming spectrum lacks, keeps its 500.
    EXPECT_DOUBLE_EQ(merged.getPeak(73.0f)->getIntegral(), 3.0 + 5.0);
    EXPECT_EQ(merged.getSpectrumCount(), 4u);
    EXPECT_EQ(merged.getSources(), (std::list<std::string>{"a", "b", "c", "d"}));

    L apart(*target);
    // The ions are about 0.00005 apart, which is more than this tolerance, so the incoming ion
    // becomes a new one with frequency 1 and brings its own peak.
    apart.addCompound(*incoming, 0.00001, true);
    EXPECT_EQ(apart.getIonIntensities(),
              (std::map<float, int>{{73.0f, 1000}, {73.00005f, 600}, {147.0f, 500}}));
    EXPECT_EQ(apart.getIonFrequency(73.00005f), 1u);
    EXPECT_DOUBLE_EQ(apart.getPeak(73.00005f)->getIntegral(), 5.0);
    EXPECT_TRUE(apart.peaksMatchIons());

    EXPECT_EQ(target->getWeightedIntensity(3, 1, 1000, 600), 900);
    // Equal weights give 3.5, which is expected to round up to 4.
    EXPECT_EQ(target->getWeightedIntensity(1, 1, 3, 4), 4);
}

TEST(LibraryCompoundMerge, HalfwayIonGoesToTheLowerNeighbour)
{
    struct Case {
        float incoming;
        float mergedInto;
    };
    // The value 100.25 is exactly representable and 0.25 from both ions, so it is a true tie
    // within the tolerance of 0.3. The others have one nearer ion: 100.3 is 0.2 from 100.5, and
    // 99.8 and 100.7 lie outside the pair.
    const Case cases[] = {{100.25f, 100.0f}, {100.3f, 100.5f}, {99.8f, 100.0f}, {100.7f, 100.5f}};
    for (const Case& c : cases) {
        auto target = raw({100.0f, 100.5f}, {100, 200});
        target->addCompound(*raw({c.incoming}, {50}), 0.3, false);
        // A size of 2 shows that the incoming ion was absorbed and not added as a third.
        EXPECT_EQ(target->getIonIntensities().size(), 2u) << c.incoming;
        EXPECT_EQ(target->getIonFrequency(c.mergedInto), 2u) << c.incoming;
    }
}

TEST(LibraryCompoundMerge, RetentionIndicesCountsSourcesAndBinWidth)
{
    auto target = raw({73.0f}, {100}, "a");
    target->addCompound(*raw({73.0f}, {100}, "b"), 0.001, false);
    target->addCompound(*raw({73.0f}, {100}, "c"), 0.001, false);
    // The index is set after the merges, so the target carries 1200 with a weight of three
    // spectra. Merging one spectrum at 1300 gives (3 * 1200 + 1300) / 4 = 1225.
    target->setRI(1200.0);
    auto other = raw({73.0f}, {100}, "d");
    other->setRI(1300.0);
    other->setRT(11.0);
    other->setBinWidth(0.5f);

    L merged(*target);
    merged.addCompound(*other, 0.001, true);
    EXPECT_DOUBLE_EQ(merged.getRI(), 1225.0);
    // Unlike the index, the retention time is not averaged: the target keeps 10 although the other
    // compound has 11.
    EXPECT_DOUBLE_EQ(merged.getRT(), 10.0);
    EXPECT_FLOAT_EQ(merged.getBinWidth(), 0.5f);
    EXPECT_EQ(merged.getSpectrumCount(), 4u);

    L unmerged(*target);
    unmerged.addCompound(*other, 0.001, false);
    // With the third argument false the index stays as it was, even though the other compound has
    // a valid one.
    EXPECT_DOUBLE_EQ(unmerged.getRI(), 1200.0);
    // An index of -1 counts as unknown and must not enter the mean, which would otherwise fall to
    // about 900.
    other->setRI(-1.0);
    L unknown(*target);
    unknown.addCompound(*other, 0.001, true);
    EXPECT_DOUBLE_EQ(unknown.getRI(), 1200.0);

    // Observations are concatenated in merge order.
    C first(5.0, new std::vector<int>{10}, new std::vector<float>{73.0f}, 1.0f);
    first.setRI(900.0);
    C second(6.0, new std::vector<int>{10}, new std::vector<float>{73.0f}, 1.0f);
    second.setRI(950.0);
    L library(first, "one");
    // A plain compound carries no source of its own, so this overload takes the name as a further
    // argument.
    library.addCompound(second, 0.0001, true, "two");
    EXPECT_EQ(library.getRetentionIndices(), (std::list<double>{900.0, 950.0}));
    EXPECT_EQ(library.getRetentionTimes(), (std::list<double>{5.0, 6.0}));
    EXPECT_DOUBLE_EQ(library.getRI(), 925.0);
    EXPECT_EQ(library.getSources(), (std::list<std::string>{"one", "two"}));
}

TEST(LibraryCompoundMerge, MissingPeaks)
{
    // The target lacks the peak of a merged ion: a warning, intensities still merge.
    auto noPeaks = raw({73.0f}, {100}, "a", false);
    testing::internal::CaptureStdout();
    noPeaks->addCompound(*raw({73.0f}, {300}, "b"), 0.001, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning: No peak for ion 73"), std::string::npos);
    // Both sides have frequency 1, so the result is the plain mean of 100 and 300.
    EXPECT_EQ(noPeaks->getIonIntensities().at(73.0f), 200);

    // The other lacks the peak of a new ion: the merge stops, changes stay.
    auto withPeaks = raw({73.0f}, {100}, "a");
    const auto peakless = raw({50.0f, 73.0f}, {10, 100}, "b", false);
    EXPECT_EQ(messageOf([&] { withPeaks->addCompound(*peakless, 0.001, false); }),
              "Error getting peak: No such ion");
    // The source of the failed merge is already recorded, so a caller that catches the error holds
    // a partly merged compound. Ion 50 has not been left behind without a peak, as the next check
    // shows.
    EXPECT_EQ(withPeaks->getSources(), (std::list<std::string>{"a", "b"}));
    EXPECT_TRUE(withPeaks->peaksMatchIons());

    // Neither has peaks: new ions need none.
    auto bare = raw({73.0f}, {100}, "a", false);
    bare->addCompound(*peakless, 0.001, false);
    // The new ion is placed in ascending m/z order, not appended.
    EXPECT_EQ(*bare->getIons(), (std::vector<float>{50.0f, 73.0f}));
    EXPECT_FALSE(bare->hasPeaks());
}

TEST(LibraryCompoundMerge, MergingWithItselfDoublesFrequencies)
{
    auto l = raw({73.0f, 147.0f}, {100, 50}, "a");
    // Source and target are the same object here, so the merge reads data that it is changing.
    // Intensities must stay put, since the mean of 100 and 100 is 100, while the counts go from 1
    // to 2.
    l->addCompound(*l, 0.001, true);
    EXPECT_EQ(l->getIonFrequency(73.0f), 2u);
    EXPECT_EQ(l->getSpectrumCount(), 2u);
    EXPECT_EQ(l->getSources(), (std::list<std::string>{"a", "a"}));
    EXPECT_EQ(*l->getValues(), (std::vector<int>{100, 50}));
}

TEST(LibraryCompoundFrequencies, FilteredSpectrumKeepsFrequentIons)
{
    auto l = raw({50.0f, 60.0f, 70.0f}, {10, 20, 30}, "a", false);
    l->addCompound(*raw({60.0f, 70.0f}, {20, 30}, "b", false), 0.001, false);
    l->addCompound(*raw({70.0f}, {30}, "c", false), 0.001, false);
    l->addCompound(*raw({70.0f}, {30}, "d", false), 0.001, false);
    // Frequencies 1, 2 and 4 of 4 spectra.
    std::unique_ptr<gcms::Spectrum<int, float> > half(l->getFrequencyFilteredSpectrum(0.5));
    EXPECT_EQ(*half->getIons(), (std::vector<float>{60.0f, 70.0f}));
    EXPECT_EQ(*half->getValues(), (std::vector<int>{20, 30}));
    // A limit above 1 excludes even an ion found in all spectra. The result is then an empty
    // spectrum, not a null pointer, and the compound itself keeps its three ions.
    std::unique_ptr<gcms::Spectrum<int, float> > none(l->getFrequencyFilteredSpectrum(1.01));
    EXPECT_TRUE(none->getIons()->empty());
    EXPECT_EQ(l->getIons()->size(), 3u);
}

TEST(LibraryCompoundFrequencies, QuantificationIonsNeedThreeQuartersOfTheSpectra)
{
    const std::vector<float> ions{50.0f, 60.0f, 70.0f, 80.0f};
    auto l = raw(ions, {1, 1, 1, 1}, "a", true, {400, 300, 200, 100});
    // 50 stays in one spectrum of four, 60 and 70 in all, 80 in two.
    l->addCompound(*raw({60.0f, 70.0f, 80.0f}, {1, 1, 1}, "b", true, {300, 200, 100}), 0.001, false);
    l->addCompound(*raw({60.0f, 70.0f}, {1, 1}, "c", true, {300, 200}), 0.001, false);
    l->addCompound(*raw({60.0f, 70.0f}, {1, 1}, "d", true, {300, 200}), 0.001, false);
    // After the merges 60 and 70 have frequency 4 of 4 with integrals 1200 and 800. Ion 50 has the
    // integral 400 but a frequency of 1 of 4, and 80 reaches 2 of 4, so neither qualifies.
    EXPECT_EQ(l->assignQuantificationIons({}, 0.5f, 2, 1.0f), (std::set<float>{60.0f, 70.0f}));
    testing::internal::CaptureStdout();
    // With two qualifying ions for three places the method falls back on integrals: 50 has 400
    // against 200 for 80. The set is filled, yet the warning is still printed.
    const std::set<float> three = l->assignQuantificationIons({}, 0.5f, 3, 1.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    // The third place goes to the largest-integral ion not yet chosen (50: 400).
    EXPECT_EQ(three, (std::set<float>{50.0f, 60.0f, 70.0f}));
    EXPECT_NE(out.find("WARNING: Was not able to assign 3 quantification ions in "
                       "LibraryCompound::assignQuantificationIons()."),
              std::string::npos);
    EXPECT_TRUE(l->assignQuantificationIons({}, 0.5f, 0, 1.0f).empty());
    // Through the settings (and the virtual table of the base).
    const C& base = *l;
    EXPECT_EQ(base.assignQuantificationIons(2), (std::set<float>{60.0f, 70.0f}));
}

TEST(LibraryCompoundAnnotations, KeyedTexts)
{
    auto l = raw({50.0f}, {1}, "a", false);
    l->setAnnotation(2, 1, "second");
    l->setAnnotation(1, 7, "first");
    l->setAnnotation(1, 3);
    EXPECT_EQ(l->getNumberOfAnnotations(), 3u);
    // Positions follow the sorted keys, first number before second, and not the order of
    // insertion: (1, 3), (1, 7), (2, 1).
    EXPECT_EQ(l->getAnnotationKey(0), std::make_pair(std::size_t(1), std::size_t(3)));
    EXPECT_EQ(l->getAnnotationKey(2), std::make_pair(std::size_t(2), std::size_t(1)));
    EXPECT_EQ(messageOf([&] { l->getAnnotationKey(3); }), "ERROR: Index out of range.");
    EXPECT_EQ(l->getAnnotation(std::make_pair(std::size_t(1), std::size_t(7))), "first");
    // An unknown key gives an empty text, so the result alone cannot tell it from an annotation
    // stored empty. A position out of range, by contrast, raises an error.
    EXPECT_EQ(l->getAnnotation(std::make_pair(std::size_t(9), std::size_t(9))), "");
    l->removeAnnotation(1, 7);
    EXPECT_EQ(l->getAnnotationKeys().size(), 2u);
    // Hands the compound its own map; both remaining entries must survive that.
    l->setAnnotations(l->getAnnotations());
    EXPECT_EQ(l->getNumberOfAnnotations(), 2u);
    l->clearAnnotations();
    EXPECT_EQ(l->getNumberOfAnnotations(), 0u);
}

TEST(LibraryCompoundCentroid, FrequencyPerCentroidIsTheLargestOfItsProfileIons)
{
    // The first three ions form one symmetric profile around 100.005, and 200 stands alone. The
    // tolerance of 0.0001 in the merges is far below their spacing of 0.005, so they stay separate
    // and reach the frequencies 1, 3 and 2.
    const std::vector<float> profile{100.0f, 100.005f, 100.01f, 200.0f};
    auto l = raw(profile, {10, 50, 10, 40}, "a", false);
    l->addCompound(*raw({100.005f, 100.01f}, {50, 10}, "b", false), 0.0001, false);
    l->addCompound(*raw({100.005f}, {50}, "c", false), 0.0001, false);
    l->setAnnotation(1, 2, "kept");
    std::unique_ptr<L> centroided(l->getCentroidLibraryCompound());
    ASSERT_EQ(centroided->getIons()->size(), 2u);
    EXPECT_FLOAT_EQ(centroided->getIons()->at(0), 100.005f);
    // The lookup uses the ion as stored, because a computed centroid may differ from 100.005f in
    // its last bits.
    EXPECT_EQ(centroided->getIonFrequency(centroided->getIons()->at(0)), 3u);
    EXPECT_EQ(centroided->getIonFrequency(200.0f), 1u);
    EXPECT_EQ(centroided->getSpectrumCount(), 3u);
    EXPECT_EQ(centroided->getSources(), l->getSources());
    EXPECT_EQ(centroided->getNumberOfAnnotations(), 1u);

    // Already centroided: a copy whose every ion keeps its frequency, so it
    // can still be merged.
    std::unique_ptr<L> again(centroided->getCentroidLibraryCompound());
    ASSERT_EQ(*again->getIons(), *centroided->getIons());
    for (float ion : *again->getIons())
        EXPECT_EQ(again->getIonFrequency(ion), centroided->getIonFrequency(ion));
    again->addCompound(*centroided, 0.001, false);
    EXPECT_EQ(again->getIonFrequency(200.0f), 2u);
}

TEST(LibraryCompoundList, RoundTripKeepsLibraryFields)
{
    C compound(7.5, new std::vector<int>{900, 300}, new std::vector<float>{73.0f, 147.0f}, 1.0f);
    compound.setRI(1100.0);
    compound.setName("alanine 2TMS");
    std::vector<P*> peaks{makePeak(73.0f, 9.0, 0.5), makePeak(147.0f, 3.0, 0.25)};
    compound.setPeaks(peaks);
    L a(compound, "run1");
    // The ion 73.00002 lies within the merge tolerance and joins 73, while 148 is new. The merged
    // compound therefore has the three ions 73, 147 and 148, each with a peak, and 73 has
    // frequency 2.
    C second(7.6, new std::vector<int>{600, 600}, new std::vector<float>{73.00002f, 148.0f}, 1.0f);
    second.setRI(1120.0);
    std::vector<P*> secondPeaks{makePeak(73.00002f, 1.0), makePeak(148.0f, 2.0)};
    second.setPeaks(secondPeaks);
    a.addCompound(second, 0.0001, true, "run2");
    // The first number is 2^32 + 5, so its low 32 bits are 5, the key expected after reading.
    a.setAnnotation(4294967296ull + 5, 3, "wide key");
    a.setAnnotation(1, 2, "");
    auto b = raw({50.0f}, {7}, "no source", false);
    std::vector<L*> list{&a, b.get()};

    const std::string path = tempPath("list.gz");
    L::writeLibraryCompounds(list, path.c_str());
    std::vector<L*> back = L::readLibraryCompounds(path.c_str());
    // Declared before the first ASSERT, which leaves the test early when it fails.
    FreeAll freeBack{back};
    ASSERT_EQ(back.size(), 2u);
    const L& r = *back[0];
    EXPECT_EQ(r.getName(), "alanine 2TMS");
    EXPECT_EQ(*r.getIons(), *a.getIons());
    EXPECT_EQ(*r.getValues(), *a.getValues());
    EXPECT_EQ(r.getIonIntensities(), a.getIonIntensities());
    EXPECT_EQ(r.getIonFrequencies(), a.getIonFrequencies());
    EXPECT_EQ(r.getIonFrequency(73.0f), 2u);
    EXPECT_EQ(r.getSpectrumCount(), 2u);
    EXPECT_EQ(r.getRetentionIndices(), (std::list<double>{1100.0, 1120.0}));
    EXPECT_EQ(r.getSources(), (std::list<std::string>{"run1", "run2"}));
    // Key numbers are stored as their low 32 bits.
    EXPECT_EQ(r.getAnnotations(),
              (L::AnnotationMap{{{1, 2}, ""}, {{5, 3}, "wide key"}}));
    // Only the current retention time comes back as an observation.
    EXPECT_EQ(r.getRetentionTimes(), (std::list<double>{7.5}));
    EXPECT_DOUBLE_EQ(r.getRI(), a.getRI());
    ASSERT_EQ(r.getPeaks().size(), 3u);
    EXPECT_DOUBLE_EQ(r.getPeak(148.0f)->getIntegral(), 2.0);
    EXPECT_EQ(back[1]->getSources(), (std::list<std::string>{"no source"}));
    EXPECT_EQ(*back[1]->getValues(), (std::vector<int>{7}));

    // Writing an empty list replaces the previous file content, so reading gives no compounds and
    // no error.
    L::writeLibraryCompounds(std::vector<L*>(), path.c_str());
    EXPECT_TRUE(L::readLibraryCompounds(path.c_str()).empty());
    std::remove(path.c_str());
}

TEST(LibraryCompoundList, WrongVersionsDamageAndUnwritableCompounds)
{
    auto a = raw({50.0f, 60.0f}, {7, 8}, "x");
    auto b = raw({70.0f}, {9}, "y");
    std::ostringstream recA(std::ios::binary), recB(std::ios::binary), compoundB(std::ios::binary);
    a->write(recA);
    b->write(recB);
    // The qualified call writes just the base part. Its length shows where that part ends inside
    // the full record, which is needed further down to hit the checksum.
    b->C::write(compoundB);
    const std::string ra = recA.str(), rb = recB.str();
    const std::string path = tempPath("damaged.gz");

    // Builds the number byte by byte, lowest first, so 4 becomes 04 00 00 00 on any machine. A
    // list file starts with two such numbers, the version and the record count.
    auto u32 = [](std::uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        return s;
    };

    for (std::uint32_t version : {1u, 5u}) {
        writeGzFile(path, u32(version) + u32(1) + ra);
        EXPECT_EQ(messageOf([&] { L::readLibraryCompounds(path.c_str()); }),
                  "Error reading library-compounds: version mismatch.")
            << version;
    }
    // A missing file fails with the same message as a wrong version, so callers cannot tell the
    // two apart by text.
    EXPECT_EQ(messageOf([&] { L::readLibraryCompounds(tempPath("missing.gz").c_str()); }),
              "Error reading library-compounds: version mismatch.");

    // A broken compound checksum (the last field of the compound part) in the second record.
    std::string badB = rb;
    const std::size_t checksumAt = compoundB.str().size() - 4;
    // Adding 1 changes the byte in every case, even when it wraps around, so the stored checksum
    // cannot match by chance. The first record stays intact, which puts the failure after one
    // successful read.
    badB[checksumAt] = static_cast<char>(badB[checksumAt] + 1);
    writeGzFile(path, u32(4) + u32(2) + ra + badB);
    EXPECT_EQ(messageOf([&] { L::readLibraryCompounds(path.c_str()); }), "Error reading compounds...");

    // Ending inside the library fields of the third of five records.
    const std::string five = u32(4) + u32(5) + ra + rb + ra + rb + ra;
    // The 8 bytes are the version and the count. Cutting 6 bytes off the end of the third record
    // leaves two complete records before the break.
    writeGzFile(path, five.substr(0, 8 + ra.size() + rb.size() + ra.size() - 6));
    EXPECT_EQ(messageOf([&] { L::readLibraryCompounds(path.c_str()); }), "Error reading compounds...");
    // The same bytes uncut are read without error, which ties the failure above to the truncation.
    writeGzFile(path, five);
    std::vector<L*> all = L::readLibraryCompounds(path.c_str());
    FreeAll freeAll{all};
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[4]->getSources(), (std::list<std::string>{"x"}));

    // A library compound whose peaks no longer match its ions is not written.
    auto stale = raw({50.0f, 60.0f}, {7, 8}, "z");
    // Replaces the ions while the peaks for 50 and 60 remain, so 60 has a peak but no ion.
    stale->setData(new std::vector<int>{1}, new std::vector<float>{50.0f});
    std::vector<L*> staleList{stale.get()};
    // The path still holds the five records from above; without removing them, the check for an
    // empty file would say nothing about the failed write.
    std::remove(path.c_str());
    EXPECT_EQ(messageOf([&] { L::writeLibraryCompounds(staleList, path.c_str()); }),
              "Peaks do not match current ions.");
    EXPECT_TRUE(modeltest::readFile(path).empty());
    std::vector<L*> list{a.get()};
    EXPECT_EQ(messageOf([&] {
                  L::writeLibraryCompounds(list, (tempPath("no-such-dir") + "/x.gz").c_str());
              }),
              "Error writing to stream.");
}

TEST(LibraryCompoundList, OlderVersionsCarryPeaksInTheLibraryFieldsAndAnnotationsFromThree)
{
    for (std::uint32_t version : {2u, 3u}) {
        Bytes b;
        b.put<std::uint32_t>(version).put<std::uint32_t>(1);
        // compound part without peaks and without model peak: spectrum of ions 73 and 75
        b.put<std::int32_t>(0).put<double>(3.0).put<double>(800.0).put<float>(1.0f);
        b.put<std::uint32_t>(2).put<float>(73.0f).put<float>(75.0f);
        b.put<std::uint32_t>(2).put<std::int32_t>(1000).put<std::int32_t>(500).put<std::uint32_t>(2);
        b.put<std::uint32_t>(0);
        b.text("old");
        b.put<std::int32_t>(-1).put<std::int32_t>(-1);
        b.put<std::uint32_t>(0).put<std::uint32_t>(0).put<std::uint32_t>(0);
        b.put<double>(0.0).put<std::int64_t>(0).put<std::int64_t>(0).put<std::uint32_t>(0 + 0 + 3 + 0);
        // library fields; the second entry of a repeated ion is ignored
        b.put<std::uint32_t>(3).put<float>(73.0f).put<std::int32_t>(1000).put<float>(75.0f).put<std::int32_t>(500);
        // This repeats ion 73 with intensity 1. The first entry must win, so 1000 is expected
        // below.
        b.put<float>(73.0f).put<std::int32_t>(1);
        // Pairs of ion and frequency: 73 was seen twice and 75 once, which fits the spectrum count
        // of 2 that follows.
        b.put<std::uint32_t>(2).put<float>(73.0f).put<std::uint32_t>(2).put<float>(75.0f).put<std::uint32_t>(1);
        b.put<std::uint32_t>(2);
        b.put<std::uint32_t>(2).put<double>(790.0).put<double>(810.0);
        // peak block in the short description form
        b.put<std::uint32_t>(2);
        // The peaks are stored with 75 before 73, so they must be found by ion and not by
        // position. The integral is twice the ion, which gives 150 for 75.
        for (float ion : {75.0f, 73.0f})
            b.put<float>(ion).put<double>(1.0).put<double>(ion * 2.0).put<double>(0.5).put<double>(9.0)
                .put<std::uint32_t>(1);
        b.put<std::uint32_t>(2).text("a.cdf").text("b.cdf");
        // A version 2 record ends with the sources. Writing the annotation block there as well
        // would leave bytes that its reader does not expect.
        if (version == 3)
            b.put<std::uint32_t>(1).put<std::uint32_t>(7).put<std::uint32_t>(8).text("note");

        const std::string path = tempPath("old.gz");
        writeGzFile(path, b.data);
        testing::internal::CaptureStdout();
        std::vector<L*> list = L::readLibraryCompounds(path.c_str());
        testing::internal::GetCapturedStdout();
        FreeAll freeList{list};
        std::remove(path.c_str());
        ASSERT_EQ(list.size(), 1u) << version;
        const L& l = *list[0];
        EXPECT_EQ(l.getIonIntensities(), (std::map<float, int>{{73.0f, 1000}, {75.0f, 500}}));
        EXPECT_EQ(l.getIonFrequency(73.0f), 2u);
        EXPECT_EQ(l.getSpectrumCount(), 2u);
        // These come from the observation list in the library fields, not from the 800 in the
        // compound part.
        EXPECT_EQ(l.getRetentionIndices(), (std::list<double>{790.0, 810.0}));
        EXPECT_EQ(l.getRetentionTimes(), (std::list<double>{3.0}));
        EXPECT_EQ(l.getSources(), (std::list<std::string>{"a.cdf", "b.cdf"}));
        ASSERT_EQ(l.getPeaks().size(), 2u);
        EXPECT_DOUBLE_EQ(l.getPeak(75.0f)->getIntegral(), 150.0);
        // The compound part was written without a model peak, yet the getter is expected to return
        // an object with ion 0 and not a null pointer.
        EXPECT_EQ(l.getModelPeak()->getIon(), 0);
        EXPECT_EQ(l.getNumberOfAnnotations(), version == 3 ? 1u : 0u);
    }
}
