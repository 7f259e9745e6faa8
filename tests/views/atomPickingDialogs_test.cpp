// The atom picking dialogs run modally as the main window runs them: atoms
// are clicked while exec() runs, Ok sends the selection before exec()
// returns (indices ascending for the backbone dialog, index -> label for the
// label dialog), and Cancel, Escape or closing send nothing and leave the
// molecule as it was.

#include "viewsTestSupport.h"

#include "views/moleculePainter.h"
#include "views/pickBackboneAtoms.h"
#include "views/selectAtomsPainter.h"
#include "views/selectLabelInGraphDialogue.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The ASSERT macros return from this helper alone, not from its caller, so the caller has to look
// for a fatal failure itself. An index given twice is pressed twice, which is how a case asks for
// a deselection.
template <typename Painter>
void clickAtoms(QDialog& dialog, const moleculeStructure& mol, const std::vector<int>& atoms)
{
    auto* painter = dialog.findChild<Painter*>();
    ASSERT_NE(painter, nullptr);
    // The click positions are computed from the widget's size, so they only mean something once
    // the dialog's layout has given the drawing its room.
    ASSERT_GT(painter->width(), 100);
    for (int index : atoms) {
        const QPointF p = viewstest::screenPosition(mol, viewstest::atomWithIndex(mol, index), painter->width(),
                                                    painter->height());
        viewstest::press(painter, p);
    }
}

// Clicks the atoms (by index, in the given order) in the dialog's drawing,
// then ends the dialog with `finish`; all while exec() runs. A dialog
// whose drawing cannot be clicked is rejected, so that exec() returns.
template <typename Painter>
void whileRunning(QDialog& dialog, const boost::shared_ptr<moleculeStructure>& mol, std::vector<int> atoms,
                  std::function<void(QDialog&)> finish)
{
    // A zero timer fires on the first turn of an event loop, here the one that exec() starts, so
    // this function must be called before exec(). It has returned by the time the lambda runs,
    // hence the copies of mol, atoms and finish. The dialog is held by reference and must outlive
    // its exec().
    QTimer::singleShot(0, &dialog, [&dialog, mol, atoms, finish] {
        // Lets pending show and layout events take effect before sizes are read and atoms are
        // clicked.
        QApplication::processEvents();
        clickAtoms<Painter>(dialog, *mol, atoms);
        // Without the reject, a failed assertion would leave the modal loop running and the test
        // would hang instead of failing.
        if (testing::Test::HasFatalFailure())
            dialog.reject();
        else
            finish(dialog);
    });
}

// Both lookups are dereferenced directly, so the dialog must hold a button box with the object
// name "buttonBox" and a standard Ok button.
void clickOk(QDialog& d) { d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click(); }
void clickCancel(QDialog& d)
{
    d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
}
// QDialog turns Escape into reject(), and it does the same when a visible dialog is closed, so
// both endings make exec() return Rejected.
void pressEscape(QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }
void closeWindow(QDialog& d) { d.close(); }

// Heavy atoms of alanine 2TMS whose boxes stand apart in the dialog: MOL
// atoms 3 (N), 8 (carboxyl C) and 11 (Si of the ester).
const int kN = 2, kCarboxyl = 7, kEsterSi = 10;

TEST(BackboneDialog, OkSendsTheClickedAtomsAscendingBeforeExecReturns)
{
    auto mol = viewstest::molFromData("alanine_2TMS.mol");
    pickBackboneAtoms dialog(mol, nullptr);
    EXPECT_EQ(dialog.objectName(), "Dialog_selectBackbone");
    EXPECT_EQ(dialog.windowTitle(), "Select Backbone Atoms");

    std::vector<std::vector<int> > sent;
    // The slot reads this flag by reference while exec() runs. A signal delivered only after
    // exec() had returned would find it true and fail.
    bool execReturned = false;
    QObject::connect(&dialog, &pickBackboneAtoms::transmitSelectedAtoms, [&](std::vector<int> atoms) {
        EXPECT_FALSE(execReturned);
        sent.push_back(atoms);
    });
    // The clicks go in descending order (10, 7, 2), so the expected {2, 7, 10} can come neither
    // from click order nor from its absence of sorting going unnoticed.
    whileRunning<selectAtomsPainter>(dialog, mol, {kEsterSi, kCarboxyl, kN}, clickOk);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    execReturned = true;
    // Fatal, because the next line indexes sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<int>{kN, kCarboxyl, kEsterSi}));
}

