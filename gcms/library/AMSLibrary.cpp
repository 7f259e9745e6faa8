/*
 * Scores centroided spectra against each other as sets of Gaussian peaks and ranks the library for
 * one query. centroidsOf() turns a compound into parallel lists of ions, relative intensities and
 * widths; score() pairs the peaks greedily and yields two results at once, the impure score as its
 * return value and the pure distance in cachedDistance. search() reads both after each call, while
 * getSpecSimScore() reuses the stored distance for an unchanged pair. Const methods write these
 * caches, and compoundChanged() must be told of a changed compound before it is scored again.
 */
#include "gcms/library/AMSLibrary.h"

#include "gcms/model/GCMSSettings.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>

namespace gcms {

namespace {

// 2 sqrt(2 ln 2): full width at half maximum over standard deviation.
const double kFwhmPerSigma = 2.3548200450309493;

double gaussianDistance(double mz1, double mz2, double width1, double width2)
{
    const double s1 = width1 / kFwhmPerSigma;
    const double s2 = width2 / kFwhmPerSigma;
    const double s = s1 * s1 + s2 * s2;
    // Widths of 0 have no Gaussian: both give no distance at all, one an
    // infinite one (D = inf, so g = 1).
    if (!(s > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    if (s1 == 0.0 || s2 == 0.0)
        return 1.0;
    // The first term grows with the gap between the centres, the second with the ratio of the
    // widths and is 0 when they are equal. Example: two widths of 2.3548 give standard deviations
    // of 1 and s = 2; centres 1 apart then give d = 1 / 8 = 0.125 and a result of about 0.546.
    double d = (mz1 - mz2) * (mz1 - mz2) / (4.0 * s)
               + 0.5 * std::log(s / (2.0 * std::sqrt(s1 * s1 * s2 * s2)));
    // Never negative but by rounding, which must not make the root NaN.
    if (d < 0.0)
        d = 0.0;
    return std::sqrt(1.0 - std::exp(-std::sqrt(d)));
}

} // namespace

template <typename T, typename V>
AMSLibrary<T, V>::AMSLibrary()
    : LibrarySearch<T, V>(), cachedDistance(1.0), cachedLibraryId(0), cachedQueryId(0),
      cachedQuery(nullptr), cachedLibrary(nullptr), cacheValid(false)
{
}

template <typename T, typename V>
AMSLibrary<T, V>::AMSLibrary(const std::vector<LibraryCompoundType*>& compounds)
    : LibrarySearch<T, V>(compounds, true), cachedDistance(1.0), cachedLibraryId(0),
      cachedQueryId(0), cachedQuery(nullptr), cachedLibrary(nullptr), cacheValid(false)
{
}

template <typename T, typename V>
AMSLibrary<T, V>::~AMSLibrary()
{
}

template <typename T, typename V>
AMSLibrary<T, V>* AMSLibrary<T, V>::loadLibrary(const char* path)
{
    // The caller owns the returned library, which in turn takes over the compounds read here.
    return new AMSLibrary(LibraryCompoundType::readLibraryCompounds(path));
}

template <typename T, typename V>
void AMSLibrary<T, V>::compoundChanged(const LibraryCompoundType* compound) const
{
    // Null drops all that is held, another pointer just its own centroids. The stored distance
    // goes when the compound was on either side of the last pair, since a library compound may
    // also serve as the query.
    if (!compound) {
        centroidCache.clear();
        cacheValid = false;
        return;
    }
    centroidCache.erase(compound);
    if (compound == cachedLibrary || static_cast<const CompoundType*>(compound) == cachedQuery)
        cacheValid = false;
}

template <typename T, typename V>
typename AMSLibrary<T, V>::Centroids AMSLibrary<T, V>::centroidsOf(const CompoundType* compound)
{
    Centroids result;
    // Owns a centroided copy until its peaks are in the result; a compound that is already
    // centroided is read in place.
    std::unique_ptr<CompoundType> made;
    const CompoundType* c = compound;
    if (!c->isCentroided()) {
        made.reset(c->getCentroidCompound());
        c = made.get();
    }
    // Leaves usable at false, which score() turns into a similarity of 0. Usable centroids
    // therefore have at least one peak, and score() can divide by the number of library peaks.
    if (!c || !c->isCentroided() || c->getIons()->empty())
        return result;
    for (V ion : *c->getIons())
        result.ions.push_back(double(ion));
    for (T r : c->getRelativeIntensities())
        result.relative.push_back(double(r));
    result.widths = *c->getCentroidCounts();
    result.usable = result.relative.size() == result.ions.size();
    return result;
}

template <typename T, typename V>
const typename AMSLibrary<T, V>::Centroids&
AMSLibrary<T, V>::libraryCentroids(const LibraryCompoundType* compound) const
{
    // Centroiding happens once for each library compound, on first use. The returned reference
    // survives later insertions, because an unordered_map does not move its elements when it
    // grows.
    auto it = centroidCache.find(compound);
    if (it == centroidCache.end())
        it = centroidCache.emplace(compound, centroidsOf(compound)).first;
    return it->second;
}

template <typename T, typename V>
double AMSLibrary<T, V>::peakDistance(const double& mz1, const double& mz2, const double& width1,
                                      const double& width2) const
{
    return gaussianDistance(mz1, mz2, width1, width2);
}

template <typename T, typename V>
double AMSLibrary<T, V>::score(const Centroids& q, const Centroids& l,
                               const CompoundType* queryCompound,
                               const LibraryCompoundType* libraryCompound) const
{
    cachedQueryId = queryCompound->getId();
    cachedLibraryId = libraryCompound->getId();
    cachedQuery = queryCompound;
    cachedLibrary = libraryCompound;
    // Valid only once the distance is this pair's: a width list shorter than
    // its ions throws on the way.
    cacheValid = false;
    if (!q.usable || !l.usable) {
        cachedDistance = 1.0;
        cacheValid = true;
        return 0.0;
    }
    const std::size_t nq = q.ions.size();
    const std::size_t nl = l.ions.size();

    // Candidate partners of every library peak, nearest first; the no-partner
    // entry (distance 1) leads among equal distances.
    entries.clear();
    listStart.assign(nl + 1, 0);
    // low only moves up, so both ion lists must be ascending; in an unsorted list partners would
    // be passed over.
    std::size_t low = 0;
    for (std::size_t j = 0; j < nl; ++j) {
        const double lion = l.ions[j];
        listStart[j] = entries.size();
        entries.push_back(Entry{1.0, -1});
        // Sample peaks more than 1.0 below stay so for every later library peak.
        while (low < nq && lion - q.ions[low] > 1.0)
            ++low;
        for (std::size_t i = low; i < nq; ++i) {
            const double qion = q.ions[i];
            if (qion - lion > 1.0)
                break;
            if (std::fabs(qion - lion) > 1.0)
                continue;
            const double g = gaussianDistance(lion, qion, l.widths.at(j), q.widths.at(i));
            const double h = l.relative[j] / q.relative[i];
            const double r = h <= 1.0 ? h : 1.0 / h;
            // Peak similarity 1 - g is scaled by the ratio of the smaller to the larger intensity.
            // Example: g = 0.2 with relative intensities 50 and 100 gives r = 0.5 and a distance
            // of 1 - 0.8 * 0.5 = 0.6.
            const double distance = 1.0 - (1.0 - g) * r;
            if (std::isnan(distance))
                std::cerr << "NAN!" << std::endl;
            entries.push_back(Entry{distance, int(i)});
        }
        // The assignment below cannot move past the no-partner entry, so an offer sorted behind
        // it, at distance 1 or NaN, is never used.
        std::sort(entries.begin() + std::ptrdiff_t(listStart[j]), entries.end(),
                  [](const Entry& a, const Entry& b) {
                      // NaN after every number.
                      if (std::isnan(a.distance) || std::isnan(b.distance))
                          return !std::isnan(a.distance) && std::isnan(b.distance);
                      if (a.distance != b.distance)
                          return a.distance < b.distance;
                      return a.sample < b.sample;
                  });
    }
    listStart[nl] = entries.size();

    // Greedy assignment: the smallest offer among the library peaks left
    // (ties to the lower peak) takes its sample peak.
    taken.assign(nq, 0);
    cursor.assign(listStart.begin(), listStart.end() - 1);
    remaining.resize(nl);
    for (std::size_t j = 0; j < nl; ++j)
        remaining[j] = j;
    double sum = 0.0;
    // Each round settles one library peak. A sample peak once taken is not given back, so the
    // cursors only move forward and no list is searched again from its start.
    while (!remaining.empty()) {
        std::size_t bestAt = 0;
        const Entry* best = nullptr;
        for (std::size_t k = 0; k < remaining.size(); ++k) {
            const std::size_t j = remaining[k];
            std::size_t& c = cursor[j];
            // The no-partner entry is never taken, so every list has an offer.
            while (entries[c].sample >= 0 && taken[std::size_t(entries[c].sample)])
                ++c;
            if (!best || entries[c].distance < best->distance) {
                best = &entries[c];
                bestAt = k;
            }
        }
        const std::size_t chosen = remaining[bestAt];
        if (l.ions[chosen] == 0.0)
            std::cerr << "ERROR: min_ion==0 in class AMSLibrary, calculateImpureSpecSimScore()"
                      << std::endl;
        sum += best->distance;
        if (best->sample >= 0)
            taken[std::size_t(best->sample)] = 1;
        // Erasing in place keeps the remaining peaks in ascending order, which the tie rule relies
        // on.
        remaining.erase(remaining.begin() + std::ptrdiff_t(bestAt));
    }
    // Example: two library peaks with distances summing to 0.6 and one sample peak left over give
    // a stored distance of (1 + 0.6) / (1 + 2) = 0.533, so a pure score of 0.467, while the
    // returned impure score is 1 - 0.6 / 2 = 0.7.
    const double unmatched = double(std::count(taken.begin(), taken.end(), 0));
    const double n = double(nl);
    cachedDistance = (unmatched + sum) / (unmatched + n);
    cacheValid = true;
    return 1.0 - sum / n;
}

template <typename T, typename V>
double AMSLibrary<T, V>::calculateImpureSpecSimScore(const CompoundType* query,
                                                     const LibraryCompoundType* library) const
{
    // Both sides are centroided afresh, without reading or filling centroidCache, which serves
    // search() alone.
    const Centroids q = centroidsOf(query);
    const Centroids l = centroidsOf(library);
    return score(q, l, query, library);
}

template <typename T, typename V>
double AMSLibrary<T, V>::getSpecSimScore(const CompoundType* query,
                                         const LibraryCompoundType* library) const
{
    // On a miss the impure score is computed just for its side effect on cachedDistance. Asking
    // for both scores of a pair in a row thus costs one peak assignment.
    if (!(cacheValid && cachedQuery == query && cachedLibrary == library
          && cachedQueryId == query->getId() && cachedLibraryId == library->getId()))
        calculateImpureSpecSimScore(query, library);
    return 1.0 - cachedDistance;
}

template <typename T, typename V>
std::vector<LibraryHit> AMSLibrary<T, V>::search(const CompoundType* query, float) const
{
    const double F = GCMSSettings::forwardSimilarityWeight;
    const double R = GCMSSettings::reverseSimilarityWeight;
    const double sigma = GCMSSettings::riSigma;
    const bool useRI = GCMSSettings::useRIWeight;
    const bool useSpectral = GCMSSettings::useSpectralScore;

    const Centroids q = centroidsOf(query);
    std::vector<LibraryHit> hits;
    hits.reserve(this->orderedCompounds().size());
    for (LibraryCompoundType* library : this->orderedCompounds()) {
        const double d = library->getRI() - query->getRI();
        const double f = std::fabs(d) <= 3.0 * sigma ? std::exp(-(d * d) / (2.0 * sigma * sigma))
                                                     : 0.0;
        const double impure = score(q, libraryCentroids(library), query, library);
        // Must directly follow score(), as the next pair overwrites cachedDistance.
        const double pure = 1.0 - cachedDistance;
        const double g = F * pure + R * impure;
        // A factor that is switched off counts as 1, while the hit still keeps the separate values
        // g and f. With both off, all hits score 1 and the stable sort leaves them in library
        // order.
        const double combined = (useSpectral ? g : 1.0) * (useRI ? f : 1.0);
        LibraryHit hit(static_cast<CompoundType*>(library));
        hit.setScores(g, f, combined);
        hits.push_back(hit);
    }
    sortBestFirst(hits);
    return hits;
}

// The member definitions are in this source, so other code can link only against the type pair
// instantiated here.
template class AMSLibrary<int, float>;

} // namespace gcms
