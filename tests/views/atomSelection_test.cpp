// Selection by clicking: the hit test of the atom boxes, toggling,
// overlapping boxes and hover boxes of the drawing widget in selection mode. Presses go through sendEvent to shown
// widgets, as a window system delivers them.

#include "viewsTestSupport.h"

#include "views/moleculePainter.h"

#include <map>
#include <memory>
#include <string>

namespace {

using viewstest::Ink;
using viewstest::outlineShare;

// At 400 x 300 with K = 4: screen x = 50 x + 200, y = 150 - 37.5 y.
// Atoms: two anchors that fix K (0, 1), the test atom at (200, 150) (2) with
// a partner (3), two atoms whose boxes overlap at (100, 90) and (105, 90)
// (4, 5), and a hydrogen at (280, 210) (6) on a chlorine (7).
boost::shared_ptr<moleculeStructure> hitFixture()
{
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

typedef testing::Types<moleculePainter> Painters;
TYPED_TEST_SUITE(AtomSelection, Painters);

TYPED_TEST(AtomSelection, PressesSelectFromLeftPlusOneToLeftPlusThirty)
{
    // Box of atom 2: left 185, top 135.
    const struct {
        int dx, dy;
        bool hits;
    } cases[] = {{1, 1, true},   {30, 30, true},  {30, 1, true},   {1, 30, true},  {15, 15, true},
                 {0, 0, false},  {31, 31, false}, {0, 15, false},  {15, 0, false}, {31, 15, false},
                 {15, 31, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at left+" << c.dx << ", top+" << c.dy);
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

    viewstest::press(&this->painter, QPointF(103, 90));
    EXPECT_EQ(this->painter.selectedAtoms(), this->only({4, 5}));
    viewstest::press(&this->painter, QPointF(280, 150));
    EXPECT_EQ(this->painter.selectedAtoms(), this->only({3, 4, 5}));
}

TYPED_TEST(AtomSelection, HoveredAndSelectedAtomsAreBoxed)
{
    const QRect box(185, 135, 30, 30);
    EXPECT_LT(outlineShare(viewstest::grabImage(this->painter), box, Ink::Magenta), 0.1);
    viewstest::move(&this->painter, QPointF(200, 150));
    EXPECT_GT(outlineShare(viewstest::grabImage(this->painter), box, Ink::Magenta), 0.9);
    viewstest::press(&this->painter, QPointF(200, 150));
    viewstest::move(&this->painter, QPointF(10, 10));
    EXPECT_GT(outlineShare(viewstest::grabImage(this->painter), box, Ink::Magenta), 0.9);
}

TEST(AtomSelection, PressBeforeSelectionModeIsAppliedByItsFirstDrawing)
{
    auto mol = hitFixture();
    moleculePainter painter("");
    painter.setMolecule(mol);
    viewstest::showAndSettle(painter, 400, 300);
    viewstest::press(&painter, QPointF(200, 150));
    painter.repaint();
    EXPECT_TRUE(painter.selectedAtoms().empty());
    painter.setSelectMode(true);
    painter.repaint();
    EXPECT_EQ(painter.selectedAtoms().size(), 1u);
    EXPECT_EQ(painter.selectedAtoms().count(2), 1u);
    // Selections are kept across a new molecule.
    painter.setMolecule(viewstest::molFromData("alanine_2TMS.mol"));
    EXPECT_EQ(painter.selectedAtoms().count(2), 1u);
}

} // namespace