TEST(BackboneDialog, OkSendsWhatRemainsSelected)
{
    // Each click toggles: 7, 2, 7 switches 7 on, 2 on and 7 off again, leaving {2}. With no
    // clicks, Ok still emits once, with an empty vector.
    const struct {
        const char* name;
        std::vector<int> clicks;
        std::vector<int> expected;
    } cases[] = {
        {"nothing clicked", {}, {}},
        {"clicked twice is deselected", {kCarboxyl, kN, kCarboxyl}, {kN}},
        // Hydrogens are atoms like any other here (MOL atom 19, on N).
        {"a hydrogen", {18, kN}, {kN, 18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, since a dialog keeps its selection between runs and would
        // carry atoms into the next case.
        auto mol = viewstest::molFromData("alanine_2TMS.mol");
        pickBackboneAtoms dialog(mol, nullptr);
        std::vector<std::vector<int> > sent;
        QObject::connect(&dialog, &pickBackboneAtoms::transmitSelectedAtoms,
                         [&](std::vector<int> atoms) { sent.push_back(atoms); });
        whileRunning<selectAtomsPainter>(dialog, mol, c.clicks, clickOk);
        dialog.exec();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.expected);
    }
}

TEST(BackboneDialog, CancelEscapeAndCloseSendNothingAndLeaveTheMolecule)
{
    const std::pair<const char*, void (*)(QDialog&)> endings[] = {
        {"Cancel", clickCancel}, {"Escape", pressEscape}, {"close", closeWindow}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.first);
        auto mol = viewstest::molFromData("alanine_2TMS.mol");
        // A copy of the bits, not of the pointer; otherwise the last check would compare the
        // molecule's backbone with itself.
        const boost::dynamic_bitset<> backbone = *mol->getBackboneAtoms();
        pickBackboneAtoms dialog(mol, nullptr);
        int emitted = 0;
        QObject::connect(&dialog, &pickBackboneAtoms::transmitSelectedAtoms, [&](std::vector<int>) { ++emitted; });
        // Two atoms are selected first, so that there is something to discard when the dialog
        // ends.
        whileRunning<selectAtomsPainter>(dialog, mol, {kN, kCarboxyl}, ending.second);
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(emitted, 0);
        EXPECT_EQ(*mol->getBackboneAtoms(), backbone);
    }
}

TEST(BackboneDialog, SelectionPersistsWhenTheDialogIsShownAgain)
{
    auto mol = viewstest::molFromData("alanine_2TMS.mol");
    pickBackboneAtoms dialog(mol, nullptr);
    std::vector<std::vector<int> > sent;
    QObject::connect(&dialog, &pickBackboneAtoms::transmitSelectedAtoms,
                     [&](std::vector<int> atoms) { sent.push_back(atoms); });
    whileRunning<selectAtomsPainter>(dialog, mol, {kN}, clickOk);
    dialog.exec();
    // The timer is single-shot, so each exec() needs its own call. Only atom 10 is clicked now;
    // atom 2 in the result must come from the first run. Clicking atom 2 again would deselect it.
    whileRunning<selectAtomsPainter>(dialog, mol, {kEsterSi}, clickOk);
    dialog.exec();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (std::vector<int>{kN, kEsterSi}));
}

TEST(LabelDialog, OkSendsLabelledHeavyAtomsAndIgnoresHydrogens)
{
    auto mol = viewstest::molFromData("alanine_2TMS.mol");
    selectLabelInGraphDialogue dialog(mol, nullptr);
    EXPECT_EQ(dialog.objectName(), "Dialog_selectLabel");
    EXPECT_EQ(dialog.windowTitle(), "Dialog");

    std::vector<std::map<int, std::string> > sent;
    bool execReturned = false;
    QObject::connect(&dialog, &selectLabelInGraphDialogue::signalSelectedAtoms,
                     [&](std::map<int, std::string> atoms) {
                         EXPECT_FALSE(execReturned);
                         sent.push_back(atoms);
                     });
    // This dialog draws with moleculePainter, not selectAtomsPainter. Of the clicks 10, 18 and 2,
    // the hydrogen 18 is dropped and two entries remain. The map sorts by key, so click order
    // cannot show in the result.
    whileRunning<moleculePainter>(dialog, mol, {kEsterSi, 18, kN}, clickOk);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    execReturned = true;
    const auto label = [&](int i) { return (*mol->getAtomLabels())[viewstest::atomWithIndex(*mol, i)]; };
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::map<int, std::string>{{kN, label(kN)}, {kEsterSi, label(kEsterSi)}}));
    // The expected map takes its labels from the molecule itself, so this literal pins down one of
    // them independently.
    EXPECT_EQ(label(kN), "N1");
}

TEST(LabelDialog, CancelSendsNothing)
{
    auto mol = viewstest::molFromData("alanine_2TMS.mol");
    selectLabelInGraphDialogue dialog(mol, nullptr);
    int emitted = 0;
    QObject::connect(&dialog, &selectLabelInGraphDialogue::signalSelectedAtoms,
                     [&](std::map<int, std::string>) { ++emitted; });
    whileRunning<moleculePainter>(dialog, mol, {kN}, pressEscape);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // The same dialog runs a second time, and one counter spans both runs, so neither ending may
    // emit.
    whileRunning<moleculePainter>(dialog, mol, {kN}, clickCancel);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(emitted, 0);
}

} // namespace
