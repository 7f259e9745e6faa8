// The main window as a user meets it, offscreen: the frame on a first start,
// the settings file, the alanine road from the two imports over the backbone
// dialog to a calculation and a highlighted result, the refused and failed
// requests, and the settings read at start-up (cut size, library path).
// Dialogs and message boxes are answered as they come up.

#include "windowTestSupport.h"

#include "app/compoundInfo.h"
#include "app/mainWindow.h"
#include "app/settingsdialogue.h"
#include "gcms/library/SQLLibrary.h"
#include "views/moleculePainter.h"
#include "views/SpectrumPlot.h"
#include "views/pickBackboneAtoms.h"
#include "views/selectAtomsPainter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace windowtest;
using apptest::child;
using apptest::press;

// Separators become "|", so a single list comparison checks the entries, their order and their
// grouping.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (QAction* a : actions)
        result << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return result;
}

TEST_F(Window, FirstStartShowsTheFrameAndCreatesTheSettingsFile)
{
    mainWindow& w = open();
    EXPECT_EQ(w.windowTitle(), "Tarnavel");
    EXPECT_EQ(w.centralWidget(), nullptr);

    QDockWidget* spectrum = child<QDockWidget>(&w, "Spectrum");
    QDockWidget* compound = child<QDockWidget>(&w, "Compound Info");
    QDockWidget* drawing = child<QDockWidget>(&w, "Molecul drawer");
    // The three docks are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(spectrum && compound && drawing);
    EXPECT_EQ(w.dockWidgetArea(spectrum), Qt::TopDockWidgetArea);
    EXPECT_EQ(w.dockWidgetArea(compound), Qt::BottomDockWidgetArea);
    EXPECT_EQ(w.dockWidgetArea(drawing), Qt::BottomDockWidgetArea);
    // Both docks lie in the bottom area, so the area alone does not tell which is on the left;
    // their geometry does. Docks stacked as tabs would also fail here.
    EXPECT_LT(compound->geometry().right(), drawing->geometry().left());
    EXPECT_EQ(compound->windowTitle(), "Compound Info");
    EXPECT_NE(qobject_cast<compoundInfo*>(compound->widget()), nullptr);
    EXPECT_NE(qobject_cast<moleculePainter*>(drawing->widget()), nullptr);

    const QList<QAction*> menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(texts(menus[0]->menu()->actions()),
              QStringList({"&Import Spectrum", "&Import Molfile", "&Start Calculation"}));
    EXPECT_EQ(menus[1]->text(), "&Tools");
    EXPECT_EQ(texts(menus[1]->menu()->actions()),
              QStringList({"&Import Library to SQL", "&Settings", "&Generate Fragment Report",
                           "&Select BackboneAtoms", "&Add Labled Spectrum to Analysis", "&Reset MIDs"}));
    // Menu entries have no shortcut of their own, although the other tests drive the imports and
    // the calculation by key.
    for (QAction* menu : menus)
        for (QAction* a : menu->menu()->actions())
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();

    QToolBar* bar = child<QToolBar>(&w, "Main_Toolbar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), "main toolbar");
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(texts(bar->actions()),
              QStringList({"&Import Spectrum", "&Import MOL File", "&Select Backbone Atoms", "|", "&Export Result",
                           "|", "&Draw Hydrogens", "&Use label result", "|", "&Import Library to SQL",
                           "&Settings"}));
    for (QAction* a : bar->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
            EXPECT_EQ(a->isCheckable(), a->text() == "&Draw Hydrogens" || a->text() == "&Use label result");
            EXPECT_FALSE(a->isChecked());
        }

    EXPECT_EQ(w.statusBar()->currentMessage(), "Ready");
    EXPECT_EQ(statusTimeout(w), 3000);
    // isHidden() reports the bar's own hidden flag, so the result does not depend on whether its
    // parent is on screen.
    QProgressBar* busy = w.statusBar()->findChild<QProgressBar*>();
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isHidden());

    // The deferred write of the settings object reaches the file.
    QCoreApplication::processEvents();
    const QString ini = mainWindow::settingsFilePath();
    EXPECT_TRUE(ini.endsWith("/tvlSettings/tvl_config_file.ini"));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(ini); }));
    // Settings objects on the same file share their values within one process, so it is the
    // existence check above, not this read, that shows the file was written.
    QSettings stored(ini, QSettings::IniFormat);
    EXPECT_EQ(stored.value("lastWorkingDirectory").toString(), QDir::currentPath());
    // Nothing is stored yet, so 3 is the default cut size, and with no library path no library is
    // opened.
    EXPECT_EQ(w.getMaxCutsize(), 3);
    EXPECT_EQ(w.getLibrary(), nullptr);

    // The settings dialog exists as a child of the window from the start, before anyone opens it,
    // so its fields can be read without showing it.
    settingsdialogue* settings = w.findChild<settingsdialogue*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(child<QComboBox>(settings, "comboBox_cutSize")->currentText(), "3");
    EXPECT_TRUE(child<QLineEdit>(settings, "lineEdit_libraryPath")->text().isEmpty());
}

