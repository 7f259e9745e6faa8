/*
 * Sets the painter up, then creates the layout with the dialog as parent, which installs it there
 * and makes the dialog own painter and box.
 */
#include "views/atomPickingLayout.h"

#include "views/moleculeWidget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

QVBoxLayout* layOutAtomPicking(QDialog* dialog, moleculeWidget* painter, QDialogButtonBox* buttonBox,
                               const boost::shared_ptr<moleculeStructure>& molecule)
{
    painter->setMolecule(molecule);
    painter->setSelectMode(true);
    QVBoxLayout* layout = new QVBoxLayout(dialog);
    layout->addWidget(painter);
    layout->addWidget(buttonBox);
    return layout;
}
