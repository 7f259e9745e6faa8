/*
 * Checks the stored form of compounds, one record at a time and as lists with a version and a
 * count in front. Compounds are built in memory, written to a string or a gzip file, read back and
 * compared by a shared helper. Other tests edit the bytes at computed offsets, or build an older
 * record by hand, and then expect either exact fields or an exact error message. The offsets rest
 * on the fixed field order checked by the first test, so a change of layout must be carried
 * through the sums in the later tests too.
 */
#include "ModelTestSupport.h"

#include "gcms/model/Compound.h"
#include "gcms/model/GzStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using gcms::Compound;
using gcms::PeakEssential;
using gcms::SpectrumException;

namespace {

typedef Compound<int, float> C;
typedef PeakEssential<float> P;

using modeltest::Bytes;
using modeltest::fileExists;
using modeltest::makeCompound;
using modeltest::messageOf;

// A compound with every stored field set.
std::unique_ptr<C> richCompound(const std::string& name, double rt)
{
    // The ions here and the ions of the peaks below must stay the same three, since writing
    // refuses a compound whose peaks do not match its ions.
    auto c = makeCompound({73.0f, 147.0f, 221.0f}, {1000, 400, 25}, rt);
    std::vector<P*> peaks;
    const float ions[] = {73.0f, 147.0f, 221.0f};
    for (int i = 0; i < 3; ++i) {
        P* p = new P(ions[i], 10 + i, 20 + i, 15 + i);
        p->setIntegral(100.0 * (i + 1));
        p->setQuality(0.25 * i);
        p->setSignalToNoise(30.0 + i);
        peaks.push_back(p);
    }
    c->setPeaks(peaks);
    // Ion 1 sets this model peak apart from the one with ion 0 that a compound without a stored
    // model peak has after reading. The five values cover scans 0 to 4.
    c->setModelPeak(gcms::Peak<double, short>(1, 0, 4, 2, {0.0, 1.0, 4.0, 1.0, 0.0}, 1.0));
    c->setName(name);
    c->setFeature("class", "silylated");
    // An empty value makes the record hold a string of length 0, which must come back as a present
    // feature.
    c->setFeature("origin", "");
    c->addQuantificationIon(73.0f);
    c->setAutoQuantificationIons({147.0f, 221.0f});
    c->setCentroidCounts(new std::vector<double>{1.0, 2.0, 3.0});
    // An empty vector is not the same as no vector: it is stored with length 0, an absent one with
    // length 0xffffffff. The round trip must keep the two apart.
    c->setCentroidIntegrals(new std::vector<double>());
    c->setDrt(-0.125);
    c->setScan(42);
    c->setRI(1234.5);
    return c;
}

// Compares by value, so the two compounds may hold different vectors and peaks. A failed ASSERT
// returns from this helper alone and the calling test goes on, so callers must not rely on it to
// stop them.
void expectSameStoredFields(const C& a, const C& b)
{
    EXPECT_EQ(a.getName(), b.getName());
    EXPECT_EQ(*a.getIons(), *b.getIons());
    EXPECT_EQ(*a.getValues(), *b.getValues());
    EXPECT_EQ(a.getScan(), b.getScan());
    EXPECT_DOUBLE_EQ(a.getRT(), b.getRT());
    EXPECT_DOUBLE_EQ(a.getRI(), b.getRI());
    EXPECT_EQ(a.getFeatures(), b.getFeatures());
    EXPECT_EQ(a.getUserQuantificationIons(), b.getUserQuantificationIons());
    EXPECT_EQ(a.getAutoQuantificationIons(), b.getAutoQuantificationIons());
    EXPECT_DOUBLE_EQ(a.getDrt(), b.getDrt());
    EXPECT_EQ(a.getId(), b.getId());
    EXPECT_EQ(a.getRelativeIntensities(), b.getRelativeIntensities());
    // Both sides must agree here before the vector of b is dereferenced below.
    ASSERT_EQ(a.isCentroided(), b.isCentroided());
    if (a.getCentroidCounts()) {
        EXPECT_EQ(*a.getCentroidCounts(), *b.getCentroidCounts());
    }
    // Compares presence first, so that null against empty is a failure and not a null dereference.
    ASSERT_EQ(a.getCentroidIntegrals() != nullptr, b.getCentroidIntegrals() != nullptr);
    if (a.getCentroidIntegrals()) {
        EXPECT_EQ(*a.getCentroidIntegrals(), *b.getCentroidIntegrals());
    }
    const auto pa = a.getPeaks();
    const auto pb = b.getPeaks();
    // The loop indexes both lists with the size of the first, so unequal sizes have to stop it.
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i) {
        EXPECT_EQ(pa[i]->getIon(), pb[i]->getIon());
        EXPECT_DOUBLE_EQ(pa[i]->getIntegral(), pb[i]->getIntegral());
        EXPECT_DOUBLE_EQ(pa[i]->getQuality(), pb[i]->getQuality());
        EXPECT_DOUBLE_EQ(pa[i]->getSignalToNoise(), pb[i]->getSignalToNoise());
        EXPECT_EQ(pa[i]->getBegin(), pb[i]->getBegin());
        EXPECT_EQ(pa[i]->getEnd(), pb[i]->getEnd());
        EXPECT_EQ(pa[i]->getMaxScan(), pb[i]->getMaxScan());
    }
    // There is no null check: the list round trip also passes a compound that was given no model
    // peak, and getModelPeak has to return an object for it as well.
    const auto* ma = a.getModelPeak();
    const auto* mb = b.getModelPeak();
    EXPECT_EQ(ma->getIon(), mb->getIon());
    EXPECT_EQ(ma->getBegin(), mb->getBegin());
    EXPECT_EQ(ma->getEnd(), mb->getEnd());
    EXPECT_EQ(ma->getValues(), mb->getValues());
}

