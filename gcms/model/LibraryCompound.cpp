/*
 * Maintains a library entry merged from several spectra: an intensity and a frequency per ion, the
 * number of spectra, and lists of sources, retention data and annotations. During a merge the two
 * ion maps are the primary data; updateCommonSpectrum() rebuilds the inherited spectrum from them
 * and therefore runs last. Frequencies measured against the spectrum count then drive the
 * frequency filter and the choice of quantification ions. Records begin with the base class's part
 * and are read back in the order they were written, with some sections depending on the list
 * version.
 */
#include "gcms/model/LibraryCompound.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/CompoundInternals.h"
#include "gcms/model/GzStream.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>

namespace gcms {

namespace {

// Placeholder for an entry built without a real source; hasSource() does not report it.
const char* const noSource = "no source";

using compoundinternals::recordError;
using compoundinternals::releaseAll;

// Merged intensities are means formed in double; the intensity type is
// integral, so they are rounded half up.
int toIntensity(double x)
{
    // The cast below cuts off the fraction, so adding one half first rounds: 12.4 becomes 12.9 and
    // then 12, while 12.5 becomes 13.0 and then 13.
    x += 0.5;
    // Converting NaN or a value outside the range of int is undefined in C++, so these cases are
    // settled before the cast: NaN gives 0 and values too large or too small give the nearest
    // limit.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

// An ion map in a record: u32 count, then per entry an f32 ion and a field.
template <typename Field, typename Map>
void writeIonEntries(std::ostream& out, const Map& entries)
{
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& entry : entries) {
        binio::write<float>(out, static_cast<float>(entry.first));
        binio::write<Field>(out, static_cast<Field>(entry.second));
    }
}

template <typename Field, typename Map>
void readIonEntries(std::istream& in, Map& entries)
{
    std::uint32_t count = 0;
    // Both field types used in this code have four bytes, so an entry takes 4 + 4 = 8 bytes.
    if (!binio::readCount(in, count, sizeof(float) + sizeof(Field)))
        throw recordError();
    for (std::uint32_t i = 0; i < count; ++i) {
        const float ion = binio::read<float>(in);
        const Field value = binio::read<Field>(in);
        // NaN has no place as a key of an ordered map.
        if (!in || std::isnan(ion))
            throw recordError();
        // emplace() does not overwrite: if an ion occurs twice in a record, the first entry stays
        // and the later one is dropped.
        entries.emplace(static_cast<typename Map::key_type>(ion), static_cast<typename Map::mapped_type>(value));
    }
}

} // namespace

// ---------------------------------------------------------------- lifecycle

template <typename T, typename V>
LibraryCompound<T, V>::LibraryCompound(const Compound<T, V>& compound, const std::string& source)
    : Compound<T, V>(compound), spectrumCount(1)
{
    this->updateId();
    retentionIndices.push_back(this->getRI());
    retentionTimes.push_back(this->getRT());
    sources.push_back(source);
    // The hints only save lookups when ions arrive in ascending order; the resulting maps are the
    // same for any order.
    auto hint = ionIntensities.end();
    auto frequencyHint = ionFrequencies.end();
    for (V ion : *this->getIons()) {
        hint = ionIntensities.emplace_hint(hint, ion, this->getRelativeIntensity(ion));
        // Inserts a zero only for a new ion and then counts. An ion listed twice ends with
        // frequency 2, while ionIntensities keeps its first value.
        frequencyHint = ionFrequencies.emplace_hint(frequencyHint, ion, 0u);
        ++frequencyHint->second;
    }
    // Puts the relative intensities gathered above into the inherited spectrum. The empty vector
    // means there are no new peaks to hand over.
    updateCommonSpectrum(std::vector<PeakType*>());
}

// Stores the intensities as given, not relative ones. Values and ions are paired by position, so
// there must be at least as many values as ions.
template <typename T, typename V>
LibraryCompound<T, V>::LibraryCompound(double rt, std::vector<T>* values, std::vector<V>* ions,
                                       float binWidth, const std::string& source)
    : Compound<T, V>(rt, values, ions, binWidth), spectrumCount(1)
{
    sources.push_back(source);
    const std::vector<V>& ionv = *this->getIons();
    const std::vector<T>& valv = *this->getValues();
    auto hint = ionIntensities.end();
    auto frequencyHint = ionFrequencies.end();
    for (std::size_t i = 0; i < ionv.size(); ++i) {
        hint = ionIntensities.emplace_hint(hint, ionv[i], valv[i]);
        frequencyHint = ionFrequencies.emplace_hint(frequencyHint, ionv[i], 0u);
        ++frequencyHint->second;
    }
}

// An empty entry of zero spectra, the starting point that readLibraryCompound() fills.
template <typename T, typename V>
LibraryCompound<T, V>::LibraryCompound() : Compound<T, V>(), spectrumCount(0)
{
}

template <typename T, typename V>
LibraryCompound<T, V>::LibraryCompound(const LibraryCompound& other)
    : Compound<T, V>(other), spectrumCount(0)
{
    copyLibraryFieldsFrom(other);
}

template <typename T, typename V>
LibraryCompound<T, V>& LibraryCompound<T, V>::operator=(const LibraryCompound& other)
{
    if (this == &other)
        return *this;
    Compound<T, V>::operator=(other);
    copyLibraryFieldsFrom(other);
    return *this;
}

template <typename T, typename V>
LibraryCompound<T, V>::~LibraryCompound()
{
}

// Shared by the copy constructor and the assignment. A new library field has to be added here too,
// or copies silently lose it.
template <typename T, typename V>
void LibraryCompound<T, V>::copyLibraryFieldsFrom(const LibraryCompound& other)
{
    spectrumCount = other.spectrumCount;
    ionIntensities = other.ionIntensities;
    ionFrequencies = other.ionFrequencies;
    sources = other.sources;
    retentionIndices = other.retentionIndices;
    retentionTimes = other.retentionTimes;
    annotations = other.annotations;
}

// ------------------------------------------------------------------ merging

template <typename T, typename V>
void LibraryCompound<T, V>::addCompound(const Compound<T, V>& compound, double tolerance,
                                        bool mergeRI, const std::string& source)
{
    // Wrapped as an entry of one spectrum, so the merge below has frequencies and a spectrum count
    // to weigh it by.
    const LibraryCompound temporary(compound, source);
    addCompound(temporary, tolerance, mergeRI);
}

// Each incoming ion either joins the nearest stored ion within the tolerance or becomes a new one.
// Ions added on the way are candidates for those that follow: with tolerance 0.3, an empty entry
// takes 100.0 as new and then merges 100.2 into it.
template <typename T, typename V>
void LibraryCompound<T, V>::addCompound(const LibraryCompound& other, double tolerance, bool mergeRI)
{
    if (&other == this) {
        // Merging into itself would walk containers while they grow.
        const LibraryCompound copy(other);
        addCompound(copy, tolerance, mergeRI);
        return;
    }
    // Appended without looking for duplicates, so a source merged twice is listed twice.
    sources.insert(sources.end(), other.sources.begin(), other.sources.end());

    // Two compounds without any peak have none to carry over for new ions.
    const bool peaksToCollect = this->hasPeaks() || other.hasPeaks();
    std::vector<std::unique_ptr<PeakType> > collected;
    for (const auto& entry : other.ionIntensities) {
        const V x = entry.first;
        const T vOther = entry.second;
        typename std::map<V, T>::iterator g = ionIntensities.end();
        if (!ionIntensities.empty()) {
            // Finds the first stored ion not below x; the nearest is this one or its predecessor.
            // With 100.0 and 101.0 stored, x = 100.4 gives da = 0.6 and dl = 0.4, so g points to
            // 100.0. A tie goes to the lower ion, and past the last ion only the predecessor is
            // left.
            auto a = ionIntensities.lower_bound(x);
            if (a == ionIntensities.end()) {
                g = std::prev(a);
            } else if (a->first == x || a == ionIntensities.begin()) {
                g = a;
            } else {
                auto lower = std::prev(a);
                const float da = std::fabs(static_cast<float>(a->first - x));
                const float dl = std::fabs(static_cast<float>(x - lower->first));
                g = da < dl ? a : lower;
            }
        }
        // g is still end() here only when the map is empty. The tolerance is inclusive, and an ion
        // stored as 0 is not accepted as a merge target.
        if (g != ionIntensities.end()
            && std::fabs(static_cast<double>(g->first) - static_cast<double>(x)) <= tolerance
            && g->first != 0) {
            const unsigned int fThis = getIonFrequency(g->first);
            const unsigned int fOther = other.getIonFrequency(x);
            g->second = getWeightedIntensity(fThis, fOther, g->second, vOther);
            // Only the frequency and the intensity change. The stored ion keeps its key, so its
            // position does not drift as more spectra are merged.
            ionFrequencies[g->first] = fThis + fOther;
            // A SpectrumException from here is only reported: intensity and frequency are already
            // merged, and the remaining ions still have to follow.
            try {
                *this->getPeak(g->first) += *other.getPeak(x);
            } catch (const SpectrumException&) {
                std::cout << "Warning: No peak for ion " << static_cast<double>(x) << std::endl;
            }
        } else {
            const unsigned int fOther = other.getIonFrequency(x);
            // A copy, because the other compound keeps its own peaks. It is fetched before the
            // maps change, so a throw here leaves no half-entered ion, and the owner frees it if a
            // later step throws.
            std::unique_ptr<PeakType> peak;
            if (peaksToCollect)
                peak.reset(new PeakType(*other.getPeak(x)));
            ionIntensities[x] = vOther;
            ionFrequencies[x] = fOther;
            if (peak)
                collected.push_back(std::move(peak));
        }
    }

    // The finer of the two bin widths wins.
    if (other.getBinWidth() < this->getBinWidth())
        this->setBinWidth(other.getBinWidth());
    retentionIndices.insert(retentionIndices.end(), other.retentionIndices.begin(),
                            other.retentionIndices.end());
    retentionTimes.insert(retentionTimes.end(), other.retentionTimes.begin(),
                          other.retentionTimes.end());

    // Averages the retention index by number of spectra: 3 spectra at 1000 and 1 at 1040 give 0.75
    // * 1000 + 0.25 * 1040 = 1010. A negative index on either side leaves the current one
    // unchanged. This has to come before spectrumCount takes the sum, since the old count is the
    // weight.
    const double riThis = this->getRI();
    const double riOther = other.getRI();
    const std::size_t countSum = spectrumCount + other.spectrumCount;
    if (mergeRI && riThis >= 0 && riOther >= 0 && countSum > 0) {
        const double n = static_cast<double>(countSum);
        this->setRI(static_cast<double>(spectrumCount) / n * riThis
                    + static_cast<double>(other.spectrumCount) / n * riOther);
    }
    spectrumCount = countSum;

    // Comes last because it rebuilds the spectrum from the finished maps. The collected peaks pass
    // to the callee, which takes them into owners of its own.
    updateCommonSpectrum(releaseAll(collected));
}

// Mean of two intensities weighted by how often each ion was seen. Frequencies 2 and 1 with
// intensities 100 and 51 give 66.67 + 17 = 83.67, rounded to 84.
template <typename T, typename V>
int LibraryCompound<T, V>::getWeightedIntensity(const unsigned int& frequencyA,
                                                const unsigned int& frequencyB,
                                                const int& intensityA, const int& intensityB) const
{
    const unsigned int sum = frequencyA + frequencyB;
    // With both frequencies 0 the weights would be 0 / 0, so the plain mean is used.
    if (sum == 0)
        return toIntensity(0.5 * intensityA + 0.5 * intensityB);
    const double n = static_cast<double>(sum);
    return toIntensity(frequencyA / n * intensityA + frequencyB / n * intensityB);
}

// Replaces the inherited values and ions with the contents of ionIntensities, in ascending ion
// order, and then hands over the peaks of newly added ions. It takes ownership of newPeaks.
template <typename T, typename V>
void LibraryCompound<T, V>::updateCommonSpectrum(std::vector<PeakType*> newPeaks)
{
    // The pointers get owners before anything below can throw, such as the missing-frequency
    // check.
    std::vector<std::unique_ptr<PeakType> > owned;
    owned.reserve(newPeaks.size());
    for (PeakType* p : newPeaks)
        owned.push_back(std::unique_ptr<PeakType>(p));

    std::unique_ptr<std::vector<T> > values(new std::vector<T>());
    std::unique_ptr<std::vector<V> > ions(new std::vector<V>());
    values->reserve(ionIntensities.size());
    ions->reserve(ionIntensities.size());
    for (const auto& entry : ionIntensities) {
        // Both maps must hold the same ion. The check runs before setData(), so a missing
        // frequency leaves the inherited spectrum untouched.
        if (ionFrequencies.find(entry.first) == ionFrequencies.end())
            throw SpectrumException("Error getting ion frequency: No such ion.");
        ions->push_back(entry.first);
        values->push_back(entry.second);
    }
    if (ionIntensities.empty())
        std::cout << "WARNING: Common spectrum has no ions after frequency correction... Using all ions..."
                  << std::endl;
    this->setData(values.release(), ions.release());
    if (owned.empty())
        return;
    // The owners let go only after updatePeaks() has returned. This relies on updatePeaks() not
    // deleting or keeping the pointers when it throws; otherwise they would be freed twice.
    this->updatePeaks(newPeaks);
    for (auto& p : owned)
        p.release();
}

// ------------------------------------------ frequencies, sources, centroiding

template <typename T, typename V>
const unsigned int& LibraryCompound<T, V>::getIonFrequency(V ion) const
{
    // The key has to match exactly; unlike addCompound(), no tolerance applies. The returned
    // reference points into the map, so it must not outlive the entry.
    auto it = ionFrequencies.find(ion);
    if (it == ionFrequencies.end())
        throw SpectrumException("Error getting ion frequency: No such ion.");
    return it->second;
}

// Returns a new spectrum, owned by the caller, with the ions found in at least minShare of the
// merged spectra. With 4 spectra and minShare 0.75, an ion seen 3 times has share 0.75 and stays;
// one seen twice has 0.5 and is left out.
template <typename T, typename V>
Spectrum<T, V>* LibraryCompound<T, V>::getFrequencyFilteredSpectrum(double minShare) const
{
    std::unique_ptr<std::vector<T> > values(new std::vector<T>());
    std::unique_ptr<std::vector<V> > ions(new std::vector<V>());
    for (const auto& entry : ionIntensities) {
        // Both operands are converted first, since integer division would turn every share below 1
        // into 0.
        const double share = static_cast<double>(getIonFrequency(entry.first))
            / static_cast<double>(spectrumCount);
        if (share >= minShare) {
            ions->push_back(entry.first);
            values->push_back(entry.second);
        }
    }
    // Starts as a copy of this object's Spectrum part, so that only values and ions have to be
    // replaced.
    std::unique_ptr<Spectrum<T, V> > result(new Spectrum<T, V>(*this));
    result->Spectrum<T, V>::setData(values.release(), ions.release());
    return result.release();
}

template <typename T, typename V>
bool LibraryCompound<T, V>::hasSource(const std::string& source) const
{
    // The placeholder does not count as a source even if it stands in the list.
    if (source == noSource)
        return false;
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

// Centroids the inherited compound, wraps the result as a library entry and then restores the
// fields the wrapper started afresh. The result is a new object owned by the caller, also when
// centroiding fails.
template <typename T, typename V>
LibraryCompound<T, V>* LibraryCompound<T, V>::getCentroidLibraryCompound() const
{
    try {
        typename Compound<T, V>::CentroidRanges ranges;
        std::unique_ptr<Compound<T, V> > centroided(this->Compound<T, V>::getCentroidCompound(ranges));
        std::unique_ptr<LibraryCompound> result(new LibraryCompound(*centroided, noSource));
        // Replaces the placeholder source and the single-spectrum data set by the constructor.
        // spectrumCount has to come along too, as the frequencies assigned below are measured
        // against it.
        result->sources = sources;
        result->retentionIndices = retentionIndices;
        result->retentionTimes = retentionTimes;
        result->annotations = annotations;
        result->spectrumCount = spectrumCount;

        // One frequency per ion of the new compound: the largest among the
        // profile ions of its centroid; an ion that is no centroid (the
        // centroiding returned a copy) keeps its own frequency.
        std::map<V, unsigned int> frequencies;
        for (auto& entry : result->ionFrequencies) {
            const V ion = entry.first;
            unsigned int frequency = entry.second;
            auto range = ranges.find(ion);
            if (range != ranges.end()) {
                // Taking the maximum keeps the frequency comparable with spectrumCount: with 4
                // spectra and profile ions seen 3, 4 and 2 times the result is 4, whereas a sum
                // would give 9. Both ends of the range are included, and a range without a stored
                // ion gives 0.
                frequency = 0;
                auto it = ionFrequencies.lower_bound(range->second.first);
                for (; it != ionFrequencies.end() && !(range->second.second < it->first); ++it)
                    frequency = std::max(frequency, it->second);
            } else {
                auto own = ionFrequencies.find(ion);
                if (own != ionFrequencies.end())
                    frequency = own->second;
            }
            // The loop runs in ascending ion order, so each new entry belongs at the end.
            frequencies.emplace_hint(frequencies.end(), ion, frequency);
        }
        result->ionFrequencies.swap(frequencies);
        return result.release();
    } catch (const SpectrumException&) {
        std::cerr << "ERROR: LibraryCompound: Error getting centroid compound, no ions." << std::endl;
    }
    // Without centroids the caller still gets an object of its own, an unchanged copy of this
    // entry.
    return new LibraryCompound(*this);
}

// ---------------------------------------------------- quantification ions

template <typename T, typename V>
std::set<float> LibraryCompound<T, V>::assignQuantificationIons(IonRanges ranges, float minDistance,
                                                                std::size_t count,
                                                                float maxQuality) const
{
    std::set<float> chosen;
    std::vector<PeakType> candidates;
    candidates.reserve(this->getIons()->size());
    for (V ion : *this->getIons())
        candidates.push_back(*this->getPeak(ion));
    // Sorts ascending by the peaks' own operator<, and the loops below walk from the back,
    // greatest first. The stable sort makes the choice among equal peaks repeatable: the one
    // listed last is met first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PeakType& a, const PeakType& b) { return a < b; });
    if (count == 0)
        return chosen;

    std::size_t number = 0;
    // An ion has to occur in three quarters of the spectra: with 4 spectra that is 3 times, with 5
    // the limit is 3.75 and so 4 times.
    const double minFrequency = 0.75 * static_cast<double>(spectrumCount);
    for (auto it = candidates.rbegin(); it != candidates.rend() && number < count; ++it) {
        const float ion = static_cast<float>(it->getIon());
        if (!(static_cast<double>(getIonFrequency(it->getIon())) >= minFrequency))
            continue;
        // The ions chosen so far are passed in, so each pick narrows what is allowed next. A
        // greater peak can thereby exclude a smaller neighbour, but not the other way round.
        if (!compoundinternals::quantificationIonAllowed(ion, it->getQuality(), ranges, minDistance, maxQuality,
                                                         chosen))
            continue;
        chosen.insert(ion);
        ++number;
    }
    if (number < count) {
        std::cout << "WARNING: Was not able to assign " << count
                  << " quantification ions in LibraryCompound::assignQuantificationIons()." << std::endl;
        // The second pass drops the frequency, quality, range and distance rules and fills up with
        // the greatest peaks left. Only ions not yet in the set are counted. With fewer distinct
        // ions than count, the result stays smaller than asked for.
        for (auto it = candidates.rbegin(); it != candidates.rend() && number < count; ++it)
            if (chosen.insert(static_cast<float>(it->getIon())).second)
                ++number;
    }
    return chosen;
}

template <typename T, typename V>
std::set<float> LibraryCompound<T, V>::assignQuantificationIons(std::size_t count) const
{
    // The settings' rules, applied by the library overload above.
    return Compound<T, V>::assignQuantificationIons(count);
}

// -------------------------------------------------------------- annotations

template <typename T, typename V>
void LibraryCompound<T, V>::setAnnotation(std::size_t first, std::size_t second)
{
    // Creates the key if it is missing, so the annotation exists afterwards with an empty text.
    // Use removeAnnotation() to drop the entry itself.
    annotations[AnnotationKey(first, second)].clear();
}

template <typename T, typename V>
void LibraryCompound<T, V>::setAnnotation(std::size_t first, std::size_t second,
                                          const std::string& text)
{
    annotations[AnnotationKey(first, second)] = text;
}

template <typename T, typename V>
void LibraryCompound<T, V>::removeAnnotation(std::size_t first, std::size_t second)
{
    annotations.erase(AnnotationKey(first, second));
}

template <typename T, typename V>
void LibraryCompound<T, V>::setAnnotations(const AnnotationMap& annotations_)
{
    if (&annotations_ != &annotations)
        annotations = annotations_;
}

template <typename T, typename V>
std::string LibraryCompound<T, V>::getAnnotation(const AnnotationKey& key) const
{
    auto it = annotations.find(key);
    // A missing key and an empty text give the same result; getAnnotationKeys() tells them apart.
    return it == annotations.end() ? std::string() : it->second;
}

template <typename T, typename V>
const typename LibraryCompound<T, V>::AnnotationKey&
LibraryCompound<T, V>::getAnnotationKey(std::size_t index) const
{
    if (index >= annotations.size())
        throw SpectrumException("ERROR: Index out of range.");
    // Steps from the start of the map, so the index follows the map's order and can shift when
    // annotations are added or removed. Fetching every key this way walks the map again each time;
    // getAnnotationKeys() needs one pass.
    return std::next(annotations.begin(), static_cast<std::ptrdiff_t>(index))->first;
}

template <typename T, typename V>
std::list<typename LibraryCompound<T, V>::AnnotationKey> LibraryCompound<T, V>::getAnnotationKeys() const
{
    std::list<AnnotationKey> keys;
    for (const auto& entry : annotations)
        keys.push_back(entry.first);
    return keys;
}

// ------------------------------------------------------------------ records

template <typename T, typename V>
void LibraryCompound<T, V>::write(std::ostream& out) const
{
    // The field order has to match readLibraryCompound(). This is the layout read there for
    // version 4: no separate peak list after the retention indices, and annotations at the end.
    Compound<T, V>::write(out);
    writeIonEntries<std::int32_t>(out, ionIntensities);
    writeIonEntries<std::uint32_t>(out, ionFrequencies);
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(spectrumCount));
    // Retention indices are stored in full; the list of retention times is not part of the record.
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(retentionIndices.size()));
    for (double ri : retentionIndices)
        binio::write<double>(out, ri);
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(sources.size()));
    for (const std::string& source : sources)
        binio::writeString(out, source);
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(annotations.size()));
    for (const auto& entry : annotations) {
        binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(entry.first.first));
        binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(entry.first.second));
        binio::writeString(out, entry.second);
    }
}

