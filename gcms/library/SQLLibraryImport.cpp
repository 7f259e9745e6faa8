/*
 * Writes compounds into a library, either in bulk from SDF and MSL files or one at a time through
 * addCompound. An import parses a record, collects its items in a Record, filters the peaks
 * through keepPeak and passes the result to Importer::write. The Importer holds the prepared
 * inserts and an ImportTransaction, which groups compounds into batches and gives each its own
 * savepoint. The import must be refused or admitted before the Importer exists, because creating
 * one already drops the m/z indexes. When an exception ends an import, destructors keep the
 * finished compounds and rebuild those indexes.
 */
#include "gcms/library/SQLLibrary.h"

#include "gcms/library/NistMSLParser.h"
#include "gcms/library/SdfParser.h"
#include "gcms/library/SqlStatement.h"
#include "gcms/library/TextNumbers.h"
#include "gcms/model/GCMSSettings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <memory>
#include <type_traits>

namespace gcms {

namespace {

// Compounds per transaction; each compound also has its own savepoint.
const std::uint64_t kCompoundsPerTransaction = 500;
// Upper limit of red_spectrum rows per compound; a compound with fewer fragments gets fewer rows.
const std::size_t kReducedFragments = 10;

// The items of one source record, in the form the compound row takes. -1 stands for an unknown mw
// or ri, as in the column defaults of the schema. ions and intensities run parallel: keepPeak adds
// to both or to neither.
struct Record {
    std::string name, synonyms, formula;
    double mw = -1, ri = -1, riError = 0;
    std::int64_t cas = 0, nistNo = 0, nistId = 0;
    std::vector<float> ions;
    std::vector<int> intensities;

