// The labelled-spectrum wizard as the main window uses it: its pages and
// forms, the path of page 1 (chosen in the file dialog, sent at once; typed,
// sent on leaving the page), the tracer atoms of page 2 (picked in the atom
// dialog, or the silyl methyl hydrogens for "MSTFA-d9") and the order of the
// Finish signals: the flag before the atoms.

#include "viewsTestSupport.h"

#include "app/appTestSupport.h"
#include "views/addLableWizard.h"
#include "views/pickBackboneAtoms.h"
#include "views/selectAtomsPainter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <string>
#include <vector>

namespace {

// Everything the wizard sent, in order: "path:<p>", "flag:<0|1>",
// "atoms:<i,j,...>".
struct Sent {
    // One list for the three signals, because separate lists could not show which signal came
    // first.
    std::vector<std::string> events;
    // The same atom lists as numbers, for comparison with what the molecule returns.
    std::vector<std::vector<int> > atoms;

    // Must be built before the wizard is driven, or earlier signals are missed. The connections
    // hold this object's address, so it must not be copied or moved while the wizard can still
    // send.
    explicit Sent(addLableWizard& wizard)
    {
        QObject::connect(&wizard, &addLableWizard::transmitLabledSpectrum,
                         [this](QString p) { events.push_back("path:" + p.toStdString()); });
        QObject::connect(&wizard, &addLableWizard::transmitTracerMatchesMolecule,
                         [this](bool f) { events.push_back(f ? "flag:1" : "flag:0"); });
        QObject::connect(&wizard, &addLableWizard::transmitSelectedAtoms, [this](std::vector<int> a) {
            std::string text = "atoms:";
            // The separator goes before each atom but the first: {2, 7} becomes "atoms:2,7", and
            // an empty list leaves "atoms:", so sending no atoms still shows as an event.
            for (std::size_t k = 0; k < a.size(); ++k)
                text += (k ? "," : "") + std::to_string(a[k]);
            events.push_back(text);
            atoms.push_back(a);
        });
    }
};

boost::shared_ptr<moleculeStructure> alanine() { return viewstest::molFromData("alanine_2TMS.mol"); }

QString example(const char* name) { return QString::fromUtf8(EXAMPLES_DIR) + "/" + name; }

// Answers the next open-file dialog with `path`, or cancels it when empty.
apptest::ModalAnswer<QFileDialog> answerFileDialog(const QString& path)
{
    // The path is captured by value, since the function has returned by the time the dialog opens.
    return apptest::ModalAnswer<QFileDialog>([path](QFileDialog* dialog) {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // QFileDialog's accept() is protected, so it is invoked by name as a slot.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Goes forward only; from a later page the final assertion fails. It calls next() directly and not
// through the button, so it can pass page 1 while the empty path keeps that button disabled.
void goTo(addLableWizard& wizard, int page)
{
    wizard.show();
    QApplication::processEvents();
    while (wizard.currentId() < page)
        wizard.next();
    ASSERT_EQ(wizard.currentId(), page);
}

QLineEdit* pathEdit(addLableWizard& wizard)
{
    return apptest::child<QLineEdit>(wizard.page(addLableWizard::LoadLabeledSpectrumPageId), "lineEdit");
}

void choosePath(addLableWizard& wizard, const QString& path)
{
    // The answer has to be waiting before the click, because a modal dialog holds up the click
    // until it is closed.
    auto answer = answerFileDialog(path);
    QPushButton* button = apptest::child<QPushButton>(wizard.page(addLableWizard::LoadLabeledSpectrumPageId),
                                                      "pushButton_loadSpec");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(answer.answered());
}

TEST(LabelWizard, PagesAndFormsAsTheUserSeesThem)
{
    addLableWizard wizard(nullptr, Qt::WindowFlags(), alanine());
    EXPECT_EQ(wizard.windowTitle(), "Add labled spectrum Wizard");
    EXPECT_EQ(wizard.size(), QSize(600, 400));
    EXPECT_EQ(wizard.pageIds(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(wizard.page(0)->title(), "Introduction");
    EXPECT_EQ(wizard.page(1)->title(), "Load labled spectrum");
    EXPECT_EQ(wizard.page(2)->title(), "Select tracer origin");
    EXPECT_EQ(wizard.page(2)->subTitle(), "Select the origin of the used tracer");
    QLabel* intro = wizard.page(0)->findChild<QLabel*>();
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->text(), "This wizard will help you to add a labled spectrum to your analysis ");
    EXPECT_TRUE(intro->wordWrap());

    QWizardPage* origin = wizard.page(2);
    EXPECT_TRUE(apptest::child<QRadioButton>(origin, "radioButton_same")->isChecked());
    EXPECT_FALSE(apptest::child<QRadioButton>(origin, "radioButton_different")->isChecked());
    EXPECT_EQ(apptest::child<QPushButton>(origin, "pushButton_select")->text(), "Select labled atoms");
    // The field can't be typed in; it only shows the labels of atoms picked in the dialog.
    EXPECT_TRUE(apptest::child<QLineEdit>(origin, "lineEdit_same")->isReadOnly());
    EXPECT_TRUE(apptest::child<QLineEdit>(origin, "lineEdit_same")->text().isEmpty());
    QComboBox* reagents = apptest::child<QComboBox>(origin, "comboBox");
    ASSERT_EQ(reagents->count(), 1);
    EXPECT_EQ(reagents->currentText(), "MSTFA-d9");
    // The entry carries no data of its own, so its text is all that identifies the reagent.
    EXPECT_FALSE(reagents->itemData(0).isValid());
    EXPECT_EQ(apptest::child<QRadioButton>(origin, "radioButton_different")->text(),
              "Tracer does not matche molecule:");
}

TEST(LabelWizard, FormsFitTheirPagesAndStayUnderTheTitle)
{
    addLableWizard wizard(nullptr, Qt::WindowFlags(), alanine());
    for (QSize size : {QSize(600, 400), QSize(900, 500)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        wizard.resize(size);
        for (int id : {addLableWizard::LoadLabeledSpectrumPageId, addLableWizard::IsotopeOriginPageId}) {
            goTo(wizard, id);
            QApplication::processEvents();
            QWizardPage* page = wizard.page(id);
            for (QWidget* w : page->findChildren<QWidget*>()) {
                // Hidden widgets have no place on the page to check, and widgets without an object
                // name are not the forms' named fields.
                if (!w->isVisible() || w->objectName().isEmpty())
                    continue;
                // A widget's own geometry is relative to its direct parent. Mapping to the page
                // makes nested widgets comparable with the page's rectangle.
                const QRect area(w->mapTo(page, QPoint(0, 0)), w->size());
                EXPECT_TRUE(page->rect().contains(area)) << w->objectName().toStdString();
            }
        }
        // The path row runs across the page, right below the title.
        QLineEdit* path = pathEdit(wizard);
        QPushButton* browse = apptest::child<QPushButton>(wizard.page(addLableWizard::LoadLabeledSpectrumPageId),
                                                          "pushButton_loadSpec");
        // The loop ended on page 2, and the path row is measured on page 1 while that page is
        // shown.
        wizard.back();
        QApplication::processEvents();
        // At 600 x 400 the field must start above y = 133 and the button must end beyond x = 450;
        // at 900 x 500 the limits are 166 and 675.
        EXPECT_LT(path->mapTo(&wizard, QPoint(0, 0)).y(), wizard.height() / 3);
        EXPECT_GT(browse->mapTo(&wizard, QPoint(browse->width(), 0)).x(), wizard.width() * 3 / 4);
        // Back to the first page for the next size, as goTo cannot go backwards.
        wizard.restart();
    }
}

TEST(LabelWizard, NextStaysOffOnPageOneUntilAPathIsThere)
{
    addLableWizard wizard(nullptr, Qt::WindowFlags(), alanine());
    goTo(wizard, 1);
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    // setText() emits textChanged but not textEdited, so the button has to follow changes made by
    // the program too, in both directions.
    pathEdit(wizard)->setText("/some/file.csv");
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());
    pathEdit(wizard)->clear();
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
}

TEST(LabelWizard, ChosenPathsAreSentAtOnceInOrderAndACancelledDialogSendsNothing)
{
    addLableWizard wizard(nullptr, Qt::WindowFlags(), alanine());
    Sent sent(wizard);
    goTo(wizard, 1);
    const QString first = example("fumaric_acid_13C4_2TMS.csv");
    const QString second = example("fumaric_acid_2TMS.csv");
    choosePath(wizard, first);
    choosePath(wizard, second);
    EXPECT_EQ(sent.events, (std::vector<std::string>{"path:" + first.toStdString(), "path:" + second.toStdString()}));
    // An empty path makes the helper cancel the dialog. The earlier choice must stay in the field,
    // and no empty path may go out.
    choosePath(wizard, QString());
    EXPECT_EQ(sent.events.size(), 2u);
    EXPECT_EQ(pathEdit(wizard)->text(), second);

    // Leaving the page does not send the chosen path a second time.
    wizard.next();
    EXPECT_EQ(wizard.currentId(), 2);
    EXPECT_EQ(sent.events.size(), 2u);
}

TEST(LabelWizard, ATypedPathIsSentWhenThePageIsLeft)
{
    addLableWizard wizard(nullptr, Qt::WindowFlags(), alanine());
    Sent sent(wizard);
    goTo(wizard, 1);
    pathEdit(wizard)->setText("/data/typed 13C.csv");
    // Filling the field alone sends nothing; otherwise a half-typed path would go out.
    EXPECT_TRUE(sent.events.empty());
    wizard.next();
    EXPECT_EQ(sent.events, (std::vector<std::string>{"path:/data/typed 13C.csv"}));
    // Back, the same path again: nothing new; an edited one goes out.
    wizard.back();
    wizard.next();
    // The path was sent on the first leaving, so the page has to remember what it last sent and
    // compare.
    EXPECT_EQ(sent.events.size(), 1u);
    wizard.back();
    pathEdit(wizard)->setText("/data/other.csv");
    wizard.next();
    EXPECT_EQ(sent.events.back(), "path:/data/other.csv");
}

TEST(LabelWizard, AtomsPickedInTheDrawingShowTheirLabelsAndFinishSendsFlagThenAtoms)
{
    // Kept in a variable because the test needs the same molecule later, for the atoms' screen
    // positions and labels.
    auto mol = alanine();
    addLableWizard wizard(nullptr, Qt::WindowFlags(), mol);
    Sent sent(wizard);
    goTo(wizard, 1);
    pathEdit(wizard)->setText("/data/labelled.csv");
    wizard.next();
    ASSERT_EQ(wizard.currentId(), 2);

    // MOL atoms 3 (N) and 8 (carboxyl C), clicked in the running dialog.
    const std::vector<int> clicked = {7, 2};
    apptest::ModalAnswer<pickBackboneAtoms> answer([&](pickBackboneAtoms* dialog) {
        auto* painter = dialog->findChild<selectAtomsPainter*>();
        // An ASSERT would return from the lambda at once and leave the dialog open, so the failure
        // is recorded first and the dialog closed by hand.
        EXPECT_NE(painter, nullptr);
        if (!painter) {
            dialog->reject();  // so that the dialog's exec() returns
            return;
        }
        // Positions depend on the painter's size, so they are worked out here, in the open dialog,
        // and not beforehand.
        for (int index : clicked)
            viewstest::press(painter, viewstest::screenPosition(*mol, viewstest::atomWithIndex(*mol, index),
                                                                painter->width(), painter->height()));
        apptest::press(dialog, QDialogButtonBox::Ok);
    });
    QTest::mouseClick(apptest::child<QPushButton>(wizard.page(2), "pushButton_select"), Qt::LeftButton);
    ASSERT_TRUE(answer.answered());

    // Labels in graph node order (descending index): the carboxyl carbon
    // C3 before N1, both read from the molecule.
    const auto label = [&](int index) { return (*mol->getAtomLabels())[viewstest::atomWithIndex(*mol, index)]; };
    // The labels are joined without a separator, giving "C3N1".
    EXPECT_EQ(apptest::child<QLineEdit>(wizard.page(2), "lineEdit_same")->text().toStdString(),
              label(7) + label(2));
    EXPECT_EQ(label(2), "N1");

    wizard.button(QWizard::FinishButton)->click();
    // Indices count from zero, so MOL atoms 3 and 8 are 2 and 7. They go out in ascending order,
    // though they were clicked as 7, 2 and their labels read the other way round.
    EXPECT_EQ(sent.events, (std::vector<std::string>{"path:/data/labelled.csv", "flag:1", "atoms:2,7"}));
}

TEST(LabelWizard, FinishWithoutConfirmedAtomsSendsTrueAndNoAtoms)
{
    addLableWizard wizard(nullptr, Qt::WindowFlags(), alanine());
    Sent sent(wizard);
    // The wizard is finished without being shown. No page is left, so no path goes out, but the
    // preselected "same" choice still sends its flag and an empty atom list follows.
    wizard.accept();
    EXPECT_EQ(sent.events, (std::vector<std::string>{"flag:1", "atoms:"}));
}

TEST(LabelWizard, AReagentTracerTakesTheSilylMethylHydrogens)
{
    // The hydrogen counts are written out by hand, so that the test does not rest only on the
    // molecule function that it compares the result with.
    const struct {
        const char* name;
        boost::shared_ptr<moleculeStructure> mol;
        std::size_t hydrogens;
    } cases[] = {
        // Two TMS groups: six methyl carbons with three hydrogens each.
        {"alanine 2TMS", alanine(), 18},
        // Ethanol, no silicon.
        {"ethanol", viewstest::fromLists({{"C", {0, 0}}, {"C", {1, 0}}, {"O", {2, 0}}}, {{{1, 2}, 1}, {{2, 3}, 1}}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addLableWizard wizard(nullptr, Qt::WindowFlags(), c.mol);
        Sent sent(wizard);
        // Atoms confirmed earlier do not count for a reagent tracer.
        emit wizard.page(2)->findChild<pickBackboneAtoms*>()->transmitSelectedAtoms({0, 1});
        apptest::child<QRadioButton>(wizard.page(2), "radioButton_different")->click();
        wizard.accept();
        // One flag from clicking the radio button, then the flag and the atoms from finishing.
        ASSERT_EQ(sent.events.size(), 3u);
        EXPECT_EQ(sent.events[0], "flag:0");
        EXPECT_EQ(sent.events[1], "flag:0");
        ASSERT_EQ(sent.atoms.size(), 1u);
        EXPECT_EQ(sent.atoms[0], c.mol->silylMethylHydrogens());
        EXPECT_EQ(sent.atoms[0].size(), c.hydrogens);
        // For ethanol the list is empty and the loop does nothing; the size check above covers
        // that case.
        for (int index : sent.atoms[0]) {
            // The sent numbers are atom indices, while the symbols are looked up by graph node,
            // hence the conversion.
            const auto n = viewstest::atomWithIndex(*c.mol, index);
            EXPECT_EQ((*c.mol->getAtomSymbols())[n], "H");
        }
    }
}

TEST(LabelWizard, AtomsWithoutLabelsAreSentThoughTheyShowNoText)
{
    auto mol = alanine();
    // Only the nitrogen is a backbone atom: the carbons carry no labels.
    mol->setBackbone({2});
    addLableWizard wizard(nullptr, Qt::WindowFlags(), mol);
    Sent sent(wizard);
    // Raises the dialog's signal directly, without opening it. The wizard must keep the indices
    // themselves, since the empty text could not give them back.
    emit wizard.page(2)->findChild<pickBackboneAtoms*>()->transmitSelectedAtoms({0, 1});
    EXPECT_TRUE(apptest::child<QLineEdit>(wizard.page(2), "lineEdit_same")->text().isEmpty());
    wizard.accept();
    EXPECT_EQ(sent.events, (std::vector<std::string>{"flag:1", "atoms:0,1"}));
}

TEST(LabelWizard, EveryRadioClickSendsItsFlagAndCancelSendsNoAtoms)
{
    addLableWizard wizard(nullptr, Qt::WindowFlags(), alanine());
    Sent sent(wizard);
    goTo(wizard, 1);
    pathEdit(wizard)->setText("/x.csv");
    wizard.next();
    QRadioButton* same = apptest::child<QRadioButton>(wizard.page(2), "radioButton_same");
    QRadioButton* different = apptest::child<QRadioButton>(wizard.page(2), "radioButton_different");
    // This button is already checked, so the click changes no state and would emit no toggled
    // signal. The flag expected for it, and for the second click on the other button, has to come
    // from the click itself.
    same->click();
    different->click();
    different->click();
    same->click();
    wizard.reject();
    // The path comes from leaving page 1 and the four flags from the four clicks. Cancelling adds
    // neither a final flag nor an atom list.
    EXPECT_EQ(sent.events,
              (std::vector<std::string>{"path:/x.csv", "flag:1", "flag:0", "flag:0", "flag:1"}));
    EXPECT_FALSE(wizard.isVisible());
}

} // namespace
