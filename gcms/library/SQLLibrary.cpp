/*
 * Opens or creates an SQLite library file, sees to its schema and answers lookups by compound. The
 * constructor opens the connection, counts the tables and then either creates the schema or puts
 * back missing indexes. Name and formula searches share searchHits, single text columns share
 * getText, and the structure and spectrum lookups run their own SELECT. Compounds held in the
 * cache belong to the library object and go when it is cleared or destroyed. A constructor that
 * fails closes the connection itself, since the destructor does not run then.
 */
#include "gcms/library/SQLLibrary.h"

#include "gcms/library/SqlStatement.h"
#include "gcms/model/Exceptions.h"

#include <sqlite3.h>

#include <memory>
#include <set>

namespace gcms {

namespace {

// One statement per table, joined into a single batch by createTables, so each must keep its
// closing semicolon. The UNIQUE clauses bind the writers: one id per compound, and one row per m/z
// or fragment within a compound. comp_id is an INTEGER PRIMARY KEY and therefore the rowid, which
// is how an insert learns the key of its new compound.
const char* const kTables[] = {
    "CREATE TABLE compound (comp_id INTEGER PRIMARY KEY ASC, id INTEGER NOT NULL, time_stamp "
    "INTEGER NOT NULL, name TEXT, drt REAL DEFAULT 0, scan INTEGER, rt REAL DEFAULT -1, ri REAL "
    "DEFAULT -1, spec_count INTEGER DEFAULT 1, bin_width INTEGER DEFAULT 1, bl_mean REAL DEFAULT "
    "0, bl_sd REAL DEFAULT 0, bl_msd REAL DEFAULT 0, bl_nf REAL DEFAULT 1, bl_number_points "
    "INTEGER DEFAULT 1, ri_err INTEGER DEFAULT 0, synonyms TEXT, formula TEXT, mw REAL DEFAULT "
    "-1, cas INTEGER, nist_no INTEGER, nist_id INTEGER , factor_intensity REAL DEFAULT 1, "
    "factor_mz REAL DEFAULT 1, spec_length REAL DEFAULT 1, UNIQUE(id));",
    "CREATE TABLE peak (peak_id INTEGER PRIMARY KEY ASC, comp_id INTEGER NOT NULL, ion REAL NOT "
    "NULL, sharpness REAL DEFAULT 0, quality REAL DEFAULT 100, integral REAL DEFAULT -1, sn REAL "
    "DEFAULT 0, count INTEGER DEFAULT 1, p_begin INTEGER NOT NULL, p_end INTEGER NOT NULL, "
    "max_scan INTEGER NOT NULL, interpol_max_scan REAL DEFAULT 0, model_parameter REAL DEFAULT "
    "1, FOREIGN KEY (comp_id) REFERENCES compound(comp_id));",
    "CREATE TABLE rtri(comp_id INTEGER NOT NULL, rt REAL, ri REAL, FOREIGN KEY(comp_id) "
    "REFERENCES compound(comp_id));",
    "CREATE TABLE quant_ions(comp_id INTEGER NOT NULL, ion REAL NOT NULL, FOREIGN KEY(comp_id) "
    "REFERENCES compound(comp_id));",
    "CREATE TABLE auto_quant_ions(comp_id INTEGER NOT NULL, ion REAL NOT NULL, FOREIGN "
    "KEY(comp_id) REFERENCES compound(comp_id));",
    "CREATE TABLE features(comp_id INTEGER NOT NULL, key TEXT NOT NULL, value TEXT, "
    "UNIQUE(comp_id, key), FOREIGN KEY(comp_id) REFERENCES compound(comp_id));",
    "CREATE TABLE spectrum(spec_id INTEGER PRIMARY KEY ASC, comp_id INTEGER NOT NULL, mz REAL "
    "NOT NULL, intensity REAL NOT NULL, freq INTEGER DEFAULT 1, UNIQUE(comp_id, mz), FOREIGN "
    "KEY(comp_id) REFERENCES compound(comp_id));",
    "CREATE TABLE red_spectrum(spec_id INTEGER PRIMARY KEY ASC, comp_id INTEGER NOT NULL, frag "
    "REAL NOT NULL, intensity REAL NOT NULL, centroid REAL DEFAULT -1, UNIQUE(comp_id, frag), "
    "FOREIGN KEY(comp_id) REFERENCES compound(comp_id));",
    "CREATE TABLE fragment(frag_id INTEGER PRIMARY KEY ASC, f_begin INTEGER NOT NULL, f_end "
    "INTEGER NOT NULL, formula TEXT);",
    "CREATE TABLE frag2comp(frag_id INTEGER NOT NULL, comp_id INTEGER NOT NULL, UNIQUE(frag_id, "
    "comp_id), FOREIGN KEY(comp_id) REFERENCES compound(comp_id), FOREIGN KEY(frag_id) "
    "REFERENCES fragment(frag_id));",
    "CREATE TABLE frag2spec(frag_id INTEGER NOT NULL, spec_id INTEGER NOT NULL, UNIQUE(frag_id, "
    "spec_id), FOREIGN KEY(spec_id) REFERENCES spectrum(spec_id), FOREIGN KEY(frag_id) "
    "REFERENCES fragment(frag_id));",
    "CREATE TABLE atoms(atoms_id INTEGER PRIMARY KEY ASC,comp_id INTEGER NOT NULL,symbol "
    "TEXT,xpos REAL NOT NULL, ypos REAL NOT NULL,FOREIGN KEY(comp_id) REFERENCES "
    "compound(comp_id));",
    "CREATE TABLE atomConnections(atomConnections_id INTEGER PRIMARY KEY ASC,comp_id INTEGER NOT "
    "NULL,atom1 INTEGER NOT NULL,atom2 INTEGER NOT NULL, connectionType INTEGER NOT "
    "NULL,FOREIGN KEY(comp_id) REFERENCES compound(comp_id));",
};

// Runs parallel to kIndexNames: entry k here creates the index named by entry k there.
// restoreIndexes relies on that, so both lists change together and in the same order.
const char* const kIndexes[] = {
    "create index compound_comp_id ON compound (comp_id)",
    "create index spec_mz ON spectrum (mz,comp_id)",
    "create index red_spec_mz ON red_spectrum (frag,comp_id)",
    "create index atoms_comp_id ON atoms (comp_id)",
    "create index atomConnections_comp_id ON atomConnections (comp_id)",
};
const char* const kIndexNames[] = {"compound_comp_id", "spec_mz", "red_spec_mz", "atoms_comp_id",
                                   "atomConnections_comp_id"};
// The tables restoreIndexes asks for before it touches a file. A table added to kTables and to
// this list would make older libraries without it count as another schema.
const char* const kTableNames[] = {"compound",  "peak",      "rtri",     "quant_ions",
                                   "auto_quant_ions", "features", "spectrum", "red_spectrum",
                                   "fragment",  "frag2comp", "frag2spec", "atoms",
                                   "atomConnections"};

// A search waits this long for another connection's write to finish.
const int kBusyTimeoutMs = 30000;

// SQLite usually sets a handle even when opening fails, and the error text belongs to that handle,
// so the message is copied before the close. A null handle means that not even the handle could be
// allocated.
[[noreturn]] void throwOpenError(sqlite3* db)
{
    const std::string message = db ? sql::errorOf(db) : std::string("out of memory");
    sqlite3_close_v2(db);
    throw IOException(("Error opening library: " + message).c_str());
}

} // namespace

SQLLibrary::SQLLibrary(const char* path_) : path(path_ ? path_ : ""), db(nullptr), newFile(false)
{
    if (!sqlite3_threadsafe())
        throw IOException("Error opening library: SQLite is built without thread support");
    // Serialized mode: the window's and the import worker's connections may be
    // open on one file at once.
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK)
        throwOpenError(db);
    // Set before the first statement, so the queries below already wait up to 30 seconds for a
    // lock.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite leaves foreign keys off unless a connection asks for them. With them on, a peak,
    // spectrum or atom row with an unknown comp_id is refused.
    sql::executeQuietly(db, "PRAGMA foreign_keys=ON;");

