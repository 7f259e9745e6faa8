/*
 * Builds the dialog around a selectAtomsPainter and, on Ok, passes on the indices of the picked
 * atoms without their labels.
 */
#include "views/pickBackboneAtoms.h"

#include "views/atomPickingLayout.h"
#include "views/selectAtomsPainter.h"

#include "ui_Dialog_selectBackbone.h"

pickBackboneAtoms::pickBackboneAtoms(boost::shared_ptr<moleculeStructure> molecule, QWidget* parent)
    : QDialog(parent), form(new Ui_Dialog_selectBackbone())
{
    form->setupUi(this);
    buttonBox = form->buttonBox;
    painter = new selectAtomsPainter(tr(""), this);
    layout = layOutAtomPicking(this, painter, buttonBox, molecule);
    connect(buttonBox, SIGNAL(accepted()), this, SLOT(okButtonClicked()));
}

// Defaulted here, where the included ui header completes the form's type; the unique_ptr could not
// delete a type that is only declared.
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