    // Assigning a fresh Record resets each field to its default, so an item missing in this record
    // cannot take over the value of the one before.
    void clear() { *this = Record(); }
};

// Only peaks above m/z 69 whose stored (truncated) intensity is positive are
// kept. Tested as stored: an m/z that becomes 69 or infinite as a float is no
// peak above 69.
void keepPeak(double mz, double intensity, Record& record)
{
    // An intensity of 0.9 is stored as 0 and drops the peak; 1.8 is stored as 1 and keeps it. An
    // m/z of 69.000001 becomes exactly 69 as a float and is dropped as well. The isfinite test
    // also turns away NaN.
    const int stored = spectrum_detail::truncatingCast<int>(intensity);
    const float ion = float(mz);
    if (std::isfinite(ion) && ion > 69.0f && stored > 0) {
        record.ions.push_back(ion);
        record.intensities.push_back(stored);
    }
}

// Peak lines: m/z and intensity as decimal numbers.
void readPeaks(const std::string& value, Record& record)
{
    // Reads one pair per line: "73 999" gives m/z 73 and intensity 999, and whatever follows the
    // second number on the line is ignored.
    const char* p = value.data();
    const char* const end = p + value.size();
    while (p < end) {
        const char* lineEnd = std::find(p, end, '\n');
        if (lineEnd != p) {
            const char* afterMz = p;
            const double mz = textnum::leadingNumber(p, lineEnd, &afterMz);
            // afterMz still at p means the line starts with no number. Intensity 0 then makes
            // keepPeak drop it, so a line of text in the list does no harm.
            const double intensity =
                afterMz == p ? 0.0 : textnum::leadingNumber(afterMz, lineEnd);
            keepPeak(mz, intensity, record);
        }
        // For a last line without a line feed this is one past end, which ends the loop. The
        // position is still valid because a std::string keeps a terminator behind its text.
        p = lineEnd + 1;
    }
}

std::int64_t casNumber(std::string value)
{
    // The number is stored as an integer, so the hyphens go first: "56-41-7" becomes 56417. With
    // them in place, reading would stop after 56.
    value.erase(std::remove(value.begin(), value.end(), '-'), value.end());
    return textnum::leadingInteger(value);
}

void takeField(const std::string& name, const std::string& value, Record& record)
{
    // Names are compared exactly, in upper case, and an item with another name is ignored. A
    // repeated item replaces the earlier value, except for peaks, which add up.
    if (name == "NAME") {
        record.name = value;
        replaceAll(record.name, "\"", "''");
    } else if (name == "SYNONYMS") {
        record.synonyms = value;
        // Synonyms stand one per line in the item and are stored on one line: "A\nB" becomes
        // "A;B". A double quote becomes two apostrophes, here as in the name.
        replaceAll(record.synonyms, "\n", ";");
        replaceAll(record.synonyms, "\"", "''");
    } else if (name == "FORMULA") {
        record.formula = value;
    } else if (name == "MW") {
        record.mw = textnum::leadingNumber(value);
        // 0 is no usable weight, so it is stored as the -1 that stands for unknown.
        if (record.mw == 0.0)
            record.mw = -1;
    } else if (name == "CASNO") {
        record.cas = casNumber(value);
    } else if (name == "NISTNO") {
        record.nistNo = textnum::leadingInteger(value);
    } else if (name == "ID") {
        record.nistId = textnum::leadingInteger(value);
    } else if (name == "ESTIMATED KOVATS RI") {
        record.ri = textnum::leadingNumber(value);
        if (record.ri == 0.0)
            record.ri = -1;
    } else if (name == "RI ESTIMATION ERROR") {
        record.riError = textnum::leadingNumber(value);
        // An error of 0 given in the file becomes -1, while a record without this item keeps the
        // default 0.
        if (record.riError == 0.0)
            record.riError = -1;
    } else if (name == "MASS SPECTRAL PEAKS") {
        readPeaks(value, record);
    }
}

bool bondsFitAtoms(const sdfParser::BondList& bonds, std::size_t atomCount)
{
    // Atom numbers count from 1. With three atoms the bond (1, 3) passes, while (0, 2) and (1, 4)
    // fail. A record without bonds passes whatever its number of atoms.
    for (const auto& bond : bonds) {
        const int a = bond.first.first, b = bond.first.second;
        if (a < 1 || b < 1 || std::size_t(a) > atomCount || std::size_t(b) > atomCount)
            return false;
    }
    return true;
}

// The prepared inserts of one import.
struct Inserts {
    // Prepared once and run again for each row, which spares parsing the SQL for every peak. The
    // numbers ?1 to ?14 are the positions Importer::write binds, so a column added here needs its
    // bind there.
    explicit Inserts(sqlite3* db)
        : compound(db,
                   "INSERT INTO compound (time_stamp, id, name, ri, ri_err, synonyms, formula, "
                   "mw, cas, nist_no, nist_id, factor_intensity, factor_mz, spec_length) VALUES "
                   "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                   sql::Statement::Write),
          spectrum(db, "INSERT INTO spectrum (comp_id, mz, intensity) VALUES (?1, ?2, ?3)",
                   sql::Statement::Write),
          reduced(db,
                  "INSERT INTO red_spectrum (comp_id, frag, intensity, centroid) VALUES (?1, ?2, "
                  "?3, 0)",
                  sql::Statement::Write),
          atoms(db, "INSERT INTO atoms (comp_id, symbol, xpos, ypos) VALUES (?1, ?2, ?3, ?4)",
                sql::Statement::Write),
          bonds(db,
                "INSERT INTO atomConnections (comp_id, atom1, atom2, connectionType) VALUES "
                "(?1, ?2, ?3, ?4)",
                sql::Statement::Write)
    {
    }
    sql::Statement compound, spectrum, reduced, atoms, bonds;
};

// The m/z indexes take rows all over their range, which costs more than the
// rest of an import: they are built once at its end. No search reads the
// spectrum index; the prefilter reads the other one.
const char* const kDropMzIndexes = "DROP INDEX IF EXISTS spec_mz; DROP INDEX IF EXISTS red_spec_mz;";
// "if not exists" lets this run twice: when finish() fails after the first index, the destructor
// runs the whole text again. Names and columns match those in kIndexes, so a library looks the
// same whether the index came from createTables or from an import.
const char* const kCreateMzIndexes = "create index if not exists spec_mz ON spectrum (mz,comp_id); "
                                     "create index if not exists red_spec_mz ON red_spectrum "
                                     "(frag,comp_id);";

// Keeps the connection consistent when the import ends early: the open
// compound is rolled back, the compounds before it are committed, the m/z
// indexes rebuilt and synchronous writes come back on.
class ImportTransaction {
public:
    explicit ImportTransaction(sqlite3* db_) : db(db_), open(false), inCompound(false), done(false)
    {
        sql::execute(db, kDropMzIndexes);
        sql::executeQuietly(db, "PRAGMA synchronous=OFF;");
        // The per-compound savepoints journal into temporary storage; on disk
        // that would cost more than the rows themselves.
        sql::executeQuietly(db, "PRAGMA temp_store=MEMORY;");
        // A batch of compounds stays in the page cache until its commit.
        sql::executeQuietly(db, "PRAGMA cache_size=-65536;");
    }
    ~ImportTransaction()
    {
        // ROLLBACK TO undoes the rows of the open compound but leaves the savepoint on the stack,
        // so RELEASE has to follow.
        if (inCompound) {
            sql::executeQuietly(db, "ROLLBACK TO compound_record;");
            sql::executeQuietly(db, "RELEASE compound_record;");
        }
        if (open)
            sql::executeQuietly(db, "COMMIT;");
        if (!done)
            sql::executeQuietly(db, kCreateMzIndexes);
        // A negative cache_size counts in KiB: the import worked with 65536, or 64 MiB, and 2000
        // takes its place here.
        sql::executeQuietly(db, "PRAGMA cache_size=-2000;");
        sql::executeQuietly(db, "PRAGMA synchronous=FULL;");
    }
    void finish()
    {
        // The last batch is usually not full and is committed here, before the indexes are built
        // over all rows. done is set last, so a failure in either step leaves the index work to
        // the destructor.
        commit();
        sql::execute(db, kCreateMzIndexes);
        done = true;
    }
    void begin()
    {
        // Does nothing while a batch is open, so beginCompound may call it for each compound;
        // SQLite refuses a BEGIN inside a transaction.
        if (!open) {
            sql::execute(db, "BEGIN TRANSACTION;");
            open = true;
        }
    }
    void commit()
    {
        // open is cleared only after COMMIT has succeeded; after a failure the destructor tries
        // once more.
        if (open) {
            sql::execute(db, "COMMIT;");
            open = false;
        }
    }
    void beginCompound()
    {
        // The savepoint has to lie inside a transaction. On its own it would start one, and each
        // RELEASE would then commit, which costs far more than one commit per batch.
        begin();
        sql::execute(db, "SAVEPOINT compound_record;");
        inCompound = true;
    }
    void endCompound()
    {
        // Hands the compound's rows to the batch; they become permanent with the batch's COMMIT.
        // The flag falls after the RELEASE, so a failed one still leads to the rollback in the
        // destructor.
        sql::execute(db, "RELEASE compound_record;");
        inCompound = false;
    }

private:
    sqlite3* db;
    bool open;
    bool inCompound;
    bool done;
};

// Spectrum rows of one compound in ascending m/z. Distinct float m/z values
// can meet at six digits; the first is kept.
template <typename Value>
void writeSpectrumRows(sql::Statement& insert, std::int64_t compId, const std::vector<float>& ions,
                       const std::vector<Value>& values)
{
    // NaN equals nothing, so the first row is written whatever its m/z is.
    double previousMz = std::nan("");
    for (std::size_t k = 0; k < values.size() && k < ions.size(); ++k) {
        // Compared after rounding, since the rounded value is what the table stores and
        // UNIQUE(comp_id, mz) would refuse a second one, failing the whole compound. Only
        // neighbours are compared, so the ions must arrive in ascending order.
        const double mz = textnum::sixDigits(double(ions[k]));
        if (mz == previousMz)
            continue;
        previousMz = mz;
        insert.bind(1, compId);
        insert.bind(2, mz);
        // The import passes int intensities and stores them unrounded; addCompound passes
        // normalised fractions, which are rounded to six digits.
        if constexpr (std::is_integral<Value>::value)
            insert.bind(3, int(values[k]));
        else
            insert.bind(3, textnum::sixDigits(double(values[k])));
        insert.run();
    }
}

// Writes the records of one import: each compound whole or not at all, ids
// counting from 0, progress every 100 compounds.
class Importer {
public:
    explicit Importer(sqlite3* db_) : db(db_), insert(db_), transaction(db_), written(0) {}

