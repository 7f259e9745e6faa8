#ifndef GCMS_MODEL_COMPOUNDINTERNALS_H
#define GCMS_MODEL_COMPOUNDINTERNALS_H

// Pieces Compound and LibraryCompound share: the list-file layout (u32
// version, u32 count, records), the hand-over of owned objects to functions
// that take ownership, and the quantification-ion rules. Not part of either
// class's interface.

#include "gcms/model/BinaryIO.h"
#include "gcms/model/Exceptions.h"

#include <cmath>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace gcms {
namespace compoundinternals {

const std::uint32_t currentListVersion = 4;

inline bool acceptedListVersion(std::uint32_t version)
{
    return version >= 2 && version <= 4;
}

inline SpectrumException recordError()
{
    return SpectrumException("Error reading compound.");
}

// For functions that take ownership of raw pointers also when they throw:
// the vector gives up every object first.
template <typename P>
std::vector<P*> releaseAll(std::vector<std::unique_ptr<P> >& owned)
{
    std::vector<P*> raw;
    raw.reserve(owned.size());
    for (auto& p : owned)
        raw.push_back(p.release());
    return raw;
}

// Refused before the first byte, so no list is left that cannot be read back.
template <typename C>
void refuseUnreadableList(const std::vector<C*>& compounds)
{
    for (const C* c : compounds) {
        if (!c)
            throw SpectrumException("Error writing to stream.");
        if (!c->peaksMatchIons())
            throw SpectrumException("Peaks do not match current ions.");
    }
}

// C::write of every compound, after the list header.
template <typename C>
void writeList(const std::vector<C*>& compounds, std::ostream& out)
{
    refuseUnreadableList(compounds);
    try {
        binio::write<std::uint32_t>(out, currentListVersion);
        binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(compounds.size()));
        for (const C* c : compounds)
            c->write(out);
    } catch (const GCMSScanException&) {
        throw SpectrumException("Error writing to stream.");
    }
    if (out.fail() || out.bad())
        throw SpectrumException("Error writing to stream.");
}

template <typename C, typename Stream>
void writeListFile(const std::vector<C*>& compounds, const char* path)
{
    refuseUnreadableList(compounds);
    Stream out(path, std::ios::out);
    if (out.fail() || out.bad())
        throw SpectrumException("Error writing to stream.");
    writeList(compounds, out);
    out.close();
    if (out.fail() || out.bad())
        throw SpectrumException("Error writing to stream.");
}

// `readOne(in, version)` returns a new record the caller owns. A damaged or
// truncated list throws and leaves nothing allocated.
template <typename C, typename ReadOne>
std::vector<C*> readList(std::istream& in, const char* versionMismatch, ReadOne readOne)
{
    const std::uint32_t version = binio::read<std::uint32_t>(in);
    if (!in || !acceptedListVersion(version))
        throw SpectrumException(versionMismatch);
    std::vector<std::unique_ptr<C> > read;
    try {
        std::uint32_t count = 0;
        // Every record holds at least an empty spectrum record.
        if (!binio::readCount(in, count, 36))
            throw recordError();
        read.reserve(binio::boundedReserve(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<C> compound(readOne(in, version));
            read.push_back(std::move(compound));
            if (!in)
                throw recordError();
        }
    } catch (const GCMSScanException&) {
        throw SpectrumException("Error reading compounds...");
    }
    return releaseAll(read);
}

// Whether an ion may join the quantification ions chosen so far: its peak
// quality below the limit, outside every excluded range and at least
// `minDistance` from every ion already chosen.
inline bool quantificationIonAllowed(float ion, double quality, const std::set<std::pair<float, float> >& excluded,
                                     float minDistance, float maxQuality, const std::set<float>& chosen)
{
    if (!(quality < maxQuality))
        return false;
    for (const auto& range : excluded)
        if (range.first <= ion && ion <= range.second)
            return false;
    for (float c : chosen)
        if (std::fabs(c - ion) < minDistance)
            return false;
    return true;
}

} // namespace compoundinternals
} // namespace gcms

#endif
