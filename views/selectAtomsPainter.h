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

#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"
#include "views/moleculeScene.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

class QMouseEvent;
class QPaintEvent;

class selectAtomsPainter : public QWidget {
    Q_OBJECT

public:
    explicit selectAtomsPainter(const QString& caption, QWidget* parent = nullptr);

    void setMolecule(boost::shared_ptr<moleculeStructure> molecule);
    void setFragment(const resultFragment& fragment);
    void setDrawHydrogens(bool draw);
    void setSelectMode(bool on);
    // Atom index -> the label the atom had when it was clicked.
    std::map<int, std::string> selectedAtoms() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption;
    moleculeScene scene;
    resultFragment fragment;
    bool drawHydrogens;
    bool fragmentMode;
    bool selectionMode;
    QPointF hoverPoint;
    QPointF clickPoint;
    std::map<int, std::string> selected;
    bool clickPending;
};

#endif
