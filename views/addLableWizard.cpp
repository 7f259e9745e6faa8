/*
 * Builds the wizard from its pages and passes their results outward: a page emits its own signal,
 * a private slot of the wizard receives it and emits the public one, so receivers connect to the
 * wizard alone. The load page remembers the path it sent last, which keeps a file from being
 * announced twice in a row. The origin page gathers picked atoms and the tracer flag while it is
 * used, and settles the final atom list when the wizard is accepted. The molecule is shared with
 * the caller and may be null.
 */
#include "views/addLableWizard.h"

#include "views/pickBackboneAtoms.h"

#include "ui_WizardPage_loadLabeledSpectrum.h"
#include "ui_WizardPage_select.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

addLableWizard::addLableWizard(QWidget* parent, Qt::WindowFlags flags, boost::shared_ptr<moleculeStructure> molecule)
    : QWizard(parent, flags)
{
    resize(600, 400);
    setWindowTitle(QStringLiteral("Add labled spectrum Wizard"));

    IntroPage* intro = new IntroPage();
    LoadLabeledSpectrumPage* load = new LoadLabeledSpectrumPage();
    IsotopeOriginPage* origin = new IsotopeOriginPage(molecule);
    // setPage hands each page to the wizard, which then owns it. The default page order follows
    // ascending ids, so the enum values also fix the sequence of the pages.
    setPage(IntroPageId, intro);
    setPage(LoadLabeledSpectrumPageId, load);
    setPage(IsotopeOriginPageId, origin);

    // accepted() comes with Finish but not with Cancel, so wizardFinished never runs for a
    // cancelled wizard. These connections match signatures as text at run time: a renamed signal
    // or slot still compiles, but the connection then fails with no more than a warning.
    connect(this, SIGNAL(accepted()), origin, SLOT(wizardFinished()));
    connect(origin, SIGNAL(transmitSelectedAtoms(std::vector<int>)), this,
            SLOT(newtransmitSelectedAtoms(std::vector<int>)));
    connect(load, SIGNAL(newlabeledSpectrumLoaded(QString)), this, SLOT(newlabeledSpectrumLoaded(QString)));
    connect(origin, SIGNAL(transmitTracerMatchesMolecule(bool)), this,
            SLOT(newtransmitTracerMatchesMolecule(bool)));
}

void addLableWizard::newtransmitSelectedAtoms(std::vector<int> atoms) { emit transmitSelectedAtoms(atoms); }

void addLableWizard::newlabeledSpectrumLoaded(QString path) { emit transmitLabledSpectrum(path); }

void addLableWizard::newtransmitTracerMatchesMolecule(bool matches) { emit transmitTracerMatchesMolecule(matches); }

addLableWizard::IntroPage::IntroPage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(tr("Introduction"));
    label = new QLabel(tr("This wizard will help you to add a labled spectrum to your analysis "));
    label->setWordWrap(true);
    QVBoxLayout* layout = new QVBoxLayout;
    layout->addWidget(label);
    setLayout(layout);
}

addLableWizard::LoadLabeledSpectrumPage::LoadLabeledSpectrumPage(QWidget* parent)
    : QWizardPage(parent), form(new Ui_WizardPage_loadLabeledSpectrum())
{
    setTitle(tr("Load labled spectrum"));
    form->setupUi(this);
    // The form places its row at a fixed size; in a layout the row follows
    // the page's width and stays at the top, under the title.
    QVBoxLayout* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(form->horizontalLayoutWidget);
    pageLayout->addStretch(1);
    registerField(QStringLiteral("filePath*"), form->lineEdit);
    connect(form->pushButton_loadSpec, SIGNAL(pressed()), this, SLOT(pushButtonPressed()));
}

// Defined here, where the form class is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
addLableWizard::LoadLabeledSpectrumPage::~LoadLabeledSpectrumPage() = default;

void addLableWizard::LoadLabeledSpectrumPage::pushButtonPressed()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Labled Spectrum"),
                                                      QCoreApplication::applicationDirPath(),
                                                      tr("Csv files (*.csv)"));
    // A cancelled file dialog gives an empty path; the text and the path sent last then stay as
    // they were.
    if (path.isEmpty())
        return;
    // The new text also notifies the mandatory field, which is what enables Next after a choice in
    // the dialog.
    form->lineEdit->setText(path);
    send(path);
}

