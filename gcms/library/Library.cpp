/*
 * Ranks library hits and computes the similarities between a query spectrum and a library
 * spectrum. The peak-based scores rest on matchPeaks(), which walks two ascending ion lists once,
 * and on bothScores(), which turns the matches into a forward and a reverse cosine. The wavelet
 * scores feed transformed spectra through the same path, and clusterSimilarity() compares ion
 * clusters first and uses the cosines for the peaks left over. Peak weighting is a separate step:
 * getWeightedSpectrum() makes the weighted copy, and the cosine methods take the intensities as
 * they are given.
 */
#include "gcms/library/Library.h"

#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace gcms {

// ---------------------------------------------------------------- hits

LibraryHit::LibraryHit(LibraryCompound<int, float>* compound_)
    : compound(compound_), libraryCompound(compound_), spectralScore(0), riScore(0), score(0)
{
}

// Leaves libraryCompound null even if the object is a library compound; getLibraryCompound() then
// finds that out by a dynamic_cast.
LibraryHit::LibraryHit(Compound<int, float>* compound_)
    : compound(compound_), libraryCompound(nullptr), spectralScore(0), riScore(0), score(0)
{
}

void LibraryHit::setScores(double spectral, double ri, double combined)
{
    spectralScore = spectral;
    riScore = ri;
    score = combined;
}

LibraryCompound<int, float>* LibraryHit::getLibraryCompound()
{
    if (libraryCompound)
        return libraryCompound;
    if (LibraryCompound<int, float>* lc = dynamic_cast<LibraryCompound<int, float>*>(compound))
        return lc;
    throw SpectrumException("No LibraryCompound available.");
}

const LibraryCompound<int, float>* LibraryHit::getLibraryCompound() const
{
    // Casting const away is sound here because the other overload changes no member.
    return const_cast<LibraryHit*>(this)->getLibraryCompound();
}

void sortBestFirst(std::vector<LibraryHit>& hits)
{
    // NaN scores go last and equal scores keep their order. Without the NaN test a NaN would
    // compare equal to every number, which is not a valid ordering for the sort.
    std::stable_sort(hits.begin(), hits.end(), [](const LibraryHit& a, const LibraryHit& b) {
        if (std::isnan(b.getScore()))
            return !std::isnan(a.getScore());
        return a.getScore() > b.getScore();
    });
}

double combinedScore(double l, double f, bool useSpectralScore, bool useRIWeight)
{
    // A geometric mean in which the spectral score counts twice: l = 0.9 and f = 0.5 give the cube
    // root of 0.405, about 0.74. A retention score of 0 therefore rules the hit out, however good
    // the spectrum.
    if (useSpectralScore && useRIWeight)
        return std::cbrt(l * l * f);
    if (useSpectralScore)
        return std::fabs(l);
    if (useRIWeight)
        return f;
    return 1.0;
}

// ---------------------------------------------------------------- scores

