#ifndef GCMS_LIBRARY_SQLLIBRARY_H
#define GCMS_LIBRARY_SQLLIBRARY_H

// The spectral library file: an SQLite 3 database (".lbr") with compounds,
// their spectra, reduced spectra and structures. One object owns one
// connection and is used by one thread at a time; several objects (threads)
// may work on one file, a reader waiting for a writer's commit. Paths are
// UTF-8. Every failure is a gcms::IOException ("Error opening library: ...",
// "Error executing query: ...", "Error writing to library: ...").

#include "gcms/library/Library.h"
#include "gcms/library/NistResult.h"
#include "gcms/model/Compound.h"
#include "gcms/model/LibraryCompound.h"
#include "gcms/model/Spectrum.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace gcms {

class SQLLibrary : public Library<int, float> {
public:
    typedef std::vector<std::pair<std::string, std::pair<double, double> > > AtomList;
    typedef std::vector<std::pair<std::pair<int, int>, int> > BondList;

    // Walks the compound table; stands before the first row, so next() comes
    // before the first getCompound().
    class SQLIterator : public Library<int, float>::LibraryIterator {
    public:
        explicit SQLIterator(sqlite3* db);
        ~SQLIterator() override;
        SQLIterator(const SQLIterator&) = delete;
        SQLIterator& operator=(const SQLIterator&) = delete;

        bool next() override;
        // New compound owned by the caller; SpectrumException "ERROR: No such
        // element." without a current row.
        LibraryCompound<int, float>* getCompound() override;

    private:
        sqlite3* db;
        sqlite3_stmt* statement;
        bool valid;
        int compId;
        std::string name;
        double rt, ri;
        std::string formula;
        double mw, factorIntensity, factorMz, specLength;
        std::int64_t cas;
    };

    // Opens or creates the file; an empty database gets the schema.
    explicit SQLLibrary(const char* path);
    // Closes the connection and deletes the compounds of the cache, to which
    // the hits of search() point.
    ~SQLLibrary() override;
    SQLLibrary(const SQLLibrary&) = delete;
    SQLLibrary& operator=(const SQLLibrary&) = delete;

    const std::string& getPath() const { return path; }
    // True when the file held no table when this object opened it: only such
    // a file takes an import.
    bool isNewFile() const { return newFile; }

    void createTables();
    void clearCache();
    // Reads a library-compound list file and discards it (a format check).
    void importCompoundFile(const char* path);

    // Name contains the text (SQL LIKE: ASCII case ignored, '%' and '_' are
    // wildcards); formula equals the text. Hits in storage order.
    nistResultList searchByName(const std::string& text) const;
    nistResultList searchByFormula(const std::string& formula) const;

    // Lookups by comp_id; an unknown id gives empty results.
    boost::shared_ptr<std::string> getName(int compId) const;
    boost::shared_ptr<std::string> getFormula(int compId) const;
    boost::shared_ptr<AtomList> getAtoms(int compId) const;
    boost::shared_ptr<BondList> getAtomConnections(int compId) const;
    boost::shared_ptr<Spectrum<int, float> > getSpectrum(int compId) const;

    // Imports an SDF export into this library, which must be a new file (see
    // isNewFile()) without compounds; any other is refused before anything is
    // written. Returns the number of compounds written. Each compound is
    // written whole or not at all; a malformed record is skipped with a
    // warning.
    int importNistSDF(const char* sdfFile);
    // Imports an MSL text library in the same way (no structures; the "RI"
    // item gives the retention index). A "Num Peaks" count that differs from
    // the pairs the record holds prints a "WARNING: " line; the pairs are
    // imported.
    int importNistMSL(const char* mslFile);

    // Writes one compound with the catalogue data given: its row, its
    // weighted spectrum normalised to Euclidean norm 1 (not the raw peaks an
    // import stores) and its features, all or nothing. No reduced spectrum,
    // atoms or bonds. The id must be unique in the file. Returns the comp_id.
    // For 73/999, 147/500, 221/100 the stored values are 0.272447, 0.729311
    // and 0.627597.
    std::int64_t addCompound(const LibraryCompound<int, float>* compound, std::int64_t id,
                             double riError, const std::string& synonyms,
                             const std::string& formula, const double& mw,
                             const std::int64_t& cas, const std::int64_t& nistNo,
                             const std::int64_t& nistId);

    // Compounds sharing more than reducedSearchMinHits of the query's
    // strongest fragments, most shared first; owned by the caller.
    std::list<LibraryCompound<int, float>*> getCandidates(const Compound<int, float>* query) const;
    // Hits best first; they point to compounds held by the cache. The bin
    // width is not used (library spectra have unit bins).
    std::vector<LibraryHit> search(const Compound<int, float>* query, float binWidth) const override;
    LibraryIterator* createIterator() const override;

private:
    typedef std::vector<std::pair<std::int64_t, LibraryCompound<int, float>*> > CandidateList;
    CandidateList findCandidates(const Compound<int, float>* query) const;
    nistResultList searchHits(const char* sql, const std::string& bound) const;
    boost::shared_ptr<std::string> getText(const char* sql, int compId) const;
    void restoreIndexes();
    void refuseExistingLibrary() const;

    std::string path;
    sqlite3* db;
    bool newFile;
    // Keyed by comp_id; owns the compounds.
    mutable std::map<std::int64_t, LibraryCompound<int, float>*> cache;
};

// Replaces every value v by v*v/s, s being the sum of the squares, and
// returns s (0 for an empty map; all-zero values stay 0).
template <typename Key>
double toSquaredShares(std::map<Key, double>& values)
{
    double s = 0.0;
    for (const auto& entry : values)
        s += entry.second * entry.second;
    if (s == 0.0)
        return s;
    for (auto& entry : values)
        entry.second = entry.second * entry.second / s;
    return s;
}

// Replaces each occurrence of the one-character pattern by the replacement,
// going on behind the inserted text.
void replaceAll(std::string& text, const std::string& pattern, const std::string& replacement);

} // namespace gcms

#endif
