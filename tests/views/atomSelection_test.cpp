// Selection by clicking: the hit test of the atom boxes, toggling,
// overlapping boxes, hover boxes, hydrogens and unlabelled atoms, for the
// drawing widget in selection mode and the atom selection widget, which must
// answer the same except for hydrogens. Presses go through sendEvent to shown
// widgets, as a window system delivers them.

#include "viewsTestSupport.h"

#include "views/moleculePainter.h"
#include "views/selectAtomsPainter.h"

#include <map>
#include <string>

namespace {

using viewstest::Ink;
using viewstest::inkRunsAlong;
using viewstest::isHydrogen;
using viewstest::outlineShare;
using viewstest::textArea;

// At 400 x 300 with K = 4: screen x = 50 x + 200, y = 150 - 37.5 y.
// Atoms: two anchors that fix K (0, 1), the test atom at (200, 150) (2) with
// a partner (3), two atoms whose boxes overlap at (100, 90) and (105, 90)
// (4, 5), and a hydrogen at (280, 210) (6) on a chlorine (7).
boost::shared_ptr<moleculeStructure> hitFixture()
{
    // The bond list counts atoms from 1, while the tests use indices from 0: bond {3, 4} joins the
    // atoms with indices 2 and 3.
    return viewstest::fromLists({{"Cl", {-4, -3}},
                                 {"Cl", {4, 3}},
                                 {"Cl", {0, 0}},
                                 {"Cl", {1.6, 0}},
                                 {"Cl", {-2, 1.6}},
                                 {"Cl", {-1.9, 1.6}},
                                 {"H", {1.6, -1.6}},
                                 {"Cl", {2.6, -1.6}}},
                                {{{1, 2}, 1}, {{3, 4}, 1}, {{5, 6}, 1}, {{7, 8}, 1}});
}

// Each typed test gets a new fixture, with a shown 400 x 300 widget already in selection mode and
// nothing selected. Tests reach the members through this->, because the base class depends on the
// template parameter.
template <typename Painter>
class AtomSelection : public testing::Test {
protected:
    AtomSelection() : mol(hitFixture()), painter("")
    {
        painter.setMolecule(mol);
        painter.setSelectMode(true);
        viewstest::showAndSettle(painter, 400, 300);
    }
    std::string label(int index) { return (*mol->getAtomLabels())[viewstest::atomWithIndex(*mol, index)]; }
    // Builds the exact map that selectedAtoms() should return, index to label. Comparing whole
    // maps also catches atoms selected in addition to the expected ones; an empty list gives an
    // empty map.
    std::map<int, std::string> only(std::initializer_list<int> indices)
    {
        std::map<int, std::string> m;
        for (int i : indices)
            m[i] = label(i);
        return m;
    }