    sqlite3_stmt* count = nullptr;
    // This read also proves that the file is a database: opening alone does not look at the
    // content, so a file of another kind fails here.
    if (sqlite3_prepare_v2(db, "SELECT count(name) FROM sqlite_master WHERE type='table'", -1,
                           &count, nullptr)
        != SQLITE_OK) {
        // The statement is finalized before throwOpenError closes the connection; finalizing a
        // null statement does nothing.
        sqlite3_finalize(count);
        throwOpenError(db);
    }
    const int rc = sqlite3_step(count);
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(count);
        throwOpenError(db);
    }
    // Zero tables means a file just created or an empty database; both get the schema and count as
    // new. A single table of any kind is enough to take the other branch.
    const bool empty = sqlite3_column_int64(count, 0) == 0;
    sqlite3_finalize(count);
    try {
        if (empty) {
            createTables();
            newFile = true;
        } else {
            restoreIndexes();
        }
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
}

// An import leaves out the m/z indexes while it writes; a process that ended
// during one left a library without them. Such a library gets them back here;
// files of any other schema are left as they are.
void SQLLibrary::restoreIndexes()
{
    // Table and index names go into one set, which serves both checks below. The inner block ends
    // the reading statement before an index is created.
    std::set<std::string> names;
    {
        sql::Statement statement(db, "SELECT name FROM sqlite_master WHERE type IN ('table', "
                                     "'index')");
        while (statement.step())
            names.insert(statement.textAt(0));
    }
    // One missing table ends the work with the file unchanged.
    for (const char* table : kTableNames)
        if (!names.count(table))
            return;
    // An import running on another connection restores them itself: do not
    // wait for its lock.
    sqlite3_busy_timeout(db, 0);
    // Only what is absent is created. If spec_mz alone is missing, k = 1 is the one step that runs
    // a statement, kIndexes[1].
    for (std::size_t k = 0; k < sizeof kIndexNames / sizeof kIndexNames[0]; ++k)
        if (!names.count(kIndexNames[k]))
            sql::executeQuietly(db, kIndexes[k]);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

SQLLibrary::~SQLLibrary()
{
    // Pointers from the cache, such as those in the hits of search(), are dead from here on.
    clearCache();
    // Deferred close: an iterator still alive keeps the connection until it goes.
    sqlite3_close_v2(db);
}

void SQLLibrary::createTables()
{
    // All tables go through one sqlite3_exec call, which stops at the first statement that fails.
    // A second call on the same file therefore fails at the compound table, which exists by then.
    std::string batch;
    for (const char* table : kTables)
        batch += table;
    char* message = nullptr;
    const int rc = sqlite3_exec(db, batch.c_str(), nullptr, nullptr, &message);
    // The message is copied because SQLite allocated it and it must be given back with
    // sqlite3_free. It is null when the batch succeeded.
    std::string error = message ? std::string(message) : std::string();
    sqlite3_free(message);
    for (const char* index : kIndexes)
        sql::executeQuietly(db, index);
    // Only the result of the table batch decides whether this throws; the indexes are a matter of
    // speed, and restoreIndexes tries again at a later opening.
    if (rc != SQLITE_OK)
        throw IOException(("Error opening library: " + error).c_str());
}

void SQLLibrary::clearCache()
{
    // The map owns its compounds through plain pointers, so each is deleted before the entries go.
    for (auto& entry : cache)
        delete entry.second;
    cache.clear();
}

void SQLLibrary::importCompoundFile(const char* file)
{
    // The call is made for its failure: a file that cannot be read as a compound list makes the
    // reader throw, and a good one leaves a list of owned compounds to delete.
    std::vector<LibraryCompound<int, float>*> compounds =
        LibraryCompound<int, float>::readLibraryCompounds(file);
    for (LibraryCompound<int, float>* c : compounds)
        delete c;
}

// The column numbers below fix the order of the SELECT list: comp_id, name, formula, rt, ri,
// synonyms. Both callers have to keep it. The search text is bound as a parameter, so a quote in
// it stays plain text and cannot end the SQL string.
nistResultList SQLLibrary::searchHits(const char* text, const std::string& bound) const
{
    nistResultList hits(new std::vector<boost::shared_ptr<nistResult> >());
    sql::Statement statement(db, text, sql::Statement::Read, true);
    statement.bind(1, bound);
    while (statement.step()) {
        boost::shared_ptr<nistResult> hit(new nistResult());
        hit->compId = statement.intAt(0);
        *hit->name = statement.textAt(1);
        *hit->formula = statement.textAt(2);
        hit->rt = statement.doubleAt(3);
        hit->ri = statement.doubleAt(4);
        *hit->synonyms = statement.textAt(5);
        hits->push_back(hit);
    }
    return hits;
}

nistResultList SQLLibrary::searchByName(const std::string& text) const
{
    // The wildcards are part of the bound value: "ala" searches for "%ala%", and an empty text
    // becomes "%%", which matches each compound whose name is not NULL.
    return searchHits("SELECT comp_id, name, formula, rt, ri, synonyms FROM compound WHERE name "
                      "LIKE ?1",
                      "%" + text + "%");
}

nistResultList SQLLibrary::searchByFormula(const std::string& formula) const
{
    return searchHits(
        "SELECT comp_id, name, formula, rt, ri, synonyms FROM compound WHERE formula = ?1",
        formula);
}

// The text must end where the number belongs, as in "... where comp_id = ", to which id 7 adds
// "7". comp_id is the primary key, so at most one row comes back; no row or a NULL column leaves
// the empty string, never a null pointer.
boost::shared_ptr<std::string> SQLLibrary::getText(const char* text, int compId) const
{
    boost::shared_ptr<std::string> result(new std::string());
    sql::Statement statement(db, text + std::to_string(compId), sql::Statement::Read, true);
    while (statement.step())
        if (!statement.isNull(0))
            *result = statement.textAt(0);
    return result;
}

boost::shared_ptr<std::string> SQLLibrary::getName(int compId) const
{
    return getText("SELECT name from compound where comp_id = ", compId);
}

boost::shared_ptr<std::string> SQLLibrary::getFormula(int compId) const
{
    return getText("SELECT formula from compound where comp_id = ", compId);
}

// Each entry is the symbol with its x and y position. The bonds refer to atoms by number, not by a
// key of this table.
boost::shared_ptr<SQLLibrary::AtomList> SQLLibrary::getAtoms(int compId) const
{
    boost::shared_ptr<AtomList> atoms(new AtomList());
    sql::Statement statement(
        db, "SELECT symbol,xpos,ypos FROM atoms WHERE atoms.comp_id=" + std::to_string(compId),
        sql::Statement::Read, true);
    while (statement.step())
        atoms->push_back(std::make_pair(
            statement.textAt(0), std::make_pair(statement.doubleAt(1), statement.doubleAt(2))));
    return atoms;
}

// Each entry is ((atom1, atom2), connectionType). The atom numbers count from 1, as the import
// checks them, so 1 means the first atom of the compound and not index 1 of a vector. SQLite
// ignores case in table names, which is why this spelling finds atomConnections.
boost::shared_ptr<SQLLibrary::BondList> SQLLibrary::getAtomConnections(int compId) const
{
    boost::shared_ptr<BondList> bonds(new BondList());
    sql::Statement statement(db,
                             "SELECT atom1,atom2,connectionType FROM atomconnections WHERE "
                             "atomconnections.comp_id="
                                 + std::to_string(compId),
                             sql::Statement::Read, true);
    while (statement.step())
        bonds->push_back(std::make_pair(std::make_pair(statement.intAt(0), statement.intAt(1)),
                                        statement.intAt(2)));
    return bonds;
}

boost::shared_ptr<Spectrum<int, float> > SQLLibrary::getSpectrum(int compId) const
{
    // The unique_ptrs hold the vectors while the rows are read, as a step that fails throws.
    std::unique_ptr<std::vector<int> > values(new std::vector<int>());
    std::unique_ptr<std::vector<float> > ions(new std::vector<float>());
    sql::Statement statement(
        db, "SELECT mz, intensity FROM spectrum WHERE comp_id=" + std::to_string(compId));
    while (statement.step()) {
        ions->push_back(float(statement.doubleAt(0)));
        values->push_back(spectrum_detail::truncatingCast<int>(statement.doubleAt(1)));
    }
    // The constructor takes plain pointers, values first and m/z second. An unknown id arrives
    // here with two empty vectors and gives an empty spectrum.
    std::vector<int>* v = values.release();
    std::vector<float>* i = ions.release();
    return boost::shared_ptr<Spectrum<int, float> >(new Spectrum<int, float>(v, i));
}

void replaceAll(std::string& text, const std::string& pattern, const std::string& replacement)
{
    if (pattern.empty())
        return;
    // Going on behind the whole replacement: one that holds the pattern
    // (a -> aa) must not be found again.
    std::size_t pos = text.find(pattern[0]);
    // With a -> aa, "aba" becomes "aaba", the search goes on at 2 and finds the last a at 3, and
    // the result is "aabaa". An empty replacement deletes the character and goes on at the same
    // position, where the next one has moved up.
    while (pos != std::string::npos) {
        text.replace(pos, 1, replacement);
        pos = text.find(pattern[0], pos + replacement.size());
    }
}

} // namespace gcms
