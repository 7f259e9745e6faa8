/*
 * Holds a mass spectrum as two parallel vectors, ions and intensities, owned through raw pointers,
 * and builds look-ups, sums, normalization, cluster search, centroiding, binning and a binary
 * record on them. Vectors handed to the two-vector constructor or to setData are checked for equal
 * length and NaN ions, then sorted with duplicates dropped. The binary searches and the walks over
 * neighbouring ions depend on that ascending order. Centroiding and binning leave the source alone
 * and return new spectra, while read passes its data through the virtual setData. Clusters found
 * by getIonClusters are each condensed by the reducedFragment constructor at the end.
 */
#include "gcms/model/Spectrum.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/GCMSSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <numeric>

namespace gcms {

namespace {

// NaN is the one value that compares unequal to itself; for integer types the result is false for
// every input.
template <typename X>
bool isNaN(X x)
{
    return !(x == x);
}

// A computed number stored in an integral type is rounded half up first.
template <typename To>
To storeComputed(double x)
{
    // For example 2.5 becomes 3.0 and is stored as 3, while 2.4 becomes 2.9 and is stored as 2.
    // Results beyond the range of the integer type are clamped by truncatingCast. Floating-point
    // targets skip the offset.
    if (std::is_integral<To>::value)
        x += 0.5;
    return spectrum_detail::truncatingCast<To>(x);
}

// Intensity times m/z as the centroid sums form it: in single precision for
// float spectra, in double for double spectra, and in 64 bits for integer
// spectra, whose 32-bit product would overflow on real data.
template <typename T, typename V>
double weightedProduct(T v, V x)
{
    // The double test has to come first, because double is also a floating-point type and would
    // otherwise fall into the single-precision branch. In the integer branch an intensity of
    // 5,000,000 at m/z 500 gives 2,500,000,000, which exceeds the 32-bit maximum of 2,147,483,647.
    if constexpr (std::is_same<T, double>::value || std::is_same<V, double>::value)
        return static_cast<double>(v) * static_cast<double>(x);
    else if constexpr (std::is_floating_point<T>::value || std::is_floating_point<V>::value)
        return static_cast<double>(static_cast<float>(v) * static_cast<float>(x));
    else
        return static_cast<double>(static_cast<std::int64_t>(v) * static_cast<std::int64_t>(x));
}

// Difference b - a of two ions formed in the ion type; 64-bit for integral
// ions so that extreme values cannot overflow.
template <typename V>
double ionStep(V a, V b)
{
    if constexpr (std::is_integral<V>::value)
        return static_cast<double>(static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a));
    else
        return static_cast<double>(V(b - a));
}

template <typename V>
double ionDistance(V a, V b)
{
    // Negates by hand after widening to double, so unsigned or extreme integer ions never pass
    // through an integer abs.
    const double d = ionStep(a, b);
    return d < 0 ? -d : d;
}

// A NaN ion compares false against everything, which breaks the strict ordering that stable_sort
// and lower_bound require, so it is refused before any sorting takes place.
template <typename V>
void rejectNaNIons(const std::vector<V>& ions)
{
    if constexpr (std::is_floating_point<V>::value) {
        for (V x : ions)
            if (isNaN(x))
                throw SpectrumException("Invalid ion: not a number.");
    } else {
        (void)ions;
    }
}

// Orders the pairs by ion, keeping the first value of a duplicated ion; the
// vectors keep their identity.
template <typename T, typename V>
void sortIons(std::vector<T>& values, std::vector<V>& ions)
{
    // Sorts indices instead of pairs so that both vectors can be rebuilt from one permutation.
    // Ions 3, 1, 3 with values 7, 8, 9 give the order 1, 0, 2 and end as ions 1, 3 with values 8,
    // 7. Needs values to be at least as long as ions.
    const std::size_t n = ions.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Stability is what makes the first value of a duplicated ion win: equal ions stay in input
    // order, and the loop below keeps the one it meets first.
    std::stable_sort(order.begin(), order.end(),
                     [&ions](std::size_t a, std::size_t b) { return ions[a] < ions[b]; });
    std::vector<T> sortedValues;
    std::vector<V> sortedIons;
    sortedValues.reserve(n);
    sortedIons.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        // The ions arrive ascending here, so "not greater than the last one kept" can only mean
        // equal, and the entry is a duplicate to drop.
        if (!sortedIons.empty() && !(sortedIons.back() < ions[i]))
            continue;
        sortedIons.push_back(ions[i]);
        sortedValues.push_back(values[i]);
    }
    values.assign(sortedValues.begin(), sortedValues.end());
    ions.assign(sortedIons.begin(), sortedIons.end());
}

