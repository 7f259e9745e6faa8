// Bringing the user's data into the window: the measured spectrum, the
// labelled spectrum the wizard names, the molecule, and its backbone atoms.

#include "app/mainWindow.h"

#include "app/compoundInfo.h"
#include "app/massNumbers.h"
#include "app/messageBoxes.h"
#include "app/spectrumTextReader.h"
#include "fragments/Resources.h"
#include "gcms/model/Exceptions.h"
#include "views/SpectrumPlot.h"
#include "views/moleculePainter.h"
#include "views/pickBackboneAtoms.h"

#include <QAction>
#include <QDialog>
#include <QFile>

#include <boost/make_shared.hpp>

#include <exception>
#include <list>

namespace {

QString message(const gcms::GCMSScanException& e)
{
    return QString::fromLocal8Bit(e.getMessage().c_str());
}

} // namespace

// Returns null when the file cannot be read, after the user has been told the cause, so callers
// only test the pointer and show nothing themselves. The text in what is placed in the message and
// has to be translated already.
boost::shared_ptr<mainWindow::MeasuredSpectrum> mainWindow::readSpectrum(const QString& path, const QString& what)
{
    QString cause;
    try {
        std::vector<int> intensities;
        std::vector<float> ions;
        readSpectrumFile(path, intensities, ions);
        return boost::make_shared<MeasuredSpectrum>(new std::vector<int>(std::move(intensities)),
                                                    new std::vector<float>(std::move(ions)));
    } catch (const gcms::GCMSScanException& e) {
        cause = message(e);
    } catch (const std::exception& e) {
        cause = QString::fromLocal8Bit(e.what());
    }
    showWarning(tr("The %1 \"%2\" cannot be read:\n%3").arg(what, path, cause));
    return boost::shared_ptr<MeasuredSpectrum>();
}

// Rebuilds the fragment masses and the panel's list from the ion clusters of the current spectrum,
// which must not be null. The masses keep the cluster order, because their positions also index
// the MIDs of a label selection; only the panel gets the list reversed.
void mainWindow::refreshFragmentList()
{
    gcms::IonClusterList clusters;
    const std::list<reducedFragment> reduced = spectrum->getIonClusters(clusters, 0.1);
    fragmentMasses.clear();
    for (const reducedFragment& fragment : reduced)
        fragmentMasses.push_back(truncatedMass(fragment.getFrag()));
    compoundPanel->setFragmentList(std::list<reducedFragment>(reduced.rbegin(), reduced.rend()));
}

// The new spectrum is read completely before it replaces the old one, so a cancelled dialog or an
// unreadable file changes nothing.
void mainWindow::importSpectrum()
{
    const QString path = openFileName(tr("Open Spectrum"), tr("Csv files (*.csv)"));
    if (path.isEmpty())
        return;
    boost::shared_ptr<MeasuredSpectrum> read = readSpectrum(path, tr("spectrum file"));
    if (!read)
        return;
    spectrum = read;
    refreshFragmentList();
    spectrumPlot->setCompound(*spectrum, true);
    // The labelled spectrum was chosen to go with the previous measured one, so it is dropped and
    // the label filter is switched off.
    labeledSpectrum.reset();
    setUseLabelResult(false);
}

void mainWindow::setLabeledSpectrum(QString path)
{
    // A labelled spectrum that cannot be read must not leave an earlier one
    // in place for the MIDs of this wizard.
    labeledSpectrum = readSpectrum(path, tr("labelled spectrum file"));
}

void mainWindow::importMolfile()
{
    const QString path = openFileName(tr("Select Mol File"), tr("Mol files (*.mol)"));
    if (path.isEmpty())
        return;
    loadMolFile(path);
}

// Collects the first cause of failure and reports it in one place; on false the current molecule
// and its view are unchanged.
bool mainWindow::loadMolFile(const QString& path)
{
    QString cause;
    {
        // Opened only to obtain the system's own error text. The block closes the file again
        // before the molecule is built from the path.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            cause = tr("the file cannot be opened (%1)").arg(file.errorString());
    }
    boost::shared_ptr<moleculeStructure> read;
    if (cause.isEmpty()) {
        const std::string elementTable = embeddedTableText(":/isotopes_mirel.csv", "File isotopes not read");
        try {
            read = boost::make_shared<moleculeStructure>(QFile::encodeName(path).constData(), elementTable);
            if (read->getAtomCount() == 0)
                cause = tr("the file holds no atoms");
        } catch (const gcms::GCMSScanException& e) {
            cause = message(e);
        } catch (const std::exception& e) {
            cause = QString::fromLocal8Bit(e.what());
        }
    }
    if (!cause.isEmpty()) {
        showWarning(tr("The MOL file \"%1\" cannot be read:\n%2").arg(path, cause));
        return false;
    }
    // Replaces the pointer, not the molecule behind it: a running calculation and earlier results
    // hold their own references and keep the structure they began with.
    molecule = read;
    moleculeView->setMolecule(molecule);
    return true;
}

// Returns true when the caller has to stop, with the warning already shown. The calculator pointer
// is set from the start of a run until calculationFormulaFinished clears it.
bool mainWindow::refuseDuringCalculation()
{
    if (!calculator)
        return false;
    showWarning(tr("A calculation is running. Please wait until it has finished."));
    return true;
}

// The dialog works on the current molecule itself, not on a copy. That is why it is refused during
// a calculation and why cancelling has to put the old backbone back.
void mainWindow::selBackboneInMolecule()
{
    if (!molecule || refuseDuringCalculation())
        return;
    // Saved as plain indices before the labels are reset: bits 0, 2 and 5 give {0, 2, 5}. Without
    // a backbone the list stays empty, and cancelling sets an empty backbone.
    std::vector<int> previous;
    const boost::shared_ptr<boost::dynamic_bitset<> >& backbone = molecule->getBackboneAtoms();
    if (backbone)
        for (std::size_t i = backbone->find_first(); i != boost::dynamic_bitset<>::npos; i = backbone->find_next(i))
            previous.push_back(static_cast<int>(i));

    // Every atom labelled, so the dialog offers them all.
    molecule->initAtomLabels();
    pickBackboneAtoms* dialog = new pickBackboneAtoms(molecule, this);
    connect(dialog, &pickBackboneAtoms::transmitSelectedAtoms, this, &mainWindow::updateBackboneInMolecule);
    const int answer = dialog->exec();
    // The window is the dialog's parent, so without this each call would leave a dialog alive
    // until the window closes.
    delete dialog;
    if (answer != QDialog::Accepted) {
        // Labels, backbone bonds and leaving groups as before the dialog.
        molecule->setBackbone(previous);
        moleculeView->update();
    }
}

// Receives the atoms chosen in the dialog and hands the molecule to the view again after the
// change.
void mainWindow::updateBackboneInMolecule(std::vector<int> atoms)
{
    if (!molecule)
        return;
    molecule->setBackbone(atoms);
    moleculeView->setMolecule(molecule);
}
