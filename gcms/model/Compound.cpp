/*
 * Keeps a spectrum together with its peaks, a model peak, relative intensities, quantification
 * ions and features, and turns it into binned or centroided compounds and binary records. New
 * spectrum data passes through updateRelativeIntensities(), which rebuilds the scaled map and then
 * the id, so retention time and values must be in place first. Peaks are keyed by ion and checked
 * against the ion list, so ions have to be set before peaks. Derived compounds start as a full
 * copy whose data is then replaced. Records are written and read in one fixed field order, closed
 * by a checksum.
 */
#include "gcms/model/Compound.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/CompoundInternals.h"
#include "gcms/model/GCMSSettings.h"
#include "gcms/model/GzStream.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <iterator>
#include <limits>

namespace gcms {

namespace {

using compoundinternals::recordError;
using compoundinternals::releaseAll;

// Conversions that a corrupt or extreme value must not turn into undefined
// behaviour: NaN becomes 0, out-of-range values saturate.
std::int64_t saturatingInt64(double x)
{
    // NaN fails both comparisons below and would reach the cast, so it has to be caught first.
    if (std::isnan(x))
        return 0;
    // The bound is 2^63, because the largest 64-bit integer has no exact double. The lower bound
    // -2^63 is exact and converts, so only values strictly below it are clamped.
    if (x >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (x < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Floating targets take the value as it is. For integer targets it is clamped and then truncated
// toward zero: with int, 1e12 becomes 2147483647 and 2.9 becomes 2.
template <typename T>
T toValue(double x)
{
    if constexpr (std::is_floating_point<T>::value) {
        return static_cast<T>(x);
    } else {
        if (std::isnan(x))
            return 0;
        if (x >= static_cast<double>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        if (x <= static_cast<double>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        return static_cast<T>(x);
    }
}

// Truncates toward zero into 32 bits, wrapping like the integer addition the
// sum stands for.
std::int32_t wrapInt32(double x)
{
    if (!std::isfinite(x))
        return 0;
    // The remainder keeps the sign of x, so a negative one is moved up into the unsigned range
    // before the cast. For example -1 becomes 4294967295 and then -1 again, while 2147483648 wraps
    // to -2147483648.
    double t = std::fmod(std::trunc(x), 4294967296.0);
    if (t < 0)
        t += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t));
}

template <typename T>
std::uint32_t intensitySum(const std::vector<T>& values)
{
    if constexpr (std::is_integral<T>::value) {
        // Summing unsigned lets the total wrap modulo 2^32, where a signed sum would overflow with
        // undefined behaviour.
        std::uint32_t sum = 0;
        for (T v : values)
            sum += static_cast<std::uint32_t>(v);
        return sum;
    } else {
        std::int32_t sum = 0;
        // The fraction is dropped after each addition, not once at the end: 0.6 and 0.6 add up to
        // 0, not 1. Changing that would change the ids derived from the sum.
        for (T v : values)
            sum = wrapInt32(static_cast<double>(sum) + static_cast<double>(v));
        return static_cast<std::uint32_t>(sum);
    }
}

// A centroid vector: i32 length, -1 when absent.
void writeCentroidVector(std::ostream& out, const std::vector<double>* v)
{
    // The marker -1 keeps an absent vector apart from an empty one, which is stored as length 0;
    // readCentroidVector() returns null for the first and an empty vector for the second.
    if (!v) {
        binio::write<std::int32_t>(out, -1);
        return;
    }
    binio::write<std::int32_t>(out, static_cast<std::int32_t>(v->size()));
    for (double x : *v)
        binio::write<double>(out, x);
}

std::unique_ptr<std::vector<double> > readCentroidVector(std::istream& in)
{
    const std::int32_t length = binio::read<std::int32_t>(in);
    // Lengths below -1 must be refused here, since the later cast to an unsigned count would turn
    // them into huge numbers.
    if (!in || length < -1)
        throw recordError();
    if (length == -1)
        return nullptr;
    if (!binio::countFits(in, static_cast<std::uint64_t>(length), sizeof(double)))
        throw recordError();
    std::unique_ptr<std::vector<double> > v(new std::vector<double>());
    // The reservation is capped at 65536 elements, so on a stream of unknown length memory beyond
    // that is taken only as values really arrive.
    v->reserve(binio::boundedReserve(static_cast<std::uint32_t>(length)));
    for (std::int32_t i = 0; i < length; ++i) {
        const double x = binio::read<double>(in);
        if (!in)
            throw recordError();
        v->push_back(x);
    }
    return v;
}

// Returns the count as stored, which the record checksum covers even when
// the set collapses repeated ions.
std::uint32_t readFloatSet(std::istream& in, std::set<float>& target)
{
    target.clear();
    std::uint32_t count = 0;
    if (!binio::readCount(in, count, sizeof(float)))
        throw recordError();
    for (std::uint32_t i = 0; i < count; ++i) {
        const float ion = binio::read<float>(in);
        // NaN has no place in an ordered set.
        if (!in || std::isnan(ion))
            throw recordError();
        target.insert(ion);
    }
    // Three stored ions of which two are equal give a set of two, yet 3 is returned, which is the
    // number the writer of that record counted.
    return count;
}

} // namespace

// ---------------------------------------------------------------- lifecycle

template <typename T, typename V>
std::unique_ptr<typename Compound<T, V>::ModelPeakType> Compound<T, V>::onePointModelPeak()
{
    return std::unique_ptr<ModelPeakType>(
        new ModelPeakType(0, 0, 0, 0, std::vector<double>(1, 0.0), 0.5));
}

template <typename T, typename V>
Compound<T, V>::Compound(const Spectrum<T, V>& spectrum)
    : Spectrum<T, V>(spectrum), model_peak(onePointModelPeak()), time_stamp(0), id(0), drt(0)
{
    updateRelativeIntensities();
}

template <typename T, typename V>
Compound<T, V>::Compound(double rt_, std::vector<T>* values_, std::vector<V>* ions_, float binWidth_)
    : Spectrum<T, V>(values_, ions_), model_peak(onePointModelPeak()), time_stamp(0), id(0), drt(0)
{
    // Retention time has to be assigned before the update below, because updateId() computes the
    // id from getRT().
    this->rt = rt_;
    this->binWidth = binWidth_;
    updateRelativeIntensities();
}

// Relative intensities, id and time stamp are copied from the source, not recomputed, so a copy
// keeps the identity of its original.
template <typename T, typename V>
Compound<T, V>::Compound(const Compound& other)
    : Spectrum<T, V>(other), model_peak(onePointModelPeak()), time_stamp(0), id(0), drt(0)
{
    copyContentFrom(other);
}

// Skips the update that the other constructors do: id and time stamp stay 0 and the name stays
// empty until data is set or a record is read.
template <typename T, typename V>
Compound<T, V>::Compound()
    : Spectrum<T, V>(), model_peak(onePointModelPeak()), time_stamp(0), id(0), drt(0)
{
}

template <typename T, typename V>
Compound<T, V>& Compound<T, V>::operator=(const Compound& other)
{
    if (this == &other)
        return *this;
    // The base goes first because copyContentFrom() ends in setPeaks(), which compares the copied
    // peaks with the ions this object holds by then.
    Spectrum<T, V>::operator=(other);
    copyContentFrom(other);
    return *this;
}

template <typename T, typename V>
Compound<T, V>::~Compound()
{
}

// Deep-copies what Compound adds to the spectrum, for the copy constructor and the assignment. It
// expects the spectrum part to be copied already. A new field has to be added here and in
// swapContent(), or copies and reads would lose it.
template <typename T, typename V>
void Compound<T, V>::copyContentFrom(const Compound& other)
{
    centroid_counts.reset(other.centroid_counts ? new std::vector<double>(*other.centroid_counts)
                                                : nullptr);
    centroid_integrals.reset(
        other.centroid_integrals ? new std::vector<double>(*other.centroid_integrals) : nullptr);
    name = other.name;
    relative_intensities = other.relative_intensities;
    quant_ions = other.quant_ions;
    auto_quant_ions = other.auto_quant_ions;
    features = other.features;
    id = other.id;
    drt = other.drt;
    time_stamp = other.time_stamp;
    model_peak.reset(new ModelPeakType(*other.getModelPeak()));
    // Having no peaks is a valid state even when there are ions, but setPeaks() rejects an empty
    // list in that case, so the map is cleared directly.
    if (other.peaks.empty()) {
        peaks.clear();
    } else {
        std::vector<PeakType*> copies;
        // With the room reserved, push_back() cannot fail after a peak was allocated, so each new
        // peak is either in the list or was never created. The list owns nothing by itself, hence
        // the clean-up in the handler below.
        copies.reserve(other.peaks.size());
        try {
            for (const auto& entry : other.peaks)
                copies.push_back(new PeakType(*entry.second));
        } catch (...) {
            for (PeakType* p : copies)
                delete p;
            throw;
        }
        // From here on setPeaks() owns the copies, even if it throws, so this call must stay
        // outside the try block that deletes them.
        setPeaks(copies);
    }
}

// Exchanges the whole content by swapping pointers and members, without copying ions, values or
// peaks. read() relies on it to take over a finished record; a field left out would keep its old
// value after a read.
template <typename T, typename V>
void Compound<T, V>::swapContent(Compound& other)
{
    std::swap(this->ions, other.ions);
    std::swap(this->values, other.values);
    std::swap(this->scan, other.scan);
    std::swap(this->rt, other.rt);
    std::swap(this->ri, other.ri);
    std::swap(this->binWidth, other.binWidth);
    peaks.swap(other.peaks);
    model_peak.swap(other.model_peak);
    name.swap(other.name);
    relative_intensities.swap(other.relative_intensities);
    centroid_counts.swap(other.centroid_counts);
    centroid_integrals.swap(other.centroid_integrals);
    quant_ions.swap(other.quant_ions);
    auto_quant_ions.swap(other.auto_quant_ions);
    features.swap(other.features);
    std::swap(time_stamp, other.time_stamp);
    std::swap(id, other.id);
    std::swap(drt, other.drt);
}

// ------------------------------------------------ data and relative intensities

template <typename T, typename V>
void Compound<T, V>::setData(std::vector<T>* values_, std::vector<V>* ions_)
{
    Spectrum<T, V>::setData(values_, ions_);
    // Also renews id and time stamp. The name changes only if it is still empty, so replacing the
    // data of a named compound keeps its name.
    updateRelativeIntensities();
}

// Scales the values so that the largest becomes 1000 and stores them by ion. With values 50 and
// 200 the map holds 250 and 1000. Integer types are rounded, floating types keep the fraction.
template <typename T, typename V>
void Compound<T, V>::updateRelativeIntensities()
{
    relative_intensities.clear();
    const std::vector<T>& vals = *this->values;
    const std::vector<V>& ionv = *this->ions;
    if (!vals.empty()) {
        const double m = static_cast<double>(*std::max_element(vals.begin(), vals.end()));
        // Inserting next to the previous entry spares a full search when ions come in ascending
        // order; with another order the hint costs time but not correctness.
        auto hint = relative_intensities.end();
        for (std::size_t i = 0; i < vals.size() && i < ionv.size(); ++i) {
            T r;
            if (m > 0) {
                const double q = static_cast<double>(vals[i]) / m * 1000.0;
                r = std::is_floating_point<T>::value ? toValue<T>(q) : toValue<T>(std::round(q));
            } else {
                // A base peak of zero or below carries no scale.
                r = 0;
            }
            // A stored ion never reads as 0, which is what getRelativeIntensity() returns for an
            // ion that is not there. An integer value of 1 beside a base peak of 5000 scales to
            // 0.2, rounds to 0 and is raised to 1.
            if (r == 0)
                r = 1;
            hint = relative_intensities.emplace_hint(hint, ionv[i], r);
        }
        // emplace_hint() ignores a key already present, so a repeated ion leaves the map smaller
        // than the value list, as do fewer ions than values. The throw comes before updateId(), so
        // the id is not renewed then.
        if (relative_intensities.size() < vals.size())
            throw SpectrumException("Size mismatch!");
    }
    updateId();
}

template <typename T, typename V>
void Compound<T, V>::updateId()
{
    // The id is the retention time times 2^31 plus the intensity sum. A time of 10.0 with values
    // 100 and 200 gives 21474836480 + 300 = 21474836780.
    const std::int64_t timePart = saturatingInt64(this->getRT() * 2147483648.0);
    // The sum is widened from 32 unsigned bits and so is never negative, which keeps the
    // subtraction in the overflow test below within range.
    const std::int64_t sum = static_cast<std::int64_t>(intensitySum(*this->values));
    // A retention time near the top of the range (a damaged record) must not
    // overflow the addition.
    id = timePart > std::numeric_limits<std::int64_t>::max() - sum
        ? std::numeric_limits<std::int64_t>::max()
        : timePart + sum;
    time_stamp = static_cast<std::int64_t>(std::time(nullptr));
    // Only an empty name is filled, so a generated name shows the first id and does not follow
    // later changes of the data.
    if (name.empty())
        name = std::to_string(id);
}

template <typename T, typename V>
std::vector<T> Compound<T, V>::getRelativeIntensities() const
{
    std::vector<T> result;
    result.reserve(relative_intensities.size());
    for (const auto& entry : relative_intensities)
        result.push_back(entry.second);
    return result;
}

template <typename T, typename V>
T Compound<T, V>::getRelativeIntensity(const V& ion) const
{
    auto it = relative_intensities.find(ion);
    return it == relative_intensities.end() ? T(0) : it->second;
}

// Finds the stored ion nearest to the requested one and returns its relative intensity if it lies
// within the tolerance, else 0. Only the first ion not below the request and its predecessor can
// be nearest. On a tie the lower ion wins: with 100 and 101 stored, 100.5 selects 100. findPeak()
// resolves ties the other way.
template <typename T, typename V>
T Compound<T, V>::getRelativeIntensity(const V& ion, double tolerance) const
{
    if (relative_intensities.empty())
        return 0;
    auto l = relative_intensities.lower_bound(ion);
    // The request lies above the last stored ion, so that ion becomes the starting candidate;
    // end() must not be dereferenced below.
    if (l == relative_intensities.end())
        --l;
    auto candidate = l;
    if (l != relative_intensities.begin()) {
        auto p = std::prev(l);
        // Distances in the ion type: unlike the peak lookup, nothing here
        // rounds them to single precision.
        if (std::fabs(ion - p->first) <= std::fabs(l->first - ion))
            candidate = p;
    }
    if (std::fabs(candidate->first - ion) <= tolerance)
        return candidate->second;
    return 0;
}

// -------------------------------------------------------------------- peaks

template <typename T, typename V>
bool Compound<T, V>::peaksMatchIons() const
{
    // Peaks are optional, so a compound without them counts as consistent and can be written.
    if (peaks.empty())
        return true;
    const std::vector<V>& ionv = *this->ions;
    if (peaks.size() != ionv.size())
        return false;
    std::size_t i = 0;
    // The map is walked in key order beside the ion vector, so ions that are not in ascending
    // order do not match even if the same ions are present.
    for (const auto& entry : peaks)
        if (!(entry.first == ionv[i++]))
            return false;
    return true;
}

// Takes ownership of the listed peaks and replaces the current ones; null entries are skipped. The
// resulting keys must equal the ion list exactly. On a mismatch the peaks are destroyed before the
// throw, so the caller must not delete them. Of two different peaks with the same ion the later
// one stays.
template <typename T, typename V>
void Compound<T, V>::setPeaks(std::vector<PeakType*>& newPeaks)
{
    // Destroys the peaks held so far, so the list must not contain pointers that getPeaks() of
    // this same compound returned.
    peaks.clear();
    // A NaN ion would pass for the key of whatever ion the map compares it
    // with; it matches no ion of the spectrum.
    std::vector<std::unique_ptr<PeakType> > unmatched;
    for (PeakType* p : newPeaks) {
        if (!p)
            continue;
        if (!(p->getIon() == p->getIon())) {
            // A pointer listed twice may get only one owner here, or it would be deleted twice.
            const bool listedBefore = std::any_of(unmatched.begin(), unmatched.end(),
                [p](const std::unique_ptr<PeakType>& u) { return u.get() == p; });
            if (!listedBefore)
                unmatched.push_back(std::unique_ptr<PeakType>(p));
            continue;
        }
        // Records and derived compounds hand peaks over in ascending order.
        if (peaks.empty() || peaks.rbegin()->first < p->getIon()) {
            std::unique_ptr<PeakType> owned(p);
            peaks.emplace_hint(peaks.end(), p->getIon(), std::move(owned));
            continue;
        }
        auto& slot = peaks[p->getIon()];
        // The same object listed twice must not be destroyed by its own replacement.
        if (slot.get() != p)
            slot.reset(p);
    }
    // With ions 50 and 51, a list holding just the peak for 50 is refused. An empty list is
    // accepted only when there are no ions either.
    if (!unmatched.empty() || (peaks.empty() ? !this->ions->empty() : !peaksMatchIons())) {
        peaks.clear();
        throw SpectrumException("Peaks do not match current ions.");
    }
}

// Replaces or adds single peaks and leaves the others in place. Unlike setPeaks(), it checks the
// whole list before it takes any pointer, so after the mismatch exception the caller still owns
// them all. The binary search needs ascending ions. If some ions still lack a peak afterwards,
// write() refuses the compound.
template <typename T, typename V>
void Compound<T, V>::updatePeaks(const std::vector<PeakType*>& newPeaks)
{
    const std::vector<V>& ionv = *this->ions;
    for (const PeakType* p : newPeaks) {
        // An exact match: a binary search alone would take a NaN ion for the first ion.
        const auto at = p ? std::lower_bound(ionv.begin(), ionv.end(), p->getIon()) : ionv.end();
        if (at == ionv.end() || !(*at == p->getIon()))
            throw SpectrumException("Peaks do not match current ions.");
    }
    for (PeakType* p : newPeaks) {
        auto& slot = peaks[p->getIon()];
        if (slot.get() != p)
            slot.reset(p);
    }
}

// Drops the centroid vectors and peaks and puts the placeholder model peak back. Name, features,
// quantification ions and the spectrum data are not touched here.
template <typename T, typename V>
void Compound<T, V>::clear()
{
    centroid_counts.reset();
    centroid_integrals.reset();
    peaks.clear();
    model_peak = onePointModelPeak();
}

template <typename T, typename V>
std::vector<typename Compound<T, V>::PeakType*> Compound<T, V>::getPeaks() const
{
    // The pointers are borrowed: the compound still owns the peaks, and replacing or clearing them
    // invalidates the list.
    std::vector<PeakType*> result;
    result.reserve(peaks.size());
    for (const auto& entry : peaks)
        result.push_back(entry.second.get());
    return result;
}

template <typename T, typename V>
const typename Compound<T, V>::PeakType* Compound<T, V>::getPeak(V ion) const
{
    // The key must match exactly; for a measured or rounded m/z use findPeak(), which searches
    // within a tolerance.
    auto it = peaks.find(ion);
    if (it == peaks.end())
        throw SpectrumException("Error getting peak: No such ion");
    return it->second.get();
}

template <typename T, typename V>
typename Compound<T, V>::PeakType* Compound<T, V>::getPeak(V ion)
{
    auto it = peaks.find(ion);
    if (it == peaks.end())
        throw SpectrumException("Error getting peak: No such ion");
    return it->second.get();
}

template <typename T, typename V>
typename Compound<T, V>::PeakType* Compound<T, V>::findPeak(V ion, double tolerance) const
{
    if (peaks.empty()) {
        std::cout << "WARNING: no peak for ion: " << ion << std::endl;
        throw SpectrumException("No such ion.");
    }
    // An exact match lies just before upper_bound(), so the predecessor is examined as well. It
    // wins only if strictly nearer, which gives a tie to the higher ion.
    auto u = peaks.upper_bound(ion);
    auto candidate = u;
    if (u == peaks.end()) {
        candidate = std::prev(u);
    } else if (u != peaks.begin()) {
        auto p = std::prev(u);
        if (std::fabs(static_cast<float>(ion - p->first)) < std::fabs(static_cast<float>(u->first - ion)))
            candidate = p;
    }
    // Callers pass the tolerance as a float, so the distance is rounded the same way. A double
    // distance of 0.7 exceeds the float 0.7, which is about 0.69999999, but equals it once
    // rounded.
    if (std::fabs(static_cast<float>(candidate->first - ion)) <= tolerance)
        return candidate->second.get();
    throw SpectrumException("No such ion.");
}

template <typename T, typename V>
double Compound<T, V>::getIntegral(V ion, float tolerance) const
{
    // The two kinds of miss differ: with no peaks at all the result is a warning and 0, while
    // peaks without one in tolerance make findPeak() throw. getPeakQuality() and
    // getPeakSignalToNoise() do the same but return -1.
    if (peaks.empty()) {
        std::cout << "WARNING: no peak for ion: " << ion << std::endl;
        return 0;
    }
    return findPeak(ion, tolerance)->getIntegral();
}

template <typename T, typename V>
double Compound<T, V>::getPeakQuality(V ion, float tolerance) const
{
    if (peaks.empty()) {
        std::cout << "WARNING: no peak for ion: " << ion << std::endl;
        return -1;
    }
    return findPeak(ion, tolerance)->getQuality();
}

template <typename T, typename V>
double Compound<T, V>::getPeakSignalToNoise(V ion, float tolerance) const
{
    if (peaks.empty()) {
        std::cout << "WARNING: no peak for ion: " << ion << std::endl;
        return -1;
    }
    return findPeak(ion, tolerance)->getSignalToNoise();
}

template <typename T, typename V>
double Compound<T, V>::getMeanPeakQuality() const
{
    if (peaks.empty())
        return -1;
    double sum = 0;
    for (const auto& entry : peaks)
        sum += entry.second->getQuality();
    return sum / static_cast<double>(peaks.size());
}

template <typename T, typename V>
double Compound<T, V>::getMeanSignalToNoise() const
{
    // Avoids dividing by zero. The value for no peaks is 0 here, whereas getMeanPeakQuality()
    // returns -1.
    if (peaks.empty())
        return 0;
    double sum = 0;
    for (const auto& entry : peaks)
        sum += entry.second->getSignalToNoise();
    return sum / static_cast<double>(peaks.size());
}

// --------------------------------------------------------------- model peak

template <typename T, typename V>
void Compound<T, V>::setModelPeak(const ModelPeakType& peak)
{
    // The copy is made before the old model peak is released, so passing this compound's own model
    // peak works.
    model_peak.reset(new ModelPeakType(peak));
}

template <typename T, typename V>
const typename Compound<T, V>::ModelPeakType* Compound<T, V>::getModelPeak() const
{
    if (!model_peak)
        throw SpectrumException("No model peak has been set.");
    return model_peak.get();
}

// Projects the model peak onto the scans of the given peak. A model whose ion is 0 counts as no
// model, and the peak's own trace is returned. Otherwise the scans from begin to end, both
// included, are visited, and those outside the model's span give 0.
template <typename T, typename V>
std::vector<double> Compound<T, V>::getModelPeakValues(const LegacyPeakType& peak) const
{
    const ModelPeakType& model = *getModelPeak();
    std::vector<double> result;
    if (model.getIon() == 0) {
        const auto& trace = peak.getValues();
        result.reserve(trace.size());
        for (const auto& v : trace)
            result.push_back(static_cast<double>(v));
        return result;
    }
    const std::uint32_t begin = peak.getBegin();
    const std::uint32_t end = peak.getEnd();
    const std::uint32_t lower = std::max(begin, static_cast<std::uint32_t>(model.getBegin()));
    const std::uint32_t upper = std::min(end, static_cast<std::uint32_t>(model.getEnd()));
    if (end >= begin)
        result.reserve(static_cast<std::size_t>(end - begin) + 1);
    // A 64-bit counter lets the loop end even when the last scan is the largest 32-bit number,
    // where a 32-bit counter would wrap to 0.
    for (std::uint64_t s = begin; s <= end; ++s) {
        if (s < lower || s > upper) {
            result.push_back(0.0);
            continue;
        }
        // Position in the model's trace, stretched by the peak's model
        // parameter; the model's own scans start at its p_begin.
        const double offset = static_cast<double>(s - model.getBegin()) * peak.getModelParameter();
        try {
            // The negated test also catches NaN, and the upper limit keeps the cast to an index
            // defined. The cast drops the fraction: four scans past the model's begin with
            // parameter 0.6 give 2.4, so the value two scans past it is used.
            if (!(offset >= 0) || offset > 4294967295.0)
                throw PeakException("Requested scan is not part of this peak.");
            result.push_back(model.getValue(static_cast<std::size_t>(model.getBegin())
                                            + static_cast<std::size_t>(offset)));
        } catch (const PeakException& e) {
            std::cerr << "ERROR: Error getting intensity value from model peak: " << e.getMessage()
                      << std::endl;
        }
    }
    return result;
}

// ------------------------------------------------------ features and identity

template <typename T, typename V>
std::string Compound<T, V>::getFeature(const std::string& key) const
{
    // An unknown key gives an empty string, which the caller cannot tell from a feature stored
    // with an empty value.
    auto it = features.find(key);
    return it == features.end() ? std::string() : it->second;
}

// ---------------------------------------------------------- derived compounds

template <typename T, typename V>
Compound<T, V>* Compound<T, V>::getBinnedCompound(float width) const
{
    std::unique_ptr<Spectrum<T, V> > binned(Spectrum<T, V>::getBinnedSpectrum(width));
    std::unique_ptr<std::vector<T> > newValues(new std::vector<T>(*binned->getValues()));
    std::unique_ptr<std::vector<V> > newIons(new std::vector<V>(*binned->getIons()));
    // Starting from a full copy carries name, features and quantification ions over; setData()
    // then rescales the intensities and renews the id for the binned data.
    std::unique_ptr<Compound> copy(new Compound(*this));
    copy->setData(newValues.release(), newIons.release());
    copy->setBinWidth(width);
    return copy.release();
}

template <typename T, typename V>
Compound<T, V>* Compound<T, V>::getCentroidCompound() const
{
    CentroidRanges ranges;
    return getCentroidCompound(ranges);
}

template <typename T, typename V>
Compound<T, V>* Compound<T, V>::getCentroidBinnedCompound(float width) const
{
    // Centroiding comes first because it needs the fine m/z steps that binning would merge. The
    // intermediate compound is freed on return.
    std::unique_ptr<Compound> centroided(getCentroidCompound());
    return centroided->getBinnedCompound(width);
}

// Merges runs of neighbouring points into one ion each: cut a group, compute its centroid, combine
// its peaks, then build a compound from the results. ranges receives the first and last m/z of the
// group behind each centroid. The caller owns the returned compound, which is a plain copy when
// centroiding is not needed or fails.
template <typename T, typename V>
Compound<T, V>* Compound<T, V>::getCentroidCompound(CentroidRanges& ranges) const
{
    // ranges is left as the caller passed it on this path.
    if (isCentroided())
        return new Compound(*this);

    const std::vector<V>& mz = *this->ions;
    const std::vector<T>& in = *this->values;
    const std::size_t n = std::min(mz.size(), in.size());
    const bool withPeaks = !peaks.empty();

    std::unique_ptr<std::vector<T> > newValues(new std::vector<T>());
    std::unique_ptr<std::vector<V> > newIons(new std::vector<V>());
    std::unique_ptr<std::vector<double> > counts(new std::vector<double>());
    std::unique_ptr<std::vector<double> > integrals(new std::vector<double>());
    std::vector<std::unique_ptr<PeakType> > retained;
    std::vector<const PeakType*> remembered;

    // An ion without a stored peak throws from inside the grouping loop, outside the try block
    // further down, so that exception reaches the caller and does not lead to the fallback copy.
    auto storedPeak = [this](V ion) -> const PeakType& {
        auto it = peaks.find(ion);
        if (it == peaks.end())
            throw SpectrumException("No such Peak.");
        return *it->second;
    };

    std::size_t s = 0;
    while (s < n) {
        // Cut the next group: rise while the intensity does not fall steadily,
        // then fall until it rises steadily again or the m/z step is too wide.
        double g = -std::numeric_limits<double>::max();
        bool rising = true;
        std::size_t i = s;
        // Two drops in a row end the rise and two gains in a row end the group, so a single noisy
        // point does neither. With narrow steps, intensities 10, 50, 100, 60, 20, 40, 90 are cut
        // after 20, because 20 < 40 < 90; the next group starts at 40.
        while (true) {
            const double a = static_cast<double>(in[i]);
            g = std::max(g, a);
            if (i + 1 >= n)
                break;
            const double b = static_cast<double>(in[i + 1]);
            // Near the end there is no third point. Repeating b makes both steady tests false, so
            // the last point joins the group if its m/z step is small enough.
            const double c = i + 2 < n ? static_cast<double>(in[i + 2]) : b;
            // Rounded to float, 0.01 is slightly below the double constant it is compared with, so
            // a double step of 100.01 - 100, a trace above 0.01, still counts as close.
            const float step = static_cast<float>(mz[i + 1] - mz[i]);
            if (rising) {
                if (step <= 0.01 && !(a > b && b > c)) {
                    ++i;
                    continue;
                }
                rising = false;
            }
            // The point that ended the rise is tested again here, since a wide m/z step has to
            // close the group in either phase.
            if (step > 0.01 || (a < b && b < c))
                break;
            ++i;
        }
        const std::size_t e = i;

        double centroidMz;
        double intensitySumValue = 0;
        double count = 0;
        double integralSum = 0;
        std::unique_ptr<PeakType> description;
        // A lone point keeps its exact m/z and intensity and a copy of its peak; there is nothing
        // to weight.
        if (s == e) {
            centroidMz = static_cast<double>(mz[s]);
            count = 1;
            intensitySumValue = static_cast<double>(in[s]);
            if (withPeaks) {
                const PeakType& stored = storedPeak(mz[s]);
                if (!(stored.getIon() == mz[s]))
                    std::cerr << "ERROR: Ion mismatch: Map:" << mz[s] << " peak: " << stored.getIon()
                              << std::endl;
                description.reset(new PeakType(stored));
                integralSum = stored.getIntegral();
            } else {
                std::cout << "WARNING: No peaks!" << std::endl;
            }
        } else {
            remembered.clear();
            double weighted = 0;
            double total = 0;
            for (std::size_t k = s; k <= e; ++k) {
                if (withPeaks) {
                    const PeakType& stored = storedPeak(mz[k]);
                    // The integral takes in the whole group, while intensity and centroid below
                    // use only the points of at least half the group's maximum.
                    integralSum += stored.getIntegral();
                    remembered.push_back(&stored);
                }
                const double v = static_cast<double>(in[k]);
                // For 10, 50, 100, 60, 20 the limit is 50, so three points count and their
                // intensity is 210. At m/z 100.005, 100.010 and 100.015 their weighted mean is
                // about 100.0102.
                if (v >= 0.5 * g) {
                    intensitySumValue += v;
                    total += v;
                    count += 1;
                    weighted += static_cast<float>(static_cast<float>(v) * static_cast<float>(mz[k]));
                }
            }
            // A group without positive weight, such as one of zeros, gets the centroid 0, which
            // marks it to be left out below instead of dividing by zero.
            centroidMz = (weighted == 0 || total == 0) ? 0.0 : weighted / total;
            if (!remembered.empty()) {
                // The combined peak is created with the centroid as its ion, and the group's peaks
                // are then added to it one by one.
                description.reset(new PeakType(static_cast<V>(centroidMz)));
                for (const PeakType* p : remembered)
                    *description += *p;
            }
        }

        if (centroidMz != 0) {
            const V centroidIon = static_cast<V>(centroidMz);
            if (description) {
                // Guards against the merge having moved the ion away from the centroid. The
                // comparison is in single precision because the ion type may be float while the
                // centroid is a double; an ion of 0 is let through.
                if (description->getIon() != 0
                    && static_cast<float>(description->getIon()) != static_cast<float>(centroidMz))
                    throw SpectrumException("Ion mismatch during Compound::getCentroidCompound().");
                retained.push_back(std::move(description));
            }
            // The fraction is cut off even when values are doubles, so 210.7 is stored as 210.
            newValues->push_back(toValue<T>(std::trunc(intensitySumValue)));
            newIons->push_back(centroidIon);
            counts->push_back(count);
            integrals->push_back(integralSum);
            ranges[centroidIon] = std::make_pair(mz[s], mz[e]);
        }
        // Groups follow each other without gap or overlap, and since e is at least s the loop
        // always advances.
        s = e + 1;
    }

    if (newIons->empty()) {
        std::cerr << "ERROR: Compound: Error getting centroid compound, no ions." << std::endl;
        return new Compound(*this);
    }

    try {
        std::unique_ptr<Compound> result(new Compound(*this));
        // New ions must be in place before setPeaks() runs, as it compares the combined peaks with
        // them. When there were peaks, each kept centroid contributed exactly one, so both lists
        // have the same length.
        result->setData(newValues.release(), newIons.release());
        result->setCentroidCounts(counts.release());
        if (!retained.empty()) {
            std::vector<PeakType*> handed = releaseAll(retained);
            result->setPeaks(handed);
        }
        result->setCentroidIntegrals(integrals.release());
        return result.release();
    } catch (const SpectrumException&) {
        // Two groups with the same centroid ion, for instance, make setData() throw a size
        // mismatch. The half-built result is freed and an uncentroided copy returned, while ranges
        // keeps the entries collected so far.
        std::cerr << "ERROR: Compound: Error getting centroid compound." << std::endl;
    }
    return new Compound(*this);
}

// ---------------------------------------------------- quantification ions

template <typename T, typename V>
std::set<float> Compound<T, V>::assignQuantificationIons(IonRanges ranges, float minDistance,
                                                         std::size_t count, float maxQuality) const
{
    std::set<float> chosen;
    if (peaks.empty())
        return chosen;
    std::vector<PeakType*> sorted = getPeaks();
    // The list is walked from its back, so peaks that compareIntegral() ranks last are tried
    // first. The stable sort keeps equal peaks in ion order, which makes the choice repeatable.
    std::stable_sort(sorted.begin(), sorted.end(), &PeakType::compareIntegral);

    std::size_t number = 0;
    for (auto it = sorted.rbegin(); it != sorted.rend() && number < count; ++it) {
        const PeakType& peak = **it;
        const float ion = static_cast<float>(peak.getIon());
        // The ions chosen so far are passed along, so whether a peak is accepted can depend on
        // those taken before it.
        if (!compoundinternals::quantificationIonAllowed(ion, peak.getQuality(), ranges, minDistance, maxQuality,
                                                         chosen))
            continue;
        chosen.insert(ion);
        ++number;
    }
    if (number < count) {
        std::cout << "WARNING: Was not able to assign " << count
                  << " quantification ions in Compound::assignQuantificationIons(). Using the first "
                  << count << " with the highest intensity" << std::endl;
        // This second pass fills up from the same ranking without applying the exclusion ranges,
        // the minimum distance or the quality limit.
        for (auto it = sorted.rbegin(); it != sorted.rend() && number < count; ++it) {
            chosen.insert(static_cast<float>((*it)->getIon()));
            ++number;
        }
    }
    return chosen;
}

template <typename T, typename V>
std::set<float> Compound<T, V>::assignQuantificationIons(std::size_t count) const
{
    return assignQuantificationIons(GCMSSettings::quantIonExclusionRanges,
                                    static_cast<float>(GCMSSettings::quantIonMinDistance), count,
                                    static_cast<float>(GCMSSettings::quantIonMaxPeakQuality));
}

// ------------------------------------------------------------------ records

template <typename T, typename V>
void Compound<T, V>::write(std::ostream& out) const
{
    // Checked before the first byte goes out, so a compound with mismatched peaks leaves no
    // partial record. The order of the fields that follow must stay the same as in readContent().
    if (!peaksMatchIons())
        throw SpectrumException("Peaks do not match current ions.");
    Spectrum<T, V>::write(out);
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(peaks.size()));
    for (const auto& entry : peaks)
        entry.second->write(out);
    getModelPeak()->write(out);
    binio::writeString(out, name);
    writeCentroidVector(out, centroid_counts.get());
    writeCentroidVector(out, centroid_integrals.get());
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(quant_ions.size()));
    for (float ion : quant_ions)
        binio::write<float>(out, ion);
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(auto_quant_ions.size()));
    for (float ion : auto_quant_ions)
        binio::write<float>(out, ion);
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(features.size()));
    for (const auto& entry : features) {
        binio::writeString(out, entry.first);
        binio::writeString(out, entry.second);
    }
    binio::write<double>(out, drt);
    binio::write<std::int64_t>(out, time_stamp);
    binio::write<std::int64_t>(out, id);
    // Adds up counts and the name length, so it reveals a reader that lost its place but not a
    // changed value. Three peaks, two features, a name of five bytes and one quantification ion
    // give 11. The automatic quantification ions are not included.
    const std::uint32_t checksum = static_cast<std::uint32_t>(peaks.size())
        + static_cast<std::uint32_t>(features.size()) + static_cast<std::uint32_t>(name.size())
        + static_cast<std::uint32_t>(quant_ions.size());
    binio::write<std::uint32_t>(out, checksum);
}