namespace {

// The peak matching shared by the similarities: for every peak of B the
// candidate in A (nearest at or around the scan position, a tie going to the
// lower ion) and whether it lies within 0.01. `visit(candidate, bIndex,
// matched)` sees every B peak that is not excluded.
template <typename Excluded, typename Visit>
void matchPeaks(const float* ionsA, std::size_t nA, const float* ionsB, std::size_t nB,
                Excluded excluded, Visit visit)
{
    std::size_t i = 0;
    for (std::size_t j = 0; j < nB; ++j) {
        const float b = ionsB[j];
        if (excluded(b))
            continue;
        // Stops at the first A ion not below b, or at the last A ion, so both lists must be
        // ascending. The nearest A peak is then this one or the one before it.
        while (nA > 0 && i < nA - 1 && b > ionsA[i])
            ++i;
        std::size_t candidate = i;
        // Past the end of A the candidate is a stand-in at ion -1 that can
        // never match itself.
        const bool inA = i < nA;
        bool matched = inA && ionsA[i] == b;
        if (!matched) {
            double distance = std::fabs((inA ? double(ionsA[i]) : -1.0) - double(b));
            bool real = inA;
            if (i > 0) {
                const double before = std::fabs(double(ionsA[i - 1]) - double(b));
                if (before <= distance) {
                    candidate = i - 1;
                    distance = before;
                    real = true;
                }
            }
            matched = real && distance <= 0.01;
        }
        visit(candidate, j, matched);
        // A matched peak is passed, an unmatched candidate stays available for the next B peak.
        // The look back by one can still return to a matched peak: with A = 50 and B = 50, 50.005,
        // both B peaks match the single A peak.
        i = matched ? candidate + 1 : candidate;
    }
}

double cosine(double dot, double normA, double normB)
{
    // Written as a negated comparison so that a NaN norm also gives 0; two spectra without a
    // common peak end here as well in the reverse score, whose query norm is then 0.
    if (!(normA > 0.0) || !(normB > 0.0))
        return 0.0;
    return dot / (std::sqrt(normA) * std::sqrt(normB));
}

// Forward and reverse score in one scan. They share the dot product and the
// library norm; the query norm of the forward score also takes the query
// peaks that match nothing. Each sum is formed in the order the single
// scores form it, so the results are theirs to the last bit.
template <typename Excluded>
void bothScores(const float* ionsA, const float* valsA, std::size_t nA, const float* ionsB,
                const float* valsB, std::size_t nB, Excluded excluded, double& forward,
                double& reverse)
{
    const double w = GCMSSettings::unmatchedPeakWeight;
    double dot = 0.0, normForward = 0.0, normReverse = 0.0, normB = 0.0;
    std::size_t q = 0; // A's peaks before q are accounted for
    auto unmatchedQueryPeak = [&](std::size_t p) {
        if (!excluded(ionsA[p])) {
            const double a = w * double(valsA[p]);
            normForward += a * a;
        }
    };
    // Example with w = 1: query peaks 50 and 60 of heights 3 and 4 against a library peak 50 of
    // height 3 give dot = 9 and normB = 9. The forward norm is 9 + 16 = 25, so forward is 9 / (5 *
    // 3) = 0.6, while the reverse norm is 9 and reverse is 1.
    matchPeaks(ionsA, nA, ionsB, nB, excluded, [&](std::size_t c, std::size_t j, bool matched) {
        for (; q < c && q < nA; ++q)
            unmatchedQueryPeak(q);
        const double m = double(valsB[j]);
        if (matched) {
            const double a = double(valsA[c]);
            normForward += a * a;
            normReverse += a * a;
            normB += m * m;
            dot += a * m;
            // A second B peak matching the same A peak must not skip the next one.
            if (q < c + 1)
                q = c + 1;
        } else {
            // Library peaks missing from the query enter normB, which both scores share, so they
            // lower the reverse score too.
            normB += (w * m) * (w * m);
        }
    });
    // Query peaks above the last candidate have not been seen by the visitor and still belong in
    // the forward norm.
    for (; q < nA; ++q)
        unmatchedQueryPeak(q);
    forward = cosine(dot, normForward, normB);
    reverse = cosine(dot, normReverse, normB);
}

template <typename Excluded>
double forwardScore(const float* ionsA, const float* valsA, std::size_t nA, const float* ionsB,
                    const float* valsB, std::size_t nB, Excluded excluded)
{
    double forward = 0.0, reverse = 0.0;
    bothScores(ionsA, valsA, nA, ionsB, valsB, nB, excluded, forward, reverse);
    return forward;
}

template <typename Excluded>
double reverseScore(const float* ionsA, const float* valsA, std::size_t nA, const float* ionsB,
                    const float* valsB, std::size_t nB, Excluded excluded)
{
    double forward = 0.0, reverse = 0.0;
    bothScores(ionsA, valsA, nA, ionsB, valsB, nB, excluded, forward, reverse);
    return reverse;
}

bool excludedByRanges(float ion)
{
    // The early return needs the ranges in ascending order of their lower bounds. Both bounds are
    // inclusive: with ranges 30 to 32 and 40 to 45, ion 32 is excluded and ion 35 ends the loop at
    // the second range.
    for (const std::pair<float, float>& range : GCMSSettings::libraryIonExclusionRanges) {
        if (range.first > ion)
            return false;
        if (range.first <= ion && ion <= range.second)
            return true;
    }
    return false;
}

// Settings can only change between calls; an empty range set needs no test.
struct Exclusion {
    // Read once when the object is built, so each similarity call must construct its own Exclusion
    // to see the current settings.
    bool any = !GCMSSettings::libraryIonExclusionRanges.empty();
    bool operator()(float ion) const { return any && excludedByRanges(ion); }
};

const std::size_t kBins = 1000;
const std::size_t kCoefficients = 500;

// One level of the Daubechies-4 approximation of the binned spectrum.
void waveletCoefficients(const Spectrum<float, float>* s, std::array<float, kCoefficients>& c)
{
    static const double h0 = 0.4829629131445341, h1 = 0.8365163037378077,
                        h2 = 0.2241438680420134, h3 = -0.12940952255126034;
    std::array<double, kBins> x;
    x.fill(0.0);
    const std::vector<float>& ions = *s->getIons();
    const std::vector<float>& values = *s->getValues();
    for (std::size_t k = 0; k < ions.size(); ++k) {
        const float ion = ions[k];
        // Ions beyond the bins (and NaN) have no place in the transform.
        if (!(ion >= 0.0f && ion < float(kBins)))
            continue;
        // Bins are one unit wide and the fraction is cut off, so 73.9 lands in bin 73. When
        // several ions share a bin, the last one replaces the others; they are not added up.
        x[std::size_t(ion)] = values[k];
    }
    // Windows of four bins overlap by two, so a peak reaches up to two coefficients: a height of
    // 100 in bin 73 gives about 83.7 at k = 36 and 12.9 at k = 35. The last full window, k = 498,
    // ends at bin 999; the final coefficient would need bins 1000 and 1001 and is set to 0.
    for (std::size_t k = 0; k + 1 < kCoefficients; ++k)
        c[k] = float(std::fabs(h0 * x[2 * k] + h1 * x[2 * k + 1] + h2 * x[2 * k + 2]
                               + h3 * x[2 * k + 3]));
    c[kCoefficients - 1] = 0.0f;
}

const std::array<float, kCoefficients>& waveletPositions()
{
    // Coefficient indices 0 to 499 serve as ions, so that the peak matching can run on
    // coefficients. The list is built on the first call and shared afterwards.
    static const std::array<float, kCoefficients> positions = [] {
        std::array<float, kCoefficients> p;
        for (std::size_t k = 0; k < kCoefficients; ++k)
            p[k] = float(k);
        return p;
    }();
    return positions;
}

std::size_t sizeOf(const Spectrum<float, float>* s)
{
    // The shorter list sets the limit, so a spectrum with lists of unequal length is not read past
    // the end of either.
    return s->getValues()->size() < s->getIons()->size() ? s->getValues()->size()
                                                         : s->getIons()->size();
}

} // namespace

