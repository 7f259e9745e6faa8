/*
 * Stores a compound's figures as parallel vectors with one entry per sample, the per-ion ones in
 * three maps that share the keys fixed by the constructor. An add first collects the figures with
 * readIonValues() and then extends all vectors at once through appendSample(); removeSample()
 * shortens them all at one position. Merged samples are kept as sums beside a compound count, and
 * the per-sample getters divide on reading through perCompound(). getIntegral() and getValue()
 * pass through the normaliser when one is set, while getIntegrals() and getRawSum() stay raw.
 */
#include "gcms/rawdata/CompoundSeries.h"

#include "gcms/model/Exceptions.h"

#include <iterator>
#include <limits>

namespace gcms {

namespace {

// Applies to finding a compound's peaks near an ion. Look-ups in the series' own maps are exact.
const float ionTolerance = 0.5f;

// Uses find() so that an unknown ion raises the caller's message instead of creating an empty row.
// The reference points into the map and is not a copy.
const std::vector<double>& ionEntry(const std::map<float, std::vector<double> >& values, float ion,
                                    const char* message)
{
    const auto it = values.find(ion);
    if (it == values.end())
        throw CompoundSeriesException(message);
    return it->second;
}

} // namespace

template <typename T, typename V>
CompoundSeries<T, V>::CompoundSeries(LibraryCompoundType* compound_,
                                     const std::vector<std::string>* sampleNames_,
                                     bool useAutomaticQuantificationIons)
    : normalizer(nullptr), compound(compound_), numberOfSamples(0), sampleNames(sampleNames_)
{
    if (useAutomaticQuantificationIons) {
        quantificationIons = compound->getAutoQuantificationIons();
        if (quantificationIons.empty())
            quantificationIons = compound->assignQuantificationIons(3);
    } else {
        quantificationIons = compound->getQuantificationIons();
    }
    // Indexing creates an empty row for each ion, so all three maps have the same keys as the ion
    // set. appendSample() walks them in step and relies on this.
    for (float ion : quantificationIons) {
        integrals[ion];
        peakQualities[ion];
        signalToNoise[ion];
    }
}

// Without sample names the series works as usual, but getSampleName() throws.
template <typename T, typename V>
CompoundSeries<T, V>::CompoundSeries(LibraryCompoundType* compound_, bool useAutomaticQuantificationIons)
    : CompoundSeries(compound_, nullptr, useAutomaticQuantificationIons)
{
}

// Valid samples are 0 to numberOfSamples - 1, so an empty series rejects any index. A negative
// argument converts to a huge unsigned value and is rejected too.
template <typename T, typename V>
void CompoundSeries<T, V>::checkSample(std::size_t sample) const
{
    if (sample >= numberOfSamples)
        throw CompoundSeriesException("No such index.");
}

// Turns a stored sum into a mean per compound: times 600 and 604 are stored as 1204 with count 2
// and read as 602. A count of 0 marks a null sample and gives -1 without dividing.
template <typename T, typename V>
double CompoundSeries<T, V>::perCompound(double stored, std::uint64_t count)
{
    return count == 0 ? -1.0 : stored / static_cast<double>(count);
}

// ----------------------------------------------------------------- building

template <typename T, typename V>
void CompoundSeries<T, V>::setIntegral(float ion, std::size_t sample, double value)
{
    // The ion is checked before the sample, so an unknown ion is reported even when the sample
    // index is also out of range.
    const auto it = integrals.find(ion);
    if (it == integrals.end())
        throw CompoundSeriesException(
            "ERROR: No such ion. Was not able to find peak integral in CompoundSeries::setIntegral()");
    if (sample >= it->second.size())
        throw CompoundSeriesException("No such index.");
    // Quality, signal-to-noise and compound count keep describing the peak as it was added.
    it->second[sample] = value;
}

// One set of null values serves all n samples. The count of 0 passed below is what marks them as
// null for perCompound() and for the mean retention values.
template <typename T, typename V>
void CompoundSeries<T, V>::addNullIntegrals(std::size_t n)
{
    IonValues nulls;
    nulls.integrals.assign(quantificationIons.size(), 0.0);
    nulls.qualities.assign(quantificationIons.size(), -1.0);
    nulls.signalToNoise.assign(quantificationIons.size(), -1.0);
    for (std::size_t k = 0; k < n; ++k)
        appendSample(nulls, -1.0, -1.0, 0, nullptr);
}

// Fills the lists in ascending ion order, the order in which appendSample() takes them. They are
// cleared first because the merging overload reuses its buffer. The compound's getters may throw,
// so this must run before the series is changed.
template <typename T, typename V>
void CompoundSeries<T, V>::readIonValues(const CompoundType& c, IonValues& values) const
{
    values.integrals.clear();
    values.qualities.clear();
    values.signalToNoise.clear();
    for (float ion : quantificationIons) {
        values.integrals.push_back(c.getIntegral(ion, ionTolerance));
        values.qualities.push_back(c.getPeakQuality(ion, ionTolerance));
        values.signalToNoise.push_back(c.getPeakSignalToNoise(ion, ionTolerance));
    }
}

// Everything a sample needs is read before this is called, so that a failing
// compound leaves every vector at its old length.
template <typename T, typename V>
void CompoundSeries<T, V>::appendSample(const IonValues& values, double rt, double ri, std::uint64_t count,
                                        const HitList* hits)
{
    // Position k in the value lists matches the k-th map entry because the ion set and the maps
    // sort floats alike. The three iterators must advance together.
    std::size_t k = 0;
    auto q = peakQualities.begin();
    auto s = signalToNoise.begin();
    for (auto i = integrals.begin(); i != integrals.end(); ++i, ++q, ++s, ++k) {
        i->second.push_back(values.integrals[k]);
        q->second.push_back(values.qualities[k]);
        s->second.push_back(values.signalToNoise[k]);
    }
    // A sample without hits still gets an empty list, or later samples would be paired with the
    // wrong hits.
    alternativeHits.push_back(hits ? *hits : HitList());
    // The score comes from the front hit, so the caller's list order decides it.
    scores.push_back(hits && !hits->empty() ? hits->front().getScore() : -1.0);
    compoundCounts.push_back(count);
    retentionTimes.push_back(rt);
    retentionIndices.push_back(ri);
    ++numberOfSamples;
}

template <typename T, typename V>
void CompoundSeries<T, V>::addCompoundIntegrals(const CompoundType* c)
{
    IonValues values;
    readIonValues(*c, values);
    // With a count of 1 the getters return these values undivided.
    appendSample(values, c->getRT(), c->getRI(), 1, nullptr);
}

template <typename T, typename V>
void CompoundSeries<T, V>::addCompoundIntegrals(const CompoundType* c, const HitList& hits)
{
    IonValues values;
    readIonValues(*c, values);
    appendSample(values, c->getRT(), c->getRI(), 1, &hits);
}

// Merges the compounds into one sample. Integrals 600 and 200 are stored and read as 800, while
// qualities 0.9 and 0.7 are stored as 1.6 and read as 0.8, because integrals are not divided by
// the count.
template <typename T, typename V>
void CompoundSeries<T, V>::addCompoundIntegrals(const std::vector<CompoundType*>& compounds)
{
    if (compounds.empty())
        throw CompoundSeriesException("Empty vector.");
    IonValues sum;
    IonValues one;
    double rt = 0;
    double ri = 0;
    for (std::size_t n = 0; n < compounds.size(); ++n) {
        // The first compound is read straight into the sum, which also gives it the right length;
        // later ones go through the buffer and are added.
        readIonValues(*compounds[n], n == 0 ? sum : one);
        if (n > 0) {
            for (std::size_t k = 0; k < one.integrals.size(); ++k) {
                sum.integrals[k] += one.integrals[k];
                sum.qualities[k] += one.qualities[k];
                sum.signalToNoise[k] += one.signalToNoise[k];
            }
        }
        rt += compounds[n]->getRT();
        ri += compounds[n]->getRI();
    }
    // Reached once all compounds have been read, so a failure halfway through adds no partial
    // sample.
    appendSample(sum, rt, ri, compounds.size(), nullptr);
}

template <typename T, typename V>
void CompoundSeries<T, V>::addCompoundIntegrals(const std::vector<CompoundType*>& compounds,
                                                const HitList& hits)
{
    // Appends the sample with an empty hit list and score -1, then fills both in. If the append
    // throws, back() is not reached and the previous sample keeps its hits.
    addCompoundIntegrals(compounds);
    alternativeHits.back() = hits;
    if (!hits.empty())
        scores.back() = hits.front().getScore();
}

template <typename T, typename V>
void CompoundSeries<T, V>::addCompoundIntegrals(const std::vector<LibraryCompoundType*>& compounds,
                                                const HitList& hits)
{
    // A vector of derived pointers does not convert to a vector of base pointers, so the pointers
    // are converted one by one. The compounds themselves are not copied.
    addCompoundIntegrals(std::vector<CompoundType*>(compounds.begin(), compounds.end()), hits);
}

// Erases the same position from each per-sample vector; leaving one out would shift its later
// values against the rest. The normaliser is not told from here.
template <typename T, typename V>
void CompoundSeries<T, V>::removeSample(std::size_t sample)
{
    checkSample(sample);
    // A generic lambda, since the vectors hold doubles, counts and hit lists.
    const auto at = [sample](auto& v) { v.erase(std::next(v.begin(), static_cast<std::ptrdiff_t>(sample))); };
    for (auto& entry : integrals)
        at(entry.second);
    at(alternativeHits);
    at(retentionTimes);
    at(retentionIndices);
    for (auto& entry : peakQualities)
        at(entry.second);
    for (auto& entry : signalToNoise)
        at(entry.second);
    at(scores);
    at(compoundCounts);
    --numberOfSamples;
}

// ------------------------------------------------------------------ reading

template <typename T, typename V>
double CompoundSeries<T, V>::getIntegrals(float ion, std::size_t sample) const
{
    checkSample(sample);
    return ionEntry(integrals, ion,
                    "ERROR: No such ion. Was not able to find integral in CompoundSeries::getIntegrals")
        .at(sample);
}

template <typename T, typename V>
double CompoundSeries<T, V>::getIntegral(float ion, std::size_t sample) const
{
    // This branch needs no check of its own because getIntegrals() makes it.
    if (!normalizer)
        return getIntegrals(ion, sample);
    checkSample(sample);
    // The ion is passed on without being looked up here, so how an unknown one is handled is up to
    // the normaliser.
    return normalizer->normalize(*this, ion, sample);
}

// Gives 0 for a null sample, and also for a series without ions.
template <typename T, typename V>
double CompoundSeries<T, V>::getRawSum(std::size_t sample) const
{
    checkSample(sample);
    double sum = 0;
    for (const auto& entry : integrals)
        sum += entry.second.at(sample);
    return sum;
}

template <typename T, typename V>
double CompoundSeries<T, V>::getValue(std::size_t sample) const
{
    if (!normalizer)
        return getRawSum(sample);
    checkSample(sample);
    // The normaliser computes the sum itself; it is not built here from getIntegral() values.
    return normalizer->getNormalizedSum(*this, sample);
}

template <typename T, typename V>
double CompoundSeries<T, V>::getPeakQuality(float ion, std::size_t sample) const
{
    checkSample(sample);
    const std::vector<double>& q = ionEntry(
        peakQualities, ion,
        "ERROR: No such ion. Was not able to find peak quality in CompoundSeries::getPeakQuality()");
    // The stored figure is a sum over merged compounds, hence the division by the sample's count.
    return perCompound(q.at(sample), compoundCounts.at(sample));
}

template <typename T, typename V>
double CompoundSeries<T, V>::getPeakSignalToNoise(float ion, std::size_t sample) const
{
    checkSample(sample);
    const std::vector<double>& s = ionEntry(
        signalToNoise, ion,
        "ERROR: No such ion. Was not able to find peak s/n in CompoundSeries::getPeakSignalToNoise()");
    return perCompound(s.at(sample), compoundCounts.at(sample));
}

template <typename T, typename V>
double CompoundSeries<T, V>::getRetentionTime(std::size_t sample) const
{
    checkSample(sample);
    return perCompound(retentionTimes.at(sample), compoundCounts.at(sample));
}

template <typename T, typename V>
double CompoundSeries<T, V>::getRetentionIndex(std::size_t sample) const
{
    checkSample(sample);
    return perCompound(retentionIndices.at(sample), compoundCounts.at(sample));
}

template <typename T, typename V>
double CompoundSeries<T, V>::getCompoundCount(std::size_t sample) const
{
    checkSample(sample);
    return static_cast<double>(compoundCounts.at(sample));
}

template <typename T, typename V>
double CompoundSeries<T, V>::getScore(std::size_t sample) const
{
    checkSample(sample);
    // Not divided by the compound count, since it is one hit's score and not a sum.
    return scores.at(sample);
}

// The reference points into the series' vector, so adding or removing samples can invalidate it.
template <typename T, typename V>
const typename CompoundSeries<T, V>::HitList& CompoundSeries<T, V>::getAlternativeHits(std::size_t sample) const
{
    checkSample(sample);
    return alternativeHits.at(sample);
}

template <typename T, typename V>
bool CompoundSeries<T, V>::hasZeroIntegral(std::size_t sample) const
{
    // Also checks the sample index, so a bad one throws even for a series without ions. The total
    // needs its own test because integrals such as 5 and -5 can cancel out.
    if (getValue(sample) == 0)
        return true;
    for (float ion : quantificationIons)
        if (getIntegral(ion, sample) == 0)
            return true;
    return false;
}

template <typename T, typename V>
double CompoundSeries<T, V>::getMeanPeakQuality(std::size_t sample) const
{
    // Comes before the index check, so a series without ions returns 0 for any sample number.
    if (quantificationIons.empty())
        return 0;
    checkSample(sample);
    double sum = 0;
    std::size_t n = 0;
    for (float ion : quantificationIons) {
        const double q = getPeakQuality(ion, sample);
        // -1 means no value and is left out of both sum and divisor: 0.8, -1 and 0.6 average to
        // 0.7.
        if (q != -1) {
            sum += q;
            ++n;
        }
    }
    return n == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / static_cast<double>(n);
}

template <typename T, typename V>
double CompoundSeries<T, V>::getMeanSignalToNoiseOfIon(float ion) const
{
    if (numberOfSamples == 0)
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    // Null samples pull this mean down, unlike in the per-sample mean: values -1 and 9 give 4.
    for (std::size_t i = 0; i < numberOfSamples; ++i)
        sum += getPeakSignalToNoise(ion, i);
    return sum / static_cast<double>(numberOfSamples);
}

// Skips ions whose value is -1, so 10, -1 and 20 give 15. The index is checked inside
// getPeakSignalToNoise().
template <typename T, typename V>
double CompoundSeries<T, V>::getMeanSignalToNoiseOfSample(std::size_t sample) const
{
    double sum = 0;
    std::size_t n = 0;
    for (float ion : quantificationIons) {
        const double s = getPeakSignalToNoise(ion, sample);
        if (s != -1) {
            sum += s;
            ++n;
        }
    }
    return n == 0 ? -1.0 : sum / static_cast<double>(n);
}

namespace {

// Averages per sample, not per compound. Stored 600, -1 and 1204 with counts 1, 0 and 2 give 600
// and 602, so the mean is 601. Both vectors must have the same length.
double meanOfTaken(const std::vector<double>& stored, const std::vector<std::uint64_t>& counts)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Skips null samples before the division, which would otherwise be by zero.
        if (counts[i] == 0)
            continue;
        const double v = stored[i] / static_cast<double>(counts[i]);
        if (v != -1) {
            sum += v;
            ++n;
        }
    }
    return n == 0 ? -1.0 : sum / static_cast<double>(n);
}

} // namespace