template <typename T, typename V>
void sortIfNeeded(std::vector<T>& values, std::vector<V>& ions)
{
    for (std::size_t i = 1; i < ions.size(); ++i) {
        // Equal neighbours fail this test as well, so an ascending list with a duplicate also goes
        // through sortIons. After this function the ions are strictly ascending.
        if (!(ions[i - 1] < ions[i])) {
            std::cout << "WARNING: Ions are not sorted. Now sorting ions..." << std::endl;
            sortIons(values, ions);
            return;
        }
    }
}

// Prints the line once per zero value, not once per spectrum.
template <typename T>
void reportZeroValues(const std::vector<T>& values, const char* line)
{
    for (T v : values)
        if (v == T(0))
            std::cout << line << std::endl;
}

// Reads `count` little-endian fields in slices, so that a large record is not
// decoded one stream call at a time and a count on a stream of unknown length
// only allocates as far as data really arrives.
template <typename X>
bool readFields(std::istream& in, std::uint32_t count, std::vector<X>& out)
{
    static_assert(sizeof(X) == 4 || sizeof(X) == 8, "record fields are 4 or 8 bytes");
    // An unsigned integer of the same width as the field, so that bytes can be shifted into place
    // and the finished bit pattern copied into X.
    typedef typename std::conditional<sizeof(X) == 8, std::uint64_t, std::uint32_t>::type Raw;
    out.clear();
    out.reserve(binio::boundedReserve(count));
    const std::size_t sliceElements = 2048;
    unsigned char buffer[sliceElements * sizeof(X)];
    std::uint32_t left = count;
    while (left > 0) {
        const std::size_t k = std::min<std::size_t>(left, sliceElements);
        in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(k * sizeof(X)));
        // A short slice ends the read with false. Slices decoded before it remain in out, so the
        // caller must discard the vector.
        if (in.gcount() != static_cast<std::streamsize>(k * sizeof(X)))
            return false;
        for (std::size_t e = 0; e < k; ++e) {
            // Assembling the value by shifts gives the same result on hosts of either byte order.
            // The bytes 00 00 80 3F become 0x3F800000, which memcpy turns into the float 1.0
            // without an aliasing cast.
            Raw raw = 0;
            for (std::size_t b = 0; b < sizeof(X); ++b)
                raw |= static_cast<Raw>(buffer[e * sizeof(X) + b]) << (8 * b);
            X x;
            std::memcpy(&x, &raw, sizeof(X));
            out.push_back(x);
        }
        left -= static_cast<std::uint32_t>(k);
    }
    return true;
}

// Counterpart of readFields, except that it also writes the 32-bit element count in front, which
// the reading side fetches separately with readCount.
template <typename X>
void writeFields(std::ostream& out, const std::vector<X>& data)
{
    static_assert(sizeof(X) == 4 || sizeof(X) == 8, "record fields are 4 or 8 bytes");
    typedef typename std::conditional<sizeof(X) == 8, std::uint64_t, std::uint32_t>::type Raw;
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t sliceElements = 2048;
    unsigned char buffer[sliceElements * sizeof(X)];
    std::size_t done = 0;
    while (done < data.size()) {
        // The last slice may be shorter: 5000 elements go out as 2048, 2048 and 904.
        const std::size_t k = std::min(data.size() - done, sliceElements);
        for (std::size_t e = 0; e < k; ++e) {
            Raw raw;
            std::memcpy(&raw, &data[done + e], sizeof(X));
            for (std::size_t b = 0; b < sizeof(X); ++b)
                buffer[e * sizeof(X) + b] = static_cast<unsigned char>(raw >> (8 * b));
        }
        out.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(k * sizeof(X)));
        done += k;
    }
}

} // namespace