std::string tempPath(const std::string& name)
{
    return modeltest::tempPath("compoundlist", name);
}

// Reads four bytes with the lowest first, whatever the byte order of the machine: 01 02 00 00
// gives 0x0201 = 513. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
// An offset too near the end throws from at().
std::uint32_t u32At(const std::string& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return v;
}

// The inverse of u32At: byte i receives bits 8i to 8i + 7. It overwrites in place and never
// changes the length, so later offsets stay valid.
void setU32At(std::string& bytes, std::size_t offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Returns a single record without the eight bytes of version and count that a list puts in front.
std::string recordBytes(const C& c)
{
    std::ostringstream out(std::ios::binary);
    c.write(out);
    return out.str();
}

using FreeAll = modeltest::FreeAll<C>;

} // namespace

TEST(CompoundRecord, MinimalRecordLayout)
{
    auto c = makeCompound({100.0f}, {1000});
    c->setName("x");
    const std::string bytes = recordBytes(*c);
    // spectrum (36 + 8 per ion), peak count, one-point model peak (66 + 8 + 4 + 8 + 4),
    // name, two absent centroid vectors, three empty counts, drt, time stamp, id, checksum
    const std::size_t spectrum = 44, model = 90;
    // The sum is 191 bytes. The name length is at 138, the name at 142, the centroid lengths at
    // 143 and 147, the three counts from 151 and the checksum at 187.
    ASSERT_EQ(bytes.size(), spectrum + 4 + model + 4 + 1 + 4 + 4 + 4 + 4 + 4 + 8 + 8 + 8 + 4);
    EXPECT_EQ(u32At(bytes, spectrum), 0u);
    std::size_t at = spectrum + 4 + model;
    EXPECT_EQ(u32At(bytes, at), 1u);
    EXPECT_EQ(bytes[at + 4], 'x');
    // The length 0xffffffff marks an absent vector, which leaves 0 free for an empty one.
    EXPECT_EQ(u32At(bytes, at + 5), 0xffffffffu);
    EXPECT_EQ(u32At(bytes, at + 9), 0xffffffffu);
    EXPECT_EQ(u32At(bytes, at + 13), 0u);
    EXPECT_EQ(u32At(bytes, at + 17), 0u);
    EXPECT_EQ(u32At(bytes, at + 21), 0u);
    // The checksum adds up counts, not bytes: 0 peaks + 0 features + name length 1 + 0 user
    // quantification ions = 1.
    EXPECT_EQ(u32At(bytes, bytes.size() - 4), 1u);

    std::istringstream in(bytes, std::ios::binary);
    C back;
    // Reading a record without peaks prints a notice to standard output, which is captured here to
    // be checked.
    testing::internal::CaptureStdout();
    back.read(in, 4);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("No peaks during load..."), std::string::npos);
    EXPECT_EQ(back.getName(), "x");
    EXPECT_FALSE(back.isCentroided());
    EXPECT_EQ(back.getCentroidIntegrals(), nullptr);
    EXPECT_EQ(back.getModelPeak()->getIon(), 0);
}

