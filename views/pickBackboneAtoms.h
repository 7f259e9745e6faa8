#ifndef VIEWS_PICKBACKBONEATOMS_H
#define VIEWS_PICKBACKBONEATOMS_H

// Dialog in which the user clicks atoms of the molecule (backbone atoms for
// the main window, tracer atoms for the labelled-spectrum wizard). Ok closes
// the dialog and then emits transmitSelectedAtoms with the indices of the
// selected atoms in ascending order (an empty vector when none is selected);
// with exec() the signal comes before exec() returns. Cancel, Escape and
// closing the window emit nothing. The selection persists while the dialog
// lives, so a dialog shown again starts from the last selection.

#include "fragments/moleculeStructure.h"

#include <QDialog>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

class QDialogButtonBox;
class QVBoxLayout;
class Ui_Dialog_selectBackbone;
class selectAtomsPainter;

class pickBackboneAtoms : public QDialog {
    Q_OBJECT

public:
    pickBackboneAtoms(boost::shared_ptr<moleculeStructure> molecule, QWidget* parent = nullptr);
    ~pickBackboneAtoms() override;

signals:
    void transmitSelectedAtoms(std::vector<int> atoms);

private slots:
    void okButtonClicked();

private:
    std::unique_ptr<Ui_Dialog_selectBackbone> form;
    QDialogButtonBox* buttonBox;
    selectAtomsPainter* painter;
    QVBoxLayout* layout;
};

#endif
