// The fragment calculation run from the window and what it shows of the
// results.

#include "app/mainWindow.h"

#include "app/compoundInfo.h"
#include "app/failureText.h"
#include "app/massNumbers.h"
#include "app/messageBoxes.h"
#include "fragments/structureCalculator.h"
#include "views/moleculePainter.h"

#include "ui_compoundInfo.h"

#include <QApplication>
#include <QProgressBar>
#include <QStatusBar>
#include <QComboBox>
#include <QThread>
#include <QVariant>

// Hands the molecule and spectrum to a worker on its own thread and returns without waiting;
// calculationFormulaFinished collects the outcome. The run members keep the inputs as they were at
// the start, because loading another MOL file or choosing another target may change them before
// the worker is done.
void mainWindow::calculateFormula()
{
    if (!molecule || !spectrum) {
        showWarning(tr("Please load a Spectrum and a MOL file"));
        return;
    }
    // One calculation at a time: its worker reads the molecule unlocked.
    if (refuseDuringCalculation())
        return;

    structureCalculator* worker = nullptr;
    QString cause;
    if (failed(
            [&] { worker = new structureCalculator(molecule, spectrum, compoundPanel->getTargetMass(), maxCutsize); },
            cause)) {
        showWarning(tr("The calculation cannot start:\n%1").arg(cause));
        return;
    }
    statusBar()->showMessage(tr("Calculating..."));
    QThread* thread = new QThread();
    calculator = worker;
    runMolecule = molecule;
    runTarget = compoundPanel->getTargetMass();
    const QVariant entry = compoundPanel->ui->comboBox_fragmentList->currentData();
    // -1 stands for a list without a current entry. Otherwise an entry of 147.6 is kept as 147,
    // the form in which fragmentMasses holds it, so targetPosition can find it later.
    runClusterMass = entry.isValid() ? truncatedMass(entry.toDouble()) : -1;
    worker->moveToThread(thread);
    beginBusy();

    // The worker lives in the new thread, so the calculation runs there, while its finished signal
    // is queued back to the window's thread.
    connect(thread, &QThread::started, worker, &structureCalculator::startThreadCalc);
    connect(worker, &structureCalculator::calculationFinished, this, &mainWindow::calculationFormulaFinished);
    connect(this, &mainWindow::deleteCalcObject, thread, &QThread::quit);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Takes the results over from the worker, then ends the run. On failure the results members stay
// untouched, so they keep describing the run whose results are shown.
void mainWindow::calculationFormulaFinished()
{
    structureCalculator* worker = qobject_cast<structureCalculator*>(sender());
    if (!worker)
        worker = calculator;
    const bool failed = !worker || worker->hasFailed();
    const QString failure = worker ? QString::fromStdString(worker->getFailureMessage()) : QString();

    if (!failed) {
        compoundPanel->setMIDs(labelSelections, fragmentMasses);
        results = worker->getResults();
        // Moves together with results: label filter and report use these values, not the current
        // molecule and target.
        resultsMolecule = runMolecule;
        resultsTarget = runTarget;
        resultsClusterMass = runClusterMass;
        compoundPanel->setResults(results);
        if (useLabelResult)
            applyLabelConstraints();
        statusBar()->showMessage(tr("Calculation finished"), 2000);
    } else {
        statusBar()->clearMessage();
    }
    runMolecule.reset();
    endBusy();
    // Quits the thread, whose end deletes worker and thread. Everything needed from the worker has
    // to be read before this.
    emit deleteCalcObject();
    // From here on refuseDuringCalculation lets a new run start.
    calculator = nullptr;
    QApplication::restoreOverrideCursor();
    if (failed) {
        // The results of the run before stay in the table.
        showWarning(tr("The calculation failed:\n%1").arg(failure));
        return;
    }
    compoundPanel->setCurrentIndex(1);
}

void mainWindow::newResultRowSelected(resultFragment fragment)
{
    moleculeView->setFragment(fragment);
}

void mainWindow::drawHydrogenButtonClicked(bool on)
{
    moleculeView->setDrawHydrogens(on);
}