template <typename T, typename V>
float Library<T, V>::weightedValue(double ion, double intensity)
{
    // Example: exponents of 2 for the ion and 0.5 for the intensity would turn ion 100 with
    // intensity 400 into 10000 * 20 = 200000.
    return float(std::pow(ion, GCMSSettings::factor_mz)
                 * std::pow(intensity, GCMSSettings::factor_intensity));
}

template <typename T, typename V>
double Library<T, V>::forwardSimilarity(const Spectrum<float, float>* a,
                                        const Spectrum<float, float>* b) const
{
    // The arguments are not interchangeable: a is the query, whose unmatched peaks the reverse
    // score ignores, and b the library side.
    return forwardScore(a->getIons()->data(), a->getValues()->data(), sizeOf(a),
                        b->getIons()->data(), b->getValues()->data(), sizeOf(b), Exclusion());
}

template <typename T, typename V>
double Library<T, V>::reverseSimilarity(const Spectrum<float, float>* a,
                                        const Spectrum<float, float>* b) const
{
    return reverseScore(a->getIons()->data(), a->getValues()->data(), sizeOf(a),
                        b->getIons()->data(), b->getValues()->data(), sizeOf(b), Exclusion());
}

template <typename T, typename V>
void Library<T, V>::forwardAndReverseSimilarity(const Spectrum<float, float>* a,
                                                const Spectrum<float, float>* b, double& forward,
                                                double& reverse) const
{
    // One scan for callers that need both values; calling the two single methods would repeat the
    // whole matching.
    bothScores(a->getIons()->data(), a->getValues()->data(), sizeOf(a), b->getIons()->data(),
               b->getValues()->data(), sizeOf(b), Exclusion(), forward, reverse);
}

