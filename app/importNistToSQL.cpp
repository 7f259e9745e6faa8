/*
 * Imports an SDF export into a library file and records the outcome. The constructor opens the
 * library; startImport fills it, stores the message of a failure and emits its signals last. After
 * a failed or empty import, removeIfEmpty deletes the file if this object created it.
 */
#include "app/importNistToSQL.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

// createdFile is settled in the initialiser list, before the body opens the library; checked
// afterwards, a newly created file would look like an old one.
importNistToSQL::importNistToSQL(QString sdfFile_, QString libraryFile_)
    : sdfFile(sdfFile_), libraryFile(libraryFile_), createdFile(!QFileInfo::exists(libraryFile_)),
      result(new Outcome())
{
    // SQLite takes its paths as UTF-8.
    library.reset(new gcms::SQLLibrary(libraryFile.toUtf8().constData()));
}

importNistToSQL::~importNistToSQL() = default;

void importNistToSQL::startImport()
{
    try {
        result->count = library->importNistSDF(QFile::encodeName(sdfFile).constData());
    } catch (const gcms::GCMSScanException& e) {
        result->failed = true;
        result->failureMessage = e.getMessage();
    } catch (const std::exception& e) {
        result->failed = true;
        result->failureMessage = e.what();
    }
    if (result->failed || result->count == 0)
        removeIfEmpty();
    if (result->failed)
        emit importFailed();
    else
        emit NumberCompoundsImported(result->count);
    emit importFinished();
}

void importNistToSQL::removeIfEmpty()
{
    if (!createdFile || !library)
        return;
    bool empty = true;
    try {
        std::unique_ptr<gcms::SQLLibrary::LibraryIterator> it(library->createIterator());
        empty = !it->next();
    } catch (const std::exception&) {
        // A library that cannot be read back holds nothing usable either.
    } catch (const gcms::GCMSScanException&) {
    }
    if (!empty)
        return;
    // Closed before the removal, since some platforms refuse to delete an open file.
    library.reset();
    QFile::remove(libraryFile);
    QFile::remove(libraryFile + "-journal");
}
