#ifndef VIEWS_ADDLABLEWIZARD_H
#define VIEWS_ADDLABLEWIZARD_H

// Three-page wizard that adds an isotope-labelled spectrum of the loaded
// compound: page 0 introduces, page 1 asks for the labelled spectrum's text
// file, page 2 for the origin of the tracer, either atoms of the molecule
// picked in a drawing or a derivatisation reagent ("MSTFA-d9": the
// hydrogens of the silyl methyl groups).
//
// Results leave through three signals, at once, whether or not the wizard
// is finished later:
// - transmitLabledSpectrum: a path chosen in the file dialog of page 1, when
//   it is chosen; a path typed into page 1 when the page is left forward
//   (unless it is the one sent last);
// - transmitTracerMatchesMolecule: on every click of a radio button of page
//   2, and on Finish;
// - transmitSelectedAtoms: on Finish, after the flag, so that a receiver
//   deriving label data from the atoms already holds this run's flag.
// Cancel sends nothing more. The wizard stays alive, hidden, after Finish
// or Cancel; a new labelled spectrum takes a new wizard.

#include "fragments/moleculeStructure.h"

#include <QString>
#include <QWizard>
#include <QWizardPage>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

class QLabel;
class Ui_WizardPage_loadLabeledSpectrum;
class Ui_WizardPage_select;
class pickBackboneAtoms;

class addLableWizard : public QWizard {
    Q_OBJECT

public:
    class IntroPage;
    class LoadLabeledSpectrumPage;
    class IsotopeOriginPage;

    enum { IntroPageId = 0, LoadLabeledSpectrumPageId = 1, IsotopeOriginPageId = 2 };

    addLableWizard(QWidget* parent, Qt::WindowFlags flags, boost::shared_ptr<moleculeStructure> molecule);

signals:
    void transmitSelectedAtoms(std::vector<int> atoms);
    void transmitLabledSpectrum(QString path);
    void transmitTracerMatchesMolecule(bool matches);

private slots:
    void newtransmitSelectedAtoms(std::vector<int> atoms);
    void newlabeledSpectrumLoaded(QString path);
    void newtransmitTracerMatchesMolecule(bool matches);
};

class addLableWizard::IntroPage : public QWizardPage {
    Q_OBJECT

public:
    explicit IntroPage(QWidget* parent = nullptr);

private:
    QLabel* label;
};

// The mandatory field "filePath*" keeps Next disabled while the path is
// empty.
class addLableWizard::LoadLabeledSpectrumPage : public QWizardPage {
    Q_OBJECT

public:
    explicit LoadLabeledSpectrumPage(QWidget* parent = nullptr);
    ~LoadLabeledSpectrumPage() override;

    // Sends a typed path that has not been sent yet.
    bool validatePage() override;

signals:
    void newlabeledSpectrumLoaded(QString path);

private slots:
    void pushButtonPressed();

private:
    void send(const QString& path);

    std::unique_ptr<Ui_WizardPage_loadLabeledSpectrum> form;
    QString lastSent;
};

class addLableWizard::IsotopeOriginPage : public QWizardPage {
    Q_OBJECT

public:
    IsotopeOriginPage(boost::shared_ptr<moleculeStructure> molecule, QWidget* parent = nullptr);
    ~IsotopeOriginPage() override;

signals:
    void transmitSelectedAtoms(std::vector<int> atoms);
    void transmitTracerMatchesMolecule(bool matches);

private slots:
    // Runs the atom dialog modally; the same dialog each time, so its
    // selection persists between showings.
    void pushButtonPressed();
    // The dialog's Ok: the atoms are kept, their labels shown run together.
    void setSelectedAtomsResult(std::vector<int> atoms);
    // For a reagent tracer the atoms follow from the molecule; flag, then
    // atoms.
    void wizardFinished();
    void radioButtonDifferentClicked(bool checked);
    void radioButtonSameClicked(bool checked);

private:
    std::vector<int> selectedAtoms;
    boost::shared_ptr<moleculeStructure> molecule;
    std::unique_ptr<Ui_WizardPage_select> form;
    pickBackboneAtoms* atomDialog;
    bool tracerMatchesMolecule;
};

#endif