// Runs the backbone dialog from the tool bar, clicks the atoms and presses
// `button`.
void pickBackbone(mainWindow& w, const std::vector<int>& indices, QDialogButtonBox::StandardButton button)
{
    // The answer is prepared before the action is triggered, and answered() is checked straight
    // afterwards: the dialog has to come and go within trigger().
    auto answer = answerAtomDialog(w.getMolecule(), indices, button);
    action(w, "&Select Backbone Atoms")->trigger();
    EXPECT_TRUE(answer.answered());
}

// Copied values of the parts of a molecule that a backbone choice could alter. Entry i of the
// three bond vectors describes the same bond. The backbone atom set is not included, so a test has
// to check it separately.
struct MoleculeState {
    std::vector<std::string> labels;
    std::vector<bool> backboneBonds;
    std::vector<std::string> leavingGroups;
    std::vector<boost::dynamic_bitset<> > leavingAtoms;
    // A field added to the struct must be added here too, or a change in it goes unnoticed.
    bool operator==(const MoleculeState& o) const
    {
        return labels == o.labels && backboneBonds == o.backboneBonds && leavingGroups == o.leavingGroups
               && leavingAtoms == o.leavingAtoms;
    }
};

// Copies the values in the graph's own iteration order. Two states are therefore comparable when
// they come from the same graph, not when equal molecules were built in a different order.
MoleculeState stateOf(const moleculeStructure& mol)
{
    MoleculeState s;
    const auto& g = *mol.getGraph();
    for (lemon::ListGraph::NodeIt n(g); n != lemon::INVALID; ++n)
        s.labels.push_back((*mol.getAtomLabels())[n]);
    for (lemon::ListGraph::EdgeIt e(g); e != lemon::INVALID; ++e) {
        s.backboneBonds.push_back((*mol.getBackboneBonds())[e]);
        s.leavingGroups.push_back((*mol.getLeavingGroupFormulas())[e]);
        s.leavingAtoms.push_back((*mol.getLeavingGroupAtoms())[e]);
    }
    return s;
}

// Pixels of the top edge of an atom's box drawn in a colour close to `c`.
int boxEdgePixels(const QImage& image, const QPoint& atom, const QColor& c)
{
    int count = 0;
    const int top = atom.y() - 15;
    for (int x = atom.x() - 12; x <= atom.x() + 12; ++x) {
        // The start value is above the largest possible distance, 3 * 255 = 765, so the first
        // pixel always replaces it.
        int best = 1000;
        // Three rows are tried and the closest colour kept, so a line drawn one pixel higher or
        // lower still counts.
        for (int y = top - 1; y <= top + 1; ++y) {
            const QColor p = image.pixelColor(x, y);
            best = std::min(best, std::abs(p.red() - c.red()) + std::abs(p.green() - c.green())
                                      + std::abs(p.blue() - c.blue()));
        }
        // The distance is the sum of the three channel differences. For red, a pixel of (255, 70,
        // 70) is 140 away and counts, while white is 510 away and does not.
        if (best < 150)
            ++count;
    }
    return count;
}

