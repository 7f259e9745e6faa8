// The compound information panel, the library hit dialog and the settings
// dialog: what their signals carry, the fragment list and target mass, the
// sorted result table and the cut-size box.

#include "appTestSupport.h"

#include "app/compoundInfo.h"
#include "app/nistDialog.h"
#include "app/settingsdialogue.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

namespace {

using apptest::child;
using apptest::ModalAnswer;
using apptest::press;

// Builds a result list with one entry per id, in the order given, and a name made from the id, so
// 11 gives "compound 11". Every call makes new objects, so two lists given to one dialog share no
// entries.
nistResultList hits(std::initializer_list<int> ids)
{
    // nistResultList is itself a pointer type, so the container behind it has to be created before
    // an entry can be pushed.
    nistResultList list(new nistResultList::element_type());
    for (int id : ids) {
        auto hit = boost::make_shared<nistResult>();
        *hit->name = "compound " + std::to_string(id);
        hit->compId = id;
        list->push_back(hit);
    }
    return list;
}

// One dialog object is filled and run three times: Ok on the preselected row, Ok on another row,
// then Cancel. The spy is emptied after each accepted run, so each later count belongs to a single
// run.
TEST(NistDialog, OkEmitsTheCurrentRowsIdAfterClosingCancelNothing)
{
    nistDialog dialog;
    QSignalSpy spy(&dialog, &nistDialog::newIDFromNist);
    bool hiddenWhenEmitted = false;
    // The lambda runs inside the emission itself and so records the visibility at that moment.
    // Checking after exec() would prove nothing, because the dialog is hidden by then whatever the
    // order was.
    QObject::connect(&dialog, &nistDialog::newIDFromNist, [&]() { hiddenWhenEmitted = !dialog.isVisible(); });
    dialog.setResults(hits({11, 22, 33}));
    QTableView* table = child<QTableView>(&dialog, "tableView_result");
    ASSERT_NE(table, nullptr);
    // Filling the table makes row 0 both current and selected, so Ok works without a click
    // beforehand.
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_EQ(dialog.windowTitle(), "Library Search Result");

    // The answer has to be armed before exec(), which blocks in its own event loop until something
    // closes the dialog.
    ModalAnswer<> ok([](QWidget* w) { press(w, QDialogButtonBox::Ok); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 11);
    EXPECT_TRUE(hiddenWhenEmitted);

    dialog.setResults(hits({11, 22, 33}));
    ModalAnswer<> second([table](QWidget* w) {
        // Row 1 of 11, 22, 33 carries the id 22, which shows that the id follows the selection and
        // is not fixed to the first row.
        table->selectRow(1);
        press(w, QDialogButtonBox::Ok);
    });
    dialog.exec();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 22);

    ModalAnswer<> cancel([](QWidget* w) { press(w, QDialogButtonBox::Cancel); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(spy.count(), 0);
}

// Columns as wide as their header texts (" Retention Index" lost its first
// letters) and as their cells.
TEST(NistDialog, ColumnsShowTheirWholeHeadersAndCells)
{
    // The single hit gets a long synonym text and a retention time with four decimals, so that
    // some cells are wider than their headers while others are narrower.
    nistDialog dialog;
    nistResultList list = hits({7});
    *list->front()->formula = "C12H14N4O2S";
    *list->front()->synonyms = "Sulfadimidine;4-Amino-N-(4,6-dimethyl-2-pyrimidinyl)benzenesulfonamide";
    list->front()->rt = 1234.5678;
    list->front()->ri = 2170;
    dialog.setResults(list);
    QTableView* table = child<QTableView>(&dialog, "tableView_result");
    ASSERT_NE(table, nullptr);
    QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(table->columnWidth(c), header->sectionSizeHint(c)) << text.toStdString();
        // QTableView makes sizeHintForColumn() protected while its base class has it public, hence
        // the cast. The call is virtual and still reaches the table's own version.
        EXPECT_GE(table->columnWidth(c), static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c))
            << text.toStdString();
    }
}

// Covers both ways the cut size can change: through setCutSize(), which must stay silent, and
// through the box, which must signal at once without waiting for Ok.
TEST(SettingsDialog, CutSizeEntriesPassOnAtOnceAndStoredSizeShowsWithoutSignal)
{
    settingsdialogue dialog;
    QComboBox* box = child<QComboBox>(&dialog, "comboBox_cutSize");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Text and item data hold the same number: index 0 is 3, index 1 is 4 and index 2 is 5.
        EXPECT_EQ(box->itemText(i), QString::number(i + 3));
        EXPECT_EQ(box->itemData(i), QVariant(i + 3));
    }
    EXPECT_EQ(box->currentText(), "3");

