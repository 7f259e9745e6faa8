// Molecule drawing: labels at their screen positions in element colours,
// hydrogens on and off, bond lines by order, the fragment highlight (boxes,
// symbols, dotted cut bonds), the geometric helpers, and the molecules and
// fragments that must draw safely (no atoms, no layout, a result of another
// molecule). Positions are worked out
// here from the drawing formula, colours are read from grab().

#include "viewsTestSupport.h"

#include "fragments/structureCalculator.h"
#include "tests/fragments/calculatorTestSupport.h"
#include "views/moleculePainter.h"

#include <QPainter>

#include <cmath>
#include <set>
#include <vector>

namespace {

using viewstest::boxAt;
using viewstest::distanceToSegment;
using viewstest::Ink;
using viewstest::elementInk;
using viewstest::inkOf;
using viewstest::inkRunsAlong;
using viewstest::isHydrogen;
using viewstest::outlineShare;
using viewstest::textArea;

QImage drawn(moleculePainter& painter, int w, int h)
{
    painter.resize(w, h);
    return viewstest::grabImage(painter);
}

TEST(MoleculeDrawing, HeavyAtomLabelsSitAtTheirPositionsInElementColours)
{
    // A large molecule first: the scale must be that of the molecule drawn.
    auto alanine = viewstest::molFromData("alanine_2TMS.mol");
    moleculePainter painter("");
    painter.setMolecule(viewstest::molFromData("glucose_MeOx_5TMS.mol"));
    painter.setMolecule(alanine);
    const QImage image = drawn(painter, 400, 300);

    int heavy = 0;
    for (viewstest::Graph::NodeIt n(*alanine->getGraph()); n != lemon::INVALID; ++n) {
        if (isHydrogen(*alanine, n))
            continue;
        ++heavy;
        const std::string symbol = (*alanine->getAtomSymbols())[n];
        SCOPED_TRACE((*alanine->getAtomLabels())[n]);
        const QRect area = textArea(viewstest::screenPosition(*alanine, n, 400, 300));
        const int own = viewstest::countInk(image, area, elementInk(symbol));
        EXPECT_GE(own, 8);
        for (Ink other : {Ink::Red, Ink::Blue, Ink::Black, Ink::Magenta, Ink::Yellow}) {
            if (other != elementInk(symbol)) {
                EXPECT_LT(viewstest::countInk(image, area, other), own);
            }
        }
    }
    EXPECT_EQ(heavy, 14);
}

TEST(MoleculeDrawing, HydrogensOffDrawsNeitherHydrogensNorTheirBonds)
{
    auto alanine = viewstest::molFromData("alanine_2TMS.mol");
    moleculePainter painter("");
    painter.setMolecule(alanine);
    const QImage image = drawn(painter, 400, 300);

    // Every ink must belong to a heavy atom's box or lie on a bond between
    // two heavy atoms: within 2.5 pixels of its axis, 5 for the two lines
    // of a double bond.
    std::vector<QRect> boxes;
    struct Bond {
        QPointF a, b;
        double reach;
    };
    std::vector<Bond> bonds;
    const auto& g = *alanine->getGraph();
    for (viewstest::Graph::NodeIt n(g); n != lemon::INVALID; ++n)
        if (!isHydrogen(*alanine, n))
            boxes.push_back(boxAt(viewstest::screenPosition(*alanine, n, 400, 300)).adjusted(-2, -2, 2, 2));
    for (viewstest::Graph::EdgeIt e(g); e != lemon::INVALID; ++e)
        if (!isHydrogen(*alanine, g.u(e)) && !isHydrogen(*alanine, g.v(e)))
            bonds.push_back({viewstest::screenPosition(*alanine, g.u(e), 400, 300),
                             viewstest::screenPosition(*alanine, g.v(e), 400, 300),
                             (*alanine->getBondOrders())[e] == 2 ? 5.0 : 2.5});
    int stray = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (inkOf(image.pixel(x, y)) == Ink::White)
                continue;
            const QPoint p(x, y);
            bool explained = std::any_of(boxes.begin(), boxes.end(), [&](const QRect& r) { return r.contains(p); });
            for (std::size_t i = 0; !explained && i < bonds.size(); ++i)
                explained = distanceToSegment(QPointF(x, y), bonds[i].a, bonds[i].b) <= bonds[i].reach;
            stray += !explained;
        }
    EXPECT_EQ(stray, 0);
}