template <typename T, typename V>
void Compound<T, V>::read(std::istream& in, const std::size_t& version)
{
    // Reading into a separate object means that a damaged record throws before this compound has
    // been changed.
    Compound fresh;
    fresh.readContent(in, version);
    swapContent(fresh);
}

// Reads one record in the order write() uses and throws as soon as the stream fails or a count is
// implausible. The spectrum part comes first, because setPeaks() needs its ions. On a throw the
// object is left partly filled, which is why the callers hand in a new one.
template <typename T, typename V>
void Compound<T, V>::readContent(std::istream& in, const std::size_t& version)
{
    clear();
    Spectrum<T, V>::read(in, *this);
    if (!in)
        throw recordError();

    const bool legacyPeaks = version >= 1 && version <= 3;
    std::uint32_t peakCount = 0;
    // Smallest record of one description: its short form.
    if (!binio::readCount(in, peakCount, sizeof(V) + 36))
        throw recordError();
    if (peakCount == 0) {
        std::cout << "No peaks during load..." << std::endl;
    } else {
        std::vector<std::unique_ptr<PeakType> > read;
        read.reserve(binio::boundedReserve(peakCount));
        for (std::uint32_t i = 0; i < peakCount; ++i) {
            if (legacyPeaks) {
                std::unique_ptr<LegacyPeakType> full(LegacyPeakType::read(in, version));
                // Versions 1 to 3 store full peaks with more data than is kept here; the cast
                // copies just the base part, and the full peak is freed at the end of the pass.
                read.push_back(std::unique_ptr<PeakType>(new PeakType(static_cast<const PeakType&>(*full))));
            } else {
                read.push_back(std::unique_ptr<PeakType>(new PeakType()));
                PeakType::read(in, *read.back(), version);
            }
            if (!in)
                throw recordError();
        }
        // Ownership passes to setPeaks() only after the whole list was read; until then a throw
        // frees the peaks through their unique pointers.
        std::vector<PeakType*> handed = releaseAll(read);
        setPeaks(handed);
        if (!in)
            throw recordError();
    }

    // Records up to version 3 carry no model peak, so the placeholder from clear() stays.
    if (version > 3) {
        std::unique_ptr<ModelPeakType> model(ModelPeakType::read(in, version));
        if (!in)
            throw recordError();
        model_peak = std::move(model);
    }

    if (!binio::readString(in, name))
        throw recordError();
    centroid_counts = readCentroidVector(in);
    centroid_integrals = readCentroidVector(in);
    const std::uint32_t quantIonCount = readFloatSet(in, quant_ions);
    readFloatSet(in, auto_quant_ions);

    features.clear();
    std::uint32_t featureCount = 0;
    // A feature is at least two empty strings.
    if (!binio::readCount(in, featureCount, 8))
        throw recordError();
    for (std::uint32_t i = 0; i < featureCount; ++i) {
        std::string key;
        std::string value;
        if (!binio::readString(in, key) || !binio::readString(in, value))
            throw recordError();
        // A repeated key keeps its first value.
        features.emplace(std::move(key), std::move(value));
    }

    drt = binio::read<double>(in);
    time_stamp = binio::read<std::int64_t>(in);
    id = binio::read<std::int64_t>(in);
    const std::uint32_t checksum = binio::read<std::uint32_t>(in);
    if (!in)
        throw recordError();
    // Built from the counts as stored, not from the containers: two features with the same key
    // leave one entry in the map but were counted as 2 when written.
    const std::uint32_t expected = peakCount + featureCount + static_cast<std::uint32_t>(name.size())
        + quantIonCount;
    if (checksum != expected)
        throw SpectrumException("Error reading compound: checksum error.");
    // Relative intensities are not part of the record and are rebuilt here. The same call
    // recomputes the id from retention time and values and sets the time stamp to the time of
    // loading, replacing the two values read above.
    updateRelativeIntensities();
}

