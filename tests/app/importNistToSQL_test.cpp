// The library import worker run as the main window runs it, in a thread of
// its own: the count of compounds written, the failure message of an import
// that failed, and no library file left behind by an import that wrote no
// compound (a retry there must not be refused).

#include "app/importNistToSQL.h"
#include "gcms/model/GzStream.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What one run leaves behind for the checks, readable after the worker and its thread have been
// deleted.
struct ImportRun {
    // The worker's signals as text in order of arrival, "count 2" or "failed". Comparing the whole
    // vector also catches a missing, extra or repeated signal.
    std::vector<std::string> received;
    // Shared with the worker, so it outlives it.
    boost::shared_ptr<const importNistToSQL::Outcome> outcome;
};

// The window's wiring: started() runs the import, importFinished() ends
// the thread, which deletes worker and thread; the signals arrive queued.
ImportRun runImport(const QString& sdf, const QString& library)
{
    ImportRun run;
    QThread* thread = new QThread();
    importNistToSQL* worker = new importNistToSQL(sdf, library);
    // Fetched before the thread starts, because the worker is deleted before this function
    // returns.
    run.outcome = worker->outcome();
    // The move comes before start(), so that startImport() runs in the new thread. The receiver
    // stays in the calling thread, which means that its lambdas run inside loop.exec() and
    // `received` needs no lock.
    worker->moveToThread(thread);
    QObject receiver;
    QEventLoop loop;
    QObject::connect(thread, &QThread::started, worker, &importNistToSQL::startImport);
    QObject::connect(worker, &importNistToSQL::importFinished, thread, &QThread::quit);
    QObject::connect(worker, &importNistToSQL::NumberCompoundsImported, &receiver,
                     [&run](int n) { run.received.push_back("count " + std::to_string(n)); });
    QObject::connect(worker, &importNistToSQL::importFailed, &receiver, [&run] { run.received.push_back("failed"); });
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The thread object is deleted by this loop after the worker's earlier queued signals were
    // delivered, so its destruction marks the point where nothing more will arrive.
    QObject::connect(thread, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Ends the wait after 60 seconds, so that an import that hangs makes the checks fail and does
    // not block the test program.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    return run;
}

QString data(const char* name) { return QString::fromUtf8(TEST_DATA_DIR) + "/sdf/" + name; }

QString writeFile(const QTemporaryDir& dir, const char* name, const std::string& text)
{
    const QString path = dir.filePath(name);
    // Binary mode keeps the line ends as given. The stream is a temporary, so the file is flushed
    // and closed before the path is returned.
    std::ofstream(QFile::encodeName(path).constData(), std::ios::binary) << text;
    return path;
}

// The MoNA sample, decompressed.
QString monaSample(const QTemporaryDir& dir)
{
    igzstream in((std::string(TEST_DATA_DIR) + "/sdf/mona_export_sample.sdf.gz").c_str());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unreadable sample would give an empty text and, further on, a puzzling count, so it is
    // reported here.
    EXPECT_FALSE(text.empty());
    return writeFile(dir, "mona.sdf", text);
}

// Checks each count in three places: the signal, the outcome and the library opened again from
// disk.
TEST(LibraryImportWorker, CountsTheCompoundsWritten)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QString sdf;
        int count;
    } cases[] = {
        // Ethanol has no peak above m/z 69 and is skipped.
        {"hand-made three records", data("handmade_three_records.sdf"), 2},
        {"MoNA sample", monaSample(dir), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a library name of its own, since an import into an existing file is
        // refused.
        const QString library = dir.filePath(QString::fromLatin1(c.name) + ".lbr");
        const ImportRun run = runImport(c.sdf, library);
        EXPECT_EQ(run.received, std::vector<std::string>{"count " + std::to_string(c.count)});
        EXPECT_FALSE(run.outcome->failed);
        EXPECT_EQ(run.outcome->count, c.count);
        gcms::SQLLibrary written(library.toUtf8().constData());
        EXPECT_FALSE(written.isNewFile());
        // An empty name matches every compound, so the number of hits is the number of compounds
        // stored.
        EXPECT_EQ(static_cast<int>(written.searchByName("")->size()), c.count);
    }
    gcms::SQLLibrary toluene(dir.filePath("hand-made three records.lbr").toUtf8().constData());
    const nistResultList hits = toluene.searchByName("toluene");
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(*hits->front()->formula, "C7H8");
}

// Finding no record is a finished import with count 0, whereas an SDF that cannot be opened is a
// failed one. Neither may leave a file.
TEST(LibraryImportWorker, AnImportWithoutCompoundsLeavesNoFile)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QString sdf;
        const char* signal;
    } cases[] = {
        {"no readable record", writeFile(dir, "text.sdf", "just some text\nwithout records\n"), "count 0"},
        {"SDF that cannot be opened", dir.filePath("missing.sdf"), "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path, so the second starts without a library just because the
        // first left none.
        const QString library = dir.filePath("sqlitelib.lbr");
        const ImportRun run = runImport(c.sdf, library);
        EXPECT_EQ(run.received, std::vector<std::string>{c.signal});
        EXPECT_FALSE(QFileInfo::exists(library));
        // SQLite keeps its rollback journal beside the database under this suffix, and a leftover
        // would show a transaction that was not ended properly.
        EXPECT_FALSE(QFileInfo::exists(library + "-journal"));
    }
    const ImportRun failed = runImport(dir.filePath("missing.sdf"), dir.filePath("sqlitelib.lbr"));
    EXPECT_TRUE(failed.outcome->failed);
    EXPECT_FALSE(failed.outcome->failureMessage.empty());
}

TEST(LibraryImportWorker, AnExistingLibraryIsRefusedAndKept)
{
    QTemporaryDir dir;
    const QString library = dir.filePath("sqlitelib.lbr");
    ASSERT_EQ(runImport(data("handmade_three_records.sdf"), library).outcome->count, 2);
    // The lambda is called on the spot, so the file is closed again before the second import
    // starts.
    const QByteArray before = [&] {
        QFile f(library);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    const ImportRun again = runImport(data("handmade_three_records.sdf"), library);
    EXPECT_EQ(again.received, std::vector<std::string>{"failed"});
    EXPECT_NE(again.outcome->failureMessage.find("already existed"), std::string::npos)
        << again.outcome->failureMessage;
    QFile after(library);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Comparing all bytes shows that the refused import neither added to the library nor rewrote
    // it.
    EXPECT_EQ(after.readAll(), before);
}

TEST(LibraryImportWorker, ALibraryThatCannotBeCreatedFailsBeforeAnyThread)
{
    QTemporaryDir dir;
    // The library is opened in the constructor, so a missing folder is reported as an exception to
    // the caller, who has to catch it before any signal is connected.
    EXPECT_THROW(importNistToSQL(data("handmade_three_records.sdf"), dir.filePath("no/such/folder/sqlitelib.lbr")),
                 gcms::IOException);
}

} // namespace