template <typename T, typename V>
LibraryCompound<T, V>* LibraryCompound<T, V>::readLibraryCompound(std::istream& in,
                                                                  unsigned int version)
{
    // Owned until the final release(), so a throw at any point frees the half-read entry.
    std::unique_ptr<LibraryCompound> compound(new LibraryCompound());
    LibraryCompound& c = *compound;
    c.Compound<T, V>::read(in, static_cast<std::size_t>(version));

    readIonEntries<std::int32_t>(in, c.ionIntensities);
    readIonEntries<std::uint32_t>(in, c.ionFrequencies);
    c.spectrumCount = binio::read<std::uint32_t>(in);
    std::uint32_t count = 0;
    // An index is one f64, hence 8 bytes per entry.
    if (!binio::readCount(in, count, 8))
        throw recordError();
    for (std::uint32_t i = 0; i < count; ++i) {
        const double ri = binio::read<double>(in);
        if (!in)
            throw recordError();
        c.retentionIndices.push_back(ri);
    }
    // A library intensity without frequency would break every later merge.
    for (const auto& entry : c.ionIntensities)
        if (c.ionFrequencies.find(entry.first) == c.ionFrequencies.end())
            throw recordError();
    // As the record holds no list of retention times, the compound's own time becomes the single
    // entry, however many there were when it was written.
    c.retentionTimes.push_back(c.getRT());

    // Only versions 2 and 3 carry a peak list at this place. Reading it for version 4 would take
    // the source list for peaks and shift everything after it.
    if (version == 2 || version == 3) {
        if (!binio::readCount(in, count, sizeof(float) + 36))
            throw recordError();
        std::vector<std::unique_ptr<PeakType> > read;
        read.reserve(binio::boundedReserve(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            read.push_back(std::unique_ptr<PeakType>(new PeakType()));
            PeakType::read(in, *read.back(), version);
            if (!in)
                throw recordError();
        }
        // The owners let go before the call, unlike in updateCommonSpectrum(): setPeaks() is
        // expected to take the peaks over even when it throws.
        std::vector<PeakType*> handed = releaseAll(read);
        c.setPeaks(handed);
    }

    if (!binio::readCount(in, count, 4))
        throw recordError();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string source;
        if (!binio::readString(in, source))
            throw recordError();
        c.sources.push_back(source);
    }

    // Annotations exist from version 3 on; an entry from a version 2 list is left without any. The
    // least size of 12 is made up of two u32 key parts and 4 bytes for the text.
    if (version >= 3) {
        if (!binio::readCount(in, count, 12))
            throw recordError();
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t first = binio::read<std::uint32_t>(in);
            const std::uint32_t second = binio::read<std::uint32_t>(in);
            std::string text;
            if (!in || !binio::readString(in, text))
                throw recordError();
            // If a key occurs twice, the later text wins, in contrast to the ion maps, where the
            // first entry stays.
            c.annotations[AnnotationKey(first, second)] = text;
        }
    }
    return compound.release();
}

template <typename T, typename V>
void LibraryCompound<T, V>::writeLibraryCompounds(const std::vector<LibraryCompound*>& compounds,
                                                  const char* path)
{
    // A list with a null entry, or with peaks that do not match their ions, is refused before the
    // path is opened, so a file already there keeps its contents.
    compoundinternals::writeListFile<LibraryCompound, ogzstream>(compounds, path);
}

template <typename T, typename V>
std::vector<LibraryCompound<T, V>*> LibraryCompound<T, V>::readLibraryCompounds(const char* path)
{
    // The stream also reads uncompressed lists. A file that cannot be opened is reported with the
    // version mismatch message, because the first read fails.
    igzstream in(path, std::ios::in);
    // The caller owns the returned compounds. If reading throws, those read so far are freed
    // within readList().
    std::vector<LibraryCompound*> result = compoundinternals::readList<LibraryCompound>(
        in, "Error reading library-compounds: version mismatch.",
        [](std::istream& stream, std::uint32_t version) { return readLibraryCompound(stream, version); });
    in.close();
    return result;
}

// The member templates are defined in this source file, so another pair of types needs its own
// instantiation here, or its users will not link.
template class LibraryCompound<int, float>;

} // namespace gcms
