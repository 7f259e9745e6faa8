#ifndef VIEWS_MOLECULESCENE_H
#define VIEWS_MOLECULESCENE_H

// The drawing rules shared by moleculePainter and selectAtomsPainter: the
// molecule's maps, the scale K, screen positions, atom boxes, element colours,
// bond clipping and the three ways of drawing atoms and bonds. The widgets
// keep their own modes, pointer positions and selections and call in here.

#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"

#include <QColor>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QVector>

#include <boost/shared_ptr.hpp>
#include <lemon/list_graph.h>

#include <map>
#include <string>
#include <vector>

class QPainter;

class moleculeScene {
public:
    typedef lemon::ListGraph Graph;

    moleculeScene();

    // Takes the graph and the maps of `molecule` and computes K afresh.
    void setMolecule(const boost::shared_ptr<moleculeStructure>& molecule);
    // No molecule, or a molecule without a graph: nothing to draw.
    bool isEmpty() const { return !graph; }
    // K: the largest absolute atom coordinate, 1 when every coordinate is 0
    // (or there is no atom), so that positions stay finite.
    double scale() const { return scaleK; }
    int atomCount() const;

    // Screen positions of every atom for a widget of the given size; call
    // before drawing.
    void layout(double width, double height);
    QPointF position(Graph::Node atom) const { return positions[static_cast<std::size_t>(Graph::id(atom))]; }

    // The pen every drawing starts with: black, 2 pixels, square caps.
    static QPen startPen();
    static QColor elementColour(const std::string& symbol);
    // Integer 30 x 30 box around a screen position, corners truncated.
    static QRect atomBox(const QPointF& position);
    // The pixel a pointer position is tested at: one left, one up, truncated.
    static QPoint testPoint(const QPointF& pointer);

    // Plain drawing. Bonds of order 1 and 2; a bond to a hydrogen, and a
    // hydrogen (as "H"), only with `hydrogens`.
    void drawPlainAtoms(QPainter& painter, QPen& pen, bool hydrogens) const;
    void drawBondsByOrder(QPainter& painter, QPen& pen, bool hydrogens) const;

    // Selection drawing: a labelled atom answers to clicks and the hover
    // point. `hydrogensSelectable` makes labelled hydrogens take part like
    // any other atom (otherwise they are drawn as in plain drawing). A click
    // (when `click` is not null) toggles every box it lies in.
    void drawSelectableAtoms(QPainter& painter, QPen& pen, bool hydrogens, bool hydrogensSelectable,
                             const QPoint* click, const QPoint& hover,
                             std::map<int, std::string>& selected) const;

    // Fragment highlight. False, drawing nothing, when the fragment cannot
    // belong to this molecule (no component map or another atom count).
    bool drawFragment(QPainter& painter, QPen& pen, bool hydrogens, const resultFragment& fragment);

private:
    // One line, or two for order 2 when `byOrder`; nothing for coincident
    // atoms, whose clip points are undefined.
    void drawBond(QPainter& painter, const QPointF& a, const QPointF& b, int order, bool byOrder) const;
    void drawAtomText(QPainter& painter, const QRect& box, const std::string& text) const;

    boost::shared_ptr<moleculeStructure> molecule;
    boost::shared_ptr<Graph> graph;
    boost::shared_ptr<moleculeStructure::StringNodeMap> atomSymbols;
    boost::shared_ptr<moleculeStructure::PointNodeMap> atomCoordinates;
    boost::shared_ptr<moleculeStructure::StringNodeMap> atomLabels;
    boost::shared_ptr<moleculeStructure::IntNodeMap> atomIndices;
    boost::shared_ptr<moleculeStructure::IntEdgeMap> bondOrders;
    double scaleK;

    // Per paint, by node id; kept to spare allocations on every pointer move.
    std::vector<QPointF> positions;
    std::vector<char> insideFragment;
    mutable QVector<QPointF> corners;
};

#endif
