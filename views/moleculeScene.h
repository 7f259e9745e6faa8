#ifndef VIEWS_MOLECULESCENE_H
#define VIEWS_MOLECULESCENE_H

// The drawing rules shared by moleculePainter, selectAtomsPainter and the
// report pictures: the molecule's maps, the scale K, screen positions, atom
// boxes, element colours, bond clipping and the three ways of drawing atoms
// and bonds. The widgets keep their own modes, pointer positions and
// selections and call in here.
//
// Once laid out, a scene only reads: its drawings may run on several
// threads at once (the report draws its pictures so).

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

    // Atoms sit in square boxes of `boxSize` pixels: 30 in the drawing
    // widgets and the report's molecule picture, 20 in its fragment
    // pictures.
    explicit moleculeScene(int boxSize = 30);

    // Takes the graph and the maps of `molecule` and computes K afresh.
    void setMolecule(const boost::shared_ptr<moleculeStructure>& molecule);
    // No molecule, or a molecule without a graph: nothing to draw.
    bool isEmpty() const { return !graph; }
    // K: the largest absolute atom coordinate, 1 when every coordinate is 0
    // (or there is no atom), so that positions stay finite.
    double scale() const { return scaleK; }
    int atomCount() const;
    int boxSize() const { return side; }

    // Screen positions of every atom for an area of the given size; call
    // before drawing.
    void layout(double width, double height);
    QPointF position(Graph::Node atom) const { return positions[static_cast<std::size_t>(Graph::id(atom))]; }

    // The pen every drawing starts with: black, 2 pixels, square caps.
    static QPen startPen();
    // Starts a drawing of an area of the given size: the start pen,
    // antialiasing and a white background.
    static void startDrawing(QPainter& painter, QPen& pen, int width, int height);
    static QColor elementColour(const std::string& symbol);
    // Integer box around a screen position, corners truncated.
    QRect atomBox(const QPointF& position) const;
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

    // Whether the fragment can belong to this molecule: it has a component
    // map and an atom set of this molecule's atom count. A result of an
    // earlier molecule (results outlive a new MOL import) has a map sized
    // for another graph.
    bool fits(const resultFragment& fragment) const;
    // Fragment highlight; of a fragment that does not fit, no atom counts as
    // inside (its map is not read).
    void drawFragment(QPainter& painter, QPen& pen, bool hydrogens, const resultFragment& fragment) const;

private:
    // Calls `drawAtom(atom, box, symbol)` for every atom that takes part,
    // with the pen in its element's colour. A hydrogen takes part only with
    // `hydrogensTakePart`; otherwise it is drawn as "H" in magenta with
    // `hydrogens`, or not at all.
    template <typename DrawAtom>
    void forEachAtom(QPainter& painter, QPen& pen, bool hydrogens, bool hydrogensTakePart, DrawAtom drawAtom) const;
    // One line, or two for order 2 when `byOrder`; nothing for coincident
    // atoms, whose clip points are undefined. `corners` is scratch space
    // of four points.
    void drawBond(QPainter& painter, QVector<QPointF>& corners, const QPointF& a, const QPointF& b, int order,
                  bool byOrder) const;
    void drawAtomText(QPainter& painter, const QRect& box, const std::string& text) const;

    int side;
    double halfBox;
    boost::shared_ptr<moleculeStructure> molecule;
    boost::shared_ptr<Graph> graph;
    boost::shared_ptr<moleculeStructure::StringNodeMap> atomSymbols;
    boost::shared_ptr<moleculeStructure::PointNodeMap> atomCoordinates;
    boost::shared_ptr<moleculeStructure::StringNodeMap> atomLabels;
    boost::shared_ptr<moleculeStructure::IntNodeMap> atomIndices;
    boost::shared_ptr<moleculeStructure::IntEdgeMap> bondOrders;
    double scaleK;

    // By node id, set by layout.
    std::vector<QPointF> positions;
};

#endif
