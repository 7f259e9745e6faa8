/*
 * Turns a molecule's graph into screen geometry and paints it. setMolecule takes over the shared
 * maps and finds the scale, layout turns coordinates into positions by node id, and the drawing
 * methods read those positions, so layout has to run after setMolecule and again when the area
 * changes size. Atoms go through forEachAtom, except in drawFragment, which has its own loops;
 * bonds go through drawBond, which clips them at the atom boxes. The selection belongs to the
 * caller and is changed only through the map handed to drawSelectableAtoms.
 */
#include "views/moleculeScene.h"

#include "views/moleculePainter.h"

#include <QLineF>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

typedef lemon::ListGraph Graph;

bool isHydrogen(const std::string& symbol) { return symbol == "H"; }

} // namespace

moleculeScene::moleculeScene(int boxSize) : side(boxSize), halfBox(boxSize / 2.0), scaleK(1.0) {}

// Resets the maps before the early return, so that a null molecule, or one without a graph, leaves
// nothing of the previous one to draw. The positions are not touched here; they belong to the old
// graph until layout runs.
void moleculeScene::setMolecule(const boost::shared_ptr<moleculeStructure>& molecule_)
{
    molecule = molecule_;
    graph.reset();
    atomSymbols.reset();
    atomCoordinates.reset();
    atomLabels.reset();
    atomIndices.reset();
    bondOrders.reset();
    scaleK = 1.0;
    if (!molecule || !molecule->getGraph())
        return;
    graph = molecule->getGraph();
    atomSymbols = molecule->getAtomSymbols();
    atomCoordinates = molecule->getAtomCoordinates();
    atomLabels = molecule->getAtomLabels();
    atomIndices = molecule->getAtomIndices();
    bondOrders = molecule->getBondOrders();

    double k = 0.0;
    // One K serves both axes, which keeps x / K and y / K between -1 and 1. Example: atoms at (3,
    // -4) and (1, 2) give K = 4.
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        const lemon::dim2::Point<double>& p = (*atomCoordinates)[n];
        k = std::max(k, std::max(std::fabs(p.x), std::fabs(p.y)));
    }
    // Without any coordinate but 0 (no 2-D layout) the formula would divide
    // by zero; all atoms then sit in the centre.
    scaleK = k > 0.0 ? k : 1.0;
}

int moleculeScene::atomCount() const { return molecule && graph ? molecule->getAtomCount() : 0; }

// Screen y grows downwards, hence the minus sign on y. Example with boxes of 30, an area of 300 x
// 200 and an atom at (K, K): the reaches are 135 and 85, the position is (285, 15), and its box
// just touches the right and top edges.
void moleculeScene::layout(double width, double height)
{
    if (!graph)
        return;
    // Indexed by node id, not by a running count: ids in a ListGraph may have gaps, so the highest
    // id sets the size. An empty graph has -1 as its highest id and gives size 0.
    positions.resize(static_cast<std::size_t>(graph->maxNodeId() + 1));
    // The outermost atoms sit half a box inside the edge, so their boxes and
    // labels are drawn whole.
    const double reachX = std::max(width / 2 - halfBox, 0.0);
    // In an area smaller than a box the reach would turn negative and mirror the molecule; 0 puts
    // the atoms on the centre line instead.
    const double reachY = std::max(height / 2 - halfBox, 0.0);
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        const lemon::dim2::Point<double>& p = (*atomCoordinates)[n];
        positions[static_cast<std::size_t>(Graph::id(n))] =
            QPointF(p.x / scaleK * reachX + width / 2, -p.y / scaleK * reachY + height / 2);
    }
}