// Being a static member of a template, the switch exists once per instantiation: setting it for
// Spectrum<int, float> does not affect Spectrum<double, double>.
template <typename T, typename V>
bool Spectrum<T, V>::riFallback = false;

// ---- construction ---------------------------------------------------------

template <typename T, typename V>
Spectrum<T, V>::Spectrum(std::vector<T>* values_, std::vector<V>* ions_)
    : ions(ions_ ? ions_ : new std::vector<V>()),
      values(values_ ? values_ : new std::vector<T>()),
      baselineStatistics(nullptr), scan(0), rt(-1), ri(-1), binWidth(1.0f)
{
    // The members already own the vectors, but a destructor does not run for an object whose
    // constructor throws. The handler therefore has to release both before passing the exception
    // on.
    try {
        if (ions->size() != values->size())
            throw SpectrumException("Size of values and ions array does not match!");
        rejectNaNIons(*ions);
    } catch (...) {
        delete values;
        delete ions;
        throw;
    }
    if (ions->empty())
        std::cout << "WARNING: Creating empty spectrum." << std::endl;
    else
        sortIfNeeded(*values, *ions);
    reportZeroValues(*values, "WARNING: Zero values during Spectrum construction.");
}

template <typename T, typename V>
Spectrum<T, V>::Spectrum()
    : ions(new std::vector<V>()), values(new std::vector<T>()), baselineStatistics(nullptr),
      scan(0), rt(-1), ri(-1), binWidth(1.0f)
{
}

// With the RI fallback on, the copy stores the derived index as its own: a source with RT 65000
// and no RI yields a copy whose RI is fixed at 65. Assignment copies the stored -1 instead, so its
// target keeps deriving.
template <typename T, typename V>
Spectrum<T, V>::Spectrum(const Spectrum& other)
    : ions(new std::vector<V>(*other.ions)), values(nullptr), baselineStatistics(nullptr),
      scan(other.scan), rt(other.getRT()), ri(other.getRI()), binWidth(other.binWidth)
{
    // The values are allocated in the body and not in the initializer list, so that a failure here
    // can still release the ions copied before it.
    try {
        values = new std::vector<T>(*other.values);
    } catch (...) {
        delete ions;
        throw;
    }
}

template <typename T, typename V>
Spectrum<T, V>::Spectrum(Spectrum&& other) noexcept
    : ions(other.ions), values(other.values), baselineStatistics(other.baselineStatistics),
      scan(other.scan), rt(other.rt), ri(other.ri), binWidth(other.binWidth)
{
    // Clearing the source pointers leaves a single owner; the source's destructor then deletes
    // null pointers, which does nothing. Its accessors would dereference them, however.
    other.ions = nullptr;
    other.values = nullptr;
    other.baselineStatistics = nullptr;
}

template <typename T, typename V>
Spectrum<T, V>::~Spectrum()
{
    delete values;
    delete ions;
    delete baselineStatistics;
}

template <typename T, typename V>
Spectrum<T, V>& Spectrum<T, V>::operator=(const Spectrum& other)
{
    if (&other == this)
        return *this;
    // Copy first so that a failed allocation leaves the target as it was.
    std::vector<T>* newValues = new std::vector<T>(*other.values);
    std::vector<V>* newIons = nullptr;
    BaselineStatistics* newStatistics = nullptr;
    try {
        newIons = new std::vector<V>(*other.ions);
        if (other.baselineStatistics)
            newStatistics = new BaselineStatistics(*other.baselineStatistics);
    } catch (...) {
        // The statistics copy needs no release here, since it is the last allocation and its
        // pointer is still null whenever this handler runs.
        delete newValues;
        delete newIons;
        throw;
    }
    // Nothing from here on can throw, so the target changes over completely or not at all.
    delete values;
    delete ions;
    delete baselineStatistics;
    values = newValues;
    ions = newIons;
    baselineStatistics = newStatistics;
    scan = other.scan;
    rt = other.rt;
    ri = other.ri;
    binWidth = other.binWidth;
    return *this;
}