TEST(CompoundRecord, RoundTripKeepsEveryStoredField)
{
    auto c = richCompound("glycine 3TMS", 8.5);
    std::istringstream in(recordBytes(*c), std::ios::binary);
    // The second argument is the format version, which a single record does not carry itself. The
    // caller owns the returned compound.
    std::unique_ptr<C> back(C::readCompound(in, 4));
    expectSameStoredFields(*c, *back);
    // The relative intensities are rebuilt from the spectrum.
    EXPECT_EQ(back->getRelativeIntensities(), (std::vector<int>{1000, 400, 25}));
    EXPECT_TRUE(back->getCentroidIntegrals()->empty());
}

TEST(CompoundRecord, DamagedRecordIsRejectedAndLeavesTheTargetUnchanged)
{
    auto c = richCompound("a", 5.0);
    std::string bytes = recordBytes(*c);
    std::string bad = bytes;
    // The true checksum is 3 peaks + 2 features + name length 1 + 1 user ion = 7, and it becomes
    // 8. The fields before it are intact, so the error comes at the very end of reading. A target
    // that still has its old name and ions then shows that nothing is taken over before the
    // checksum matches.
    setU32At(bad, bad.size() - 4, u32At(bad, bad.size() - 4) + 1);

    auto target = makeCompound({50.0f}, {7});
    target->setName("kept");
    {
        std::istringstream in(bad, std::ios::binary);
        EXPECT_EQ(messageOf([&] { target->read(in, 4); }), "Error reading compound: checksum error.");
    }
    EXPECT_EQ(target->getName(), "kept");
    EXPECT_EQ(*target->getIons(), (std::vector<float>{50.0f}));

    // Cut at several places inside the record.
    for (std::size_t cut : {bytes.size() - 3, bytes.size() - 30, std::size_t(60), std::size_t(10)}) {
        std::istringstream in(bytes.substr(0, cut), std::ios::binary);
        EXPECT_THROW(C::readCompound(in, 4), gcms::GCMSScanException) << "cut at " << cut;
    }
}

TEST(CompoundRecord, CompoundWhosePeaksNoLongerMatchIsNotWritten)
{
    auto c = richCompound("b", 5.0);
    // Keeps its three peaks although the ions change.
    c->setData(new std::vector<int>{5, 6}, new std::vector<float>{73.0f, 147.0f});
    std::ostringstream out(std::ios::binary);
    EXPECT_EQ(messageOf([&] { c->write(out); }), "Peaks do not match current ions.");
    // The match is checked before the first byte goes out, so a refused compound leaves no partial
    // record behind.
    EXPECT_TRUE(out.str().empty());

    std::vector<C*> list{c.get()};
    std::ostringstream listOut(std::ios::binary);
    EXPECT_EQ(messageOf([&] { C::writeCompounds(list, listOut); }), "Peaks do not match current ions.");
    // Not even the version and count may be written, which means the list has to be checked before
    // its header.
    EXPECT_TRUE(listOut.str().empty());
    const std::string path = tempPath("stale.gz");
    // A file left by an earlier run would make the check for absence below fail.
    std::remove(path.c_str());
    EXPECT_EQ(messageOf([&] { C::writeCompounds(list, path.c_str()); }), "Peaks do not match current ions.");
    EXPECT_FALSE(fileExists(path));
}