TEST(MoleculeDrawing, HydrogensOnShowAMagentaHForEachHydrogen)
{
    auto alanine = viewstest::molFromData("alanine_2TMS.mol");
    moleculePainter painter("");
    painter.setMolecule(alanine);
    painter.setDrawHydrogens(true);
    const QImage image = drawn(painter, 400, 300);
    int hydrogens = 0;
    for (viewstest::Graph::NodeIt n(*alanine->getGraph()); n != lemon::INVALID; ++n) {
        if (!isHydrogen(*alanine, n))
            continue;
        ++hydrogens;
        const QRect area = textArea(viewstest::screenPosition(*alanine, n, 400, 300));
        EXPECT_GE(viewstest::countInk(image, area, Ink::Magenta), 4) << (*alanine->getAtomLabels())[n];
    }
    EXPECT_EQ(hydrogens, 23);
}

// Three atoms in a row at (-4, 0), (0, 0), (4, 0), joined by bonds of the
// given order between the first two and a single bond between the last two;
// the symbols saturate each other, so no hydrogen is added.
boost::shared_ptr<moleculeStructure> rowWithBond(const char* first, const char* middle, const char* last, int order)
{
    return viewstest::fromLists({{first, {-4, 0}}, {middle, {0, 0}}, {last, {4, 0}}},
                                {{{1, 2}, order}, {{2, 3}, order == 3 ? 1 : order}});
}

// Grey runs crossing the column x = 100, the middle of the first bond.
int linesAcrossFirstBond(const QImage& image)
{
    int runs = 0;
    bool inRun = false;
    for (int y = 130; y <= 170; ++y) {
        const bool ink = inkOf(image.pixel(100, y)) != Ink::White;
        runs += ink && !inRun;
        inRun = ink;
    }
    return runs;
}

resultFragment wholeMoleculeFragment(const moleculeStructure& mol)
{
    resultFragment f;
    f.componentMap.reset(new resultFragment::ComponentMap(*mol.getGraph(), 0));
    f.componentIds->push_back(0);
    f.atomSet.resize(static_cast<std::size_t>(mol.getAtomCount()));
    return f;
}