template <typename T, typename V>
Spectrum<T, V> Spectrum<T, V>::createFromStream(std::istream& in)
{
    Spectrum spectrum;
    read(in, spectrum);
    return spectrum;
}

// ---- data -----------------------------------------------------------------

template <typename T, typename V>
void Spectrum<T, V>::setData(std::vector<T>* newValues, std::vector<V>* newIons)
{
    // Null stands for an empty vector. Passing one null together with a filled vector therefore
    // ends in the length mismatch below.
    if (!newValues)
        newValues = new std::vector<T>();
    if (!newIons)
        newIons = new std::vector<V>();
    try {
        if (newIons->size() != newValues->size())
            throw SpectrumException("Size of values and ions array does not match!");
        rejectNaNIons(*newIons);
    } catch (...) {
        // The spectrum stays as it was; the rejected vectors were handed over.
        if (newValues != values)
            delete newValues;
        if (newIons != ions)
            delete newIons;
        throw;
    }
    // A caller may hand back a vector the spectrum already holds, perhaps after editing it.
    // Deleting it would leave the member dangling, so only a different pointer replaces the old
    // one; the same guard protects the error path above.
    if (newValues != values) {
        delete values;
        values = newValues;
    }
    if (newIons != ions) {
        delete ions;
        ions = newIons;
    }
    if (ions->empty())
        std::cout << "WARNING: setting empty data to spectrum." << std::endl;
    else
        sortIfNeeded(*values, *ions);
    reportZeroValues(*values, "WARNING: Zero values during Spectrum::setData().");
}

template <typename T, typename V>
void Spectrum<T, V>::assignData(std::vector<T>* newValues, std::vector<V>* newIons)
{
    this->setData(newValues, newIons);
}

template <typename T, typename V>
const T& Spectrum<T, V>::valueAt(std::size_t index) const
{
    if (index >= values->size())
        throw SpectrumException("No such index.");
    return (*values)[index];
}

template <typename T, typename V>
double Spectrum<T, V>::getRI() const
{
    // An RI of exactly -1 marks "not set", the value the constructors start with. With the
    // fallback on, an RT of 65000 is then reported as 65; a stored RI always takes precedence.
    if (riFallback && ri == -1)
        return rt / 1000.0;
    return ri;
}

template <typename T, typename V>
void Spectrum<T, V>::setBaselineStatistics(const BaselineStatistics& statistics)
{
    // Copying before deleting keeps the old statistics if the allocation fails, and allows the
    // argument to be the object this spectrum already holds.
    BaselineStatistics* copy = new BaselineStatistics(statistics);
    delete baselineStatistics;
    baselineStatistics = copy;
}

template <typename T, typename V>
const BaselineStatistics& Spectrum<T, V>::getBaselineStatistics() const
{
    if (!baselineStatistics)
        throw SpectrumException("No BaselineStatistics object was set.");
    return *baselineStatistics;
}

// ---- look-ups, sums, norms ------------------------------------------------

template <typename T, typename V>
T Spectrum<T, V>::getValue(V ion) const
{
    // The binary search presumes ascending ions. Code that changes an ion through the mutable
    // ionAt must preserve that order, or existing ions may no longer be found. The match is exact,
    // with no tolerance for floating-point ions.
    const auto it = std::lower_bound(ions->begin(), ions->end(), ion);
    if (it == ions->end() || !(*it == ion))
        throw SpectrumException("Error during Spectrum<T,V>::getValue(): No such ion.");
    return (*values)[static_cast<std::size_t>(it - ions->begin())];
}

