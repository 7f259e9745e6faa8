/*
 * Keeps a list of library compounds with a weighted copy of each one's spectrum, and ranks them
 * against a query by spectral similarity and retention. Compounds enter through append, which
 * keeps the list and the map of weighted spectra in step, and updateScaledSpectrum then fills the
 * map entry. It has to run again after each change to a compound's peaks, or searches go on
 * comparing with the old ones. The merge and add methods search first, then fold the query into
 * the compound it matched or add a copy under an unused name.
 */
#include "gcms/library/LibrarySearch.h"

#include "gcms/library/LibraryFiles.h"
#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <unordered_set>

namespace gcms {

namespace {

const char* const kNoSource = "no source";
const char* const kNotAddedAgain =
    "Information: Not adding this compound spectrum since it was added before.";

} // namespace

// ---------------------------------------------------------------- iterator

template <typename T, typename V>
LibrarySearch<T, V>::LSIterator::LSIterator(const std::vector<LibraryCompoundType*>* compounds_)
    : compounds(compounds_), position(0)
{
}

// The iterator starts on the first compound, so getCompound is valid before the first call of
// next. With two compounds next returns true once and then false; in an empty library it returns
// false at once and getCompound throws.
template <typename T, typename V>
bool LibrarySearch<T, V>::LSIterator::next()
{
    if (position >= compounds->size())
        return false;
    ++position;
    return position < compounds->size();
}

template <typename T, typename V>
typename LibrarySearch<T, V>::LibraryCompoundType* LibrarySearch<T, V>::LSIterator::getCompound()
{
    if (position >= compounds->size())
        throw SpectrumException("ERROR: No such element.");
    return (*compounds)[position];
}

// ---------------------------------------------------------------- lifecycle

template <typename T, typename V>
LibrarySearch<T, V>::LibrarySearch()
    : binWidth(GCMSSettings::librarySearchBinWidth), compoundsReleased(false)
{
}

// A set of pointers runs in address order, so the library order, which decides ties in a search,
// can differ from run to run. Use the vector constructor where the order matters.
template <typename T, typename V>
LibrarySearch<T, V>::LibrarySearch(const std::set<CompoundType*>& given)
    : LibrarySearch(std::vector<CompoundType*>(given.begin(), given.end()))
{
}

// Converts plain compounds into library compounds. The bin width of -1 means none is imposed: each
// spectrum is weighted at its compound's own width until setBinWidth is called.
template <typename T, typename V>
LibrarySearch<T, V>::LibrarySearch(const std::vector<CompoundType*>& given)
    : binWidth(-1), compoundsReleased(false)
{
    // The given compounds are consumed whatever happens.
    std::vector<std::unique_ptr<CompoundType> > consumed;
    // A pointer given twice would otherwise be held by two owners and deleted twice. Null pointers
    // are skipped.
    std::unordered_set<CompoundType*> seen;
    for (CompoundType* c : given)
        if (c && seen.insert(c).second)
            consumed.emplace_back(c);
    try {
        for (const auto& c : consumed) {
            std::unique_ptr<LibraryCompoundType> converted(new LibraryCompoundType(*c, kNoSource));
            append(converted.get());
            converted.release();
        }
        rebuildScaledLibrary();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the compounds
        // converted so far are deleted here.
        for (LibraryCompoundType* c : compounds)
            delete c;
        throw;
    }
}

// With takeOwnership false the destructor leaves the given compounds to the caller, who must keep
// them alive as long as this library uses them.
template <typename T, typename V>
LibrarySearch<T, V>::LibrarySearch(const std::vector<LibraryCompoundType*>& given,
                                   bool takeOwnership)
    : binWidth(-1), compoundsReleased(!takeOwnership)
{
    std::unordered_set<const LibraryCompoundType*> seen;
    for (LibraryCompoundType* c : given)
        if (c && seen.insert(c).second)
            append(c);
    rebuildScaledLibrary();
}

template <typename T, typename V>
LibrarySearch<T, V>::~LibrarySearch()
{
    if (!compoundsReleased)
        for (LibraryCompoundType* c : compounds)
            delete c;
}

// The bare map access creates an entry without a spectrum. That entry is what makes contains true;
// until updateScaledSpectrum fills it, search passes over the compound.
template <typename T, typename V>
void LibrarySearch<T, V>::append(LibraryCompoundType* compound)
{
    compounds.push_back(compound);
    scaledSpectra[compound];
}

template <typename T, typename V>
bool LibrarySearch<T, V>::contains(const LibraryCompoundType* compound) const
{
    return scaledSpectra.count(compound) != 0;
}

// Does nothing here. It is called with a compound whose spectrum is about to be rebuilt or which
// was just removed, and with null before all spectra are rebuilt.
template <typename T, typename V>
void LibrarySearch<T, V>::compoundChanged(const LibraryCompoundType*) const
{
}

// ---------------------------------------------------------- scaled spectra

template <typename T, typename V>
void LibrarySearch<T, V>::updateScaledSpectrum(LibraryCompoundType* compound)
{
    // The old spectrum goes first, so a failure below leaves the entry empty instead of out of
    // date.
    std::unique_ptr<Spectrum<float, float> >& scaled = scaledSpectra[compound];
    scaled.reset();
    compoundChanged(compound);
    // Binning only coarsens. With a library width of 0.5, a compound of width 0.1 is binned to 0.5
    // while one of width 1 is weighted as it is; a width of -1 bins nothing.
    if (binWidth > 0 && binWidth > compound->getBinWidth()) {
        try {
            std::unique_ptr<CompoundType> binned(
                compound->getCentroidBinnedCompound(float(binWidth)));
            scaled.reset(Library<T, V>::getWeightedSpectrum(binned.get()));
        } catch (const GCMSScanException&) {
            // The error is not passed on: the compound stays in the library with an empty entry,
            // and search leaves it out.
            std::cerr << "ERROR: Error binning compound during construction of scaled library!"
                      << std::endl;
        } catch (const std::exception&) {
            std::cerr << "ERROR: Error binning compound during construction of scaled library!"
                      << std::endl;
        }
    } else {
        scaled.reset(Library<T, V>::getWeightedSpectrum(compound));
    }
}

template <typename T, typename V>
void LibrarySearch<T, V>::rebuildScaledLibrary()
{
    for (auto& entry : scaledSpectra)
        entry.second.reset();
    compoundChanged(nullptr);
    for (LibraryCompoundType* c : compounds)
        updateScaledSpectrum(c);
}

// The weighted spectra are made anew from the compounds, which keep their own resolution. That is
// why a width can be made smaller again after a larger one.
template <typename T, typename V>
void LibrarySearch<T, V>::setBinWidth(double width)
{
    if (width == binWidth)
        return;
    binWidth = width;
    rebuildScaledLibrary();
}

// Null means either that the compound is not in the library or that its binning failed.
// getScaledIntensities tells the two apart: it throws for the first and returns null for the
// second.
template <typename T, typename V>
const Spectrum<float, float>*
LibrarySearch<T, V>::scaledSpectrumOf(const LibraryCompoundType* compound) const
{
    auto it = scaledSpectra.find(compound);
    return it == scaledSpectra.end() ? nullptr : it->second.get();
}

template <typename T, typename V>
const Spectrum<float, float>*
LibrarySearch<T, V>::getScaledIntensities(const CompoundType* compound) const
{
    const LibraryCompoundType* lc = dynamic_cast<const LibraryCompoundType*>(compound);
    if (!lc)
        throw SpectrumException("CRITICAL: Error casting to LibraryCompound in "
                                "LibrarySearch::getScaledIntensities().");
    return getScaledIntensities(lc);
}

template <typename T, typename V>
const Spectrum<float, float>*
LibrarySearch<T, V>::getScaledIntensities(const LibraryCompoundType* compound) const
{
    auto it = scaledSpectra.find(compound);
    if (it == scaledSpectra.end())
        throw SpectrumException("No such Compound.");
    return it->second.get();
}

// ---------------------------------------------------------------- search

template <typename T, typename V>
std::vector<LibraryHit> LibrarySearch<T, V>::search(const CompoundType* query, float width) const
{
    // Read once, so that every hit of this search is weighted alike.
    const double F = GCMSSettings::forwardSimilarityWeight;
    const double R = GCMSSettings::reverseSimilarityWeight;
    const double sigma = GCMSSettings::riSigma;
    const bool useRI = GCMSSettings::useRIWeight;
    const bool useSpectral = GCMSSettings::useSpectralScore;

    std::vector<LibraryHit> hits;
    // A negative retention index on the query counts as none; on the library side the mark is
    // exactly -1.
    const bool queryHasRI = query->getRI() >= 0;
    const double queryRI = query->getRI();
    const double querySeconds = (query->getRT() - query->getDrt()) / 1000.0;

    std::unique_ptr<CompoundType> binnedQuery;
    const CompoundType* base = query;
    // From here on base is the finest form of the query that is used, and every further binning
    // starts from it.
    if (width > query->getBinWidth()) {
        std::cout << "INFORMATION: Binning compound to bin width " << width << std::endl;
        binnedQuery.reset(query->getCentroidBinnedCompound(width));
        base = binnedQuery.get();
    }
    // The current query C: the base or a copy binned to a library compound's width.
    std::unique_ptr<CompoundType> rebinned;
    const CompoundType* current = base;
    std::unique_ptr<Spectrum<float, float> > weighted;

    for (LibraryCompoundType* library : compounds) {
        const Spectrum<float, float>* scaled = scaledSpectrumOf(library);
        if (!scaled)
            continue;
        double d;
        // Indices are compared only when both sides have one, otherwise the corrected times are.
        // Both kinds of difference are measured against the same sigma.
        if (library->getRI() != -1 && queryHasRI)
            d = library->getRI() - queryRI;
        else
            d = (library->getRT() - library->getDrt()) / 1000.0 - querySeconds;
        double f = 0.0;
        // With sigma 10, a difference of 25 gives f = exp(-625/200), about 0.044. A difference of
        // 31 lies beyond 30: the compound is dropped when retention counts, otherwise it stays in
        // with f = 0.
        if (std::fabs(d) > 3.0 * sigma) {
            if (useRI)
                continue;
        } else {
            f = std::exp(-(d * d) / (2.0 * sigma * sigma));
            if (useRI && f <= 0.0)
                continue;
        }

        // Query and library spectrum should be compared at one width, the coarser of the two. Take
        // a base of 0.1 and library widths 0.5, 0.5, 0.2 and 0.05 in turn: the query is binned to
        // 0.5, reused, binned from the base to 0.2, and for the last one the base itself is used
        // and the library compound is binned to 0.1.
        const float lb = library->getBinWidth();
        const float cb = current->getBinWidth();
        const float bb = base->getBinWidth();
        const Spectrum<float, float>* librarySide = scaled;
        // Owns a library spectrum binned just for this comparison; librarySide may point into it,
        // so it has to live until the scores are computed.
        std::unique_ptr<Spectrum<float, float> > libraryWeighted;
        try {
            if (lb > cb) {
                try {
                    rebinned.reset(base->getCentroidBinnedCompound(lb));
                    current = rebinned.get();
                } catch (const SpectrumException& e) {
                    // Only this library compound is lost from the result. Going back to the base
                    // leaves the next one a valid query to start from.
                    std::cerr << "Caught SpectrumException: " << e.getMessage() << std::endl;
                    current = base;
                    continue;
                }
            } else if (lb < cb) {
                if (bb < lb) {
                    // Starts from the base, since the current copy is already coarser than this
                    // compound and cannot be refined.
                    rebinned.reset(base->getCentroidBinnedCompound(lb));
                    current = rebinned.get();
                } else {
                    current = base;
                    // The stored spectrum may already have the base's width through setBinWidth;
                    // then it is used and no binning is needed.
                    if (bb > lb && scaled->getBinWidth() != bb) {
                        std::unique_ptr<CompoundType> binnedLibrary(
                            library->getCentroidBinnedCompound(bb));
                        libraryWeighted.reset(
                            Library<T, V>::getWeightedSpectrum(binnedLibrary.get()));
                        librarySide = libraryWeighted.get();
                    }
                }
            }
        } catch (const SpectrumException& e) {
            std::cerr << "Caught SpectrumException (Library compound): " << e.getMessage()
                      << std::endl;
            current = base;
            continue;
        }
        // The weighted query is kept from one compound to the next. As each form comes from the
        // same base, an equal width means equal peaks.
        if (!weighted || weighted->getBinWidth() != current->getBinWidth())
            weighted.reset(Library<T, V>::getWeightedSpectrum(current));

        double fwd = 0.0, rev = 0.0;
        this->forwardAndReverseSimilarity(weighted.get(), librarySide, fwd, rev);
        // With weights 0.7 and 0.3 and similarities 0.8 and 0.9, l is 0.56 + 0.27 = 0.83.
        const double l = F * fwd + R * rev;
        const double m = combinedScore(l, f, useSpectral, useRI);
        LibraryHit hit(static_cast<CompoundType*>(library));
        hit.setScores(l, f, m);
        hits.push_back(hit);
    }
    // Equal scores stay in library order. The callers rely on the best hit being at the front.
    sortBestFirst(hits);
    return hits;
}

template <typename T, typename V>
typename Library<T, V>::LibraryIterator* LibrarySearch<T, V>::createIterator() const
{
    // The iterator reads the live list, so it also sees later additions, and it must not be used
    // after this library is gone.
    return new LSIterator(&compounds);
}

// ---------------------------------------------------------- adding compounds

template <typename T, typename V>
typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::insertCompound(LibraryCompoundType* compound)
{
    // Takes ownership of the compound. The name is the key: a compound of the same name is
    // overwritten in place, so pointers to it stay valid, and the given one is deleted. The
    // returned pointer may therefore differ from the one passed in.
    std::unique_ptr<LibraryCompoundType> given(compound);
    const std::string name = compound->getName();
    for (LibraryCompoundType* existing : compounds) {
        if (existing->getName() == name) {
            *existing = *given;
            updateScaledSpectrum(existing);
            return existing;
        }
    }
    append(compound);
    given.release();
    updateScaledSpectrum(compound);
    return compound;
}

template <typename T, typename V>
typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::addCompound(const CompoundType* compound, const std::string& source)
{
    return insertCompound(new LibraryCompoundType(*compound, source));
}

// Stores a copy; the caller keeps its own compound.
template <typename T, typename V>
typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::addCompound(const LibraryCompoundType* compound)
{
    return insertCompound(new LibraryCompoundType(*compound));
}

// With "A" and "A_2" present, "A" becomes "A_3". Callers that add a new compound need this,
// because insertCompound would overwrite the one already bearing the name.
template <typename T, typename V>
std::string LibrarySearch<T, V>::uniqueName(const std::string& name) const
{
    std::string candidate = name;
    for (std::uint64_t k = 2; hasCompound(candidate); ++k)
        candidate = name + "_" + std::to_string(k);
    return candidate;
}

// ------------------------------------------------------------ identification

template <typename T, typename V>
std::map<typename LibrarySearch<T, V>::LibraryCompoundType*, LibraryHit>
LibrarySearch<T, V>::addCompoundSpectra(
    const std::set<CompoundType*>& queries, double minScore,
    std::map<CompoundType*, std::list<LibraryHit> >* alternatives) const
{
    // Pairs queries and library compounds one to one, greedily by score. Every query is searched,
    // its hits from minScore up are collected per library compound, and then the best remaining
    // pair is fixed until no offer is left. The library itself is not changed; merging is up to
    // the caller.
    typedef std::map<LibraryCompoundType*, LibraryHit> Result;
    if (alternatives)
        alternatives->clear();
    // One step per query, one after the searches and one after the pairing. Twenty queries report
    // 10, 20, 21 and 22 of 22.
    const std::uint32_t total = std::uint32_t(queries.size() + 2);
    // A canceled run returns nothing at all, so the alternatives collected so far are dropped too.
    auto cancel = [alternatives]() {
        if (alternatives)
            alternatives->clear();
        return Result();
    };

    // Candidate lists per library compound, in library order.
    std::unordered_map<const LibraryCompoundType*, std::size_t> position;
    // Indices instead of pointers let the pairing below go through the compounds in library order
    // and not by address.
    for (std::size_t k = 0; k < compounds.size(); ++k)
        position.emplace(compounds[k], k);
    std::vector<std::vector<LibraryHit> > candidates(compounds.size());

    std::uint32_t k = 0;
    for (CompoundType* q : queries) {
        ++k;
        if (!q)
            continue;
        const std::vector<LibraryHit> hits = search(q, GCMSSettings::librarySearchBinWidth);
        if (!hits.empty() && hits.front().getScore() >= minScore) {
            for (const LibraryHit& h : hits) {
                // The hits are sorted, so the first one below the limit ends the list. The negated
                // comparison also stops at NaN, which sorts last.
                if (!(h.getScore() >= minScore))
                    break;
                if (alternatives)
                    (*alternatives)[q].push_back(h);
                const LibraryCompoundType* library =
                    dynamic_cast<const LibraryCompoundType*>(h.getCompound());
                auto at = library ? position.find(library) : position.end();
                if (at == position.end())
                    throw SpectrumException("Error: Error casting Compound<T,V> to "
                                            "LibraryCompound<T,V> during addCompoundSpectra().");
                // The hit is turned round: here the library compound is the list's index and the
                // query is the hit's compound.
                LibraryHit candidate(q);
                candidate.setScores(h.getSpectralScore(), h.getRIScore(), h.getScore());
                candidates[at->second].push_back(candidate);
            }
        }
        if (k % 10 == 0 && !reportProgress(k, total))
            return cancel();
    }
    if (!reportProgress(std::uint32_t(queries.size() + 1), total))
        return cancel();
    // Best first; among equal scores the later query first.
    for (std::vector<LibraryHit>& list : candidates) {
        // The reversal turns equal scores round as well, which a descending stable sort would not
        // do. Later means later in the query set, which is ordered by address.
        std::stable_sort(list.begin(), list.end(),
                         [](const LibraryHit& a, const LibraryHit& b) { return a < b; });
        std::reverse(list.begin(), list.end());
    }

    Result result;
    std::set<const CompoundType*> assigned;
    std::vector<std::size_t> cursor(compounds.size(), 0);
    std::vector<std::size_t> open;
    for (std::size_t l = 0; l < compounds.size(); ++l)
        if (!candidates[l].empty())
            open.push_back(l);
    // Each round settles one pair. If A offers q1 at 0.9 and q2 at 0.8, and B offers q1 at 0.85
    // and q2 at 0.7, A takes q1; B then passes over q1 and gets q2 at 0.7.
    while (!open.empty()) {
        std::size_t best = 0;
        const LibraryHit* bestOffer = nullptr;
        std::vector<std::size_t> stillOpen;
        stillOpen.reserve(open.size());
        for (std::size_t l : open) {
            const std::vector<LibraryHit>& list = candidates[l];
            std::size_t& c = cursor[l];
            // A query once assigned is never freed, so the cursor only has to move forward.
            while (c < list.size() && assigned.count(list[c].getCompound()))
                ++c;
            if (c == list.size())
                continue; // nothing left for this library compound
            stillOpen.push_back(l);
            // The strict comparison gives a tie to the compound that comes first in the library.
            if (!bestOffer || list[c].getScore() > bestOffer->getScore()) {
                bestOffer = &list[c];
                best = l;
            }
        }
        if (bestOffer) {
            result.emplace(compounds[best], *bestOffer);
            assigned.insert(bestOffer->getCompound());
            // The winner was put on the list in this same round, so find succeeds. Taking it off
            // gives each library compound at most one query and makes the loop end.
            stillOpen.erase(std::find(stillOpen.begin(), stillOpen.end(), best));
        }
        open.swap(stillOpen);
    }
    if (!reportProgress(std::uint32_t(queries.size() + 2), total))
        return cancel();
    return result;
}

template <typename T, typename V>
std::set<typename LibrarySearch<T, V>::LibraryCompoundType*>
LibrarySearch<T, V>::mergeCompounds(const std::vector<LibraryCompoundType*>& queries,
                                    double minScore)
{
    // Refused before anything changes.
    if (std::find(queries.begin(), queries.end(), nullptr) != queries.end())
        throw SpectrumException("CRITICAL: Error casting to LibraryCompound.");
    // Matched queries are folded into their library compound and the others are added as copies,
    // so the caller keeps all queries. The returned set holds only compounds that took in a query,
    // not the newly added ones.
    const std::set<CompoundType*> asSet(queries.begin(), queries.end());
    const auto result = addCompoundSpectra(asSet, minScore, nullptr);
    std::set<LibraryCompoundType*> received;
    std::set<const CompoundType*> merged;
    for (const auto& entry : result) {
        LibraryCompoundType* library = entry.first;
        const LibraryCompoundType* q = entry.second.getLibraryCompound();
        library->addCompound(*q, 0.001, true);
        // The merge changed the peaks, so the weighted spectrum has to follow.
        updateScaledSpectrum(library);
        received.insert(library);
        merged.insert(q);
    }
    for (LibraryCompoundType* q : queries) {
        if (merged.count(q))
            continue;
        std::unique_ptr<LibraryCompoundType> copy(new LibraryCompoundType(*q));
        copy->setName(uniqueName(copy->getName()));
        insertCompound(copy.release());
        merged.insert(q); // a query given twice is added once
    }
    return received;
}

// Unmatched queries are added in address order here, which also decides who gets which name
// suffix.
template <typename T, typename V>
std::set<typename LibrarySearch<T, V>::LibraryCompoundType*>
LibrarySearch<T, V>::mergeCompounds(const std::set<LibraryCompoundType*>& queries, double minScore)
{
    return mergeCompounds(std::vector<LibraryCompoundType*>(queries.begin(), queries.end()),
                          minScore);
}

template <typename T, typename V>
std::set<typename LibrarySearch<T, V>::LibraryCompoundType*>
LibrarySearch<T, V>::mergeCompoundSpectra(const std::vector<CompoundType*>& queries,
                                          double minScore, const std::string& source)
{
    // Works like mergeCompounds, but for plain compounds under one source label. Null queries are
    // skipped instead of refused, and a library compound that already has the source takes nothing
    // more from it.
    const std::set<CompoundType*> asSet(queries.begin(), queries.end());
    const auto result = addCompoundSpectra(asSet, minScore, nullptr);
    std::set<LibraryCompoundType*> received;
    std::set<const CompoundType*> handled;
    for (const auto& entry : result) {
        LibraryCompoundType* library = entry.first;
        const CompoundType* q = entry.second.getCompound();
        // Marked before the source test, so that a query turned away there is not added as a new
        // compound below.
        handled.insert(q);
        if (library->hasSource(source)) {
            std::cout << kNotAddedAgain << std::endl;
            continue;
        }
        library->addCompound(*q, 0.001, true, source);
        updateScaledSpectrum(library);
        received.insert(library);
    }
    for (CompoundType* q : queries) {
        if (!q || handled.count(q))
            continue;
        // Renaming a local copy leaves the query's own name alone; addCompound makes the copy the
        // library keeps.
        CompoundType copy(*q);
        copy.setName(uniqueName(copy.getName()));
        addCompound(&copy, source);
        handled.insert(q);
    }
    return received;
}

// Returns the compound that took the spectrum or the newly added one. Null means the best match
// already has this source and nothing changed. Only the best hit is tried, not the next one.
template <typename T, typename V>
typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::addCompoundSpectrum(const CompoundType* compound, double minScore,
                                         const std::string& source)
{
    const std::vector<LibraryHit> hits = search(compound, GCMSSettings::librarySearchBinWidth);
    if (!hits.empty() && hits.front().getScore() >= minScore) {
        LibraryCompoundType* library =
            dynamic_cast<LibraryCompoundType*>(const_cast<CompoundType*>(hits.front().getCompound()));
        if (!library || !contains(library))
            throw SpectrumException(
                "Error during dynamic_cast to LibraryCompound in class LibrarySearch.");
        if (library->hasSource(source)) {
            std::cout << kNotAddedAgain << std::endl;
            return nullptr;
        }
        library->addCompound(*compound, 0.0001, true, source);
        updateScaledSpectrum(library);
        return library;
    }
    CompoundType copy(*compound);
    copy.setName(uniqueName(copy.getName()));
    return addCompound(&copy, source);
}

// Goes by name without any search or score. Null means the name is unknown; a compound that
// already has the source is returned unchanged, where addCompoundSpectrum returns null.
template <typename T, typename V>
typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::addSpectrumToCompound(const CompoundType* compound, const std::string& name,
                                           const std::string& source)
{
    LibraryCompoundType* library = getCompoundByName(name);
    if (!library)
        return nullptr;
    if (library->hasSource(source)) {
        std::cout << kNotAddedAgain << std::endl;
        return library;
    }
    library->addCompound(*compound, 0.0001, true, source);
    updateScaledSpectrum(library);
    return library;
}

// Takes the compound out of the list and the map without deleting it. The destructor no longer
// reaches it, so it belongs to the caller from then on. Returns the number of compounds left.
template <typename T, typename V>
std::uint64_t LibrarySearch<T, V>::removeCompound(CompoundType* compound)
{
    LibraryCompoundType* library = dynamic_cast<LibraryCompoundType*>(compound);
    auto it = std::find(compounds.begin(), compounds.end(), library);
    if (!library || it == compounds.end())
        throw SpectrumException("Warning: No such compound.");
    compounds.erase(it);
    if (scaledSpectra.erase(library) == 0)
        throw SpectrumException("Error: No such compound in scaled lib.");
    compoundChanged(library);
    return scaledSpectra.size();
}

// ---------------------------------------------------------------- lookups

template <typename T, typename V>
typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::getCompoundByName(const std::string& name)
{
    // Goes through the whole list. The constructors do not check names, so several compounds may
    // share one; the first in library order is found.
    for (LibraryCompoundType* c : compounds)
        if (c->getName() == name)
            return c;
    return nullptr;
}

template <typename T, typename V>
const typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::getCompoundByName(const std::string& name) const
{
    // The cast is only there to share the loop; the other overload changes nothing.
    return const_cast<LibrarySearch*>(this)->getCompoundByName(name);
}

template <typename T, typename V>
typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::getCompoundById(const std::int64_t& id)
{
    for (LibraryCompoundType* c : compounds)
        if (c->getId() == id)
            return c;
    return nullptr;
}

template <typename T, typename V>
const typename LibrarySearch<T, V>::LibraryCompoundType*
LibrarySearch<T, V>::getCompoundById(const std::int64_t& id) const
{
    return const_cast<LibrarySearch*>(this)->getCompoundById(id);
}

template <typename T, typename V>
bool LibrarySearch<T, V>::hasCompound(const std::string& name) const
{
    return getCompoundByName(name) != nullptr;
}

// The set is ordered by address, so the library order is lost; the iterator keeps it.
template <typename T, typename V>
std::set<typename LibrarySearch<T, V>::LibraryCompoundType*> LibrarySearch<T, V>::getCompounds()
{
    return std::set<LibraryCompoundType*>(compounds.begin(), compounds.end());
}

template <typename T, typename V>
std::set<const typename LibrarySearch<T, V>::LibraryCompoundType*>
LibrarySearch<T, V>::getCompounds() const
{
    std::set<const LibraryCompoundType*> copy;
    for (const LibraryCompoundType* c : compounds)
        copy.insert(c);
    return copy;
}

// The compounds stay in the library and can still be searched, but the destructor deletes none of
// them. They must outlive the library's last use of them.
template <typename T, typename V>
std::set<typename LibrarySearch<T, V>::LibraryCompoundType*> LibrarySearch<T, V>::releaseCompounds()
{
    compoundsReleased = true;
    return getCompounds();
}

// ---------------------------------------------------------------- progress

template <typename T, typename V>
void LibrarySearch<T, V>::addProgressListener(ProgressListener* listener) const
{
    // A listener added twice is told once. The library does not own it, so it has to be removed
    // before it is destroyed.
    if (std::find(progressListeners.begin(), progressListeners.end(), listener)
        == progressListeners.end())
        progressListeners.push_back(listener);
}

template <typename T, typename V>
void LibrarySearch<T, V>::removeProgressListener(ProgressListener* listener) const
{
    progressListeners.erase(
        std::remove(progressListeners.begin(), progressListeners.end(), listener),
        progressListeners.end());
}

// The first listener that cancels ends the round, and those after it do not hear of this step.
// Without listeners the work goes on.
template <typename T, typename V>
bool LibrarySearch<T, V>::reportProgress(std::uint32_t done, std::uint32_t total) const
{
    for (ProgressListener* listener : progressListeners) {
        listener->setProgress(done, total, 0);
        if (listener->isCanceled())
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- files

template <typename T, typename V>
LibrarySearch<T, V>* LibrarySearch<T, V>::loadLibrary(const char* file)
{
    // The caller owns the returned library, which in turn owns the compounds read. The path is
    // kept so that save without a name writes back to the same file.
    std::vector<LibraryCompoundType*> read = LibraryCompoundType::readLibraryCompounds(file);
    LibrarySearch* library = new LibrarySearch(read, true);
    library->setPath(file ? file : "");
    return library;
}

template <typename T, typename V>
void LibrarySearch<T, V>::save(const char* file) const
{
    const std::vector<LibraryCompoundType*>& list = compounds;
    // A null name becomes an empty one, which replaceFile refuses with an IOException. The list is
    // captured by reference, which holds because the function is called before replaceFile
    // returns.
    libraryfiles::replaceFile(file ? std::string(file) : std::string(),
                              [&list](const std::string& temporary) {
                                  LibraryCompoundType::writeLibraryCompounds(list,
                                                                             temporary.c_str());
                              },
                              "Error writing to stream.", "Error writing to stream.");
}

// Writes to the path kept by loadLibrary; an empty path throws. Saving under another name does not
// change it.
template <typename T, typename V>
void LibrarySearch<T, V>::save() const
{
    save(path.c_str());
}

// The method bodies are in this source file, so other type arguments would compile elsewhere but
// fail to link.
template class LibrarySearch<int, float>;

} // namespace gcms