// One long session in which each stage needs the one before: the spectrum fills the fragment list,
// the molecule is given a backbone, the calculation uses both, and the click needs the result
// rows. Failed preconditions therefore stop the test instead of letting later stages fail for
// unclear reasons.
TEST_F(Window, AlanineImportsBackboneCalculationAndHighlightedResult)
{
    mainWindow& w = open();
    compoundInfo* panel = w.findChild<compoundInfo*>();
    QComboBox* fragments = child<QComboBox>(panel, "comboBox_fragmentList");

    chooseWith(Qt::Key_S, examples() + "/alanine_2TMS.csv");
    ASSERT_TRUE(w.getSpectrum());
    EXPECT_EQ(w.getSpectrum()->size(), 47u);
    ASSERT_EQ(fragments->count(), 14);
    // The list starts with the heaviest fragment while the mass vector checked below ascends, so
    // index 0 here matches the end of that vector.
    EXPECT_EQ(fragments->itemText(0), "218");
    EXPECT_EQ(fragments->currentText(), "218");
    std::size_t plotted = 0;
    // Other curves may share the plot, so the title picks the right one. The cast holds because
    // itemList() is limited to plot curves, and the count stays 0 if no title matches.
    for (QwtPlotItem* item : w.findChild<SpectrumPlot*>()->findChild<QwtPlot*>()->itemList(QwtPlotItem::Rtti_PlotCurve))
        if (item->title().text() == "Compound")
            plotted = static_cast<QwtPlotCurve*>(item)->dataSize();
    EXPECT_EQ(plotted, 47u);
    const std::vector<int>& masses = w.getFragmentMasses();
    EXPECT_TRUE(std::is_sorted(masses.begin(), masses.end()));
    EXPECT_EQ(masses.back(), 218);
    // The settings are written from the event loop, so it has to run before the folder of the
    // chosen file is read back.
    QCoreApplication::processEvents();
    EXPECT_EQ(QSettings(mainWindow::settingsFilePath(), QSettings::IniFormat).value("lastWorkingDirectory"),
              QVariant(QDir(examples()).absolutePath()));

    chooseWith(Qt::Key_M, examples() + "/alanine_2TMS.mol");
    ASSERT_TRUE(w.getMolecule());
    // Alanine with two trimethylsilyl groups is C9H23NO2Si2, and 9 + 23 + 1 + 2 + 2 = 37, so the
    // hydrogens are counted as well.
    EXPECT_EQ(w.getMolecule()->getAtomCount(), 37);

    // MOL atoms 1, 2, 3 and 8: the alanine skeleton.
    pickBackbone(w, {0, 1, 2, 7}, QDialogButtonBox::Ok);
    // Indices are zero-based, so MOL atom 8 is bit 7. The count and the four bits together prove
    // that exactly these atoms are set.
    const boost::dynamic_bitset<>& backbone = *w.getMolecule()->getBackboneAtoms();
    EXPECT_EQ(backbone.count(), 4u);
    for (int i : {0, 1, 2, 7})
        EXPECT_TRUE(backbone.test(static_cast<std::size_t>(i))) << i;

    fragments->setCurrentIndex(fragments->findText("116"));
    // findText() gives -1 for a missing entry, which would clear the selection; checking the
    // target mass catches that before the calculation starts.
    ASSERT_EQ(panel->getTargetMass(), 116);
    QProgressBar* busy = w.statusBar()->findChild<QProgressBar*>();
    // The call returns while the calculation is still running, so the busy state can be checked.
    // Nothing up to the second start may run the event loop, or the end of the run could be
    // delivered first.
    shortcut(w, Qt::Key_R);
    EXPECT_FALSE(busy->isHidden());
    // Equal minimum and maximum of 0 turn the bar into a busy indicator without a percentage.
    EXPECT_EQ(busy->minimum(), 0);
    EXPECT_EQ(busy->maximum(), 0);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(w.statusBar()->currentMessage(), "Calculating...");
    // A timeout of 0 keeps the message until another one replaces it, however long the run takes.
    EXPECT_EQ(statusTimeout(w), 0);

    // A second start during the run is refused (sent without a key event,
    // whose delivery could let the run's end in first).
    const ShownBox refused = boxShownBy([&] { pressCtrlR(w); });
    EXPECT_EQ(refused.title, "WARNING");

    ASSERT_TRUE(waitFor([&] { return w.statusBar()->currentMessage() == "Calculation finished"; }));
    EXPECT_EQ(statusTimeout(w), 2000);
    EXPECT_EQ(panel->currentIndex(), 1);
    // Override cursors form a stack for the whole application, so one left behind would also reach
    // the tests that follow.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(busy->isHidden());

    QTableView* table = child<QTableView>(panel, "tableView_result");
    QAbstractItemModel* shown = table->model();
    ASSERT_GT(shown->rowCount(), 1);
    // The formula fits the chosen fragment: 5 * 12 + 14 * 1 + 14 + 28 = 116.
    EXPECT_EQ(cell(shown, 0, 0), "C5H14N1Si1");
    EXPECT_NEAR(shown->data(shown->index(0, 1)).toDouble(), 0.9999, 5e-5);
    bool found = false;
    // Column 5 is the cut size and column 2 the backbone atoms. The cut size is compared as text.
    // Any row may match, since the order of the lower results is not fixed here.
    for (int r = 0; r < shown->rowCount(); ++r)
        found = found || (cell(shown, r, 5) == "1" && cell(shown, r, 2) == "N1C2C3");
    EXPECT_TRUE(found);

    // Sorted by "Formula", a click highlights the clicked row's fragment:
    // atoms outside it boxed (an oxygen), atoms inside bare (the nitrogen).
    table->sortByColumn(0, Qt::AscendingOrder);
    int row = -1;
    for (int r = 0; r < shown->rowCount(); ++r)
        if (cell(shown, r, 0) == "C5H14N1Si1")
            row = r;
    ASSERT_GE(row, 0);
    // The fragment was in row 0 before sorting and must now be elsewhere. Only then does the click
    // show that the view's row is mapped back to the right result; taking the view's row as a
    // position in the unsorted list would highlight another fragment.
    ASSERT_NE(row, 0);
    moleculePainter* drawing = w.findChild<moleculePainter*>();
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(shown->index(row, 0)).center());
    // grab() paints the widget at once, so no pending repaint has to be awaited. The image is in
    // device pixels while the atom positions come from the widget's size, so they agree at a pixel
    // ratio of 1.
    const QImage picture = drawing->grab().toImage();
    const moleculeStructure& mol = *w.getMolecule();
    // The number of columns boxEdgePixels() looks at, 12 + 1 + 12. In integer arithmetic a boxed
    // atom needs more than 18 matching columns and a bare one fewer than 6, which leaves room for
    // bonds or text crossing the edge.
    const int edge = 25;
    EXPECT_GT(boxEdgePixels(picture, atomPosition(mol, 8, drawing->size()), Qt::red), edge * 3 / 4);
    EXPECT_LT(boxEdgePixels(picture, atomPosition(mol, 2, drawing->size()), Qt::blue), edge / 4);

    // Cancel in a second backbone dialog leaves the molecule as it was.
    const MoleculeState before = stateOf(mol);
    // Atoms 3 and 9 are outside the present backbone, so a selection applied in spite of Cancel
    // would show.
    pickBackbone(w, {3, 9}, QDialogButtonBox::Cancel);
    EXPECT_TRUE(stateOf(*w.getMolecule()) == before);
    EXPECT_EQ(w.getMolecule()->getBackboneAtoms()->count(), 4u);
}