template <typename T, typename V>
T Spectrum<T, V>::getNearestValue(V ion, double tolerance) const
{
    if (ions->empty())
        return T(0);
    auto it = std::lower_bound(ions->begin(), ions->end(), ion);
    // An ion above the last one has no lower bound, so the search steps back to the last ion,
    // which then competes as the nearest.
    if (it == ions->end())
        --it;
    const std::size_t n = static_cast<std::size_t>(it - ions->begin());
    if (*it == ion)
        return (*values)[n];
    // At the first ion there is no left neighbour, so p and n coincide and the first test below
    // decides alone. With ions 100 and 101, a request for 100.5 and tolerance 0.5, both distances
    // are 0.5 and the value at 100 is returned.
    const std::size_t p = n == 0 ? 0 : n - 1;
    const double distP = ionDistance((*ions)[p], ion);
    const double distN = ionDistance((*ions)[n], ion);
    if (distN >= distP && distP <= tolerance)
        return (*values)[p];
    if (distN < distP && distN <= tolerance)
        return (*values)[n];
    return T(0);
}

template <typename T, typename V>
typename std::vector<T>::const_iterator Spectrum<T, V>::getMaxValue() const
{
    // The iterator points into the spectrum's own vector and is invalidated when setData or an
    // assignment replaces it.
    return std::max_element(values->cbegin(), values->cend());
}

template <typename T, typename V>
double Spectrum<T, V>::getTotalIntensity() const
{
    double sum = 0.0;
    for (T v : *values)
        sum += static_cast<double>(v);
    return sum;
}

template <typename T, typename V>
double Spectrum<T, V>::getNorm() const
{
    double sum = 0.0;
    for (T v : *values) {
        const double d = static_cast<double>(v);
        sum += d * d;
    }
    return std::sqrt(sum);
}

template <typename T, typename V>
void Spectrum<T, V>::normalize(int mode, double factor)
{
    // The divisor is fixed before any value changes, as the maximum, sum and norm would shift
    // during the loop. An unknown mode keeps 1.0, so only the factor applies.
    double divisor = 1.0;
    switch (mode) {
    case 0: {
        const auto it = getMaxValue();
        divisor = it == values->cend() ? 0.0 : static_cast<double>(*it);
        break;
    }
    case 1:
        divisor = getTotalIntensity();
        break;
    case 2:
        divisor = getNorm();
        break;
    default:
        break;
    }
    // An empty spectrum lands here too in modes 0 to 2, since its maximum counts as 0 and its sum
    // and norm are 0.
    if (divisor == 0.0) {
        std::cout << "WARNING: Spectrum normalization by 0 requested! Leaving Spectrum unchanged."
                  << std::endl;
        return;
    }
    if (divisor == 1.0 && factor == 1.0)
        return;
    // With integer values, mode 0 and factor 999, an intensity of 150 under a base peak of 400
    // gives 374.625 and is stored as 375.
    for (T& v : *values)
        v = storeComputed<T>(static_cast<double>(v) / divisor * factor);
}

// ---- ion clusters ---------------------------------------------------------

template <typename T, typename V>
std::list<reducedFragment> Spectrum<T, V>::getIonClusters(IonClusterList& clusters,
                                                          double minSharePercent, int) const
{
    std::list<reducedFragment> result;
    const std::size_t n = values->size();
    if (n == 0)
        return result;
    const double total = getTotalIntensity();

    // Clusters are collected locally first because the caller's list may already hold others, and
    // only the new ones may be extended with loose ions.
    IonClusterList found;
    std::vector<std::pair<float, int> > loose;
    IonCluster run;
    double runSum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        // Cluster entries hold whole intensities, so 12.7 is listed as 12, while the share test
        // below sums the untruncated values.
        const std::pair<float, int> entry(spectrum_detail::truncatingCast<float>((*ions)[k]),
                                          spectrum_detail::truncatingCast<int>((*values)[k]));
        // A run continues only while the next ion is exactly 1 higher and strictly weaker. Ions 41
        // to 44 with values 10, 100, 50, 20 leave 41 loose and put 42 and 43 in a run.
        const bool falling = k + 1 < n && ionStep((*ions)[k], (*ions)[k + 1]) == 1.0
                             && (*values)[k] > (*values)[k + 1];
        if (falling) {
            run.push_back(entry);
            runSum += static_cast<double>((*values)[k]);
        } else if (!run.empty()) {
            // The ion that ends the fall still belongs to the run, so a cluster has at least two
            // entries. In the example 44 joins here, and the share is 170 of 180, about 94.4
            // percent. Loose ions prepended later do not count towards it.
            run.push_back(entry);
            if ((runSum + static_cast<double>((*values)[k])) / total * 100.0 >= minSharePercent)
                found.push_back(std::move(run));
            run.clear();
            runSum = 0.0;
        } else {
            loose.push_back(entry);
        }
    }

    // Prepend the loose ions at F-1, F-2, ... below each cluster's first m/z F
    // while they follow each other without a gap. The differences only grow
    // further down, so the walk stops once one exceeds the awaited step.
    for (IonCluster& cluster : found) {
        // The first m/z is saved before the walk because push_front changes the front. In the
        // example 41 lies 1 below 42 and is prepended, which makes the cluster 41 to 44.
        const float first = cluster.front().first;
        auto it = std::lower_bound(loose.begin(), loose.end(), first,
                                   [](const std::pair<float, int>& e, float x) { return e.first < x; });
        float step = 1.0f;
        while (it != loose.begin()) {
            --it;
            const float diff = first - it->first;
            if (diff == step) {
                cluster.push_front(*it);
                step += 1.0f;
            } else if (diff > step) {
                break;
            } else {
                step = 1.0f;
            }
        }
    }

    for (IonCluster& cluster : found) {
        // The summary must be built before the move on the next line hands the cluster's entries
        // to the caller's list.
        result.push_back(reducedFragment(cluster));
        clusters.push_back(std::move(cluster));
    }
    return result;
}

