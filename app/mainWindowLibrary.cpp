// The spectral library from the window: search by name or formula, loading
// a hit as the current compound, building a library file from an SDF export
// in a worker thread, and choosing the open library.

#include "app/mainWindow.h"

#include "app/compoundInfo.h"
#include "app/failureText.h"
#include "app/importNistToSQL.h"
#include "app/messageBoxes.h"
#include "app/nistDialog.h"
#include "app/settingsdialogue.h"
#include "gcms/library/SQLLibrary.h"
#include "views/SpectrumPlot.h"
#include "views/moleculePainter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStatusBar>
#include <QThread>

#include <boost/make_shared.hpp>

namespace {

QString latin1(const boost::shared_ptr<std::string>& text)
{
    return text ? QString::fromLatin1(text->c_str()) : QString();
}

} // namespace

void mainWindow::startLibrarySearch()
{
    if (!library)
        return;
    statusBar()->showMessage(tr("Searching Database..."));
    const bool byName = compoundPanel->getSearchMode() == 1;
    const QString key = byName ? compoundPanel->getName() : compoundPanel->getFormula();
    if (key.isEmpty()) {
        showWarning(byName ? tr("Please enter a Name") : tr(" Please enter a Formula"));
        return;
    }
    nistResultList hits;
    QString cause;
    if (failed([&] {
            const std::string text = key.toLatin1().toStdString();
            hits = byName ? library->searchByName(text) : library->searchByFormula(text);
        }, cause)) {
        statusBar()->clearMessage();
        showWarning(tr("The library search failed:\n%1").arg(cause));
        return;
    }
    if (hits->empty()) {
        showInformation(byName ? tr("Sorry, no compound found with Name = ") + key
                               : tr("Sorry no compound found with Formula = ") + key);
        return;
    }
    statusBar()->showMessage(tr("Searching Database finished"), 2000);
    libraryHitDialog->setResults(hits);
    libraryHitDialog->exec();
}

void mainWindow::importDataFromNist(int compId)
{
    if (!library)
        return;
    // Everything is read and built before anything changes: a structure the
    // molecule refuses (an element without table entry, a bond order beyond
    // 3) leaves the workspace as it was.
    boost::shared_ptr<std::string> name, formula;
    boost::shared_ptr<moleculeStructure> built;
    boost::shared_ptr<MeasuredSpectrum> read;
    QString cause;
    failed(
        [&] {
            name = library->getName(compId);
            formula = library->getFormula(compId);
            const boost::shared_ptr<gcms::SQLLibrary::AtomList> atoms = library->getAtoms(compId);
            const boost::shared_ptr<gcms::SQLLibrary::BondList> bonds = library->getAtomConnections(compId);
            // A compound without a structure has no molecule to calculate on.
            if (atoms && !atoms->empty())
                built = boost::make_shared<moleculeStructure>(*atoms, bonds ? *bonds : gcms::SQLLibrary::BondList());
            read = library->getSpectrum(compId);
            if (!read)
                read = boost::make_shared<MeasuredSpectrum>(new std::vector<int>(), new std::vector<float>());
        },
        cause);
    if (!cause.isEmpty()) {
        showWarning(tr("The library compound \"%1\" cannot be loaded:\n%2").arg(latin1(name), cause));
        return;
    }

    emit setNewName(name);
    emit setNewFormula(formula);
    molecule = built;
    moleculeView->setMolecule(molecule);
    setUseLabelResult(false);
    spectrum = read;
    spectrumPlot->setCompound(*spectrum, true);
    refreshFragmentList();
}

void mainWindow::importNistLibraryToSQL()
{
    const QString sdfFile = openFileName(tr("Select Library File"), tr("sdf files (*.sdf)"));
    if (sdfFile.isEmpty())
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select Destination Directory"), QString(),
                                                             QFileDialog::ShowDirsOnly |
                                                                 QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    const QString libraryFile = folder + QStringLiteral("/sqlitelib.lbr");
    // An import writes a new library only; refused here, before any thread.
    if (QFileInfo::exists(libraryFile)) {
        showWarning(tr("The folder \"%1\" holds a library file \"sqlitelib.lbr\" already. Please choose another "
                       "folder.")
                        .arg(folder));
        return;
    }

    statusBar()->showMessage(tr("Importing library..."));
    beginBusy();
    importNistToSQL* worker = nullptr;
    QString cause;
    if (failed([&] { worker = new importNistToSQL(sdfFile, libraryFile); }, cause)) {
        endBusy();
        statusBar()->clearMessage();
        showWarning(tr("The library file \"%1\" cannot be created:\n%2").arg(libraryFile, cause));
        return;
    }
    QThread* thread = new QThread();
    worker->moveToThread(thread);
    const boost::shared_ptr<const importNistToSQL::Outcome> outcome = worker->outcome();
    connect(thread, &QThread::started, worker, &importNistToSQL::startImport);
    connect(worker, &importNistToSQL::importFinished, thread, &QThread::quit);
    connect(worker, &importNistToSQL::NumberCompoundsImported, this, &mainWindow::numberOfImportedCompoundsToSQL);
    // The message stays with the worker's outcome, shared: the signal that
    // crosses threads carries nothing.
    connect(worker, &importNistToSQL::importFailed, this, [this, sdfFile, outcome]() {
        libraryImportFailed(sdfFile, QString::fromLocal8Bit(outcome->failureMessage.c_str()));
    });
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void mainWindow::numberOfImportedCompoundsToSQL(int count)
{
    statusBar()->showMessage(tr("Library import finished"), 4000);
    endBusy();
    if (count == 0) {
        showWarning(tr("Library import finished. \n \nNo compound was imported: the file holds no record with a "
                       "mass spectrum. No library file was written."));
        return;
    }
    showInformation(tr("Library import finished. \n \n") + QString::number(count) +
                    tr(" compounds were imported successfully"));
}

void mainWindow::libraryImportFailed(const QString& sdfFile, const QString& message)
{
    statusBar()->clearMessage();
    endBusy();
    showWarning(tr("The library import from \"%1\" failed:\n%2").arg(sdfFile, message));
}

void mainWindow::setLibraryPath()
{
    lastFile = QFileDialog::getOpenFileName(this, tr("Open File"), QCoreApplication::applicationDirPath(),
                                            tr("Lib files (*.lbr)"));
    if (lastFile.isEmpty())
        return;
    // The chosen file opens before the old library closes: a file that is
    // no library leaves library and stored path as they were. A missing one
    // is not opened, which would create an empty library there.
    std::unique_ptr<gcms::SQLLibrary> opened;
    QString cause;
    if (!QFileInfo(lastFile).isFile()) {
        cause = tr("the file does not exist");
    } else {
        failed([&] { opened.reset(new gcms::SQLLibrary(lastFile.toUtf8().constData())); }, cause);
    }
    if (!cause.isEmpty()) {
        showWarning(tr("The library file \"%1\" cannot be opened:\n%2\nThe open library stays.").arg(lastFile, cause));
        return;
    }
    settingsDialog->setLibraryPathText(lastFile);
    settings->setValue(QStringLiteral("pathToLib"), lastFile);
    settings->sync();
    library = std::move(opened);
}
