#ifndef VIEWS_MOLECULEPAINTER_H
#define VIEWS_MOLECULEPAINTER_H

// Flat structure diagram of one molecule. Every atom is its label (or its
// element symbol) centred in a 30 x 30 pixel box and coloured by element:
// O red, S yellow, N blue, C black, any other element (H, Si, ...) magenta;
// bonds are grey lines from box edge to box edge, a double bond two lines.
// The molecule fills the widget: with K the largest absolute atom
// coordinate, (x, y) is drawn at (x / K * W/2 + W/2, -y / K * H/2 + H/2).
//
// Three ways of drawing:
// - plain: the molecule as loaded, hydrogens on request;
// - fragment highlight (after setFragment): the fragment's atoms bare, all
//   others boxed, bonds cut by the fragment dotted;
// - selection mode (setSelectMode(true), wins over the highlight): clicking a
//   labelled atom other than hydrogen selects or deselects it; selected and
//   hovered atoms are boxed.
//
// The widget only reads the molecule and keeps its maps for as long as it
// draws them. Every setter repaints at once.

#include "views/moleculeWidget.h"

#include <QPointF>
#include <QVector>

#include <utility>

class QPaintEvent;

// The two points of `points` nearest to `reference` by Euclidean distance,
// nearest first; on equal distance the earlier point of the list comes first
// (as a stable sort by distance would give them). With a single point both
// are that point; with none both are `reference`.
// Example: corners (0,0), (10,0), (10,10), (0,10) and reference (20,5) give
// (10,0) then (10,10).
std::pair<QPointF, QPointF> nearestPoints(const QVector<QPointF>& points, const QPointF& reference);

// Intersection of the line through p1 and p2 with the line through p3 and p4
// (determinant form). Parallel or degenerate lines have no intersection: the
// result is then (NaN, NaN), without dividing by zero.
// Example: (0,0)-(10,10) with (0,10)-(10,0) gives (5,5).
QPointF lineIntersection(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4);

class moleculePainter : public moleculeWidget {
    Q_OBJECT

public:
    // The caption is stored; it has no effect on drawing.
    explicit moleculePainter(const QString& caption, QWidget* parent = nullptr);

    // setMolecule, setFragment, setDrawHydrogens, setSelectMode and
    // selectedAtoms come from moleculeWidget. A fragment without a component
    // map, or one computed for a molecule with another atom count, is drawn
    // plainly.

protected:
    void paintEvent(QPaintEvent* event) override;
};

#endif