// ---- centroiding and binning ----------------------------------------------

template <typename T, typename V>
Spectrum<T, V>* Spectrum<T, V>::getCentroidSpectrum(int mode) const
{
    const double fraction = GCMSSettings::centroidIntensityFraction;
    const std::vector<V>& x = *ions;
    const std::vector<T>& v = *values;
    const std::size_t n = x.size();
    std::unique_ptr<std::vector<T> > newValues(new std::vector<T>());
    std::unique_ptr<std::vector<V> > newIons(new std::vector<V>());

    // Each pass takes one group of points s to e and yields at most one centroid; the next pass
    // starts at e + 1, so no point is used twice.
    std::size_t s = 0;
    while (s < n) {
        bool fallingPhase = false;
        double groupMax = -std::numeric_limits<double>::max();
        std::size_t i = s;
        for (;;) {
            groupMax = std::max(groupMax, static_cast<double>(v[i]));
            if (i + 1 >= n)
                break;
            const double step = ionStep(x[i], x[i + 1]);
            // A gap above 0.1 separates peaks. Integer ions are at least 1 apart, so with them
            // every point forms its own group.
            if (step > 0.1)
                break;
            const T a = v[i];
            const T b = v[i + 1];
            // Past the end c repeats b, so the strict comparisons below cannot hold and the last
            // two points alone never change the phase or split a group.
            const T c = i + 2 < n ? v[i + 2] : b;
            if (!fallingPhase && a > b && b > c)
                fallingPhase = true;
            // Splits touching peaks at the valley, and needs two rising steps so that a single
            // noisy point does not cut. Values 1, 5, 9, 6, 2, 4, 8 enter the falling phase at 9
            // and break at 2, which stays with the left group; the next one begins at 4.
            if (fallingPhase && a < b && b < c)
                break;
            ++i;
        }
        const std::size_t e = i;

        if (s == e) {
            // A lone point is kept exactly as it is.
            if (!(x[s] < V(0))) {
                newIons->push_back(x[s]);
                newValues->push_back(v[s]);
            }
        } else {
            // Points below this share of the group's maximum count neither for the position nor
            // for the summed intensity, which keeps weak flanks from pulling the centroid.
            const double threshold = groupMax * fraction;
            double sum = 0.0;
            double weighted = 0.0;
            for (std::size_t k = s; k <= e; ++k) {
                if (static_cast<double>(v[k]) >= threshold) {
                    sum += static_cast<double>(v[k]);
                    weighted += weightedProduct(v[k], x[k]);
                }
            }
            // Guards the division, since a group whose intensities are all zero passes the
            // threshold with a sum of 0. Such a group produces no centroid.
            if (sum != 0.0 && weighted != 0.0) {
                const double mz = weighted / sum;
                if (!(mz < 0.0)) {
                    newIons->push_back(storeComputed<V>(mz));
                    newValues->push_back(storeComputed<T>(mode == 1 ? groupMax : sum));
                }
            }
        }
        s = e + 1;
    }

    if (newIons->empty()) {
        std::cerr << "ERROR: Error getting centroid spectrum, no ions." << std::endl;
        return new Spectrum(*this);
    }
    // The fields of a plain copy, without copying data that is replaced at once.
    std::unique_ptr<Spectrum> result(new Spectrum());
    result->scan = scan;
    result->rt = getRT();
    result->ri = getRI();
    result->binWidth = binWidth;
    try {
        // Ownership of both vectors passes to setData, which releases them itself if it refuses
        // them; that is why they are released from the smart pointers here.
        result->setData(newValues.release(), newIons.release());
    } catch (const SpectrumException&) {
        std::cerr << "Error getting centroid compound." << std::endl;
        return new Spectrum(*this);
    }
    return result.release();
}