QPen moleculeScene::startPen()
{
    return QPen(QBrush(Qt::black, Qt::SolidPattern), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The painter keeps its own copy of the pen, so a later change to `pen` shows only after another
// setPen. The fill covers whatever was painted before, so this has to come ahead of atoms and
// bonds.
void moleculeScene::startDrawing(QPainter& painter, QPen& pen, int width, int height)
{
    pen = startPen();
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(0, 0, width, height, QColor(255, 255, 255, 255));
}

// Compares the whole symbol, so "Si" does not count as "S" and ends up magenta.
QColor moleculeScene::elementColour(const std::string& symbol)
{
    if (symbol == "O")
        return QColor(Qt::red);
    if (symbol == "S")
        return QColor(Qt::yellow);
    if (symbol == "N")
        return QColor(Qt::blue);
    if (symbol == "C")
        return QColor(Qt::black);
    return QColor(Qt::magenta);
}

// Example: side 30 and position (150.7, 100) give the corner (135, 85) and cover the pixels 135 to
// 164 across and 85 to 114 down.
QRect moleculeScene::atomBox(const QPointF& p) const
{
    // Positions lie within the drawn area (|x| <= K), so the casts cannot
    // overflow.
    return QRect(static_cast<int>(p.x() - halfBox), static_cast<int>(p.y() - halfBox), side, side);
}

// The shift comes before the truncation, which goes towards zero: (10.5, 0.4) becomes (9.5, -0.6)
// and then (9, 0).
QPoint moleculeScene::testPoint(const QPointF& pointer)
{
    const auto truncate = [](double v) {
        // Pointer positions are widget pixels; keep a stray value castable.
        return static_cast<int>(std::max(-1.0e9, std::min(1.0e9, v)));
    };
    return QPoint(truncate(pointer.x() - 1), truncate(pointer.y() - 1));
}

void moleculeScene::drawAtomText(QPainter& painter, const QRect& box, const std::string& text) const
{
    // A long label ("Si10") may be wider than its box; it stays centred and
    // whole rather than cut at the box edges.
    painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, QString::fromLatin1(text.c_str()));
}

// Clips the axis a-b at both boxes: the two corners of a box nearest to the other atom span the
// edge facing it, and the axis is intersected with that edge. Example with halfBox 15, a = (50,
// 50) and b = (150, 50): the corners (65, 35) and (65, 65) give qa = (65, 50), and likewise qb =
// (135, 50).
void moleculeScene::drawBond(QPainter& painter, QVector<QPointF>& corners, const QPointF& a, const QPointF& b,
                             int order, bool byOrder) const
{
    if (a == b)
        return;
    // Without `byOrder` the order is ignored, so a bond of any order becomes one line.
    if (byOrder && order != 1 && order != 2)
        return;
    corners[0] = QPointF(a.x() - halfBox, a.y() - halfBox);
    corners[1] = QPointF(a.x() + halfBox, a.y() - halfBox);
    corners[2] = QPointF(a.x() + halfBox, a.y() + halfBox);
    corners[3] = QPointF(a.x() - halfBox, a.y() + halfBox);
    const std::pair<QPointF, QPointF> ca = nearestPoints(corners, b);
    const QPointF qa = lineIntersection(a, b, ca.first, ca.second);
    // qa is already computed, so the scratch corners can be overwritten with the box of b.
    corners[0] = QPointF(b.x() - halfBox, b.y() - halfBox);
    corners[1] = QPointF(b.x() + halfBox, b.y() - halfBox);
    corners[2] = QPointF(b.x() + halfBox, b.y() + halfBox);
    corners[3] = QPointF(b.x() - halfBox, b.y() + halfBox);
    const std::pair<QPointF, QPointF> cb = nearestPoints(corners, a);
    const QPointF qb = lineIntersection(a, b, cb.first, cb.second);

    if (!byOrder || order == 1) {
        painter.drawLine(QLineF(qa, qb));
        return;
    }
    // Two lines on either side of the axis, each a quarter of half a box
    // away from it: the distance the clip point of a horizontal bond has to
    // the nearest corner of its box. Moving the ends by a quarter of their
    // own distances to the nearest corners instead brings the lines together
    // as a bond's axis nears a box corner (one line at 45 degrees), and
    // crosses them for horizontal and vertical bonds, whose nearest corners
    // tie.
    const QLineF axis(qa, qb);
    const double length = axis.length();
    // The axis turned by 90 degrees and scaled to halfBox / 4. Example: (65, 50) to (135, 50) with
    // halfBox 15 has length 70 and gives the offset (0, 3.75), hence lines at y = 53.75 and y =
    // 46.25.
    const QPointF offset = QPointF(-(qb.y() - qa.y()), qb.x() - qa.x()) * (halfBox / 4 / length);
    painter.drawLine(QLineF(qa + offset, qb + offset));
    painter.drawLine(QLineF(qa - offset, qb - offset));
}

// Sets the pen before each callback, so drawAtom only has to draw. Afterwards the pen still has
// the colour of the last atom; whatever is drawn next must set its own.
template <typename DrawAtom>
void moleculeScene::forEachAtom(QPainter& painter, QPen& pen, bool hydrogens, bool hydrogensTakePart,
                                DrawAtom drawAtom) const
{
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        pen.setColor(Qt::magenta);
        painter.setPen(pen);
        const std::string& symbol = (*atomSymbols)[n];
        const QRect box = atomBox(position(n));
        if (isHydrogen(symbol) && !hydrogensTakePart) {
            if (hydrogens)
                drawAtomText(painter, box, "H");
            continue;
        }
        pen.setColor(elementColour(symbol));
        painter.setPen(pen);
        drawAtom(n, box, symbol);
    }
}