    QSignalSpy cut(&dialog, &settingsdialogue::maxCutsizeChanged);
    QSignalSpy path(&dialog, &settingsdialogue::libPathButtonClicked);
    dialog.setCutSize(4);
    EXPECT_EQ(box->currentText(), "4");
    // 9 is above the largest entry, so the box shows its last one, 5.
    dialog.setCutSize(9);
    EXPECT_EQ(box->currentText(), "5");
    EXPECT_EQ(cut.count(), 0);

    // Changed while open, then Cancel: the change has gone out already.
    ModalAnswer<> cancel([box](QWidget* w) {
        // The box stands at index 2 after the 9, so this first call is a real change to "4". The
        // repeated call changes nothing and must send no second signal, which is why one is
        // expected below.
        box->setCurrentIndex(1);
        box->setCurrentIndex(1);
        press(w, QDialogButtonBox::Cancel);
    });
    dialog.exec();
    ASSERT_EQ(cut.count(), 1);
    EXPECT_EQ(cut.takeFirst().at(0).toString(), "4");

    QPushButton* dots = child<QPushButton>(&dialog, "pushButton_libraryPath");
    QLineEdit* line = child<QLineEdit>(&dialog, "lineEdit_libraryPath");
    // Text is in the line before the clicks, yet each click on the button sends its signal and
    // nothing more is needed from the dialog. The line is then overwritten by
    // setLibraryPathText().
    line->setText("typed text is never read");
    dots->click();
    dots->click();
    EXPECT_EQ(path.count(), 2);
    dialog.setLibraryPathText("/data/sqlitelib.lbr");
    EXPECT_EQ(line->text(), "/data/sqlitelib.lbr");
}

// Makes one fragment cluster per m/z, each with a single peak of abundance 100, and keeps the
// order of the arguments.
std::list<reducedFragment> clusters(std::initializer_list<float> mzs)
{
    std::list<reducedFragment> list;
    for (float mz : mzs)
        list.emplace_back(std::list<std::pair<float, int> >{{mz, 100}});
    return list;
}

// The target mass is the current entry rounded to a whole number, and 0 while the list is empty.
TEST(CompoundInfo, FragmentListAndTargetMass)
{
    compoundInfo panel("Compound Info");
    QComboBox* box = child<QComboBox>(&panel, "comboBox_fragmentList");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(panel.getTargetMass(), 0);

    panel.setFragmentList(clusters({147, 73}));
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "147");
    EXPECT_EQ(box->itemText(1), "73");
    EXPECT_EQ(panel.getTargetMass(), 147);
    box->setCurrentIndex(1);
    EXPECT_EQ(panel.getTargetMass(), 73);

    // Index 1 was current before this call, and the mass is 74 after it, so a new list starts at
    // its first entry again. 73.5 rounds up to 74, 73.4 down to 73.
    panel.setFragmentList(clusters({73.5f, 73.4f, 73.1f}));
    EXPECT_EQ(panel.getTargetMass(), 74);
    box->setCurrentIndex(1);
    EXPECT_EQ(panel.getTargetMass(), 73);
    // Entries show the float with nine significant digits. 73.1 has no exact float, and the
    // nearest one reads 73.0999985.
    EXPECT_EQ(box->itemText(2), "73.0999985");

    panel.setFragmentList({});
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(panel.getTargetMass(), 0);
}

