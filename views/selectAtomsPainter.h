#ifndef VIEWS_SELECTATOMSPAINTER_H
#define VIEWS_SELECTATOMSPAINTER_H

// The widget in which the user picks atoms by clicking them (backbone and
// tracer atoms). It always draws as moleculePainter's selection mode, with
// two differences: every hydrogen and every bond to one is shown, and a
// labelled hydrogen is selectable like any other labelled atom. An atom
// without a label shows its symbol and never takes part in the selection.
//
// It offers moleculePainter's operations; the fragment, the draw-hydrogens
// flag and the selection-mode flag are stored but change nothing drawn
// (setSelectMode still switches mouse tracking, so the hover box follows the
// pointer).

#include "views/moleculeWidget.h"

class QPaintEvent;

class selectAtomsPainter : public moleculeWidget {
    Q_OBJECT

public:
    explicit selectAtomsPainter(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

#endif