TEST_F(Window, CalculationWithoutMoleculeIsRefused)
{
    mainWindow& w = open();
    // A spectrum import stops the label filter, and the button says so.
    QAction* useLabels = action(w, "&Use label result");
    ASSERT_NE(useLabels, nullptr);
    // The button is switched on first, so that the import has something to switch off.
    useLabels->setChecked(true);
    chooseWith(Qt::Key_S, examples() + "/alanine_2TMS.csv");
    EXPECT_FALSE(useLabels->isChecked());
    // Only the molecule is missing here, yet the message names both inputs.
    const ShownBox box = boxShownBy([&] { shortcut(w, Qt::Key_R); });
    EXPECT_EQ(box.title, "WARNING");
    EXPECT_EQ(box.text, "Please load a Spectrum and a MOL file");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_TRUE(box.parentless);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // A refused start must leave neither the busy bar nor the wait cursor behind.
    EXPECT_TRUE(w.statusBar()->findChild<QProgressBar*>()->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Window, BadSpectrumOrMolFileWarnsAndChangesNothing)
{
    mainWindow& w = open();
    chooseWith(Qt::Key_S, examples() + "/alanine_2TMS.csv");
    chooseWith(Qt::Key_M, examples() + "/alanine_2TMS.mol");
    // Spectrum and molecule are held as pointers, so equality later means the very same object,
    // not a reloaded one with equal content. The masses are copied, so they are not compared with
    // themselves.
    const auto spectrum = w.getSpectrum();
    const auto molecule = w.getMolecule();
    const std::vector<int> masses = w.getFragmentMasses();
    QComboBox* fragments = w.findChild<QComboBox*>("comboBox_fragmentList");

    QTemporaryDir dir;
    const QString badSpectrum = dir.filePath("bad.csv");
    const QString noAtoms = dir.filePath("empty.mol");
    const QString badMol = dir.filePath("bad.mol");
    // ASSERT_TRUE leaves only this lambda, not the test. The file is closed when the lambda ends,
    // so its bytes are on disk before the window reads them.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The first peak is readable and the second is not, so a spectrum half read must not be kept
    // either.
    write(badSpectrum, "mz:int\n73:100 74:abc\n");
    write(noAtoms, "empty\n  made by hand\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n");
    QFile alanine(examples() + "/alanine_2TMS.mol");
    ASSERT_TRUE(alanine.open(QIODevice::ReadOnly));
    // The replacement has the same length as the original, which keeps the fixed columns of the
    // MOL format in place; only the number becomes unreadable.
    write(badMol, alanine.readAll().replace("    2.2328", "    2.2x28"));

    struct Case {
        Qt::Key key;
        QString path;
        QString named;
    };
    // The three files go to the same window in turn, so the loaded state has to survive each
    // failure. Each message must give the full path and the text that belongs to the case.
    for (const Case& c : {Case{Qt::Key_S, badSpectrum, "74:abc"}, Case{Qt::Key_M, noAtoms, "no atoms"},
                          Case{Qt::Key_M, badMol, "bad.mol"}}) {
        const ShownBox box = boxShownBy([&] { chooseWith(c.key, c.path); });
        EXPECT_EQ(box.title, "WARNING") << c.path.toStdString();
        EXPECT_TRUE(box.text.contains(c.path)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.named)) << box.text.toStdString();
        EXPECT_EQ(w.getSpectrum(), spectrum);
        EXPECT_EQ(w.getMolecule(), molecule);
        EXPECT_EQ(w.getFragmentMasses(), masses);
        EXPECT_EQ(fragments->count(), 14);
    }

    // A labelled spectrum that cannot be read clears the one before.
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "setLabeledSpectrum", Q_ARG(QString, examples() + "/alanine_2TMS.csv")));
    EXPECT_TRUE(w.getLabeledSpectrum());
    const ShownBox box = boxShownBy(
        [&] { QMetaObject::invokeMethod(&w, "setLabeledSpectrum", Q_ARG(QString, dir.filePath("missing.csv"))); });
    EXPECT_EQ(box.title, "WARNING");
    EXPECT_FALSE(w.getLabeledSpectrum());
}