    // False (after "No intensity, skipping...") for a record without peaks.
    bool write(const Record& record, const sdfParser::AtomList& atoms,
               const sdfParser::BondList& bonds)
    {
        // Peaks dropped by keepPeak do not count: a record whose peaks all lie at or below m/z 69
        // is skipped too. The test stands before any write, so a skipped record uses up no id.
        if (record.intensities.empty()) {
            std::cout << "No intensity, skipping..." << std::endl;
            return false;
        }
        // The spectrum gets copies, made with new because its constructor takes pointers. From
        // here on the peaks are read from it and not from the record, so the length, the rows and
        // the fragments rest on the same peaks.
        const Spectrum<int, float> spectrum(new std::vector<int>(record.intensities),
                                            new std::vector<float>(record.ions));
        const std::vector<float>& ions = *spectrum.getIons();
        const std::vector<int>& values = *spectrum.getValues();
        double squares = 0.0;
        for (std::size_t k = 0; k < values.size(); ++k) {
            // specLength is the Euclidean length of the weighted peaks: weighted values 3 and 4
            // would give sqrt(9 + 16) = 5. The rows themselves keep the raw intensities, so the
            // length is stored with the factors it was computed with.
            const double w = Library<int, float>::weightedValue(double(ions[k]), double(values[k]));
            squares += w * w;
        }
        const double specLength = std::sqrt(squares);

        transaction.beginCompound();
        sql::Statement& c = insert.compound;
        c.bind(1, std::int64_t(std::time(nullptr)));
        // The id is the number of compounds written so far: when the third record is skipped, the
        // fourth gets id 2. This is also why an import needs a library without compounds.
        c.bind(2, std::int64_t(written));
        c.bind(3, record.name);
        c.bind(4, textnum::sixDigits(record.ri));
        c.bind(5, textnum::sixDigits(record.riError));
        c.bind(6, record.synonyms);
        c.bind(7, record.formula);
        c.bind(8, textnum::sixDigits(record.mw));
        c.bind(9, record.cas);
        c.bind(10, record.nistNo);
        c.bind(11, record.nistId);
        c.bind(12, textnum::sixDigits(GCMSSettings::factor_intensity));
        c.bind(13, textnum::sixDigits(GCMSSettings::factor_mz));
        c.bind(14, textnum::sixDigits(specLength));
        c.run();
        // Has to be read before the next insert: the rows of the other tables move the
        // connection's last rowid as well.
        const std::int64_t compId = sqlite3_last_insert_rowid(db);

        writeSpectrumRows(insert.spectrum, compId, ions, values);

        clusters.clear();
        // order holds pointers into this list, so the list must stay alive and unchanged until the
        // loop below is done. The pointers left over from the compound before are cleared first.
        const std::list<reducedFragment> fragments = spectrum.getIonClusters(clusters, 0.1);
        order.clear();
        for (auto it = fragments.rbegin(); it != fragments.rend(); ++it)
            order.push_back(&*it);
        // The list was taken backwards and the sort is stable, so of two equally strong fragments
        // the one later in the list comes first. Intensities 5, 9, 5 for A, B, C give the order B,
        // C, A, which decides who gets the last of the ten places.
        std::stable_sort(order.begin(), order.end(),
                         [](const reducedFragment* a, const reducedFragment* b) {
                             return a->getIntensity() > b->getIntensity();
                         });
        for (std::size_t k = 0; k < order.size() && k < kReducedFragments; ++k) {
            insert.reduced.bind(1, compId);
            insert.reduced.bind(2, textnum::sixDigits(double(order[k]->getFrag())));
            insert.reduced.bind(3, textnum::sixDigits(order[k]->getIntensity()));
            insert.reduced.run();
        }

        // Atoms are written in the order of the list, since the bonds below name them by their
        // position in it.
        for (const auto& atom : atoms) {
            insert.atoms.bind(1, compId);
            insert.atoms.bind(2, atom.first);
            insert.atoms.bind(3, textnum::sixDigits(atom.second.first));
            insert.atoms.bind(4, textnum::sixDigits(atom.second.second));
            insert.atoms.run();
        }
        for (const auto& bond : bonds) {
            insert.bonds.bind(1, compId);
            insert.bonds.bind(2, bond.first.first);
            insert.bonds.bind(3, bond.first.second);
            insert.bonds.bind(4, bond.second);
            insert.bonds.run();
        }
        transaction.endCompound();

        // Counted only once the compound is complete; an exception before this point leaves the
        // number as it was.
        ++written;
        if (written % 100 == 0)
            std::cout << "Processing: " << written << std::endl;
        // The next compound opens a new transaction through beginCompound. With 1234 compounds,
        // batches end at 500 and 1000, and finish() commits the other 234.
        if (written % kCompoundsPerTransaction == 0)
            transaction.commit();
        return true;
    }