template <typename T, typename V>
double Library<T, V>::waveletSimilarity(const Spectrum<float, float>* a,
                                        const Spectrum<float, float>* b) const
{
    std::array<float, kCoefficients> ca, cb;
    waveletCoefficients(a, ca);
    waveletCoefficients(b, cb);
    const float* pos = waveletPositions().data();
    // Both sides use the same positions, so each coefficient that is not excluded meets its own
    // index exactly and the weight for unmatched peaks has no effect.
    return forwardScore(pos, ca.data(), kCoefficients, pos, cb.data(), kCoefficients, Exclusion());
}

template <typename T, typename V>
double Library<T, V>::reverseWaveletSimilarity(const Spectrum<float, float>* a,
                                               const Spectrum<float, float>* b) const
{
    std::array<float, kCoefficients> ca, cb;
    waveletCoefficients(a, ca);
    waveletCoefficients(b, cb);
    const float* pos = waveletPositions().data();
    return reverseScore(pos, ca.data(), kCoefficients, pos, cb.data(), kCoefficients, Exclusion());
}

template <typename T, typename V>
bool Library<T, V>::isIonExcluded(const float* ion) const
{
    return excludedByRanges(*ion);
}

namespace {

// Appends the peaks [from, to) of s to the residual lists.
void appendResidual(const Spectrum<float, float>* s, std::size_t from, std::size_t to,
                    std::vector<int>& values, std::vector<float>& ions)
{
    const std::size_t n = sizeOf(s);
    for (std::size_t k = from; k < to && k < n; ++k) {
        values.push_back(spectrum_detail::truncatingCast<int>((*s->getValues())[k]));
        ions.push_back((*s->getIons())[k]);
    }
}

// Forward search of an exact ion from `start`; `start` when absent.
std::size_t findIon(const Spectrum<float, float>* s, std::size_t start, float ion)
{
    const std::vector<float>& ions = *s->getIons();
    for (std::size_t k = start; k < ions.size(); ++k)
        if (ions[k] == ion)
            return k;
    // The result does not tell a missing ion from one found at start, so callers must pass ions
    // that are present from start onwards.
    return start;
}

double truncatedTotal(const Spectrum<float, float>* s)
{
    double total = 0.0;
    for (float v : *s->getValues())
        total += double(v);
    return std::trunc(total);
}

} // namespace

