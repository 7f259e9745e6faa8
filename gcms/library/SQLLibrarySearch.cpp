/*
 * Searches a SQLite compound library in two stages and also walks it row by row. A SQL query first
 * picks the compounds that share enough fragments with the reduced query spectrum, then search()
 * scores each of them by forward and reverse similarity and, if the settings ask for it, by
 * retention index. The candidates are raw pointers owned by whoever called findCandidates(), while
 * hits point to copies kept in the shared cache. The iterator runs its own statement over the
 * compound table, and its next() must have returned true before getCompound() is called.
 */
#include "gcms/library/SQLLibrary.h"

#include "gcms/library/SqlStatement.h"
#include "gcms/library/TextNumbers.h"
#include "gcms/model/GCMSSettings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace gcms {

namespace {

const char* const kPeaksOfCompound = "SELECT mz, intensity FROM spectrum WHERE comp_id=?1";

// Reads the peaks of one compound through a prepared statement kept by the caller.
void readPeaks(sql::Statement& peaks, std::int64_t compId, std::vector<int>& values,
               std::vector<float>& ions)
{
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // has to come first for every compound after the first.
    peaks.reset();
    peaks.bind(1, compId);
    while (peaks.step()) {
        ions.push_back(float(peaks.doubleAt(0)));
        values.push_back(spectrum_detail::truncatingCast<int>(peaks.doubleAt(1)));
    }
}

// Both vectors are moved from, so a caller that reuses them must clear them before filling them
// again.
LibraryCompound<int, float>* newCompound(double rt, std::vector<int>& values,
                                         std::vector<float>& ions)
{
    return new LibraryCompound<int, float>(rt, new std::vector<int>(std::move(values)),
                                           new std::vector<float>(std::move(ions)), 1.0f,
                                           "no source");
}

} // namespace

SQLLibrary::CandidateList SQLLibrary::findCandidates(const Compound<int, float>* query) const
{
    CandidateList candidates;
    IonClusterList clusters;
    const std::list<reducedFragment> fragments = query->getIonClusters(clusters, 1.0);
    if (fragments.empty())
        return candidates;

    // Strongest first; equal intensities in reverse order of the reduction.
    std::vector<const reducedFragment*> order;
    // The reverse walk and the stable sort together fix the order of ties, which decides who
    // survives the cut to n. Fragments a, b, c with intensities 5, 9, 5 are collected as c, b, a
    // and sorted to b, c, a. The pointers refer into fragments, which has to stay unchanged while
    // order is used.
    for (auto it = fragments.rbegin(); it != fragments.rend(); ++it)
        order.push_back(&*it);
    std::stable_sort(order.begin(), order.end(),
                     [](const reducedFragment* a, const reducedFragment* b) {
                         return a->getIntensity() > b->getIntensity();
                     });
    // A negative setting is raised to 0 before the conversion, since as an unsigned size it would
    // become huge and select every fragment.
    const std::size_t n = std::min<std::size_t>(
        order.size(), std::size_t(std::max(0, GCMSSettings::reducedSearchFragmentCount)));
    if (n == 0)
        return candidates;

    std::string text = "SELECT compound.comp_id, compound.name, compound.rt, compound.ri, "
                       "compound.formula, compound.cas, count(red_spectrum.frag) AS hits FROM "
                       "compound JOIN red_spectrum ON compound.comp_id = red_spectrum.comp_id "
                       "WHERE red_spectrum.frag IN (";
    for (std::size_t k = 0; k < n; ++k)
        text += k == 0 ? "?" : ", ?";
    // The comparison is strict: with a minimum of 2, a compound needs at least 3 matching
    // red_spectrum rows.
    text += ") GROUP BY compound.comp_id HAVING count(red_spectrum.frag) > ? ORDER BY hits DESC";

    sql::Statement statement(db, text, sql::Statement::Read, true);
    // SQLite numbers parameters from 1. With n = 3 the fragments take 1 to 3 and the hit limit
    // takes 4. IN tests for equality, so the bound form must agree with what red_spectrum.frag
    // stores.
    for (std::size_t k = 0; k < n; ++k)
        statement.bind(int(k + 1), textnum::sixDigits(double(order[k]->getFrag())));
    statement.bind(int(n + 1), int(GCMSSettings::reducedSearchMinHits));

    sql::Statement peaks(db, kPeaksOfCompound);
    try {
        std::vector<int> values;
        std::vector<float> ions;
        while (statement.step()) {
            const std::int64_t compId = statement.int64At(0);
            values.clear();
            ions.clear();
            readPeaks(peaks, compId, values, ions);
            std::unique_ptr<LibraryCompound<int, float> > c(
                newCompound(statement.doubleAt(2), values, ions));
            c->setName(statement.textAt(1));
            c->setRI(statement.doubleAt(3));
            c->setFeature("formula", statement.textAt(4));
            // Ownership passes to the list only once push_back has succeeded. If it throws, c
            // still frees this compound and the handler below frees the earlier ones.
            candidates.push_back(std::make_pair(compId, c.get()));
            c.release();
        }
    } catch (...) {
        for (auto& entry : candidates)
            delete entry.second;
        throw;
    }
    return candidates;
}

// Drops the ids and keeps the order by hit count. The caller must delete the compounds.
std::list<LibraryCompound<int, float>*>
SQLLibrary::getCandidates(const Compound<int, float>* query) const
{
    std::list<LibraryCompound<int, float>*> result;
    for (auto& entry : findCandidates(query))
        result.push_back(entry.second);
    return result;
}