TEST_F(Window, StoredCutSizeShowsAndIsUsed)
{
    // The value is stored before the window is created, because the window takes it over at
    // start-up.
    writeSettings("maxCutsize", 4);
    mainWindow& w = open();
    settingsdialogue* settings = w.findChild<settingsdialogue*>();
    QComboBox* cut = child<QComboBox>(settings, "comboBox_cutSize");
    EXPECT_EQ(cut->currentText(), "4");
    EXPECT_EQ(w.getMaxCutsize(), 4);

    chooseWith(Qt::Key_S, examples() + "/alanine_2TMS.csv");
    chooseWith(Qt::Key_M, examples() + "/alanine_2TMS.mol");
    QComboBox* fragments = w.findChild<QComboBox*>("comboBox_fragmentList");
    // No backbone is picked in this test; the calculation also finishes without that step.
    fragments->setCurrentIndex(fragments->findText("116"));
    shortcut(w, Qt::Key_R);
    ASSERT_TRUE(waitFor([&] { return w.statusBar()->currentMessage() == "Calculation finished"; }));
    QAbstractItemModel* shown = w.findChild<QTableView*>("tableView_result")->model();
    int fourCuts = 0;
    for (int r = 0; r < shown->rowCount(); ++r)
        fourCuts += cell(shown, r, 5) == "4";
    EXPECT_GT(fourCuts, 0);

    // Choosing "3" in the dialog stores it at once.
    ModalAnswer<settingsdialogue> choose([cut](settingsdialogue* dialog) {
        cut->setCurrentIndex(cut->findText("3"));
        press(dialog, QDialogButtonBox::Ok);
    });
    action(w, "&Settings")->trigger();
    EXPECT_TRUE(choose.answered());
    EXPECT_EQ(w.getMaxCutsize(), 3);
    QSettings stored(mainWindow::settingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("maxCutsize").toInt(), 3);
}

