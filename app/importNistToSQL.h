#ifndef APP_IMPORTNISTTOSQL_H
#define APP_IMPORTNISTTOSQL_H

// Worker that builds a new library file from an SDF export. Built in the
// GUI thread, which opens (or creates) the library file, then moved to a
// thread of its own whose started() runs startImport(). The import ends with
// NumberCompoundsImported(count) or, when it failed, importFailed(), then
// importFinished(). The outcome (count, failure message) is shared with the
// window, which reads it when either signal arrives: signals that cross
// threads carry no more than one integer.
//
// An import that writes no compound removes the library file it created, so
// that a retry into the same folder finds no file there.

#include "gcms/library/SQLLibrary.h"

#include <QObject>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

class importNistToSQL : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        int count = 0;
        bool failed = false;
        std::string failureMessage;
    };

    // Paths as the user chose them. Throws gcms::IOException (from the
    // library) when the library file cannot be opened or created.
    importNistToSQL(QString sdfFile, QString libraryFile);
    ~importNistToSQL() override;

    // Written by startImport() before its signals; read it after them.
    boost::shared_ptr<const Outcome> outcome() const { return result; }
    bool hasFailed() const { return result->failed; }
    const std::string& getFailureMessage() const { return result->failureMessage; }

public slots:
    void startImport();

signals:
    void importFinished();
    void NumberCompoundsImported(int count);
    void importFailed();

private:
    // Closes the library and removes its file when this import created it
    // and no compound is in it.
    void removeIfEmpty();

    std::unique_ptr<gcms::SQLLibrary> library;
    QString sdfFile;
    QString libraryFile;
    bool createdFile;
    boost::shared_ptr<Outcome> result;
};

#endif
