#ifndef VIEWS_MOLECULEWIDGET_H
#define VIEWS_MOLECULEWIDGET_H

// What moleculePainter and selectAtomsPainter share: the molecule and its
// drawing rules, the highlighted fragment, the drawing flags, the pointer
// positions and the selection, the setters (each repaints at once with
// QWidget::repaint) and the mouse handling. Each painter draws in its own
// paintEvent.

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
class QPainter;
class QPen;

class moleculeWidget : public QWidget {
public:
    // Shares the molecule and its maps, computes the scale afresh and ends a
    // fragment highlight. Selected atoms, pointer positions and selection
    // mode stay. A null molecule, or one without a graph, draws white.
    void setMolecule(boost::shared_ptr<moleculeStructure> molecule);
    void setFragment(const resultFragment& fragment);
    void setDrawHydrogens(bool draw);
    // Switches mouse tracking with it, so the hover box follows the pointer.
    void setSelectMode(bool on);
    // Atom index -> the label the atom had when it was clicked.
    std::map<int, std::string> selectedAtoms() const;

protected:
    moleculeWidget(const QString& caption, QWidget* parent);

    // Any button: the press is applied by the next drawing in selection mode.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    // Fills the widget white and lays the molecule out; false when there is
    // nothing more to draw.
    bool beginDrawing(QPainter& painter, QPen& pen);
    // The atoms of a selection drawing; consumes a pending click.
    void drawSelection(QPainter& painter, QPen& pen, bool hydrogensSelectable);

    QString caption;
    // The molecule, its graph and maps, and the scale K.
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
