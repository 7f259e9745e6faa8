/*
 * Builds the dialog around a moleculePainter and, on Ok, emits the painter's selection, labels
 * included.
 */
#include "views/selectLabelInGraphDialogue.h"

#include "views/atomPickingLayout.h"
#include "views/moleculePainter.h"

#include "ui_Dialog_selectLabel.h"

#include <QVBoxLayout>

selectLabelInGraphDialogue::selectLabelInGraphDialogue(boost::shared_ptr<moleculeStructure> molecule,
                                                       QWidget* parent)
    : QDialog(parent), form(new Ui_Dialog_selectLabel())
{
    form->setupUi(this);
    buttonBox = form->buttonBox;
    painter = new moleculePainter(tr(""), this);
    layout = layOutAtomPicking(this, painter, buttonBox, molecule);
    connect(buttonBox, SIGNAL(accepted()), this, SLOT(okButtonClicked()));
}

// Runs before the QDialog base is destroyed. A deleted child leaves its parent's list, so the base
// does not delete the painter or the layout a second time.
selectLabelInGraphDialogue::~selectLabelInGraphDialogue()
{
    delete painter;
    delete layout;
}

void selectLabelInGraphDialogue::okButtonClicked() { emit signalSelectedAtoms(painter->selectedAtoms()); }