// Hydrogens do not take part here, so a label on a hydrogen is not shown; other atoms fall back to
// their symbol when the label is empty.
void moleculeScene::drawPlainAtoms(QPainter& painter, QPen& pen, bool hydrogens) const
{
    forEachAtom(painter, pen, hydrogens, false, [&](Graph::Node n, const QRect& box, const std::string& symbol) {
        const std::string& label = (*atomLabels)[n];
        drawAtomText(painter, box, label.empty() ? symbol : label);
    });
}

// Sets only the colour; width and line style stay as the caller's pen has them.
void moleculeScene::drawBondsByOrder(QPainter& painter, QPen& pen, bool hydrogens) const
{
    pen.setColor(Qt::gray);
    painter.setPen(pen);
    QVector<QPointF> corners(4);
    for (Graph::EdgeIt e(*graph); e != lemon::INVALID; ++e) {
        const Graph::Node u = graph->u(e);
        const Graph::Node v = graph->v(e);
        if (!hydrogens && (isHydrogen((*atomSymbols)[u]) || isHydrogen((*atomSymbols)[v])))
            continue;
        drawBond(painter, corners, position(u), position(v), (*bondOrders)[e], true);
    }
}

// Clicks are resolved while painting, against the very boxes being drawn. An atom without a label
// returns before the tests, so it is neither toggled nor boxed.
void moleculeScene::drawSelectableAtoms(QPainter& painter, QPen& pen, bool hydrogens, bool hydrogensSelectable,
                                        const QPoint* click, const QPoint& hover,
                                        std::map<int, std::string>& selected) const
{
    forEachAtom(painter, pen, hydrogens, hydrogensSelectable,
                [&](Graph::Node n, const QRect& box, const std::string& symbol) {
                    const std::string& label = (*atomLabels)[n];
                    if (label.empty()) {
                        drawAtomText(painter, box, symbol);
                        return;
                    }
                    drawAtomText(painter, box, label);
                    const int index = (*atomIndices)[n];
                    // The toggle precedes the box test, so a newly selected atom is boxed in the
                    // same pass. A deselected one keeps its box while the hover point lies in it.
                    if (click && box.contains(*click)) {
                        const auto found = selected.find(index);
                        if (found != selected.end())
                            selected.erase(found);
                        else
                            selected.emplace(index, label);
                    }
                    if (box.contains(hover) || selected.count(index))
                        painter.drawRect(box);
                });
}

// Both pointers are tested here because drawFragment dereferences them once this returns true.
bool moleculeScene::fits(const resultFragment& fragment) const
{
    return fragment.componentMap && fragment.componentIds &&
           fragment.atomSet.size() == static_cast<std::size_t>(atomCount());
}

// Marks the atoms whose component is listed in componentIds, then draws bonds, then atoms.
// Example: with ids {2, 5} an atom of component 5 is inside, one of component 3 outside, and a
// bond between them is dotted.
void moleculeScene::drawFragment(QPainter& painter, QPen& pen, bool hydrogens, const resultFragment& fragment) const
{
    // Starts with every atom outside. If the fragment does not fit it stays so: bonds are solid
    // and all atoms but hydrogens are boxed.
    std::vector<char> insideFragment(static_cast<std::size_t>(graph->maxNodeId() + 1), 0);
    if (fits(fragment)) {
        const resultFragment::ComponentMap& components = *fragment.componentMap;
        const std::vector<int>& ids = *fragment.componentIds;
        for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n)
            insideFragment[static_cast<std::size_t>(Graph::id(n))] =
                std::find(ids.begin(), ids.end(), components[n]) != ids.end();
    }
    const auto inside = [&insideFragment](Graph::Node n) {
        return insideFragment[static_cast<std::size_t>(Graph::id(n))] != 0;
    };

    pen.setColor(Qt::gray);
    QVector<QPointF> corners(4);
    for (Graph::EdgeIt e(*graph); e != lemon::INVALID; ++e) {
        const Graph::Node u = graph->u(e);
        const Graph::Node v = graph->v(e);
        // Bonds to hydrogens are left out whatever `hydrogens` says; the flag governs only the "H"
        // texts below.
        if (isHydrogen((*atomSymbols)[u]) || isHydrogen((*atomSymbols)[v]))
            continue;
        pen.setStyle(inside(u) != inside(v) ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        drawBond(painter, corners, position(u), position(v), (*bondOrders)[e], false);
    }

    // The last bond may have left the pen dotted, which would carry over to the atom boxes.
    pen.setStyle(Qt::SolidLine);
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        const std::string& symbol = (*atomSymbols)[n];
        const QRect box = atomBox(position(n));
        if (isHydrogen(symbol)) {
            if (hydrogens) {
                pen.setColor(Qt::magenta);
                painter.setPen(pen);
                drawAtomText(painter, box, "H");
            }
            continue;
        }
        pen.setColor(elementColour(symbol));
        painter.setPen(pen);
        drawAtomText(painter, box, symbol);
        if (!inside(n))
            painter.drawRect(box);
    }
}