template <typename T, typename V>
double Library<T, V>::clusterSimilarity(const Spectrum<float, float>* s1,
                                        const IonClusterList& members,
                                        const std::list<reducedFragment>& clusters,
                                        const Spectrum<float, float>* s2) const
{
    // The clusters of s1 come ready from the caller, which saves finding them again for each
    // library spectrum; those of s2 are determined here.
    IonClusterList members2;
    const std::list<reducedFragment> clusters2 = s2->getIonClusters(members2, 0.1);
    if (clusters.empty() || clusters2.empty())
        return 0.0;

    // The totals are cut to whole numbers, so a spectrum summing to less than 1 counts as empty
    // and scores 0 before the shares are formed.
    const double t1 = truncatedTotal(s1);
    const double t2 = truncatedTotal(s2);
    if (!(t1 > 0.0) || !(t2 > 0.0))
        return 0.0;
    double sum1 = 0.0, sum2 = 0.0;
    for (const reducedFragment& f : clusters)
        sum1 += f.getIntensity();
    for (const reducedFragment& f : clusters2)
        sum2 += f.getIntensity();
    // Clusters must hold more than 40 percent of the total in both spectra, else they are no basis
    // for a comparison; a share of exactly 0.4 is refused.
    if (sum1 / t1 <= 0.4 || sum2 / t2 <= 0.4)
        return 0.0;

    std::vector<int> r1Values, r2Values;
    std::vector<float> r1Ions, r2Ions;
    double shareSum1 = 0.0, shareSum2 = 0.0, m = 0.0;
    std::size_t pairs = 0;
    std::size_t pos1 = 0, end1 = 0, pos2 = 0, end2 = 0;

    // The member list runs parallel to the cluster list, so both iterators have to advance
    // together, also for clusters that are skipped.
    auto memberX = members.begin();
    for (auto x = clusters.begin(); x != clusters.end(); ++x, ++memberX) {
        if (memberX == members.end())
            break;
        auto memberY = members2.begin();
        auto y = clusters2.begin();
        for (; y != clusters2.end(); ++y, ++memberY)
            if (y->getFrag() == x->getFrag())
                break;
        // A cluster without a counterpart leaves the positions alone, so its peaks fall into the
        // gap before the next paired cluster and are compared as residual peaks.
        if (y == clusters2.end())
            continue;

        const double shareX = x->getIntensity() / t1;
        const double shareY = y->getIntensity() / t2;
        shareSum1 += shareX;
        shareSum2 += shareY;

        if (!memberX->empty())
            pos1 = findIon(s1, pos1, memberX->front().first);
        appendResidual(s1, end1, pos1, r1Values, r1Ions);
        // Taking the member count as the length assumes that the peaks of a cluster are neighbours
        // in the spectrum. What lies between end1 and the next cluster start is residual.
        end1 = pos1 + memberX->size();
        if (!memberY->empty())
            pos2 = findIon(s2, pos2, memberY->front().first);
        appendResidual(s2, end2, pos2, r2Values, r2Ions);
        end2 = pos2 + memberY->size();

        // Align the two patterns at their maxima, then pad to equal length.
        IonCluster listX = *memberX;
        IonCluster listY = *memberY;
        // Lists are shifted on copies, by as many leading zeros as one maximum comes earlier.
        // Example: with px = 0 and py = 1, listX gets one zero and both maxima stand at index 1.
        const int px = x->getPrecedingCount();
        const int py = y->getPrecedingCount();
        for (int k = 0; k < std::abs(px - py); ++k)
            (px < py ? listX : listY).push_front(std::make_pair(0.0f, 0));
        while (listX.size() < listY.size())
            listX.push_back(std::make_pair(0.0f, 0));
        while (listY.size() < listX.size())
            listY.push_back(std::make_pair(0.0f, 0));

        // Scaling to the maximum compares shape and not height. Example: 0, 100, 50 against 20,
        // 100, 40, both with maximum 100, differ by 0.2, 0 and 0.1, so d = 0.1 after division by
        // the length.
        const double maxX = x->getMaxIntensity();
        const double maxY = y->getMaxIntensity();
        double d = 0.0;
        auto iy = listY.begin();
        for (auto ix = listX.begin(); ix != listX.end(); ++ix, ++iy) {
            const double rx = maxX != 0.0 ? ix->second / maxX : 0.0;
            const double ry = maxY != 0.0 ? iy->second / maxY : 0.0;
            d += std::fabs(rx - ry);
        }
        if (!listX.empty())
            d /= double(listX.size());
        // Weighting by the mean share lets a mismatch in a large cluster cost more than one in a
        // small cluster.
        m += (0.5 * shareX + 0.5 * shareY) * d;
        ++pairs;
    }
    if (pairs == 0)
        return 0.0;
    m /= double(pairs);
    appendResidual(s1, end1, sizeOf(s1), r1Values, r1Ions);
    appendResidual(s2, end2, sizeOf(s2), r2Values, r2Ions);

    double r = 0.0;
    // When either side has no residual peaks, r stays 0 and the part of the score outside the
    // clusters earns nothing.
    if (!r1Values.empty() && !r2Values.empty()) {
        const Spectrum<int, float> residual1(new std::vector<int>(r1Values),
                                             new std::vector<float>(r1Ions));
        const Spectrum<int, float> residual2(new std::vector<int>(r2Values),
                                             new std::vector<float>(r2Ions));
        // The residual peaks are weighted at this point, so spectra passed in with weights already
        // applied would have them weighted twice.
        std::unique_ptr<Spectrum<float, float> > w1(
            Library<int, float>::getWeightedSpectrum(&residual1));
        std::unique_ptr<Spectrum<float, float> > w2(
            Library<int, float>::getWeightedSpectrum(&residual2));
        r = 0.5 * reverseSimilarity(w1.get(), w2.get()) + 0.5 * forwardSimilarity(w1.get(), w2.get());
    }
    const double f = 0.5 * (shareSum1 + shareSum2);
    // The paired clusters earn their share f, reduced by the mismatch m, and the residual
    // similarity fills the rest. Example: one pair with shares 0.6 and 0.8 and d = 0.1 gives m =
    // 0.07 and f = 0.7; with r = 0.5 the score is 0.93 * 0.7 + 0.3 * 0.5 = 0.801.
    return (1.0 - m) * f + (1.0 - f) * r;
}

