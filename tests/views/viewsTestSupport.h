#ifndef TESTS_VIEWS_VIEWSTESTSUPPORT_H
#define TESTS_VIEWS_VIEWSTESTSUPPORT_H

// Shared by the widget tests: molecules from the MOL test data, the screen
// position of an atom worked out from the drawing formula, pixel classes by
// colour, and mouse events delivered the way a window system delivers them.

#include "fragments/Resources.h"
#include "fragments/moleculeStructure.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace viewstest {

typedef lemon::ListGraph Graph;

inline boost::shared_ptr<moleculeStructure> molFromData(const std::string& name)
{
    std::string table;
    EXPECT_TRUE(readEmbeddedTable(":/isotopes_mirel.csv", table));
    const std::string path = std::string(TEST_DATA_DIR) + "/mol/" + name;
    auto mol = boost::make_shared<moleculeStructure>(path.c_str(), table);
    EXPECT_GT(mol->getAtomCount(), 0) << path;
    return mol;
}

inline boost::shared_ptr<moleculeStructure> fromLists(const moleculeStructure::AtomList& atoms,
                                                     const moleculeStructure::BondList& bonds)
{
    return boost::make_shared<moleculeStructure>(atoms, bonds);
}

// K of the drawing rules, computed here from the coordinates.
inline double largestCoordinate(const moleculeStructure& mol)
{
    double k = 0;
    for (Graph::NodeIt n(*mol.getGraph()); n != lemon::INVALID; ++n) {
        const auto& p = (*mol.getAtomCoordinates())[n];
        k = std::max(k, std::max(std::fabs(p.x), std::fabs(p.y)));
    }
    return k;
}

// Where an atom is drawn: its coordinates divided by the largest one, spread
// over the widget less half an atom box at each edge.
inline QPointF screenPosition(const moleculeStructure& mol, Graph::Node n, double w, double h, double box = 30)
{
    const double k = largestCoordinate(mol);
    const auto& p = (*mol.getAtomCoordinates())[n];
    return QPointF(p.x / k * (w / 2 - box / 2) + w / 2, -p.y / k * (h / 2 - box / 2) + h / 2);
}

inline Graph::Node atomWithIndex(const moleculeStructure& mol, int index)
{
    for (Graph::NodeIt n(*mol.getGraph()); n != lemon::INVALID; ++n)
        if ((*mol.getAtomIndices())[n] == index)
            return n;
    ADD_FAILURE() << "no atom " << index;
    return lemon::INVALID;
}

// Pixel classes of the element colours and the grey bonds, tolerant of
// antialiased edges.
enum class Ink { White, Red, Blue, Black, Magenta, Grey, Yellow, Other };

inline Ink inkOf(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r > 235 && g > 235 && b > 235)
        return Ink::White;
    if (r > 180 && g < 90 && b < 90)
        return Ink::Red;
    if (b > 180 && r < 90 && g < 90)
        return Ink::Blue;
    if (r > 180 && b > 180 && g < 90)
        return Ink::Magenta;
    if (r > 180 && g > 180 && b < 90)
        return Ink::Yellow;
    if (r < 70 && g < 70 && b < 70)
        return Ink::Black;
    if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 100 && r < 200)
        return Ink::Grey;
    return Ink::Other;
}

// The ink of an element's colour in the drawings: written out here rather
// than taken from the drawing code.
inline Ink elementInk(const std::string& symbol)
{
    if (symbol == "O")
        return Ink::Red;
    if (symbol == "N")
        return Ink::Blue;
    if (symbol == "C")
        return Ink::Black;
    if (symbol == "S")
        return Ink::Yellow;
    return Ink::Magenta;
}

// Pixels of one ink in a rectangle (clipped to the image).
inline int countInk(const QImage& image, const QRect& area, Ink ink)
{
    const QRect r = area.intersected(image.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (inkOf(image.pixel(x, y)) == ink)
                ++count;
    return count;
}

inline QRect boxAt(const QPointF& p) { return QRect(int(p.x() - 15), int(p.y() - 15), 30, 30); }

// The middle of a box, where the centred text lies.
inline QRect textArea(const QPointF& p) { return QRect(int(p.x()) - 12, int(p.y()) - 7, 25, 15); }

// Share of the pixels on the four edges of a box (corners left out) that
// show `ink`: the edges lie `far` pixels apart, and `inset` pixels at each
// end of an edge are left out. The defaults suit the widgets' 30 x 30 boxes.
inline double outlineShare(const QImage& image, const QRect& box, Ink ink, int far = 30, int inset = 4)
{
    int hits = 0, total = 0;
    for (int k = inset; k <= far - inset; ++k) {
        const QPoint points[4] = {{box.left() + k, box.top()},
                                  {box.left() + k, box.top() + far},
                                  {box.left(), box.top() + k},
                                  {box.left() + far, box.top() + k}};
        for (const QPoint& q : points) {
            if (!image.rect().contains(q))
                continue;
            ++total;
            hits += inkOf(image.pixel(q)) == ink;
        }
    }
    return total ? double(hits) / total : 0.0;
}

inline double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = len2 > 0 ? ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    const QPointF d = p - (a + t * ab);
    return std::sqrt(d.x() * d.x() + d.y() * d.y());
}

// Runs of ink along the segment between two atom centres, one sample per
// half pixel, leaving out the two boxes (where the line ends): 1 for a
// solid line, one per dot for a dotted line.
inline int inkRunsAlong(const QImage& image, const QPointF& a, const QPointF& b)
{
    const QRect boxA = boxAt(a).adjusted(-3, -3, 3, 3);
    const QRect boxB = boxAt(b).adjusted(-3, -3, 3, 3);
    int runs = 0, samples = 0;
    bool inRun = false;
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    for (double s = 0; s <= length; s += 0.5) {
        const QPoint p = (a + (b - a) * (s / length)).toPoint();
        if (boxA.contains(p) || boxB.contains(p))
            continue;
        ++samples;
        const bool ink = inkOf(image.pixel(p)) != Ink::White;
        runs += ink && !inRun;
        inRun = ink;
    }
    EXPECT_GE(samples, 20) << "bond too short to sample";
    return runs;
}

inline bool isHydrogen(const moleculeStructure& mol, Graph::Node n)
{
    return (*mol.getAtomSymbols())[n] == "H";
}

inline QImage grabImage(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Shows the widget and lets it process its first events: before that,
// repaint() paints nothing.
inline void showAndSettle(QWidget& widget, int w, int h)
{
    widget.resize(w, h);
    widget.show();
    QApplication::processEvents();
}

inline void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos.toPoint()), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* widget, const QPointF& pos) { sendMouse(widget, QEvent::MouseButtonPress, pos); }

inline void move(QWidget* widget, const QPointF& pos)
{
    sendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}

// Counts the events of one type that a widget receives past the filters
// installed after it.
struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type type_) : type(type_) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == type;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

} // namespace viewstest

#endif