TEST(CompoundList, RoundTripThroughPlainStreamAndGzipFile)
{
    auto a = richCompound("first", 5.0);
    auto b = makeCompound({50.0f, 51.0f}, {3, 4}, 6.0);
    std::vector<C*> list{a.get(), b.get()};

    std::ostringstream out(std::ios::binary);
    C::writeCompounds(list, out);
    // A list opens with the format version, 4, and then the number of compounds, 2; the records
    // follow from byte 8.
    EXPECT_EQ(u32At(out.str(), 0), 4u);
    EXPECT_EQ(u32At(out.str(), 4), 2u);
    std::istringstream in(out.str(), std::ios::binary);
    std::vector<C*> plain = C::readCompounds(in);
    // The holder is set up before the first ASSERT, since a failed one leaves the test at once.
    FreeAll freePlain{plain};
    ASSERT_EQ(plain.size(), 2u);
    expectSameStoredFields(*a, *plain[0]);
    expectSameStoredFields(*b, *plain[1]);

    const std::string path = tempPath("list.gz");
    C::writeCompounds(list, path.c_str());
    // Looks at the raw bytes because igzstream also reads uncompressed files, so a round trip
    // alone would not prove that the file is compressed. 0x1f 0x8b is the gzip signature.
    std::ifstream raw(path.c_str(), std::ios::binary);
    unsigned char magic[2] = {0, 0};
    raw.read(reinterpret_cast<char*>(magic), 2);
    EXPECT_EQ(magic[0], 0x1f);
    EXPECT_EQ(magic[1], 0x8b);
    std::vector<C*> gz = C::readCompounds(path.c_str());
    FreeAll freeGz{gz};
    ASSERT_EQ(gz.size(), 2u);
    expectSameStoredFields(*a, *gz[0]);
    expectSameStoredFields(*b, *gz[1]);
    std::remove(path.c_str());

    std::ostringstream emptyOut(std::ios::binary);
    C::writeCompounds(std::vector<C*>(), emptyOut);
    // An empty list is still a valid list: version and a count of 0, four bytes each.
    EXPECT_EQ(emptyOut.str().size(), 8u);
    std::istringstream emptyIn(emptyOut.str(), std::ios::binary);
    EXPECT_TRUE(C::readCompounds(emptyIn).empty());
}

TEST(CompoundList, VersionsOutsideTwoToFourAreRejected)
{
    auto a = makeCompound({50.0f}, {3});
    std::vector<C*> list{a.get()};
    std::ostringstream out(std::ios::binary);
    C::writeCompounds(list, out);
    // Takes both neighbours of the accepted range 2 to 4, and 0. The rest of the bytes remains a
    // valid version 4 list, so nothing but the version can cause the error.
    for (std::uint32_t version : {0u, 1u, 5u}) {
        std::string bytes = out.str();
        setU32At(bytes, 0, version);
        std::istringstream in(bytes, std::ios::binary);
        EXPECT_EQ(messageOf([&] { C::readCompounds(in); }), "Error reading compounds: version mismatch.")
            << "version " << version;
    }
    // No version can be read from a file that does not exist, so this gives the same message as a
    // wrong version.
    EXPECT_EQ(messageOf([&] { C::readCompounds(tempPath("missing.gz").c_str()); }),
              "Error reading compounds: version mismatch.");
}