template <typename T, typename V>
double CompoundSeries<T, V>::getMeanRetentionTime() const
{
    return meanOfTaken(retentionTimes, compoundCounts);
}

template <typename T, typename V>
double CompoundSeries<T, V>::getMeanRetentionIndex() const
{
    return meanOfTaken(retentionIndices, compoundCounts);
}

template <typename T, typename V>
float CompoundSeries<T, V>::getQuantificationIon(std::size_t index) const
{
    if (index >= quantificationIons.size())
        throw CompoundSeriesException("No such index for quantification ion.");
    // A set has no random access, so this steps from the smallest ion: with ions 73 and 147, index
    // 1 gives 147.
    return *std::next(quantificationIons.begin(), static_cast<std::ptrdiff_t>(index));
}

// The limit is the length of the name list, not the number of samples, and removeSample() does not
// touch the names. The list is read through the caller's pointer on each call, so it must outlive
// the series.
template <typename T, typename V>
const std::string& CompoundSeries<T, V>::getSampleName(std::size_t index) const
{
    if (!sampleNames)
        throw CompoundSeriesException("Names were not set.");
    if (index >= sampleNames->size())
        throw CompoundSeriesException("No such index.");
    return (*sampleNames)[index];
}

// Supplies the code for the one type pair that the header declares as extern.
template class CompoundSeries<int, float>;

} // namespace gcms