    boost::shared_ptr<moleculeStructure> mol;
    Painter painter;
};

// Every TYPED_TEST below runs once for each of these classes with the same expectations, so a
// difference in their hit tests fails one of the two runs.
typedef testing::Types<moleculePainter, selectAtomsPainter> Painters;
TYPED_TEST_SUITE(AtomSelection, Painters);

TYPED_TEST(AtomSelection, PressesSelectFromLeftPlusOneToLeftPlusThirty)
{
    // Box of atom 2: left 185, top 135.
    const struct {
        // Offsets 1 to 30 hit and 0 and 31 miss, so x from 186 to 215 counts for a left edge at
        // 185. The cases with 15 on one axis and 0 or 31 on the other show that both axes must be
        // in range.
        int dx, dy;
        bool hits;
    } cases[] = {{1, 1, true},   {30, 30, true},  {30, 1, true},   {1, 30, true},  {15, 15, true},
                 {0, 0, false},  {31, 31, false}, {0, 15, false},  {15, 0, false}, {31, 15, false},
                 {15, 31, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at left+" << c.dx << ", top+" << c.dy);
        // Uses its own widget rather than the fixture's, because a second hit on the same widget
        // would toggle atom 2 off again.
        TypeParam painter("");
        painter.setMolecule(this->mol);
        painter.setSelectMode(true);
        viewstest::showAndSettle(painter, 400, 300);
        viewstest::press(&painter, QPointF(185 + c.dx, 135 + c.dy));
        EXPECT_EQ(painter.selectedAtoms(), c.hits ? this->only({2}) : this->only({}));
    }
}

TYPED_TEST(AtomSelection, SecondClickDeselectsAndOverlappingBoxesToggleTogether)
{
    viewstest::press(&this->painter, QPointF(200, 150));
    EXPECT_EQ(this->painter.selectedAtoms(), this->only({2}));
    viewstest::press(&this->painter, QPointF(200, 150));
    EXPECT_EQ(this->painter.selectedAtoms(), this->only({}));

    // Atoms 4 and 5 differ by 0.1 in x, about 5 pixels at this size, so this point lies in both
    // boxes. A press toggles every box that contains it, not just the nearest or topmost one.
    viewstest::press(&this->painter, QPointF(103, 90));
    EXPECT_EQ(this->painter.selectedAtoms(), this->only({4, 5}));
    // Selections accumulate: a press on atom 3 leaves 4 and 5 selected.
    viewstest::press(&this->painter, QPointF(280, 150));
    EXPECT_EQ(this->painter.selectedAtoms(), this->only({3, 4, 5}));
}

TYPED_TEST(AtomSelection, HoveredAndSelectedAtomsAreBoxed)
{
    const QRect box(185, 135, 30, 30);
    // Baseline without pointer or selection; it shows that the outline measured below is not there
    // from the start.
    EXPECT_LT(outlineShare(viewstest::grabImage(this->painter), box, Ink::Magenta), 0.1);
    viewstest::move(&this->painter, QPointF(200, 150));
    EXPECT_GT(outlineShare(viewstest::grabImage(this->painter), box, Ink::Magenta), 0.9);
    viewstest::press(&this->painter, QPointF(200, 150));
    // Moving the pointer away ends the hover, so the box that is still drawn can only come from
    // the selection.
    viewstest::move(&this->painter, QPointF(10, 10));
    EXPECT_GT(outlineShare(viewstest::grabImage(this->painter), box, Ink::Magenta), 0.9);
}

// A plain TEST, since the two widgets are expected to differ here and are compared on the same
// molecule with the same press.
TEST(AtomSelection, HydrogensAreIgnoredByTheDrawingWidgetAndPickedByTheSelectionWidget)
{
    auto mol = hitFixture();
    // (1.6, -1.6) of a largest coordinate 4 on 400 x 300 less half a box each side.
    const QPointF hydrogen(200 + 0.4 * 185, 150 + 0.4 * 135);
    moleculePainter drawing("");
    drawing.setMolecule(mol);
    drawing.setSelectMode(true);
    viewstest::showAndSettle(drawing, 400, 300);
    viewstest::press(&drawing, hydrogen);
    EXPECT_TRUE(drawing.selectedAtoms().empty());

    selectAtomsPainter picking("");
    picking.setMolecule(mol);
    picking.setSelectMode(true);
    viewstest::showAndSettle(picking, 400, 300);
    viewstest::press(&picking, hydrogen);
    // The key is the atom's index in the molecule, while the label is numbered within its element:
    // index 6 is the only hydrogen, hence H1.
    const std::map<int, std::string> expected = {{6, "H1"}};
    EXPECT_EQ(picking.selectedAtoms(), expected);
    // The hydrogen's centre is (200 + 74, 150 + 54) = (274, 204); less 15 on each axis, the box
    // starts at (259, 189).
    EXPECT_GT(outlineShare(viewstest::grabImage(picking), QRect(259, 189, 30, 30), Ink::Magenta), 0.9);
    viewstest::press(&picking, hydrogen);
    EXPECT_TRUE(picking.selectedAtoms().empty());
}

TEST(AtomSelection, PressBeforeSelectionModeIsAppliedByItsFirstDrawing)
{
    auto mol = hitFixture();
    moleculePainter painter("");
    painter.setMolecule(mol);
    viewstest::showAndSettle(painter, 400, 300);
    viewstest::press(&painter, QPointF(200, 150));
    // repaint() paints at once, whereas update() would only schedule it, and the selection is read
    // on the next line. This drawing is made outside selection mode and must not apply the press.
    painter.repaint();
    EXPECT_TRUE(painter.selectedAtoms().empty());
    painter.setSelectMode(true);
    // There is no second press: the one made earlier is still pending and takes effect in this
    // drawing.
    painter.repaint();
    EXPECT_EQ(painter.selectedAtoms().size(), 1u);
    EXPECT_EQ(painter.selectedAtoms().count(2), 1u);
    // Selections are kept across a new molecule.
    painter.setMolecule(viewstest::molFromData("alanine_2TMS.mol"));
    // Read without another repaint, so it checks what setMolecule itself leaves in the selection.
    EXPECT_EQ(painter.selectedAtoms().count(2), 1u);
}

TEST(AtomSelection, AtomsWithoutLabelNeverTakePart)
{
    auto mol = hitFixture();
    // With atom 3 as the whole backbone, atom 2 has no label. It is the atom pressed and hovered
    // below.
    mol->setBackbone({3});
    moleculePainter drawing("");
    selectAtomsPainter picking("");
    for (moleculeWidget* widget : std::initializer_list<moleculeWidget*>{&drawing, &picking}) {
        // Both widgets run through the same loop body by base pointer; the class name tells which
        // one failed.
        SCOPED_TRACE(widget->metaObject()->className());
        widget->setMolecule(mol);
        widget->setSelectMode(true);
        viewstest::showAndSettle(*widget, 400, 300);
        viewstest::press(widget, QPointF(200, 150));
        viewstest::move(widget, QPointF(200, 150));
        EXPECT_TRUE(widget->selectedAtoms().empty());
        const QImage image = viewstest::grabImage(*widget);
        EXPECT_LT(outlineShare(image, QRect(185, 135, 30, 30), Ink::Magenta), 0.1);
        // The symbol is still drawn, so the missing outline above is not just the result of an
        // empty picture.
        EXPECT_GT(viewstest::countInk(image, textArea(QPointF(200, 150)), Ink::Magenta), 4);
    }
}

TEST(AtomSelection, SelectionWidgetAlwaysShowsHydrogensAndTheirBonds)
{
    auto alanine = viewstest::molFromData("alanine_2TMS.mol");
    selectAtomsPainter picking("");
    picking.setMolecule(alanine);
    // Asks for hydrogens to be hidden; the checks below expect this widget to draw them all the
    // same.
    picking.setDrawHydrogens(false);
    picking.resize(800, 600);
    const QImage image = viewstest::grabImage(picking);
    const auto& g = *alanine->getGraph();
    for (viewstest::Graph::EdgeIt e(g); e != lemon::INVALID; ++e) {
        // Takes whichever end of the bond is a hydrogen, trying v first. If v is not one, h is u,
        // and the check that follows skips bonds between two heavy atoms.
        const auto h = isHydrogen(*alanine, g.v(e)) ? g.v(e) : g.u(e);
        if (!isHydrogen(*alanine, h))
            continue;
        const QPointF ph = viewstest::screenPosition(*alanine, h, 800, 600);
        EXPECT_GE(viewstest::countInk(image, textArea(ph), Ink::Magenta), 4);
    }
    // The bond C1-H (MOL atoms 1 and 15) runs outside both boxes at 800 x 600.
    const QPointF c = viewstest::screenPosition(*alanine, viewstest::atomWithIndex(*alanine, 0), 800, 600);
    const QPointF h = viewstest::screenPosition(*alanine, viewstest::atomWithIndex(*alanine, 14), 800, 600);
    // One run of ink means a single unbroken line between the two atoms: 0 would be a missing bond
    // and more than 1 a dotted one.
    EXPECT_EQ(inkRunsAlong(image, c, h), 1);
}

} // namespace