TEST(CompoundList, DamagedOrTruncatedListIsAnErrorWithNothingLeftAllocated)
{
    auto a = richCompound("first", 5.0);
    auto b = richCompound("second", 6.0);
    std::vector<C*> list{a.get(), b.get()};
    std::ostringstream out(std::ios::binary);
    C::writeCompounds(list, out);
    const std::string bytes = out.str();
    // The end of the first record: the eight header bytes plus its own size. A cut 20 bytes later
    // hits the second record after the first was read in full, so a complete compound has to be
    // released on the error path.
    const std::size_t firstEnd = 8 + recordBytes(*a).size();

    std::string brokenChecksum = bytes;
    setU32At(brokenChecksum, bytes.size() - 4, u32At(bytes, bytes.size() - 4) + 1);
    std::string moreThanStored = bytes;
    // Raises the count from 2 to 3, so the reader looks for a third record where the data ends.
    setU32At(moreThanStored, 4, 3);

    // The last case ends inside the count field, before the first record begins.
    const std::string cases[] = {brokenChecksum, bytes.substr(0, firstEnd + 20),
                                 bytes.substr(0, bytes.size() - 1), moreThanStored,
                                 bytes.substr(0, 6)};
    for (const std::string& damaged : cases) {
        std::istringstream in(damaged, std::ios::binary);
        // Damage in a record gives the message of the list reader here, not the checksum message
        // that reading a single compound gives.
        EXPECT_EQ(messageOf([&] { C::readCompounds(in); }), "Error reading compounds...")
            << "length " << damaged.size();
    }

    // The same through a gzip file.
    const std::string path = tempPath("damaged.gz");
    {
        C::writeCompounds(list, path.c_str());
        // The intact file is read first, so that the failure below can come from the cut alone.
        std::vector<C*> ok = C::readCompounds(path.c_str());
        FreeAll freeOk{ok};
        EXPECT_EQ(ok.size(), 2u);
    }
    const std::string gz = modeltest::readFile(path);
    modeltest::writeFile(path, gz.substr(0, gz.size() / 2));
    // Only the type is checked, since how far decompression gets before the cut shows is not fixed
    // here.
    EXPECT_THROW(C::readCompounds(path.c_str()), SpectrumException);
    std::remove(path.c_str());
}