TEST(MoleculeDrawing, BondOrdersGiveTheirLinesAndTheHighlightOneLine)
{
    struct Case {
        const char* name;
        boost::shared_ptr<moleculeStructure> mol;
        int plainLines;
    } cases[] = {
        {"single Cl-O", rowWithBond("Cl", "O", "Cl", 1), 1},
        {"double O=C=O", rowWithBond("O", "C", "O", 2), 2},
        {"triple N#C-Cl", rowWithBond("N", "C", "Cl", 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moleculePainter painter("");
        painter.setMolecule(c.mol);
        EXPECT_EQ(linesAcrossFirstBond(drawn(painter, 400, 300)), c.plainLines);
        painter.setFragment(wholeMoleculeFragment(*c.mol));
        EXPECT_EQ(linesAcrossFirstBond(drawn(painter, 400, 300)), 1);
    }
}

// Runs of ink across a bond at its middle, sampled every quarter pixel
// along the bond's normal from 8 pixels on one side to 8 on the other.
int linesAcross(const QImage& image, const QPointF& a, const QPointF& b)
{
    const QPointF middle = (a + b) / 2;
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    const QPointF normal(-(b.y() - a.y()) / length, (b.x() - a.x()) / length);
    int runs = 0;
    bool inRun = false;
    for (double s = -8; s <= 8; s += 0.25) {
        const bool ink = inkOf(image.pixel((middle + s * normal).toPoint())) != Ink::White;
        runs += ink && !inRun;
        inRun = ink;
    }
    return runs;
}

TEST(MoleculeDrawing, DoubleBondsShowTwoLinesAtEveryAngle)
{
    // O=C=O and Cl-O-Cl on a straight line through the centre of a square
    // widget, at angles of skeletal layouts; near 45 degrees a bond's axis
    // leaves its box close to a corner.
    for (double degrees : {0.0, 15.0, 30.0, 40.0, 45.0, 50.0, 60.0, 90.0, 120.0, 135.0, 150.0}) {
        for (int order : {1, 2}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, order " << order);
            const double x = 4 * std::cos(degrees * M_PI / 180), y = 4 * std::sin(degrees * M_PI / 180);
            const char* end = order == 2 ? "O" : "Cl";
            const char* middle = order == 2 ? "C" : "O";
            auto mol = viewstest::fromLists({{end, {-x, -y}}, {middle, {0, 0}}, {end, {x, y}}},
                                            {{{1, 2}, order}, {{2, 3}, order}});
            moleculePainter painter("");
            painter.setMolecule(mol);
            const QImage image = drawn(painter, 400, 400);
            const auto& g = *mol->getGraph();
            for (viewstest::Graph::EdgeIt e(g); e != lemon::INVALID; ++e)
                EXPECT_EQ(linesAcross(image, viewstest::screenPosition(*mol, g.u(e), 400, 400),
                                      viewstest::screenPosition(*mol, g.v(e), 400, 400)),
                          order);
        }
    }
}

// Alanine 2TMS with the alanine skeleton as backbone (MOL atoms 1, 2, 3, 8)
// and its m/z 116 ion CH3-CH=N(H)-Si(CH3)3+ from the calculation on the
// measured spectrum: the single cut between the alpha and the carboxyl
// carbon.
struct AlanineFragment {
    boost::shared_ptr<moleculeStructure> mol = viewstest::molFromData("alanine_2TMS.mol");
    resultFragment fragment;

    AlanineFragment()
    {
        mol->setBackbone({0, 1, 2, 7});
        structureCalculator calc(mol, calctest::massbankSpectrum("MSBNK-Osaka_Univ-OUF00104.txt"), 116, 3);
        calc.runCalculation();
        for (const resultFragment& r : *calc.getResults())
            if (*r.formula == "C5H14N1Si1" && r.cutSize == "1")
                fragment = r;
    }
};

TEST(MoleculeDrawing, FragmentHighlightBoxesOutsideAtomsAndDotsCutBonds)
{
    AlanineFragment f;
    ASSERT_TRUE(f.fragment.componentMap);
    // Heavy atoms of the ion by MOL numbering: 1 to 7 (indices 0 to 6).
    const std::set<int> inside = {0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(f.fragment.atomSet.test(i), inside.count(i) == 1) << i;

    moleculePainter painter("");
    painter.setMolecule(f.mol);
    painter.setFragment(f.fragment);
    const QImage image = drawn(painter, 800, 600);

    // The same drawing rules without labels show the symbols: the text
    // inside every box must be the same.
    auto unlabelled = viewstest::molFromData("alanine_2TMS.mol");
    unlabelled->setBackbone({});
    moleculePainter reference("");
    reference.setMolecule(unlabelled);
    const QImage symbols = drawn(reference, 800, 600);

    for (int i = 0; i < 14; ++i) {
        const auto n = viewstest::atomWithIndex(*f.mol, i);
        const std::string symbol = (*f.mol->getAtomSymbols())[n];
        SCOPED_TRACE("atom " + std::to_string(i) + " " + symbol);
        const QPointF p = viewstest::screenPosition(*f.mol, n, 800, 600);
        const double share = outlineShare(image, boxAt(p), elementInk(symbol));
        if (inside.count(i)) {
            EXPECT_LT(share, 0.2);
        } else {
            EXPECT_GT(share, 0.7);
        }
        const QRect text = boxAt(p).adjusted(3, 3, -3, -3);
        EXPECT_EQ(image.copy(text), symbols.copy(text));
    }

    const auto pos = [&](int i) { return viewstest::screenPosition(*f.mol, viewstest::atomWithIndex(*f.mol, i), 800, 600); };
    // Carboxyl C - alpha C is cut; alpha C - N lies inside, ester O - Si
    // outside: both solid.
    EXPECT_GE(inkRunsAlong(image, pos(7), pos(1)), 4);
    EXPECT_EQ(inkRunsAlong(image, pos(1), pos(2)), 1);
    EXPECT_EQ(inkRunsAlong(image, pos(9), pos(10)), 1);
}

TEST(MoleculeDrawing, FragmentsThatCannotBelongToTheMoleculeDrawPlainly)
{
    auto alanine = viewstest::molFromData("alanine_2TMS.mol");
    moleculePainter painter("");
    painter.setMolecule(alanine);
    const QImage plain = drawn(painter, 400, 300);

    // A default result, a result of glycine 2TMS (fewer atoms; the window
    // keeps results across a MOL import) and a result without its map.
    auto glycine = viewstest::molFromData("glycine_2TMS.mol");
    structureCalculator calc(glycine, calctest::spectrumOf({{73, 1000}, {74, 100}}), 73, 1);
    calc.runCalculation();
    ASSERT_FALSE(calc.getResults()->empty());
    const resultFragment foreign = calc.getResults()->front();
    ASSERT_NE(foreign.atomSet.size(), static_cast<std::size_t>(alanine->getAtomCount()));

    resultFragment withoutMap = wholeMoleculeFragment(*alanine);
    withoutMap.componentMap.reset();
    for (const resultFragment& f : {resultFragment(), foreign, withoutMap}) {
        painter.setFragment(f);
        EXPECT_EQ(drawn(painter, 400, 300), plain);
    }
}

TEST(MoleculeDrawing, MoleculesWithoutAtomsOrLayoutDrawSafely)
{
    moleculePainter painter("");
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    for (bool hydrogens : {false, true}) {
        painter.setDrawHydrogens(hydrogens);
        painter.setMolecule(boost::shared_ptr<moleculeStructure>());
        EXPECT_EQ(drawn(painter, 400, 300), white);
        painter.setMolecule(boost::make_shared<moleculeStructure>());
        EXPECT_EQ(drawn(painter, 400, 300), white);
        std::string table;
        ASSERT_TRUE(readEmbeddedTable(":/isotopes_mirel.csv", table));
        painter.setMolecule(boost::make_shared<moleculeStructure>("/nonexistent/none.mol", table));
        EXPECT_EQ(drawn(painter, 400, 300), white);
    }

    // A MOL file without 2-D layout: every atom at the centre (K taken as 1),
    // the bonds between coincident atoms left out.
    auto flat = viewstest::fromLists({{"C", {0, 0}}, {"O", {0, 0}}}, {{{1, 2}, 1}});
    for (int mode = 0; mode < 3; ++mode) {
        painter.setMolecule(flat);
        if (mode == 1)
            painter.setFragment(wholeMoleculeFragment(*flat));
        painter.setSelectMode(mode == 2);
        const QImage image = drawn(painter, 400, 300);
        const QRect centre(200 - 17, 150 - 17, 35, 35);
        EXPECT_GT(viewstest::countInk(image, centre, Ink::Red), 0);
        QImage outside = image.copy();
        QPainter blank(&outside);
        blank.fillRect(centre, Qt::white);
        blank.end();
        EXPECT_EQ(outside, white) << "mode " << mode;
    }
}

TEST(Geometry, NearestPointsAreStableAndIntersectionsFollowTheDeterminant)
{
    const QVector<QPointF> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    auto two = nearestPoints(square, QPointF(20, 5));
    EXPECT_EQ(two.first, QPointF(10, 0));  // equal distance: list order
    EXPECT_EQ(two.second, QPointF(10, 10));
    two = nearestPoints(square, QPointF(9, 1));
    EXPECT_EQ(two.first, QPointF(10, 0));
    EXPECT_EQ(two.second, QPointF(0, 0));  // (10,10) and (0,0) tie at sqrt(82)
    two = nearestPoints({QPointF(3, 4)}, QPointF(0, 0));
    EXPECT_EQ(two.first, QPointF(3, 4));
    EXPECT_EQ(two.second, QPointF(3, 4));

    EXPECT_EQ(lineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0}), QPointF(5, 5));
    // y = 2x + 1 meets x = 3 at (3, 7).
    EXPECT_EQ(lineIntersection({0, 1}, {1, 3}, {3, -5}, {3, 5}), QPointF(3, 7));
    const QPointF none = lineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 2});
    EXPECT_TRUE(std::isnan(none.x()) && std::isnan(none.y()));
    const QPointF same = lineIntersection({4, 4}, {4, 4}, {0, 0}, {1, 0});
    EXPECT_TRUE(std::isnan(same.x()));
}

} // namespace
