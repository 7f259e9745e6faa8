#ifndef VIEWS_SELECTLABELINGRAPHDIALOGUE_H
#define VIEWS_SELECTLABELINGRAPHDIALOGUE_H

// The atom picking dialog around moleculePainter in selection mode: only
// labelled atoms other than hydrogen can be clicked. Ok closes the dialog and
// then emits signalSelectedAtoms with the selection (atom index -> label);
// Cancel, Escape and closing emit nothing.

#include "fragments/moleculeStructure.h"

#include <QDialog>

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <string>

class QDialogButtonBox;
class QVBoxLayout;
class Ui_Dialog_selectLabel;
class moleculePainter;

class selectLabelInGraphDialogue : public QDialog {
    Q_OBJECT

public:
    selectLabelInGraphDialogue(boost::shared_ptr<moleculeStructure> molecule, QWidget* parent = nullptr);
    ~selectLabelInGraphDialogue() override;

signals:
    void signalSelectedAtoms(std::map<int, std::string> atoms);

private slots:
    void okButtonClicked();

private:
    std::unique_ptr<Ui_Dialog_selectLabel> form;
    QDialogButtonBox* buttonBox;
    moleculePainter* painter;
    QVBoxLayout* layout;
};

#endif
