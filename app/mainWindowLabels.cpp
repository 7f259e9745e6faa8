// Label results and the report: the labelled-spectrum wizard, the label MIDs
// it leads to, the label filter of the result table, and the fragment report
// of the shown results.

#include "app/mainWindow.h"

#include "app/compoundInfo.h"
#include "app/failureText.h"
#include "app/massNumbers.h"
#include "app/messageBoxes.h"
#include "app/outputReport.h"
#include "fragments/labelConstraint.h"
#include "fragments/lableIdentificator.h"
#include "gcms/model/ProgressListener.h"
#include "views/addLableWizard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>
#include <iostream>

#include "ui_compoundInfo.h"

namespace {

// The report's progress in the status bar; the window repaints between
// steps, while input waits until the report is done.
class reportProgress : public gcms::ProgressListener {
public:
    // The clock starts here, so the first repaint comes 40 ms after construction at the earliest.
    reportProgress(QStatusBar* bar_, QProgressBar* progress_) : bar(bar_), progress(progress_) { clock.start(); }

    void setProgress(std::uint32_t done, std::uint32_t total, std::uint32_t) override
    {
        progress->setRange(0, static_cast<int>(total));
        progress->setValue(static_cast<int>(done));
        // Processing events at every step would slow a report with many short steps. With steps 5
        // ms apart, about every eighth one repaints.
        if (clock.elapsed() >= 40) {
            clock.restart();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    void setText(const std::string& text) override
    {
        const QString message = QString::fromStdString(text);
        // Repeated texts are skipped, so the status bar changes only when the message does.
        if (bar->currentMessage() != message)
            bar->showMessage(message);
    }
    bool isCanceled() override { return false; }

private:
    QStatusBar* bar;
    QProgressBar* progress;
    QElapsedTimer clock;
};

} // namespace

// Shows the wizard without waiting for it; the rest happens in the three slots.
// newSelectedAtomsSet works with what the other two have stored, so the wizard's spectrum and
// tracer signals have to arrive before its atoms.
void mainWindow::addLabledSpectrum()
{
    if (!molecule)
        return;
    addLableWizard* wizard = new addLableWizard(this, Qt::WindowFlags(), molecule);
    connect(wizard, &addLableWizard::transmitSelectedAtoms, this, &mainWindow::newSelectedAtomsSet);
    connect(wizard, &addLableWizard::transmitLabledSpectrum, this, &mainWindow::setLabeledSpectrum);
    connect(wizard, &addLableWizard::transmitTracerMatchesMolecule, this, &mainWindow::newTracerMatchesMolecule);
    wizard->show();
}

// Only stored here; newSelectedAtomsSet reads it when the atoms arrive.
void mainWindow::newTracerMatchesMolecule(bool matches)
{
    tracerMatchesMolecule = matches;
}

// Derives the MIDs of one wizard pass and appends them as a further selection. The selections made
// before stay in the list.
void mainWindow::newSelectedAtomsSet(std::vector<int> atoms)
{
    // The label MIDs compare the two spectra cluster by cluster.
    if (!spectrum || !labeledSpectrum) {
        showWarning(tr("No labelled spectrum was added: please load a measured spectrum and choose a labelled "
                       "spectrum file in the wizard."));
        return;
    }
    // Derived into a local first, so that a failure leaves tracerAtoms, mids and the selections as
    // they were.
    std::vector<std::vector<double> > derived;
    QString cause;
    if (failed([&] {
            derived = lableIdentificator(spectrum, labeledSpectrum, atoms.size(), tracerMatchesMolecule).getMIDs();
        }, cause)) {
        showWarning(tr("No labelled spectrum was added:\n%1").arg(cause));
        return;
    }
    tracerAtoms = atoms;
    mids = derived;
    for (const std::vector<double>& mid : mids) {
        std::cout << "*******************" << std::endl;
        for (const double value : mid)
            std::cout << value << std::endl;
    }
    // The table and the label filter use all selections, whereas mids and tracerAtoms hold just
    // the latest one, which is what the report takes.
    labelSelection selection;
    selection.mids = mids;
    selection.atoms = tracerAtoms;
    selection.tracerMatchesMolecule = tracerMatchesMolecule;
    labelSelections.push_back(selection);
    compoundPanel->setMIDs(labelSelections, fragmentMasses);
    if (useLabelResult)
        applyLabelConstraints();
}

void mainWindow::resetMIDs()
{
    labelSelections.clear();
    mids.clear();
    compoundPanel->setMIDs(labelSelections, fragmentMasses);
}

// Switching off needs no new calculation: the filter writes to filteredResults and leaves results
// complete, so they can simply be shown again.
void mainWindow::useLabelResultButtonClicked(bool on)
{
    useLabelResult = on;
    if (on && results && !labelSelections.empty())
        applyLabelConstraints();
    else if (!on && results)
        compoundPanel->setResults(results);
}

// Gives the index in fragmentMasses of the fragment the shown results belong to, or -1 if there is
// none. With results present it uses the values saved with their run, since the panel may have
// moved on to another target; without results it uses the panel's current values.
int mainWindow::targetPosition() const
{
    int target = resultsTarget;
    int clusterMass = resultsClusterMass;
    if (!results) {
        target = compoundPanel->getTargetMass();
        const QVariant entry = compoundPanel->ui->comboBox_fragmentList->currentData();
        clusterMass = entry.isValid() ? truncatedMass(entry.toDouble()) : -1;
    }
    // The first equal mass; a target rounded up from 147.6 has none, and the
    // cluster the run was started on stands in.
    for (int mass : {target, clusterMass}) {
        const auto found = std::find(fragmentMasses.begin(), fragmentMasses.end(), mass);
        if (found != fragmentMasses.end())
            return static_cast<int>(found - fragmentMasses.begin());
    }
    return -1;
}

// Returns the selection's MID at a cluster position, or the single value -1.0 when it has none.
// Position -1 from targetPosition is accepted and gives that same mark.
std::vector<double> mainWindow::midAt(const labelSelection& selection, int position)
{
    // A selection made for a spectrum with fewer clusters has nothing there.
    if (position < 0 || static_cast<std::size_t>(position) >= selection.mids.size())
        return std::vector<double>(1, -1.0);
    return selection.mids[static_cast<std::size_t>(position)];
}

// Filters the results by all label selections and shows what remains. It starts from results each
// time, never from filteredResults, so applying it again after a new selection does not build on
// an earlier filter pass.
void mainWindow::applyLabelConstraints()
{
    if (!results)
        return;
    const int position = targetPosition();
    std::vector<std::vector<double> > selectionMids;
    std::vector<std::vector<int> > selectionAtoms;
    std::vector<bool> matches;
    // The three vectors run in parallel: entry i of each describes selection i. A selection
    // without a MID here still adds its placeholder, which keeps them aligned.
    for (const labelSelection& selection : labelSelections) {
        selectionMids.push_back(midAt(selection, position));
        selectionAtoms.push_back(selection.atoms);
        matches.push_back(selection.tracerMatchesMolecule);
    }
    QString cause;
    if (failed([&] {
            // The atom indices and fragments refer to the molecule of the run, so a molecule
            // loaded since then is used only if none was saved with the results.
            const boost::shared_ptr<moleculeStructure> of = resultsMolecule ? resultsMolecule : molecule;
            filteredResults = addLabelConstraint(of, results, selectionMids, selectionAtoms, matches).getResults();
        }, cause)) {
        showWarning(tr("The label filter failed:\n%1").arg(cause));
        return;
    }
    compoundPanel->setResults(filteredResults);
}

// Writes the report of the shown results into a chosen folder, on the window's own thread. The
// progress listener keeps the window painted meanwhile.
void mainWindow::generateFragmentReport()
{
    // A molecule without atoms would name every file after an empty formula.
    if (!molecule || molecule->getAtomCount() == 0 || reportRunning)
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Open Directory"), QString(),
                                                             QFileDialog::ShowDirsOnly |
                                                                 QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;

    // The shown results, drawn on the molecule they were computed for.
    const boost::shared_ptr<ResultList> shown = compoundPanel->getResults();
    const boost::shared_ptr<moleculeStructure> drawn = resultsMolecule ? resultsMolecule : molecule;
    outputReport report(drawn, shown);
    reportProgress progress(statusBar(), progressBar);
    report.setProgressListener(&progress);

    // The listener processes events while the report is written, so this slot could be entered
    // again; the flag turns such a call away.
    reportRunning = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progressBar->show();
    bool written = false;
    if (!useLabelResult) {
        written = report.generateReport(folder);
    } else {
        const int position = targetPosition();
        std::vector<double> mid;
        // Uses the MIDs of the latest selection, which may cover fewer clusters than the current
        // list, hence the check against their size.
        if (position >= 0 && static_cast<std::size_t>(position) < mids.size())
            mid = mids[static_cast<std::size_t>(position)];
        else {
            // No label information for the fragment: all of it unlabelled.
            mid.assign(tracerAtoms.size() + 1, 0.0);
            // Three tracer atoms give {1, 0, 0, 0}: one entry for each possible number of labels,
            // from none to three.
            mid[0] = 1.0;
        }
        written = report.generateLabelReport(folder, mid);
    }
    QApplication::restoreOverrideCursor();
    // An empty range makes the bar a plain busy indicator again. It is hidden only if no other
    // job, such as a calculation, still needs it.
    progressBar->setRange(0, 0);
    if (busyJobs == 0)
        progressBar->hide();
    reportRunning = false;

    if (written) {
        statusBar()->showMessage(tr("Report written to %1").arg(folder), 4000);
        return;
    }
    statusBar()->clearMessage();
    QStringList failures = report.failures();
    // The message lists at most ten failures: thirteen give ten lines and "... and 3 more". The
    // count is taken before the list is cut.
    const int more = failures.size() - 10;
    if (more > 0) {
        failures = failures.mid(0, 10);
        failures << tr("... and %1 more").arg(more);
    }
    showWarning(tr("The report in \"%1\" could not be written completely:\n%2").arg(folder, failures.join('\n')));
}