// A missing library file is not opened (that would create an empty library
// there); a file that is no library fails to open and stays as it was.
TEST_F(Window, StoredLibraryPathThatCannotBeOpenedWarnsAndCreatesNothing)
{
    QTemporaryDir dir;
    // The folder is missing as well as the file, so the test can also tell whether a folder was
    // created.
    const QString missing = dir.filePath("gone/sqlitelib.lbr");
    const QString text = dir.filePath("notes.lbr");
    const QByteArray notes = "not a library\n";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(notes);
    }
    for (const QString& path : {missing, text}) {
        writeSettings("pathToLib", path);
        // The box comes once the event loop runs, over the shown window.
        const ShownBox shown = boxShownBy([&] {
            // The window is built inside the callback instead of by open(), so the box is already
            // expected when it comes. In the second round the new window is constructed before
            // reset() destroys the old one.
            window.reset(new mainWindow());
            window->show();
        });
        EXPECT_EQ(shown.title, "WARNING");
        EXPECT_TRUE(shown.text.contains(path)) << shown.text.toStdString();
        EXPECT_EQ(window->getLibrary(), nullptr);
        settingsdialogue* settings = window->findChild<settingsdialogue*>();
        // The path stays in the settings dialog although opening it failed.
        EXPECT_EQ(child<QLineEdit>(settings, "lineEdit_libraryPath")->text(), path);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), notes);
}

TEST_F(Window, StoredLibraryPathOpensTheLibrary)
{
    QTemporaryDir dir;
    // The folder name has a space and a non-ASCII letter, so the path must survive both the
    // settings file and the conversion to UTF-8.
    const QString path = dir.filePath(QString::fromUtf8("Bibliothek \xc3\xbc/sqlitelib.lbr"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        // The block ends the library object's life before the window opens the same file.
        gcms::SQLLibrary made(path.toUtf8().constData());
        ASSERT_EQ(made.importNistSDF(TEST_DATA_DIR "/sdf/handmade_three_records.sdf"), 2);
    }
    writeSettings("pathToLib", path);
    // A warning would come once the event loop runs; answered, it cannot
    // block the test.
    BoxAnswer warning;
    mainWindow& w = open();
    // One pass of the event loop gives a delayed warning its chance; without it the next check
    // would prove nothing.
    QTest::qWait(0);
    EXPECT_FALSE(warning.seen());
    ASSERT_NE(w.getLibrary(), nullptr);
    // Finding the imported compound shows that the filled library was opened, not an empty one.
    EXPECT_EQ(w.getLibrary()->searchByName("toluene")->size(), 1u);
}

} // namespace