    int finish()
    {
        // Must be called for a normal end: without it the destructor still saves the compounds,
        // but a failure there does not reach the caller.
        transaction.finish();
        return int(written);
    }

private:
    sqlite3* db;
    // Members are built in this order: the inserts are prepared before the transaction drops the
    // indexes, so a failed prepare leaves the library unchanged. Destruction runs the other way
    // round and ends the transaction first.
    Inserts insert;
    ImportTransaction transaction;
    std::uint64_t written;
    IonClusterList clusters;
    std::vector<const reducedFragment*> order;
};

// ------------------------------------------------------------------ MSL items

// ASCII case-insensitive equality with a lower-case key.
bool isKey(const std::string& name, const char* lowerKey)
{
    // Only the name is folded to lower case, so a key written with a capital would match nothing.
    std::size_t k = 0;
    for (; k < name.size() && lowerKey[k]; ++k) {
        char c = name[k];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerKey[k])
            return false;
    }
    // Both texts must end together: "ring" does not match "ri", nor does "num" match "num peaks".
    return k == name.size() && !lowerKey[k];
}

// Peak pairs read from the "Num Peaks" items of one record, against the count
// the items declare.
struct MslPeakCount {
    // present tells a record without the item from one that declares 0 peaks; only the first
    // escapes the comparison. read counts pairs before the peak filter and may thus exceed the
    // number of peaks stored.
    bool present = false;
    std::int64_t declared = 0;
    std::size_t read = 0;
};

// One pair of a peak list: m/z and intensity as decimal numbers. Counted as
// read when both numbers are there; kept by the import's peak filter.
void readPair(const char* first, const char* last, Record& record, MslPeakCount& count)
{
    // leadingNumber moves the end pointer only past a number it has read, so an unmoved pointer
    // means there was none. Blank pieces and a lone "73" are left uncounted.
    const char* afterMz = first;
    const double mz = textnum::leadingNumber(first, last, &afterMz);
    if (afterMz == first)
        return;
    const char* afterIntensity = afterMz;
    const double intensity = textnum::leadingNumber(afterMz, last, &afterIntensity);
    if (afterIntensity == afterMz)
        return;
    // Counted before the filter: the pair 50 300 is read although its m/z is too low to be kept.
    // Otherwise each record with low masses would bring a warning about its count.
    ++count.read;
    keepPeak(mz, intensity, record);
}

// The peak list behind the count line: pairs separated by ';' or line ends,
// or enclosed in parentheses, a group running over line ends when it must.
void readMslPeaks(const std::string& value, Record& record, MslPeakCount& count)
{
    // The value starts with the rest of the key line, so its first line is the count and the pairs
    // begin on the next. For "3\n(73 999) (116 480)\n(147 120)" the count is 3 and three groups
    // follow.
    const std::size_t countEnd = value.find('\n');
    count.present = true;
    // Added up, as read is, so a record with several such items compares the two sums.
    count.declared += textnum::leadingInteger(value.substr(0, countEnd));
    if (countEnd == std::string::npos)
        return;
    const char* p = value.data() + countEnd + 1;
    const char* const end = value.data() + value.size();
    // piece is the start of the text not yet read as a pair. Each separator or group ends it and
    // sets it behind itself.
    const char* piece = p;
    for (; p < end; ++p) {
        if (*p == '(') {
            // A pair may stand unclosed in front of a group: "73 999 (116 480)" gives both.
            // Between two groups there is only a blank, which readPair ignores.
            readPair(piece, p, record, count);
            const char* close = std::find(p + 1, end, ')');
            readPair(p + 1, close, record, count);
            // Without a closing parenthesis the group reaches to the end of the value. Stopping at
            // end - 1 lets the loop's ++p land on end, and piece = end leaves nothing for the read
            // after the loop.
            p = close == end ? end - 1 : close;
            piece = p + 1;
        } else if (*p == ';' || *p == '\n') {
            readPair(piece, p, record, count);
            piece = p + 1;
        }
    }
    // The parser trims the value, so the last pair often has no separator behind it and would be
    // lost without this read.
    if (piece < end)
        readPair(piece, end, record, count);
}

// Keys as the MSL format names them, compared without regard to case. The
// format's "CAS#:" can never be a key, which ends before the first colon: cas
// stays 0, as it does for the exports, which write "CAS#: ...; NIST#: ..." on
// one line.
void takeMslField(const std::string& name, const std::string& value, Record& record,
                  MslPeakCount& count)
{
    if (isKey(name, "name")) {
        record.name = value;
        replaceAll(record.name, "\"", "''");
    } else if (isKey(name, "synon")) {
        std::string synonym = value;
        replaceAll(synonym, "\n", ";");
        replaceAll(synonym, "\"", "''");
        // A record may give one item per synonym, so they are joined rather than replaced: "A" and
        // then "B" give "A;B". The other text items keep the last value.
        if (!record.synonyms.empty())
            record.synonyms += ';';
        record.synonyms += synonym;
    } else if (isKey(name, "formula")) {
        record.formula = value;
    } else if (isKey(name, "mw")) {
        record.mw = textnum::leadingNumber(value);
        if (record.mw == 0.0)
            record.mw = -1;
    } else if (isKey(name, "nist#")) {
        record.nistNo = textnum::leadingInteger(value);
    } else if (isKey(name, "ri")) {
        record.ri = textnum::leadingNumber(value);
        if (record.ri == 0.0)
            record.ri = -1;
    } else if (isKey(name, "num peaks")) {
        readMslPeaks(value, record, count);
    }
}

} // namespace

// Ids count from 0 per import and are unique in the file: an import into an
// existing library would clash at its first compound, after changing the
// file. It is refused before anything is written.
void SQLLibrary::refuseExistingLibrary() const
{
    // newFile describes the state at opening and stays true after an import through the same
    // object. The count below is what refuses a second import.
    if (!newFile)
        throw IOException(("Error writing to library: " + path
                           + " already existed; an import writes a new library file only")
                              .c_str());
    sql::Statement count(db, "SELECT count(*) FROM compound");
    if (count.step() && count.int64At(0) > 0)
        throw IOException("Error writing to library: the library already holds compounds; "
                          "import into a new library file");
}

int SQLLibrary::importNistSDF(const char* sdfFile)
{
    std::cout << "ImportNist" << std::endl;
    // Must stay ahead of the Importer, whose construction drops the m/z indexes of the library.
    refuseExistingLibrary();
    sdfParser parser(sdfFile);
    Importer importer(db);
    std::uint64_t recordNumber = 0;
    Record record;
    while (parser.nextRecord()) {
        // Counts skipped records too, so the number in the warning leads to the place in the file
        // and not to a compound id.
        ++recordNumber;
        record.clear();
        const sdfParser::AtomList atoms = parser.readAtoms();
        // Validity is asked again after the atoms, since reading them can find the block
        // malformed; the bonds are then not read at all.
        const sdfParser::BondList bonds =
            parser.isRecordValid() ? parser.readBonds() : sdfParser::BondList();
        // Checked before the items are read and before anything is written, so a malformed record
        // leaves no rows and takes no id.
        if (!parser.isRecordValid() || !bondsFitAtoms(bonds, atoms.size())) {
            std::cout << "WARNING: Skipping record " << recordNumber
                      << " of the file: malformed structure block." << std::endl;
            continue;
        }
        while (parser.nextField())
            takeField(parser.getFieldName(), parser.getFieldValue(), record);
        // The result is not needed: a record without peaks is reported by write() and the import
        // goes on.
        importer.write(record, atoms, bonds);
    }
    const int written = importer.finish();
    parser.close();
    return written;
}

int SQLLibrary::importNistMSL(const char* mslFile)
{
    std::cout << "ImportNist" << std::endl;
    refuseExistingLibrary();
    // Opened before the Importer is made: a file that cannot be read throws here, while the
    // library is still unchanged.
    nistMSLParser parser(mslFile);
    Importer importer(db);
    // MSL records bring no structure, so the shared write() gets empty lists and adds no atom or
    // bond rows.
    const sdfParser::AtomList noAtoms;
    const sdfParser::BondList noBonds;
    Record record;
    while (parser.nextRecord()) {
        record.clear();
        // Made anew for each record, as the counts would otherwise run on into the next one.
        MslPeakCount count;
        while (parser.nextField())
            takeMslField(parser.getFieldName(), parser.getFieldValue(), record, count);
        // The sign is tested before the cast, which would turn -1 into a huge unsigned number. A
        // declared 3 with two pairs read prints the warning, and both pairs still go through the
        // filter.
        if (count.present
            && (count.declared < 0 || std::uint64_t(count.declared) != count.read))
            std::cout << "WARNING: Record " << parser.getRecordNumber() << " of the file (\""
                      << record.name << "\") gives Num Peaks " << count.declared << " but holds "
                      << count.read << " peaks; the peaks it holds are imported." << std::endl;
        importer.write(record, noAtoms, noBonds);
    }
    const int written = importer.finish();
    parser.close();
    return written;
}

std::int64_t SQLLibrary::addCompound(const LibraryCompound<int, float>* compound, std::int64_t id,
                                     double riError, const std::string& synonyms,
                                     const std::string& formula, const double& mw,
                                     const std::int64_t& cas, const std::int64_t& nistNo,
                                     const std::int64_t& nistId)
{
    if (!compound)
        throw IOException("Error writing to library: no compound given.");
    // getWeightedSpectrum returns a spectrum the caller owns. It is scaled before the first
    // statement, so only finished values reach the database.
    std::unique_ptr<Spectrum<float, float> > weighted(getWeightedSpectrum(compound));
    weighted->normalize(2, 1.0);

    // spec_length is left out and takes its default 1, which is the norm the spectrum has just
    // been given. The three statements are prepared before the savepoint, so a failure here has
    // nothing to undo.
    sql::Statement row(db,
                       "INSERT INTO compound (time_stamp, id, name, ri, ri_err, synonyms, formula, "
                       "mw, cas, nist_no, nist_id, factor_intensity, factor_mz) VALUES (?1, ?2, "
                       "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                       sql::Statement::Write);
    sql::Statement spectrum(db, "INSERT INTO spectrum (comp_id, mz, intensity) VALUES (?1, ?2, ?3)",
                            sql::Statement::Write);
    sql::Statement features(db, "INSERT INTO features (comp_id, key, value) VALUES (?1, ?2, ?3)",
                            sql::Statement::Write);

    // Row, spectrum and features stand or fall together.
    sql::execute(db, "SAVEPOINT add_compound;");
    try {
        row.bind(1, compound->getTimeStamp());
        row.bind(2, id);
        row.bind(3, compound->getName());
        row.bind(4, textnum::sixDigits(compound->getRI()));
        row.bind(5, textnum::sixDigits(riError));
        row.bind(6, synonyms);
        row.bind(7, formula);
        row.bind(8, textnum::sixDigits(mw));
        row.bind(9, cas);
        row.bind(10, nistNo);
        row.bind(11, nistId);
        row.bind(12, textnum::sixDigits(GCMSSettings::factor_intensity));
        row.bind(13, textnum::sixDigits(GCMSSettings::factor_mz));
        row.run();
        // Read at once, before the spectrum rows change the connection's last rowid.
        const std::int64_t compId = sqlite3_last_insert_rowid(db);
        writeSpectrumRows(spectrum, compId, *weighted->getIons(), *weighted->getValues());
        // Features are stored as key and value under UNIQUE(comp_id, key), so a key may occur once
        // per compound.
        for (const auto& feature : compound->getFeatures()) {
            features.bind(1, compId);
            features.bind(2, feature.first);
            features.bind(3, feature.second);
            features.run();
        }
        // Outside a transaction this RELEASE commits; inside one it only joins the rows to it, and
        // the caller's COMMIT decides. It stands within the try, so its own failure is rolled back
        // as well.
        sql::execute(db, "RELEASE add_compound;");
        return compId;
    } catch (...) {
        // Undoing alone would leave the savepoint open, and with it the transaction it may have
        // started, so the RELEASE must follow. Both run quietly to let the first error reach the
        // caller.
        sql::executeQuietly(db, "ROLLBACK TO add_compound;");
        sql::executeQuietly(db, "RELEASE add_compound;");
        throw;
    }
}

} // namespace gcms