// The box is first shown empty; entries of nine digits that come later show
// whole (in a panel as wide as the window gives it).
TEST(CompoundInfo, FragmentEntriesShowWhole)
{
    compoundInfo panel("Compound Info");
    panel.resize(600, 300);
    panel.show();
    QComboBox* box = child<QComboBox>(&panel, "comboBox_fragmentList");
    ASSERT_NE(box, nullptr);
    // Lets the pending layout and paint events run while the box is still empty, so that its size
    // is settled before the long entries arrive.
    QTest::qWait(0);
    panel.setFragmentList(clusters({245.05f, 73.1f}));
    QTest::qWait(0);
    for (int i = 0; i < box->count(); ++i) {
        box->setCurrentIndex(i);
        // The style option is filled by hand because the box's own initStyleOption() is protected.
        // The style then gives the edit field, the part left for text beside the arrow and frame,
        // and the text has to fit into that.
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.currentText = box->currentText();
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()))
            << box->currentText().toStdString();
    }
}

// Search mode 1 is by name and 2 is by formula. The radio buttons decide the mode, not the field
// in which Return was pressed.
TEST(CompoundInfo, ReturnInEitherFieldSearchesInTheCheckedMode)
{
    compoundInfo panel("Compound Info");
    QSignalSpy search(&panel, &compoundInfo::searchLibraryClicked);
    QSignalSpy calc(&panel, &compoundInfo::calcButtonClicked);
    QLineEdit* formula = child<QLineEdit>(&panel, "lineEdit_formula");
    QLineEdit* name = child<QLineEdit>(&panel, "lineEdit_name");
    EXPECT_EQ(panel.getSearchMode(), 1);
    formula->setText("C7H8");
    // Return in the formula field starts a search although the name button is checked, and the
    // mode stays 1.
    QTest::keyClick(formula, Qt::Key_Return);
    EXPECT_EQ(search.count(), 1);
    EXPECT_EQ(panel.getSearchMode(), 1);
    EXPECT_EQ(panel.getFormula(), "C7H8");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(search.count(), 2);

    child<QRadioButton>(&panel, "radioButton_formula")->setChecked(true);
    EXPECT_EQ(panel.getSearchMode(), 2);
    EXPECT_FALSE(child<QRadioButton>(&panel, "radioButton_name")->isChecked());
    child<QToolButton>(&panel, "toolButton_StartLibrarySearch")->click();
    EXPECT_EQ(search.count(), 3);
    child<QToolButton>(&panel, "toolButton_StartCalculation")->click();
    EXPECT_EQ(calc.count(), 1);
}