template <typename T, typename V>
Compound<T, V>* Compound<T, V>::readCompound(std::istream& in, const std::size_t& version)
{
    // Held by a unique pointer so that a throw while reading frees it; on success the caller
    // becomes the owner.
    std::unique_ptr<Compound> compound(new Compound());
    compound->readContent(in, version);
    return compound.release();
}

template <typename T, typename V>
void Compound<T, V>::writeCompounds(const std::vector<Compound*>& compounds, std::ostream& out)
{
    compoundinternals::writeList(compounds, out);
}

template <typename T, typename V>
void Compound<T, V>::writeCompounds(const std::vector<Compound*>& compounds, const char* path)
{
    compoundinternals::writeListFile<Compound, ogzstream>(compounds, path);
}

template <typename T, typename V>
std::vector<Compound<T, V>*> Compound<T, V>::readCompounds(std::istream& in)
{
    // The version that readList() hands to the callback decides how readContent() interprets the
    // peaks and the model peak.
    return compoundinternals::readList<Compound>(
        in, "Error reading compounds: version mismatch.",
        [](std::istream& stream, std::uint32_t version) { return readCompound(stream, version); });
}

template <typename T, typename V>
std::vector<Compound<T, V>*> Compound<T, V>::readCompounds(const char* path)
{
    igzstream in(path, std::ios::in);
    std::vector<Compound*> result = readCompounds(in);
    in.close();
    return result;
}

// The member definitions are in this source file, so only these two type pairs can be linked;
// another pair needs its own line here.
template class Compound<int, float>;
template class Compound<double, double>;

} // namespace gcms
