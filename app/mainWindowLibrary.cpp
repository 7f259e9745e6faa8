// The spectral library from the window: search by name or formula, loading
// a hit as the current compound, building a library file from an SDF export
// in a worker thread, and choosing the open library.

#include "app/mainWindow.h"

#include "app/compoundInfo.h"
#include "app/importNistToSQL.h"
#include "app/messageBoxes.h"
#include "app/nistDialog.h"
#include "app/settingsdialogue.h"
#include "gcms/library/SQLLibrary.h"
#include "gcms/model/Exceptions.h"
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

#include <exception>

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
    nistResultList hits;
    try {
        if (compoundPanel->getSearchMode() == 1) {
            const QString name = compoundPanel->getName();
            if (name.isEmpty()) {
                showWarning(tr("Please enter a Name"));
                return;
            }
            hits = library->searchByName(name.toLatin1().toStdString());
            if (hits->empty()) {
                showInformation(tr("Sorry, no compound found with Name = ") + name);
                return;
            }
        } else {
            const QString formula = compoundPanel->getFormula();
            if (formula.isEmpty()) {
                showWarning(tr(" Please enter a Formula"));
                return;
            }
            hits = library->searchByFormula(formula.toLatin1().toStdString());
            if (hits->empty()) {
                showInformation(tr("Sorry no compound found with Formula = ") + formula);
                return;
            }
        }
    } catch (const gcms::GCMSScanException& e) {
        statusBar()->clearMessage();
        showWarning(tr("The library search failed:\n%1").arg(QString::fromStdString(e.getMessage())));
        return;
    } catch (const std::exception& e) {
        statusBar()->clearMessage();
        showWarning(tr("The library search failed:\n%1").arg(QString::fromLocal8Bit(e.what())));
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
    try {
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
    } catch (const gcms::GCMSScanException& e) {
        cause = QString::fromStdString(e.getMessage());
    } catch (const std::exception& e) {
        cause = QString::fromLocal8Bit(e.what());
    }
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
    try {
        worker = new importNistToSQL(sdfFile, libraryFile);
    } catch (const gcms::GCMSScanException& e) {
        endBusy();
        statusBar()->clearMessage();
        showWarning(tr("The library file \"%1\" cannot be created:\n%2")
                        .arg(libraryFile, QString::fromStdString(e.getMessage())));
        return;
    } catch (const std::exception& e) {
        endBusy();
        statusBar()->clearMessage();
        showWarning(tr("The library file \"%1\" cannot be created:\n%2")
                        .arg(libraryFile, QString::fromLocal8Bit(e.what())));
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
        try {
            opened.reset(new gcms::SQLLibrary(lastFile.toUtf8().constData()));
        } catch (const gcms::GCMSScanException& e) {
            cause = QString::fromStdString(e.getMessage());
        } catch (const std::exception& e) {
            cause = QString::fromLocal8Bit(e.what());
        }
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