template <typename T, typename V>
Spectrum<float, float>* Library<T, V>::getWeightedSpectrum(const Spectrum<T, V>* source)
{
    const std::vector<T>& values = *source->getValues();
    const std::vector<V>& ions = *source->getIons();
    // The smart pointers hold the lists while they grow, so an exception in the loop does not leak
    // them. The finished spectrum is returned as a raw pointer that the caller has to delete.
    std::unique_ptr<std::vector<float> > weighted(new std::vector<float>());
    std::unique_ptr<std::vector<float> > weightedIons(new std::vector<float>());
    weighted->reserve(values.size());
    weightedIons->reserve(ions.size());
    for (std::size_t i = 0; i < values.size() && i < ions.size(); ++i) {
        weighted->push_back(weightedValue(double(ions[i]), double(values[i])));
        weightedIons->push_back(float(ions[i]));
    }
    Spectrum<float, float>* result = new Spectrum<float, float>(weighted.release(),
                                                                weightedIons.release());
    result->setBinWidth(source->getBinWidth());
    result->setRI(source->getRI());
    result->setRT(source->getRT());
    return result;
}

template <typename T, typename V>
Spectrum<float, float>* Library<T, V>::getWeightedSpectrum(const Compound<T, V>* compound)
{
    // The cast selects the Spectrum overload; without it this method would call itself without
    // end.
    return getWeightedSpectrum(static_cast<const Spectrum<T, V>*>(compound));
}

template <typename T, typename V>
double Library<T, V>::riSimilarity(double a, double b, double sigma)
{
    const double d = a - b;
    // The Gaussian is cut off beyond three sigma. Example with sigma = 2: a difference of 2 gives
    // about 0.607, one of exactly 6 still gives 0.011, and 6.1 gives 0.
    if (std::fabs(d) > 3.0 * sigma)
        return 0.0;
    return std::exp(-(d * d) / (2.0 * sigma * sigma));
}

template class Library<int, float>;

} // namespace gcms
