#ifndef VIEWS_ATOMPICKINGLAYOUT_H
#define VIEWS_ATOMPICKINGLAYOUT_H

// What the two atom picking dialogs, pickBackboneAtoms and
// selectLabelInGraphDialogue, build alike around their painter. Internal to
// views.

#include "fragments/moleculeStructure.h"

#include <boost/shared_ptr.hpp>

class QDialog;
class QDialogButtonBox;
class QVBoxLayout;
class moleculeWidget;

// Gives `painter` the molecule and switches it into selection mode, then puts
// it above the form's button box in a new layout of `dialog` (which takes
// over from the box's fixed geometry), so the drawing fills the dialog.
// Returns the layout.
QVBoxLayout* layOutAtomPicking(QDialog* dialog, moleculeWidget* painter, QDialogButtonBox* buttonBox,
                               const boost::shared_ptr<moleculeStructure>& molecule);

#endif