bool addLableWizard::LoadLabeledSpectrumPage::validatePage()
{
    // A chosen path went out when it was chosen; only a typed (or edited)
    // one is still to be sent.
    const QString path = form->lineEdit->text();
    // Example: a.csv chosen in the dialog is sent there, so Next sends nothing; edited to b.csv it
    // goes out on Next; back and Next again sends nothing. Only the last path is remembered, so
    // returning to a.csv sends it once more.
    if (!path.isEmpty() && path != lastSent)
        send(path);
    return true;
}

void addLableWizard::LoadLabeledSpectrumPage::send(const QString& path)
{
    lastSent = path;
    emit newlabeledSpectrumLoaded(path);
}

addLableWizard::IsotopeOriginPage::IsotopeOriginPage(boost::shared_ptr<moleculeStructure> molecule_, QWidget* parent)
    : QWizardPage(parent), molecule(molecule_), form(new Ui_WizardPage_select()), tracerMatchesMolecule(true)
{
    setTitle(tr("Select tracer origin"));
    setSubTitle(tr("Select the origin of the used tracer"));
    form->setupUi(this);
    // The form's grid is wider than the wizard's page; in a layout it fits.
    QVBoxLayout* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(form->gridLayoutWidget);
    // Created once as a child of the page, which deletes it, and shown again by each press of the
    // select button.
    atomDialog = new pickBackboneAtoms(molecule, this);
    connect(form->pushButton_select, SIGNAL(pressed()), this, SLOT(pushButtonPressed()));
    connect(atomDialog, SIGNAL(transmitSelectedAtoms(std::vector<int>)), this,
            SLOT(setSelectedAtomsResult(std::vector<int>)));
    connect(form->radioButton_different, SIGNAL(clicked(bool)), this, SLOT(radioButtonDifferentClicked(bool)));
    connect(form->radioButton_same, SIGNAL(clicked(bool)), this, SLOT(radioButtonSameClicked(bool)));
}

addLableWizard::IsotopeOriginPage::~IsotopeOriginPage() = default;

void addLableWizard::IsotopeOriginPage::pushButtonPressed() { atomDialog->exec(); }

void addLableWizard::IsotopeOriginPage::setSelectedAtomsResult(std::vector<int> atoms)
{
    selectedAtoms = atoms;
    QString text;
    if (molecule && molecule->getGraph()) {
        const moleculeStructure::Graph& graph = *molecule->getGraph();
        const moleculeStructure::IntNodeMap& indices = *molecule->getAtomIndices();
        const moleculeStructure::StringNodeMap& labels = *molecule->getAtomLabels();
        // The labels follow the graph's node order, not the order of picking. Without a molecule
        // or graph the text becomes empty, while the atoms stay stored.
        for (moleculeStructure::Graph::NodeIt n(graph); n != lemon::INVALID; ++n)
            if (std::find(atoms.begin(), atoms.end(), indices[n]) != atoms.end())
                text += QString::fromLatin1(labels[n].c_str());
    }
    form->lineEdit_same->setText(text);
}

void addLableWizard::IsotopeOriginPage::wizardFinished()
{
    // A reagent tracer replaces whatever was picked. With atoms 3 and 4 picked and the other
    // origin chosen afterwards, both are dropped and the silyl methyl hydrogens go out instead;
    // without a molecule the list sent is empty.
    if (!tracerMatchesMolecule) {
        selectedAtoms.clear();
        // The reagent entries carry no item data; "MSTFA-d9" reads as 0.
        const int reagent = form->comboBox->currentData(Qt::UserRole).toInt();
        if (reagent == 0 && molecule)
            selectedAtoms = molecule->silylMethylHydrogens();
    }
    emit transmitTracerMatchesMolecule(tracerMatchesMolecule);
    emit transmitSelectedAtoms(selectedAtoms);
}

// clicked comes from the button the user presses, not from one that merely loses its check, so
// each of the two handlers has to set the flag by itself. The flag starts as true, which is what
// Finish sends when neither was clicked.
void addLableWizard::IsotopeOriginPage::radioButtonDifferentClicked(bool checked)
{
    tracerMatchesMolecule = !checked;
    emit transmitTracerMatchesMolecule(!checked);
}

void addLableWizard::IsotopeOriginPage::radioButtonSameClicked(bool checked)
{
    tracerMatchesMolecule = checked;
    emit transmitTracerMatchesMolecule(checked);
}
