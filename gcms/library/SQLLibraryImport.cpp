#include "gcms/library/SQLLibrary.h"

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

namespace gcms {

namespace {

// Compounds per transaction; each compound also has its own savepoint.
const std::uint64_t kCompoundsPerTransaction = 500;
const std::size_t kReducedFragments = 10;

struct Record {
    std::string name, synonyms, formula;
    double mw = -1, ri = -1, riError = 0;
    std::int64_t cas = 0, nistNo = 0, nistId = 0;
    std::vector<float> ions;
    std::vector<int> intensities;

    void clear() { *this = Record(); }
};

// Peak lines: m/z and intensity as decimal numbers. Only peaks above m/z 69
// whose stored (truncated) intensity is positive are kept.
void readPeaks(const std::string& value, Record& record)
{
    const char* p = value.data();
    const char* const end = p + value.size();
    while (p < end) {
        const char* lineEnd = std::find(p, end, '\n');
        if (lineEnd != p) {
            const char* afterMz = p;
            const double mz = textnum::leadingNumber(p, lineEnd, &afterMz);
            const double intensity =
                afterMz == p ? 0.0 : textnum::leadingNumber(afterMz, lineEnd);
            const int stored = spectrum_detail::truncatingCast<int>(intensity);
            // Tested as stored: an m/z that becomes 69 or infinite as a float
            // is no peak above 69.
            const float ion = float(mz);
            if (std::isfinite(ion) && ion > 69.0f && stored > 0) {
                record.ions.push_back(ion);
                record.intensities.push_back(stored);
            }
        }
        p = lineEnd + 1;
    }
}

std::int64_t casNumber(std::string value)
{
    value.erase(std::remove(value.begin(), value.end(), '-'), value.end());
    return textnum::leadingInteger(value);
}

void takeField(const std::string& name, const std::string& value, Record& record)
{
    if (name == "NAME") {
        record.name = value;
        replaceAll(record.name, "\"", "''");
    } else if (name == "SYNONYMS") {
        record.synonyms = value;
        replaceAll(record.synonyms, "\n", ";");
        replaceAll(record.synonyms, "\"", "''");
    } else if (name == "FORMULA") {
        record.formula = value;
    } else if (name == "MW") {
        record.mw = textnum::leadingNumber(value);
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
        if (record.riError == 0.0)
            record.riError = -1;
    } else if (name == "MASS SPECTRAL PEAKS") {
        readPeaks(value, record);
    }
}

bool bondsFitAtoms(const sdfParser::BondList& bonds, std::size_t atomCount)
{
    for (const auto& bond : bonds) {
        const int a = bond.first.first, b = bond.first.second;
        if (a < 1 || b < 1 || std::size_t(a) > atomCount || std::size_t(b) > atomCount)
            return false;
    }
    return true;
}

// The prepared inserts of one import.
struct Inserts {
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
        if (inCompound) {
            sql::executeQuietly(db, "ROLLBACK TO compound_record;");
            sql::executeQuietly(db, "RELEASE compound_record;");
        }
        if (open)
            sql::executeQuietly(db, "COMMIT;");
        if (!done)
            sql::executeQuietly(db, kCreateMzIndexes);
        sql::executeQuietly(db, "PRAGMA cache_size=-2000;");
        sql::executeQuietly(db, "PRAGMA synchronous=FULL;");
    }
    void finish()
    {
        commit();
        sql::execute(db, kCreateMzIndexes);
        done = true;
    }
    void begin()
    {
        if (!open) {
            sql::execute(db, "BEGIN TRANSACTION;");
            open = true;
        }
    }
    void commit()
    {
        if (open) {
            sql::execute(db, "COMMIT;");
            open = false;
        }
    }
    void beginCompound()
    {
        begin();
        sql::execute(db, "SAVEPOINT compound_record;");
        inCompound = true;
    }
    void endCompound()
    {
        sql::execute(db, "RELEASE compound_record;");
        inCompound = false;
    }

private:
    sqlite3* db;
    bool open;
    bool inCompound;
    bool done;
};

} // namespace

int SQLLibrary::importNistSDF(const char* sdfFile)
{
    std::cout << "ImportNist" << std::endl;
    // Ids count from 0 per import and are unique in the file: an import into
    // an existing library would clash at its first compound, after changing
    // the file. It is refused before anything is written.
    if (!newFile)
        throw IOException(("Error writing to library: " + path
                           + " already existed; an import writes a new library file only")
                              .c_str());
    {
        sql::Statement count(db, "SELECT count(*) FROM compound");
        if (count.step() && count.int64At(0) > 0)
            throw IOException("Error writing to library: the library already holds compounds; "
                              "import into a new library file");
    }
    sdfParser parser(sdfFile);
    Inserts insert(db);
    ImportTransaction transaction(db);

    const double factorIntensity = GCMSSettings::factor_intensity;
    const double factorMz = GCMSSettings::factor_mz;
    std::uint64_t written = 0;
    std::uint64_t recordNumber = 0;
    Record record;
    IonClusterList clusters;
    std::vector<const reducedFragment*> order;

    while (parser.nextRecord()) {
        ++recordNumber;
        record.clear();
        const sdfParser::AtomList atoms = parser.readAtoms();
        const sdfParser::BondList bonds =
            parser.isRecordValid() ? parser.readBonds() : sdfParser::BondList();
        if (!parser.isRecordValid() || !bondsFitAtoms(bonds, atoms.size())) {
            std::cout << "WARNING: Skipping record " << recordNumber
                      << " of the file: malformed structure block." << std::endl;
            continue;
        }
        while (parser.nextField())
            takeField(parser.getFieldName(), parser.getFieldValue(), record);

        if (record.intensities.empty()) {
            std::cout << "No intensity, skipping..." << std::endl;
            continue;
        }

        const Spectrum<int, float> spectrum(new std::vector<int>(record.intensities),
                                            new std::vector<float>(record.ions));
        const std::vector<float>& ions = *spectrum.getIons();
        const std::vector<int>& values = *spectrum.getValues();
        double squares = 0.0;
        for (std::size_t k = 0; k < values.size(); ++k) {
            const double w = weightedValue(double(ions[k]), double(values[k]));
            squares += w * w;
        }
        const double specLength = std::sqrt(squares);

        transaction.beginCompound();
        sql::Statement& c = insert.compound;
        c.bind(1, std::int64_t(std::time(nullptr)));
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
        c.bind(12, textnum::sixDigits(factorIntensity));
        c.bind(13, textnum::sixDigits(factorMz));
        c.bind(14, textnum::sixDigits(specLength));
        c.run();
        const std::int64_t compId = sqlite3_last_insert_rowid(db);

        // Distinct float m/z values can meet at six digits; the first is kept.
        double previousMz = std::nan("");
        for (std::size_t k = 0; k < values.size(); ++k) {
            const double mz = textnum::sixDigits(double(ions[k]));
            if (mz == previousMz)
                continue;
            previousMz = mz;
            insert.spectrum.bind(1, compId);
            insert.spectrum.bind(2, mz);
            insert.spectrum.bind(3, values[k]);
            insert.spectrum.run();
        }

        clusters.clear();
        const std::list<reducedFragment> fragments = spectrum.getIonClusters(clusters, 0.1);
        order.clear();
        for (auto it = fragments.rbegin(); it != fragments.rend(); ++it)
            order.push_back(&*it);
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

        ++written;
        if (written % 100 == 0)
            std::cout << "Processing: " << written << std::endl;
        if (written % kCompoundsPerTransaction == 0)
            transaction.commit();
    }
    transaction.finish();
    parser.close();
    return int(written);
}

} // namespace gcms