template <typename T, typename V>
Spectrum<T, V>* Spectrum<T, V>::getBinnedSpectrum(const std::vector<T>& values_,
                                                  const std::vector<V>& ions_, float width)
{
    if (values_.size() != ions_.size())
        throw SpectrumException("Size of values and ions does not match.");
    if (values_.empty()) {
        std::cout << "Warning, spectrum empty during getBinnedSpectrum()." << std::endl;
        return new Spectrum(new std::vector<T>(), new std::vector<V>());
    }
    // A zero, negative or non-finite width has no bins; the centre formula
    // would divide by it.
    if (!(width > 0.0f) || !std::isfinite(width))
        throw SpectrumException("Invalid bin width.");
    const double w = static_cast<double>(width);
    const double h = 0.5 * w;
    // Bins are centred on multiples of the width. With width 1, ion 100.4 gives trunc(100.9) and
    // centre 100, while 100.5 gives 101.
    auto centre = [w, h, width](V ion) -> V {
        const double k = std::trunc((static_cast<double>(static_cast<float>(ion)) + h) / w);
        return spectrum_detail::truncatingCast<V>(static_cast<float>(k) * width);
    };

    std::unique_ptr<std::vector<T> > binValues(new std::vector<T>());
    std::unique_ptr<std::vector<V> > binIons(new std::vector<V>());
    V c = centre(ions_[0]);
    T m = values_[0];
    for (std::size_t i = 0; i < ions_.size(); ++i) {
        // The upper edge is exclusive: an ion at centre plus half a width closes the bin and opens
        // its own. Only this edge is tested, so the ions are expected in ascending order. Bins
        // without any ion are not emitted.
        if (static_cast<double>(ions_[i]) >= static_cast<double>(c) + h) {
            binValues->push_back(m);
            binIons->push_back(c);
            c = centre(ions_[i]);
            m = values_[i];
        } else if (values_[i] > m) {
            m = values_[i];
        }
    }
    // The loop emits a bin only when a later ion leaves it, so the last one has to be added here.
    binValues->push_back(m);
    binIons->push_back(c);
    return new Spectrum(binValues.release(), binIons.release());
}

template <typename T, typename V>
Spectrum<T, V>* Spectrum<T, V>::getBinnedSpectrum(float width) const
{
    Spectrum* result = getBinnedSpectrum(*values, *ions, width);
    result->setRT(getRT());
    result->setScan(scan);
    return result;
}

// ---- record ---------------------------------------------------------------

template <typename T, typename V>
void Spectrum<T, V>::write(std::ostream& out) const
{
    binio::write<std::int32_t>(out, scan);
    binio::write<double>(out, rt);
    // The stored RI is written, not the result of getRI, so a derived index never enters the
    // record and -1 survives a round trip.
    binio::write<double>(out, ri);
    binio::write<float>(out, binWidth);
    writeFields(out, *ions);
    writeFields(out, *values);
    // The closing check number is ion count plus scan in unsigned arithmetic, which wraps for
    // negative scans: 3 ions and scan 1200 give 1203, 3 ions and scan -1 give 2.
    binio::write<std::uint32_t>(out, static_cast<std::uint32_t>(ions->size())
                                         + static_cast<std::uint32_t>(scan));
    if (!out)
        throw SpectrumException("Error writing to stream.");
}

