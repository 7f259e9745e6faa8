#include "views/pickBackboneAtoms.h"

#include "views/selectAtomsPainter.h"

#include "ui_Dialog_selectBackbone.h"

#include <QVBoxLayout>

pickBackboneAtoms::pickBackboneAtoms(boost::shared_ptr<moleculeStructure> molecule, QWidget* parent)
    : QDialog(parent), form(new Ui_Dialog_selectBackbone())
{
    form->setupUi(this);
    buttonBox = form->buttonBox;
    painter = new selectAtomsPainter(tr(""), this);
    painter->setMolecule(molecule);
    painter->setSelectMode(true);
    // The layout takes over from the form's fixed button-box geometry: the
    // drawing fills the dialog above the buttons.
    layout = new QVBoxLayout(this);
    layout->addWidget(painter);
    layout->addWidget(buttonBox);
    connect(buttonBox, SIGNAL(accepted()), this, SLOT(okButtonClicked()));
}

pickBackboneAtoms::~pickBackboneAtoms() = default;

void pickBackboneAtoms::okButtonClicked()
{
    // The map is ordered by atom index, so the indices come out ascending.
    const std::map<int, std::string> selection = painter->selectedAtoms();
    std::vector<int> atoms;
    atoms.reserve(selection.size());
    for (const auto& atom : selection)
        atoms.push_back(atom.first);
    emit transmitSelectedAtoms(atoms);
}