TEST(CompoundList, GzipStringsAndSequencesBeyondSixteenMebibytesAreDamage)
{
    // A gzip stream cannot tell how much it still holds, and a few kilobytes
    // of it can hold a gigabyte: one length field could make a name grow that
    // large. Fields of more than 16 MiB there are damage.
    const std::uint32_t bound = 16u << 20;
    auto c = makeCompound({100.0f}, {1000});
    c->setName("NAME");
    c->setFeature("key", "VALUE");
    c->addQuantificationIon(100.0f);
    std::vector<C*> list{c.get()};
    std::ostringstream out(std::ios::binary);
    C::writeCompounds(list, out);
    const std::string bytes = out.str();

    // The list with one field, found by its stored form, replaced by `field`;
    // the checksum counts the name length and the user ion count.
    auto replaced = [&](const std::string& stored, const std::string& field, std::int64_t checksumChange) {
        const std::size_t at = bytes.find(stored);
        // EXPECT is used because ASSERT needs a function returning void, and this lambda returns a
        // string.
        EXPECT_NE(at, std::string::npos);
        // A second match would mean that the edit might hit another field, so the stored form has
        // to be unique.
        EXPECT_EQ(bytes.find(stored, at + 1), std::string::npos);
        std::string edited = bytes.substr(0, at) + field + bytes.substr(at + stored.size());
        // The list has a single record, so its last four bytes are the checksum of that record.
        const std::size_t sum = edited.size() - 4;
        // Keeps the checksum in step with the edit, so that the length is the one reason left for
        // a refusal. For the 16 MiB name it goes from 4 + 1 feature + 1 ion = 6 to 16777216 + 2 =
        // 16777218.
        setU32At(edited, sum, static_cast<std::uint32_t>(u32At(edited, sum) + checksumChange));
        return edited;
    };
    auto lengthField = [](std::uint32_t n) { return Bytes().put<std::uint32_t>(n).data; };
    auto text = [&](std::uint32_t n, char fill) { return lengthField(n) + std::string(n, fill); };
    const std::string storedName = lengthField(4) + "NAME";
    const std::string storedValue = lengthField(5) + "VALUE";
    // Count 1 and ion 100 alone would also match the spectrum, where the ion list is followed by a
    // value count of 1. The empty automatic ion count and the feature count of 1 after it make the
    // pattern unique.
    const std::string storedIons = Bytes().put<std::uint32_t>(1).put<float>(100.0f).data
                                   + Bytes().put<std::uint32_t>(0).put<std::uint32_t>(1).data;

    // Lists are made one at a time, each when its case is run.
    struct Case {
        const char* what;
        std::function<std::string()> list;
        bool damaged;
    };
    // The first case sits exactly on the bound and must be read; the others go past it. The length
    // 2^32 - 1 comes without text, so it must be refused by its number alone. The feature value
    // changes the checksum by 0, because features are counted but their lengths are not.
    const std::vector<Case> cases = {
        {"name of 16 MiB", [&] { return replaced(storedName, text(bound, 'n'), std::int64_t(bound) - 4); }, false},
        {"name one byte longer",
         [&] { return replaced(storedName, text(bound + 1, 'n'), std::int64_t(bound) + 1 - 4); }, true},
        {"name length 2^32 - 1", [&] { return replaced(storedName, lengthField(0xffffffffu), 0xffffffffu - 4); },
         true},
        {"feature value one byte longer", [&] { return replaced(storedValue, text(bound + 1, 'v'), 0); }, true},
        {"4 Mi + 1 user ions",
         [&] {
             // The bound is in bytes, not in entries: 4194305 ions of four bytes take 16777220
             // bytes, four too many. The checksum counts ions, so it grows by 4194304, from one
             // ion to 4194305.
             return replaced(storedIons,
                             lengthField(bound / 4 + 1) + std::string(bound + 4, '\0')
                                 + Bytes().put<std::uint32_t>(0).put<std::uint32_t>(1).data,
                             bound / 4);
         },
         true},
    };
    const std::string path = tempPath("longfields.gz");
    for (const Case& k : cases) {
        {
            // The block ends before reading starts, which frees the text of more than 16 MiB that
            // most cases build.
            const std::string list = k.list();
            gcms::ogzstream gz(path.c_str());
            gz.write(list.data(), static_cast<std::streamsize>(list.size()));
            gz.close();
            // Checked after close, because a write error may not show before the compressor is
            // flushed.
            ASSERT_TRUE(gz) << k.what;
        }
        if (k.damaged) {
            EXPECT_EQ(messageOf([&] { C::readCompounds(path.c_str()); }), "Error reading compounds...") << k.what;
            continue;
        }
        std::vector<C*> read = C::readCompounds(path.c_str());
        FreeAll freeRead{read};
        ASSERT_EQ(read.size(), 1u) << k.what;
        EXPECT_EQ(read[0]->getName(), std::string(bound, 'n'));
    }
    std::remove(path.c_str());

    // A plain stream tells what it holds: a field it really holds is read.
    std::istringstream plain(cases[1].list(), std::ios::binary);
    std::vector<C*> read = C::readCompounds(plain);
    FreeAll freeRead{read};
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->getName().size(), bound + 1u);
}

TEST(CompoundList, UnwritablePathIsReported)
{
    auto a = makeCompound({50.0f}, {3});
    std::vector<C*> list{a.get()};
    // The parent directory is missing, so opening the file fails before a byte can be written.
    const std::string path = tempPath("no-such-dir") + "/list.gz";
    EXPECT_EQ(messageOf([&] { C::writeCompounds(list, path.c_str()); }), "Error writing to stream.");
}