template <typename T, typename V>
void Spectrum<T, V>::read(std::istream& in, Spectrum& spectrum)
{
    // Everything is read before anything is replaced, so a short or corrupt
    // record leaves the spectrum as it was.
    const std::int32_t newScan = binio::read<std::int32_t>(in);
    const double newRT = binio::read<double>(in);
    const double newRI = binio::read<double>(in);
    const float newBinWidth = binio::read<float>(in);
    if (!in)
        throw SpectrumException("Error reading peak: unexpected end of stream.");

    std::uint32_t n = 0;
    std::uint32_t m = 0;
    std::unique_ptr<std::vector<V> > newIons(new std::vector<V>());
    std::unique_ptr<std::vector<T> > newValues(new std::vector<T>());
    std::uint32_t checksum = 0;
    // The order of the operands is the order of the fields in the record, as write lays them out,
    // and the short circuit stops at the first part that fails.
    bool whole = binio::readCount(in, n, sizeof(V)) && readFields(in, n, *newIons)
                 && binio::readCount(in, m, sizeof(T)) && readFields(in, m, *newValues);
    if (whole) {
        checksum = binio::read<std::uint32_t>(in);
        whole = static_cast<bool>(in);
    }
    if (!whole)
        throw SpectrumException("Error reading peak: unexpected end of stream.");

    // A derived setData (a compound's) may use RT, so the fields go in first;
    // they are restored when the data is refused.
    const std::int32_t oldScan = spectrum.scan;
    const double oldRT = spectrum.rt;
    const double oldRI = spectrum.ri;
    const float oldBinWidth = spectrum.binWidth;
    spectrum.scan = newScan;
    spectrum.rt = newRT;
    spectrum.ri = newRI;
    spectrum.binWidth = newBinWidth;
    try {
        spectrum.setData(newValues.release(), newIons.release());
    } catch (...) {
        spectrum.scan = oldScan;
        spectrum.rt = oldRT;
        spectrum.ri = oldRI;
        spectrum.binWidth = oldBinWidth;
        throw;
    }
    if (checksum != static_cast<std::uint32_t>(spectrum.values->size()) + static_cast<std::uint32_t>(spectrum.scan))
        throw SpectrumException("Error reading peak: checksum error.");
}

// The member definitions live in this source file, so other translation units can link only
// against the combinations listed here. A new pair needs its own line, and the field reader and
// writer accept only types of 4 or 8 bytes.
template class Spectrum<int, float>;
template class Spectrum<float, float>;
template class Spectrum<double, double>;
template class Spectrum<int, int>;
template class Spectrum<float, int>;

} // namespace gcms

// ---- reduced fragment -----------------------------------------------------

reducedFragment::reducedFragment(const std::list<std::pair<float, int> >& cluster)
    : frag(-1.0f), intensity(0.0), centroid(0.0), following(0), preceding(0), maxIntensity(-1.0)
{
    // Starting at -1 lets a first entry of intensity 0 count as a maximum.
    int runningMax = -1;
    int raised = 0;
    double weighted = 0.0;
    for (const auto& entry : cluster) {
        if (entry.second > runningMax) {
            frag = entry.first;
            // Counts how often a new maximum appears, so ions that rise steadily to the peak are
            // each counted, the peak included. An equal intensity does not count, and the first of
            // several equal peaks stays the fragment.
            ++raised;
            runningMax = entry.second;
            maxIntensity = entry.second;
        }
        intensity += entry.second;
        weighted += static_cast<double>(static_cast<float>(entry.second) * entry.first);
    }
    centroid = weighted / intensity;
    // For ions 41 to 44 with 10, 100, 50, 20 the maximum rises twice: the fragment is 42, one ion
    // precedes it, two follow, and the centroid is 7640 / 180, about 42.44.
    preceding = raised - 1;
    following = static_cast<int>(cluster.size()) - raised;
}
