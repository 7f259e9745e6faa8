/*
 * Offers two geometry helpers for points and lines, and paints a molecule widget by choosing one
 * of three drawings. paintEvent leaves the preparation to beginDrawing and the drawing to the
 * scene, apart from the selection; selection mode takes precedence over fragment mode, and the
 * plain molecule is what remains.
 */
#include "views/moleculePainter.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <limits>

std::pair<QPointF, QPointF> nearestPoints(const QVector<QPointF>& points, const QPointF& reference)
{
    if (points.isEmpty())
        return std::make_pair(reference, reference);
    // One pass with strict comparisons keeps the earlier of equal points,
    // as the first two of a stable sort by distance; no copy to sort.
    const auto distance = [&reference](const QPointF& p) {
        const double dx = p.x() - reference.x();
        const double dy = p.y() - reference.y();
        return std::sqrt(dx * dx + dy * dy);
    };
    int first = 0;
    int second = -1;
    double firstDistance = distance(points[0]);
    double secondDistance = std::numeric_limits<double>::infinity();
    for (int i = 1; i < points.size(); ++i) {
        const double d = distance(points[i]);
        // The old nearest point moves down to second place instead of being lost. Example:
        // distances 3, 1, 2 start with 3 as first; 1 takes its place and 3 becomes second; 2 then
        // replaces 3, giving 1 and 2. A single point is returned twice.
        if (d < firstDistance) {
            second = first;
            secondDistance = firstDistance;
            first = i;
            firstDistance = d;
        } else if (second < 0 || d < secondDistance) {
            second = i;
            secondDistance = d;
        }
    }
    return std::make_pair(points[first], points[second < 0 ? first : second]);
}

QPointF lineIntersection(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4)
{
    // The lines are endless, so the result may lie outside both point pairs. d is 0 for parallel
    // lines or a pair of equal points. Example: (0,0)-(2,2) and (0,2)-(2,0) give d = -8, a = 0, b
    // = -4 and the point (1,1).
    const double d = (p1.x() - p2.x()) * (p3.y() - p4.y()) - (p1.y() - p2.y()) * (p3.x() - p4.x());
    if (d == 0.0)
        return QPointF(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    const double a = p1.x() * p2.y() - p1.y() * p2.x();
    const double b = p3.x() * p4.y() - p3.y() * p4.x();
    return QPointF((a * (p3.x() - p4.x()) - (p1.x() - p2.x()) * b) / d,
                   (a * (p3.y() - p4.y()) - (p1.y() - p2.y()) * b) / d);
}

moleculePainter::moleculePainter(const QString& caption_, QWidget* parent) : moleculeWidget(caption_, parent) {}

void moleculePainter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen;
    if (!beginDrawing(painter, pen))
        return;
    if (selectionMode) {
        // Drawn before the bonds, which therefore lie on top of it.
        drawSelection(painter, pen, false);
        scene.drawBondsByOrder(painter, pen, drawHydrogens);
        return;
    }
    // A fragment that cannot belong to this molecule is drawn plainly.
    if (fragmentMode && scene.fits(fragment)) {
        scene.drawFragment(painter, pen, drawHydrogens, fragment);
        return;
    }
    scene.drawPlainAtoms(painter, pen, drawHydrogens);
    scene.drawBondsByOrder(painter, pen, drawHydrogens);
}