TEST(CompoundList, VersionThreeHoldsFullPeaksAndNoModelPeak)
{
    // The record is put together by hand, field by field, so the reader is tested against the
    // older layout without a writer for it.
    Bytes b;
    b.put<std::uint32_t>(3).put<std::uint32_t>(1);
    // spectrum: scan 2, RT 4.5, RI -1, bin width 1, ions 73 and 75, values 100 and 50
    b.put<std::int32_t>(2).put<double>(4.5).put<double>(-1).put<float>(1.0f);
    b.put<std::uint32_t>(2).put<float>(73.0f).put<float>(75.0f);
    // The last number is the checksum of the spectrum, 2 ions + 2 values = 4.
    b.put<std::uint32_t>(2).put<std::int32_t>(100).put<std::int32_t>(50).put<std::uint32_t>(2 + 2);
    b.put<std::uint32_t>(2);
    const float ions[] = {73.0f, 75.0f};
    for (int k = 0; k < 2; ++k) {
        // short description: ion, sharpness, integral, quality, sn, count
        b.put<float>(ions[k]).put<double>(1.5).put<double>(250.0 + k).put<double>(0.5).put<double>(12.0);
        b.put<std::uint32_t>(1);
        // begin 10, end 12, maximum 11, interpolated 11.2, four dropped doubles
        b.put<std::uint32_t>(10).put<std::uint32_t>(12).put<std::uint32_t>(11).put<double>(11.2);
        for (int i = 0; i < 4; ++i)
            b.put<double>(0.0);
        // noise factor, trace of three values, three dropped arrays, checksum
        b.put<double>(0.5).put<std::uint32_t>(3).put<std::int32_t>(1).put<std::int32_t>(9).put<std::int32_t>(2);
        b.put<std::uint32_t>(1).put<std::int32_t>(0).put<std::uint32_t>(0).put<std::uint32_t>(0);
        // The checksum of one peak: end 12 + begin 10 + maximum 11 + trace length 3 = 36.
        b.put<std::uint32_t>(12 + 10 + 11 + 3);
    }
    // The name follows the peaks directly, as version 3 has no model peak between them.
    b.text("old");
    // Both centroid vectors are absent: -1 has the same four bytes as the length 0xffffffff.
    b.put<std::int32_t>(-1).put<std::int32_t>(-1);
    // No user ions, then one automatic ion, 73.
    b.put<std::uint32_t>(0).put<std::uint32_t>(1).put<float>(73.0f);
    b.put<std::uint32_t>(0);
    // Drt, time stamp and id. The id is stored as 0 on purpose, since the test expects a computed
    // one after reading.
    b.put<double>(0.0).put<std::int64_t>(0).put<std::int64_t>(0);
    // 2 peaks + 0 features + name length 3 + 0 user ions = 5. The automatic ion is not counted.
    b.put<std::uint32_t>(2 + 0 + 3 + 0);

    std::istringstream in(b.data, std::ios::binary);
    std::vector<C*> list = C::readCompounds(in);
    FreeAll freeList{list};
    ASSERT_EQ(list.size(), 1u);
    const C& c = *list[0];
    EXPECT_EQ(c.getName(), "old");
    EXPECT_EQ(c.getModelPeak()->getIon(), 0);
    EXPECT_EQ(c.getAutoQuantificationIons(), (std::set<float>{73.0f}));
    // id recomputed: 4.5 * 2^31 + 150
    EXPECT_EQ(c.getId(), 9663676416LL + 150);
    ASSERT_EQ(c.getPeaks().size(), 2u);
    // Ion 75 belongs to the second peak, with the integral 250 + 1, so this also shows that peaks
    // are found by ion and not mixed up.
    const P* p = c.getPeak(75.0f);
    EXPECT_DOUBLE_EQ(p->getIntegral(), 251.0);
    EXPECT_DOUBLE_EQ(p->getQuality(), 0.5);
    EXPECT_EQ(p->getBegin(), 10u);
    EXPECT_EQ(p->getEnd(), 12u);
    EXPECT_EQ(p->getMaxScan(), 11u);
    EXPECT_DOUBLE_EQ(p->getInterpolatedMaxScan(), 11.2);
}