// The float argument is ignored; the score limit comes from GCMSSettings::sqlSearchMinScore.
std::vector<LibraryHit> SQLLibrary::search(const Compound<int, float>* query, float) const
{
    std::vector<LibraryHit> hits;
    CandidateList candidates = findCandidates(query);
    // Frees the candidates on every way out, exceptions included. It refers to candidates and so
    // must be declared after it, to be destroyed first.
    struct Release {
        CandidateList& list;
        ~Release()
        {
            for (auto& entry : list)
                delete entry.second;
        }
    } release{candidates};
    if (candidates.empty())
        return hits;

    std::unique_ptr<Spectrum<float, float> > wq;
    // A query with finer bins is brought to width 1 before weighting; a coarser or equal one is
    // used as it is.
    if (query->getBinWidth() < 1.0f) {
        std::unique_ptr<Compound<int, float> > binned(query->getCentroidBinnedCompound(1.0f));
        if (!binned) // nothing left to compare after centroiding
            return hits;
        wq.reset(getWeightedSpectrum(binned.get()));
    } else {
        wq.reset(getWeightedSpectrum(query));
    }

    const double sigma = GCMSSettings::riSigma;
    const bool useRI = GCMSSettings::useRIWeight;
    const bool useSpectral = GCMSSettings::useSpectralScore;
    for (auto& entry : candidates) {
        const LibraryCompound<int, float>* c = entry.second;
        const double riC = c->getRI();
        const double riQ = query->getRI();
        // -1.0 stands for a missing retention index, and f keeps that value when either side lacks
        // one. Such a candidate is dropped if the index is in use, otherwise it is scored with f =
        // -1.
        double f = -1.0;
        if (riC != -1.0 && riQ != -1.0) {
            f = riSimilarity(riC, riQ, sigma);
            if (useRI && f <= 0.0)
                continue;
        } else if (useRI) {
            continue;
        }
        std::unique_ptr<Spectrum<float, float> > wc(getWeightedSpectrum(c));
        const double rev = reverseSimilarity(wq.get(), wc.get());
        const double fwd = forwardSimilarity(wq.get(), wc.get());
        // The weights are not normalised here. With weights 0.6 and 0.4, a forward value of 0.8
        // and a reverse value of 0.5 give 0.48 + 0.20 = 0.68.
        const double l = GCMSSettings::forwardSimilarityWeight * fwd
                         + GCMSSettings::reverseSimilarityWeight * rev;
        const double m = combinedScore(l, f, useSpectral, useRI);
        // Written as a negation so that a NaN score is rejected too; m < limit would let it
        // through.
        if (!(m >= GCMSSettings::sqlSearchMinScore))
            continue;

        // One object per library compound, so that hits of later searches
        // point to the same one.
        LibraryCompound<int, float>*& cached = cache[entry.first];
        // The candidate dies when search() returns, so the hit needs this lasting copy.
        if (!cached)
            cached = new LibraryCompound<int, float>(*c, "no source");
        LibraryHit hit(cached);
        hit.setScores(l, f, m);
        hits.push_back(hit);
    }
    std::sort(hits.begin(), hits.end());
    std::reverse(hits.begin(), hits.end());
    return hits;
}

Library<int, float>::LibraryIterator* SQLLibrary::createIterator() const
{
    return new SQLIterator(db);
}

SQLLibrary::SQLIterator::SQLIterator(sqlite3* db_)
    : db(db_), statement(nullptr), valid(false), compId(0), rt(-1), ri(-1), mw(-1),
      factorIntensity(1), factorMz(1), specLength(1), cas(0)
{
    if (sqlite3_prepare_v2(db,
                           "SELECT comp_id, name, rt, ri, formula, mw,cas, factor_intensity, "
                           "factor_mz, spec_length FROM compound",
                           -1, &statement, nullptr)
        != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the statement is released
        // here. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        statement = nullptr;
        sql::throwQueryError(db);
    }
}

SQLLibrary::SQLIterator::~SQLIterator()
{
    // Only the statement is released; the connection is not closed here and must outlive the
    // iterator.
    sqlite3_finalize(statement);
}

bool SQLLibrary::SQLIterator::next()
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) {
        valid = false;
        return false;
    }
    if (rc != SQLITE_ROW) {
        valid = false;
        sql::throwQueryError(db);
    }
    auto text = [this](int column) {
        // The pointer from SQLite is valid only until the next step, hence the copy. A NULL column
        // becomes an empty string.
        const unsigned char* t = sqlite3_column_text(statement, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    compId = sqlite3_column_int(statement, 0);
    name = text(1);
    rt = sqlite3_column_double(statement, 2);
    ri = sqlite3_column_double(statement, 3);
    formula = text(4);
    mw = sqlite3_column_double(statement, 5);
    cas = sqlite3_column_int64(statement, 6);
    factorIntensity = sqlite3_column_double(statement, 7);
    factorMz = sqlite3_column_double(statement, 8);
    specLength = sqlite3_column_double(statement, 9);
    valid = true;
    return true;
}

// Builds a new compound on each call from the row values saved by next(), reading its peaks
// through a separate statement so that the walk keeps its place. The caller owns the result.
LibraryCompound<int, float>* SQLLibrary::SQLIterator::getCompound()
{
    if (!valid)
        throw SpectrumException("ERROR: No such element.");
    const std::string text =
        "SELECT mz, intensity FROM spectrum WHERE spectrum.comp_id=" + std::to_string(compId);
    sql::Statement peaks(db, text, sql::Statement::Read, true);
    std::vector<int> values;
    std::vector<float> ions;
    while (peaks.step()) {
        ions.push_back(float(peaks.doubleAt(0)));
        values.push_back(spectrum_detail::truncatingCast<int>(peaks.doubleAt(1)));
    }
    LibraryCompound<int, float>* c = newCompound(rt, values, ions);
    c->setName(name);
    c->setRI(ri);
    c->setFeature("formula", formula);
    return c;
}

} // namespace gcms
