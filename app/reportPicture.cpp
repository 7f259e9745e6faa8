#include "app/reportPicture.h"

#include "views/moleculePainter.h"
#include "views/moleculeScene.h"

#include <QLineF>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

typedef moleculeStructure::Graph Graph;

const double kMoleculeHalfBox = 15.0;
const double kFragmentHalfBox = 10.0;

bool isHydrogen(const std::string& symbol) { return symbol == "H"; }

// Positions lie within the picture (|x| <= K), so the truncations cannot
// overflow.
QRect box(const QPointF& p, double halfBox)
{
    const int side = static_cast<int>(2 * halfBox);
    return QRect(static_cast<int>(p.x() - halfBox), static_cast<int>(p.y() - halfBox), side, side);
}

void drawText(QPainter& painter, const QRect& area, const std::string& text)
{
    // As in the drawing widget: a label wider than its box stays whole.
    painter.drawText(area, Qt::AlignCenter | Qt::TextDontClip, QString::fromLatin1(text.c_str()));
}

void startPainting(QPainter& painter, QPen& pen)
{
    pen = moleculeScene::startPen();
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(0, 0, reportPicture::kSize, reportPicture::kSize, QColor(255, 255, 255, 255));
}

QImage newImage() { return QImage(reportPicture::kSize, reportPicture::kSize, QImage::Format_ARGB32); }

} // namespace

reportPicture::reportPicture(const boost::shared_ptr<moleculeStructure>& molecule_)
    : molecule(molecule_), atomCount(0)
{
    // The widget's scale and position rules (K = 1 without a coordinate
    // other than 0) at the picture's fixed size.
    scene.setMolecule(molecule);
    if (scene.isEmpty())
        return;
    scene.layout(kSize, kSize);
    graph = molecule->getGraph();
    atomSymbols = molecule->getAtomSymbols();
    atomLabels = molecule->getAtomLabels();
    bondOrders = molecule->getBondOrders();
    atomCount = molecule->getAtomCount();
}

QPointF reportPicture::position(Graph::Node atom) const { return scene.position(atom); }

void reportPicture::drawBond(QPainter& painter, const QPointF& a, const QPointF& b, double h, bool byOrder,
                             int order) const
{
    // Two atoms on one spot have no clip points.
    if (a == b)
        return;
    // The clip point of a bond's end: where the axis leaves through the two
    // corners of its box nearest the other end.
    QVector<QPointF> corners(4);
    const auto clip = [&corners, &a, &b, h](const QPointF& end, const QPointF& other, QPointF& nearest) {
        corners[0] = QPointF(end.x() - h, end.y() - h);
        corners[1] = QPointF(end.x() + h, end.y() - h);
        corners[2] = QPointF(end.x() + h, end.y() + h);
        corners[3] = QPointF(end.x() - h, end.y() + h);
        const std::pair<QPointF, QPointF> c = nearestPoints(corners, other);
        nearest = c.first;
        return lineIntersection(a, b, c.first, c.second);
    };
    QPointF nearestA, nearestB;
    const QPointF qa = clip(a, b, nearestA);
    const QPointF qb = clip(b, a, nearestB);

    if (!byOrder || order == 1) {
        painter.drawLine(QLineF(qa, qb));
        return;
    }
    const QPointF da = (nearestA - qa) / 4;
    QPointF db = (nearestB - qb) / 4;
    // The drawing widget's rule: the far end moves the other way when both
    // nearest corners lie on one side of the axis (horizontal and vertical
    // bonds), so the two lines never cross.
    const auto side = [&a, &b](const QPointF& c) {
        return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
    };
    const double sideA = side(nearestA);
    const double sideB = side(nearestB);
    if ((sideA > 0 && sideB > 0) || (sideA < 0 && sideB < 0))
        db = -db;
    painter.drawLine(QLineF(qa + da, qb - db));
    painter.drawLine(QLineF(qa - da, qb + db));
}

QImage reportPicture::moleculeImage() const
{
    QImage image = newImage();
    QPainter painter(&image);
    QPen pen;
    startPainting(painter, pen);
    if (!hasAtoms())
        return image;

    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        const std::string& symbol = (*atomSymbols)[n];
        if (isHydrogen(symbol))
            continue;
        pen.setColor(moleculeScene::elementColour(symbol));
        painter.setPen(pen);
        const std::string& label = (*atomLabels)[n];
        drawText(painter, box(position(n), kMoleculeHalfBox), label.empty() ? symbol : label);
    }
    pen.setColor(Qt::gray);
    painter.setPen(pen);
    for (Graph::EdgeIt e(*graph); e != lemon::INVALID; ++e) {
        const Graph::Node u = graph->u(e);
        const Graph::Node v = graph->v(e);
        if (isHydrogen((*atomSymbols)[u]) || isHydrogen((*atomSymbols)[v]))
            continue;
        const int order = (*bondOrders)[e];
        if (order == 1 || order == 2)
            drawBond(painter, position(u), position(v), kMoleculeHalfBox, true, order);
    }
    return image;
}

QImage reportPicture::fragmentImage(const resultFragment& fragment) const
{
    QImage image = newImage();
    QPainter painter(&image);
    QPen pen;
    startPainting(painter, pen);
    if (!hasAtoms())
        return image;

    std::vector<char> inside(static_cast<std::size_t>(graph->maxNodeId() + 1), 0);
    // A result of another molecule has a component map sized for another
    // graph; reading it here would run past its end.
    if (fragment.componentMap && fragment.componentIds &&
        fragment.atomSet.size() == static_cast<std::size_t>(atomCount)) {
        const resultFragment::ComponentMap& components = *fragment.componentMap;
        const std::vector<int>& ids = *fragment.componentIds;
        for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n)
            inside[static_cast<std::size_t>(Graph::id(n))] =
                std::find(ids.begin(), ids.end(), components[n]) != ids.end();
    }
    const auto isInside = [&inside](Graph::Node n) { return inside[static_cast<std::size_t>(Graph::id(n))] != 0; };

    pen.setColor(Qt::gray);
    for (Graph::EdgeIt e(*graph); e != lemon::INVALID; ++e) {
        const Graph::Node u = graph->u(e);
        const Graph::Node v = graph->v(e);
        if (isHydrogen((*atomSymbols)[u]) || isHydrogen((*atomSymbols)[v]))
            continue;
        pen.setStyle(isInside(u) != isInside(v) ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        drawBond(painter, position(u), position(v), kFragmentHalfBox, false, 1);
    }
    pen.setStyle(Qt::SolidLine);
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        const std::string& symbol = (*atomSymbols)[n];
        if (isHydrogen(symbol))
            continue;
        pen.setColor(moleculeScene::elementColour(symbol));
        painter.setPen(pen);
        const QRect area = box(position(n), kFragmentHalfBox);
        drawText(painter, area, symbol);
        if (!isInside(n))
            painter.drawRect(area);
    }
    return image;
}