TEST(CompoundRecord, DoubleCompoundStoresEightByteIonsAndValues)
{
    typedef Compound<double, double> D;
    D d(2.0, new std::vector<double>{5.5, 2.0}, new std::vector<double>{100.25, 200.5}, 1.0f);
    std::vector<PeakEssential<double>*> peaks{new PeakEssential<double>(100.25),
                                              new PeakEssential<double>(200.5)};
    d.setPeaks(peaks);
    std::ostringstream out(std::ios::binary);
    d.write(out);
    // The spectrum record of two ions is 36 + 16 * 2 bytes; the peak count follows.
    EXPECT_EQ(u32At(out.str(), 68), 2u);
    std::istringstream in(out.str(), std::ios::binary);
    std::unique_ptr<D> back(D::readCompound(in, 4));
    EXPECT_EQ(*back->getIons(), (std::vector<double>{100.25, 200.5}));
    EXPECT_EQ(*back->getValues(), (std::vector<double>{5.5, 2.0}));
    // The largest value, 5.5, becomes 1000 and 2.0 becomes about 363.64. Vectors compare exactly,
    // so the expected value has to be written in an order of operations that rounds the same way.
    EXPECT_EQ(back->getRelativeIntensities(), (std::vector<double>{1000.0, 2.0 / 5.5 * 1000.0}));
    EXPECT_EQ(back->getPeaks().size(), 2u);
    EXPECT_EQ(back->getId(), d.getId());
}

TEST(CompoundRecord, NaNQuantificationIonIsRejected)
{
    auto c = makeCompound({100.0f}, {1000});
    c->setName("x");
    c->addQuantificationIon(73.0f);
    std::string bytes = recordBytes(*c);
    // spectrum 44, peak count 4, model peak 90, name 4 + 1, centroid lengths 8, ion count 4
    const std::size_t ionAt = 44 + 4 + 90 + 5 + 8 + 4;
    float stored;
    // Reads the old ion first, to prove that the offset is right before overwriting it.
    std::memcpy(&stored, bytes.data() + ionAt, 4);
    ASSERT_EQ(stored, 73.0f);
    // This is the bit pattern of a float NaN. The ions go into a std::set, whose ordering breaks
    // with a NaN because it compares false with every number. The checksum counts ions and not
    // their values, so it still matches and cannot be what rejects the record.
    setU32At(bytes, ionAt, 0x7fc00000u);
    std::istringstream in(bytes, std::ios::binary);
    EXPECT_EQ(messageOf([&] { C::readCompound(in, 4); }), "Error reading compound.");
}

TEST(CompoundRecord, RepeatedEntriesCountAsStoredAndKeepTheFirst)
{
    auto c = makeCompound({100.0f}, {1000});
    c->setName("x");
    const std::string written = recordBytes(*c);
    // spectrum 44, peak count 4, model peak 90, name 4 + 1, centroid lengths 8
    const std::size_t quantAt = 44 + 4 + 90 + 5 + 8;
    // Confirms that the tail is cut off exactly at the user ion count, byte 151, before a new one
    // is attached.
    ASSERT_EQ(u32At(written, quantAt), 0u);
    Bytes tail;
    tail.put<std::uint32_t>(2).put<float>(73.0f).put<float>(73.0f);
    tail.put<std::uint32_t>(0);
    tail.put<std::uint32_t>(2).text("k").text("first").text("k").text("second");
    tail.put<double>(0.0).put<std::int64_t>(0).put<std::int64_t>(0);
    // peaks 0 + features 2 + name 1 + user quantification ions 2, as stored
    tail.put<std::uint32_t>(5);
    std::istringstream in(written.substr(0, quantAt) + tail.data, std::ios::binary);
    std::unique_ptr<C> back;
    testing::internal::CaptureStdout();
    // EXPECT lets the test go on after a throw, so the capture of standard output is ended before
    // the pointer is checked. A checksum taken from the containers after loading would be 0 + 1 +
    // 1 + 1 = 3 and would not match the stored 5.
    EXPECT_NO_THROW(back.reset(C::readCompound(in, 4)));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getUserQuantificationIons(), (std::set<float>{73.0f}));
    EXPECT_EQ(back->getFeatures(), (std::map<std::string, std::string>{{"k", "first"}}));
}