TEST(CompoundInfo, ResultTableStartsBestFirstKeepsTheUsersSortAndClicksGiveTheClickedRow)
{
    // QSignalSpy stores the signal's arguments as QVariants, so the type has to be registered
    // before the spy is made.
    qRegisterMetaType<resultFragment>();
    compoundInfo panel("Compound Info");
    panel.resize(700, 400);
    panel.show();
    panel.setCurrentIndex(1);
    QTableView* table = child<QTableView>(&panel, "tableView_result");
    ASSERT_NE(table, nullptr);

    auto list = boost::make_shared<std::vector<resultFragment> >();
    const char* formulas[] = {"C2H5", "C9H9", "C1H3"};
    // By score the rows read C1H3, C9H9, C2H5, by formula C1H3, C2H5, C9H9, and as given C2H5,
    // C9H9, C1H3. Row 1 therefore tells the two sorted orders apart.
    const double scores[] = {0.9, 0.95, 0.99};
    for (int i = 0; i < 3; ++i) {
        resultFragment r;
        *r.formula = formulas[i];
        r.score = scores[i];
        list->push_back(r);
    }
    panel.setResults(list);
    QAbstractItemModel* shown = table->model();
    EXPECT_EQ(shown->data(shown->index(0, 0)).toString(), "C1H3");
    EXPECT_EQ(shown->data(shown->index(2, 0)).toString(), "C2H5");

    // The user sorts by "Formula"; a new list keeps that order.
    table->sortByColumn(0, Qt::AscendingOrder);
    // `shown` is used on after this call, so the view has to keep the same model when new results
    // come in.
    panel.setResults(boost::make_shared<std::vector<resultFragment> >(*list));
    EXPECT_EQ(shown->data(shown->index(0, 0)).toString(), "C1H3");
    EXPECT_EQ(shown->data(shown->index(1, 0)).toString(), "C2H5");
    EXPECT_EQ(shown->data(shown->index(2, 0)).toString(), "C9H9");

    QSignalSpy spy(&panel, &compoundInfo::resultSelected);
    QTest::qWait(0);
    // visualRect() answers in viewport coordinates, so the click is sent to the viewport and not
    // to the table. The wait before it lets the rows get their final places.
    const QRect cell = table->visualRect(shown->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_EQ(spy.count(), 1);
    // The clicked view row 1 is C2H5, while index 1 of the list is C9H9. The row has to be
    // translated back through the sorting before the fragment is sent.
    EXPECT_EQ(*spy.at(0).at(0).value<resultFragment>().formula, "C2H5");
    EXPECT_EQ(panel.getResults()->size(), 3u);
}

TEST(CompoundInfo, ALongBackboneLeavesTheOtherResultColumnsInView)
{
    compoundInfo panel("Compound Info");
    panel.resize(700, 400);
    panel.show();
    panel.setCurrentIndex(1);
    QTableView* table = child<QTableView>(&panel, "tableView_result");
    ASSERT_NE(table, nullptr);

    // Every atom of alanine 2TMS labelled, as before a backbone is chosen.
    std::string everyAtom;
    for (int i = 1; i <= 23; ++i)
        everyAtom += "H" + std::to_string(i);
    everyAtom += "C1C2C3C4C5C6C7C8C9N1O1O2Si1Si2";
    // One default-made fragment is enough here, as column widths depend on the texts and not on
    // the number of rows.
    auto list = boost::make_shared<std::vector<resultFragment> >(1);
    *list->front().formula = "C5H14N1Si1";
    list->front().backboneAtoms = everyAtom;
    list->front().cutSize = "1";
    panel.setResults(list);
    QTest::qWait(0);

    // The column keeps the width of its header or of 24 characters, not the
    // more than 600 pixels of the whole list.
    const int full = table->fontMetrics().horizontalAdvance(QString::fromStdString(everyAtom));
    const int readable = std::max(table->horizontalHeader()->sectionSizeHint(2),
                                  table->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('C'))));
    // A condition for the next check: if the whole list were no wider than the limit, an equal
    // width would not show that the column was held back.
    EXPECT_LT(readable, full);
    EXPECT_EQ(table->columnWidth(2), readable);
    // A short backbone keeps the width of its text.
    list->front().backboneAtoms = "N1C2C3";
    panel.setResults(boost::make_shared<std::vector<resultFragment> >(*list));
    // At least the text width and not exactly it, since the header may be the wider of the two.
    EXPECT_GE(table->columnWidth(2), table->fontMetrics().horizontalAdvance("N1C2C3"));
}

TEST(CompoundInfo, NameAndFormulaSlotsTakeLatin1AndTabsAreThere)
{
    compoundInfo panel("Compound Info");
    EXPECT_EQ(panel.count(), 3);
    EXPECT_EQ(panel.tabText(0), "Compound Info");
    EXPECT_EQ(panel.tabText(1), "Result");
    EXPECT_EQ(panel.tabText(2), "MIDs");
    EXPECT_EQ(panel.tabPosition(), QTabWidget::South);
    EXPECT_EQ(panel.currentIndex(), 0);
    // Calling by name finds the slot through the meta-object and returns false when no slot takes
    // this argument type, so the assertion checks the signature too. Byte E9 is an e with acute
    // accent in Latin-1 and becomes the two bytes C3 A9 in UTF-8.
    ASSERT_TRUE(QMetaObject::invokeMethod(&panel, "setNewName",
                                          Q_ARG(boost::shared_ptr<std::string>,
                                                boost::make_shared<std::string>("Caf\xe9ine"))));
    EXPECT_EQ(panel.getName(), QString::fromUtf8("Caf\xc3\xa9ine"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&panel, "setNewFormula",
                                          Q_ARG(boost::shared_ptr<std::string>,
                                                boost::make_shared<std::string>("C8H10N4O2"))));
    EXPECT_EQ(panel.getFormula(), "C8H10N4O2");
}

} // namespace
