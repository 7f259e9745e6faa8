// The calculation and library roads of the main window, offscreen, as a user
// takes them: the report of the alanine run into a folder with awkward
// characters (and nothing in the working directory), the fumarate 13C4 label
// MIDs through the wizard with the label filter and label report, the
// requests refused during a run and a failing run, the library import with
// its refusals, a library set through Settings and searched, and compounds
// that load or are refused.

#include "windowTestSupport.h"

#include "app/compoundInfo.h"
#include "app/nistDialog.h"
#include "app/settingsdialogue.h"
#include "gcms/library/SQLLibrary.h"
#include "gcms/model/GzStream.h"
#include "views/SpectrumPlot.h"
#include "views/addLableWizard.h"
#include "views/moleculePainter.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace windowtest;
using apptest::child;
using apptest::pictureFiles;
using apptest::readFile;
using windowtest::ModalAnswer;

// Answers every file or folder dialog that comes up, in turn, with the next
// path of the list.
class FileDialogs {
public:
    // Polls every 5 ms for an active modal file dialog. The timer keeps firing inside the nested
    // event loop of such a dialog, so the object has to be alive before the action that opens it
    // is triggered. Other modal dialogs are left alone for their own helpers.
    explicit FileDialogs(QStringList paths_) : paths(std::move(paths_))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A dialog can still be the active one at the next tick. Without the comparison with
            // `last` it would use up the path meant for the following dialog.
            if (!dialog || dialog == last || paths.isEmpty())
                return;
            // Set before acceptWith(), so that a tick during that call already finds the dialog
            // marked as answered.
            last = dialog;
            ++answered;
            acceptWith(dialog, paths.takeFirst());
        });
        timer.start();
    }
    // Tests compare this with the number of dialogs they expect, which catches a dialog that did
    // not come up.
    int answered = 0;

private:
    QStringList paths;
    // A QPointer turns null when its dialog is deleted, so a later dialog at the same address
    // still counts as new.
    QPointer<QFileDialog> last;
    // Declared last and so destroyed first, which stops the ticks before the members they use are
    // gone.
    QTimer timer;
};

void writeFile(const QString& path, const std::string& text)
{
    std::ofstream(QFile::encodeName(path).constData(), std::ios::binary) << text;
}

// The steps a user takes, as helpers for the tests below. They look widgets up by object name
// through `window` on each call, so a test has to call open() before any of them.
class Roads : public Window {
protected:
    compoundInfo* panel() { return window->findChild<compoundInfo*>(); }
    QComboBox* fragments() { return child<QComboBox>(panel(), "comboBox_fragmentList"); }
    QAbstractItemModel* resultTable() { return child<QTableView>(panel(), "tableView_result")->model(); }
    // Finds the MID table as the table view in the panel that is not the result table, so a third
    // table view there would make the choice depend on the order of the children.
    QAbstractItemModel* midTable()
    {
        for (QTableView* view : panel()->findChildren<QTableView*>())
            if (view->objectName() != "tableView_result")
                return view->model();
        ADD_FAILURE() << "no MID table";
        return nullptr;
    }
    QProgressBar* busyBar() { return window->statusBar()->findChild<QProgressBar*>(); }
    QString status() { return window->statusBar()->currentMessage(); }

    // Chooses the fragment by its shown text, starts the run with Ctrl+R and waits for the status
    // message. The text has to match exactly: findText() gives -1 for an unknown one, and the
    // assertion then ends this helper before a run is started.
    void calculateAt(const QString& mz)
    {
        fragments()->setCurrentIndex(fragments()->findText(mz));
        ASSERT_EQ(fragments()->currentText(), mz);
        shortcut(*window, Qt::Key_R);
        EXPECT_TRUE(waitFor([this] { return status() == "Calculation finished"; }));
    }

    // The alanine road of the shell: backbone MOL atoms 1, 2, 3 and 8,
    // m/z 116.
    void alanineRun()
    {
        chooseWith(Qt::Key_S, examples() + "/alanine_2TMS.csv");
        chooseWith(Qt::Key_M, examples() + "/alanine_2TMS.mol");
        // Indices count from 0 here, so 7 is MOL atom 8. The answer is armed first because the
        // trigger blocks while the atom dialog is open.
        auto backbone = answerAtomDialog(window->getMolecule(), {0, 1, 2, 7});
        action(*window, "&Select Backbone Atoms")->trigger();
        ASSERT_TRUE(backbone.answered());
        calculateAt("116");
    }

    // Fumarate 2TMS at m/z 245, every atom a backbone atom.
    void fumarateRun()
    {
        chooseWith(Qt::Key_S, examples() + "/fumaric_acid_2TMS.csv");
        chooseWith(Qt::Key_M, examples() + "/fumaric_acid_2TMS.mol");
        calculateAt("245");
    }

    // "&Export Result" into `folder`; true when no box came up.
    bool exportTo(const QString& folder)
    {
        FileDialogs dialogs({folder});
        // Watches for a message box while the export runs, which happens entirely inside
        // trigger().
        BoxAnswer anyBox;
        action(*window, "&Export Result")->trigger();
        EXPECT_EQ(dialogs.answered, 1);
        return !anyBox.seen();
    }

    // Through Settings: "..." and the library file.
    void setLibrary(const QString& path)
    {
        // Two dialogs are nested here. The click on "..." opens the file dialog from within the
        // settings dialog, `dialogs` answers it, and then the click returns and Ok is pressed.
        FileDialogs dialogs({path});
        ModalAnswer<settingsdialogue> settings([](settingsdialogue* dialog) {
            child<QPushButton>(dialog, "pushButton_libraryPath")->click();
            apptest::press(dialog, QDialogButtonBox::Ok);
        });
        action(*window, "&Settings")->trigger();
        EXPECT_TRUE(settings.answered());
        EXPECT_EQ(dialogs.answered, 1);
    }

    // "&Import Library to SQL" from `sdf` into `folder`.
    void importLibrary(const QString& sdf, const QString& folder)
    {
        // Answers the dialog for the SDF first and the one for the target folder second. The
        // import itself goes on after this returns, so a caller who expects a closing box has to
        // arm a BoxAnswer beforehand.
        FileDialogs dialogs({sdf, folder});
        action(*window, "&Import Library to SQL")->trigger();
        EXPECT_EQ(dialogs.answered, 2);
    }

    // A search from the panel; `act` answers the hit dialog.
    void search(int mode, const QString& text, std::function<void(nistDialog*)> act)
    {
        // Mode 1 searches by name and any other value by formula, the same numbers as the panel's
        // search mode. Each mode reads its own line, so button and line have to be chosen
        // together.
        child<QRadioButton>(panel(), mode == 1 ? "radioButton_name" : "radioButton_formula")->setChecked(true);
        child<QLineEdit>(panel(), mode == 1 ? "lineEdit_name" : "lineEdit_formula")->setText(text);
        // Armed before the click, which does not return until the hit dialog is closed.
        ModalAnswer<nistDialog> answer(act);
        child<QToolButton>(panel(), "toolButton_StartLibrarySearch")->click();
        EXPECT_TRUE(answer.answered());
    }
};

TEST_F(Roads, ReportOfTheAlanineRunGoesIntoTheChosenFolderOnly)
{
    open();
    alanineRun();
    QAbstractItemModel* table = resultTable();
    const int rows = table->rowCount();
    ASSERT_GT(rows, 1);

    QTemporaryDir base, workingDir;
    // Space, &, #, %, a quotation mark and a non-ASCII letter have a meaning of their own in HTML,
    // in URLs or in file name encodings, so a path put into the page unescaped would break a
    // picture link.
    const QString folder = base.path() + QString::fromUtf8("/re port &#%\"\xc3\xbc");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString previous = QDir::currentPath();
    // An empty folder becomes the working directory during the export, so that a file written
    // under a relative name shows up there. The old directory is set again before the results are
    // checked.
    ASSERT_TRUE(QDir::setCurrent(workingDir.path()));
    const bool quiet = exportTo(folder);
    QDir::setCurrent(previous);
    EXPECT_TRUE(quiet);

    EXPECT_TRUE(QDir(workingDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The whole molecule gives one picture, the page and the PDF, and each table row adds a
    // numbered picture. Two rows would make five files.
    QStringList expected = {"C9H23N1O2Si2.png", "C9H23N1O2Si2.html", "report.pdf"};
    for (int n = 1; n <= rows; ++n)
        expected << QString("C9H23N1O2Si2%1.png").arg(n);
    // The folder is listed in name order, where 10 comes before 2, so the expected names are
    // sorted as text as well.
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);

    const std::string page = readFile(folder + "/C9H23N1O2Si2.html");
    EXPECT_NE(page.find("<title>Blubb</title>"), std::string::npos);
    // The second cell may hold any text. The formula and its backbone atoms have to stand in one
    // row with just that cell between them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<tr>\n <td>C5H14N1Si1</td>\n <td>[^<]*</td>\n <td>N1C2C3</td>\n"))
                    .match(QString::fromLatin1(page.c_str()))
                    .hasMatch());
    const QStringList pictures = pictureFiles(page);
    // One picture for the molecule and one for each row, and every link has to lead to an existing
    // file once it is decoded.
    EXPECT_EQ(pictures.size(), rows + 1);
    for (const QString& file : pictures)
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    // rfind() with position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_TRUE(readFile(folder + "/report.pdf").rfind("%PDF-", 0) == 0);
    EXPECT_TRUE(busyBar()->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The pictures inside the PDF are counted just where this tool is installed. Elsewhere the
    // step is passed over without a failure.
    const QString pdfimages = QStandardPaths::findExecutable("pdfimages");
    if (!pdfimages.isEmpty()) {
        QProcess list;
        list.start(pdfimages, {"-list", folder + "/report.pdf"});
        ASSERT_TRUE(list.waitForFinished(60000));
        // The listing begins with two header lines, which are taken off before the comparison with
        // the molecule's picture plus one per row.
        EXPECT_EQ(QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size() - 2,
                  rows + 1);
    }

    // After another MOL import the results still belong to alanine: the
    // report draws alanine, whose graph their component maps describe.
    chooseWith(Qt::Key_M, examples() + "/fumaric_acid_2TMS.mol");
    QTemporaryDir again;
    EXPECT_TRUE(exportTo(again.path()));
    EXPECT_TRUE(QFileInfo(again.filePath("C9H23N1O2Si2.html")).isFile());
    EXPECT_TRUE(QFileInfo(again.filePath(QString("C9H23N1O2Si2%1.png").arg(rows))).isFile());
    // C10H20O4Si2 is the formula of the newly imported molecule. A file of that name would mean
    // that the report followed the import and not the results.
    EXPECT_FALSE(QFileInfo(again.filePath("C10H20O4Si2.html")).exists());
}

// Follows one labelled spectrum from the wizard to the MID table, through the filter on the
// results and into the exported page. The values read from the table are later searched for in the
// page.
TEST_F(Roads, FumarateLabelMidsFilterAndLabelReport)
{
    mainWindow& w = open();
    fumarateRun();
    const int rows = resultTable()->rowCount();
    ASSERT_GT(rows, 0);

    action(w, "&Add Labled Spectrum to Analysis")->trigger();
    const QList<addLableWizard*> wizards = w.findChildren<addLableWizard*>();
    ASSERT_EQ(wizards.size(), 1);
    addLableWizard* wizard = wizards.front();
    // The wizard is not modal, so trigger() returns at once and the test has to wait until it is
    // shown.
    ASSERT_TRUE(waitFor([wizard] { return wizard->isVisible(); }));
    EXPECT_FALSE(wizard->isModal());
    wizard->next();
    // A typed path reaches the window when the page is left.
    child<QLineEdit>(wizard->page(1), "lineEdit")->setText(examples() + "/fumaric_acid_13C4_2TMS.csv");
    // Typing alone changes nothing in the window. The spectrum is loaded by the next() that
    // follows, when the page is left.
    EXPECT_FALSE(w.getLabeledSpectrum());
    wizard->next();
    ASSERT_TRUE(w.getLabeledSpectrum());
    EXPECT_GT(w.getLabeledSpectrum()->size(), 0u);

    // MOL atoms 1, 2, 3 and 10: the four carbons of fumarate.
    auto atoms = answerAtomDialog(w.getMolecule(), {0, 1, 2, 9});
    QTest::mouseClick(child<QPushButton>(wizard->page(2), "pushButton_select"), Qt::LeftButton);
    ASSERT_TRUE(atoms.answered());
    wizard->button(QWizard::FinishButton)->click();

    QAbstractItemModel* mids = midTable();
    ASSERT_EQ(mids->rowCount(), 1);
    // Four tracer atoms can carry zero to four labels, which gives the five columns M0 to M4 after
    // the two leading ones.
    ASSERT_EQ(mids->columnCount(), 7);
    const QStringList headers = {"Fragment Mass", "#D", "M0", "M1", "M2", "M3", "M4"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(mids->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(cell(mids, 0, 0), "245");
    EXPECT_EQ(cell(mids, 0, 1), "-");
    // Most of the fragment carries all four labels, so M4 dominates. The slightly negative M2
    // shows that values below zero are displayed as they are.
    const double expectedMid[] = {0.06, 0.02, -0.01, 0.09, 0.85};
    std::vector<double> shown;
    for (int k = 0; k < 5; ++k) {
        // The first two columns hold mass and #D, so Mk stands in column k + 2.
        shown.push_back(mids->data(mids->index(0, 2 + k)).toDouble());
        EXPECT_NEAR(shown.back(), expectedMid[k], 0.01) << "M" << k;
    }
    EXPECT_EQ(std::max_element(shown.begin(), shown.end()) - shown.begin(), 4);

    // Every candidate at 245 holds the four carbons: the filter keeps all,
    // with the MID at 245 even when another fragment is chosen by now (the
    // MID at 147, of a fragment without those carbons, would keep none).
    fragments()->setCurrentIndex(fragments()->findText("147"));
    action(w, "&Use label result")->trigger();
    EXPECT_TRUE(action(w, "&Use label result")->isChecked());
    EXPECT_EQ(resultTable()->rowCount(), rows);

    QTemporaryDir folder;
    EXPECT_TRUE(exportTo(folder.path()));
    const std::string page = readFile(folder.filePath("C10H20O4Si2.html"));
    EXPECT_NE(page.find("<title>Fragment report</title>"), std::string::npos);
    const std::size_t table = page.find("<h2>MIDs</h2>\n");
    ASSERT_NE(table, std::string::npos);
    std::string cells;
    for (int k = 0; k < 5; ++k)
        cells += "<th>M" + std::to_string(k) + "</th>\n";
    // "<tr>\n" is five characters long, so M0 has to be the first header cell of the first row
    // after the heading. The report therefore leaves out the two leading columns of the table in
    // the window.
    EXPECT_EQ(page.find(cells, table), page.find("<tr>\n", table) + 5);
    std::ostringstream values;
    // The classic locale gives a decimal point on any system. Together with the stream's default
    // of six significant digits this fixes the text expected in the page.
    values.imbue(std::locale::classic());
    for (double v : shown)
        values << " <td>" << v << "</td>\n";
    EXPECT_NE(page.find(values.str(), table), std::string::npos) << page.substr(table, 400);

    // Reset empties the MID table; the filtered table stays.
    action(w, "&Reset MIDs")->trigger();
    // Emptying the MIDs does not undo the filter: the results keep the rows they had.
    EXPECT_EQ(midTable()->rowCount(), 0);
    EXPECT_EQ(resultTable()->rowCount(), rows);
}

// A spectrum import ends the label filter: the button unchecks, and the
// table shows every candidate again rather than the filtered few under an
// unchecked button.
TEST_F(Roads, AnImportThatEndsTheLabelFilterShowsTheUnfilteredResults)
{
    mainWindow& w = open();
    fumarateRun();
    const int rows = resultTable()->rowCount();
    ASSERT_GT(rows, 0);

    // The 13C4 spectrum with only two of the four carbons as tracer atoms:
    // every candidate at 245 holds both, and the MID at 245 has almost
    // nothing at two labelled carbons, so the filter keeps none.
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "setLabeledSpectrum",
                                          Q_ARG(QString, examples() + "/fumaric_acid_13C4_2TMS.csv")));
    const std::vector<int> twoCarbons = {0, 1};
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "newSelectedAtomsSet", Q_ARG(std::vector<int>, twoCarbons)));
    ASSERT_EQ(midTable()->rowCount(), 1);
    action(w, "&Use label result")->trigger();
    ASSERT_TRUE(action(w, "&Use label result")->isChecked());
    // The filter has to remove something here, or the equal row count at the end would hold even
    // if the table had stayed filtered.
    ASSERT_LT(resultTable()->rowCount(), rows);

    // The same spectrum is loaded again without a new calculation, so the rows that return are the
    // stored results of the earlier run.
    chooseWith(Qt::Key_S, examples() + "/fumaric_acid_2TMS.csv");
    EXPECT_FALSE(action(w, "&Use label result")->isChecked());
    EXPECT_EQ(resultTable()->rowCount(), rows);
}

TEST_F(Roads, FinishWithoutALabelledSpectrumWarnsAndAddsNothing)
{
    mainWindow& w = open();
    chooseWith(Qt::Key_S, examples() + "/fumaric_acid_2TMS.csv");
    chooseWith(Qt::Key_M, examples() + "/fumaric_acid_2TMS.mol");
    action(w, "&Add Labled Spectrum to Analysis")->trigger();
    addLableWizard* wizard = w.findChild<addLableWizard*>();
    ASSERT_NE(wizard, nullptr);
    // accept() is called from the first page on, with no labelled spectrum entered. The warning
    // has to come up, and the MID table has to stay empty.
    const ShownBox box = boxShownBy([wizard] { wizard->accept(); });
    EXPECT_EQ(box.title, "WARNING");
    EXPECT_EQ(midTable()->rowCount(), 0);
}

// Goes through three runs after the first: one with a second request on top, one with a backbone
// change on top, and one whose worker fails. The spy counts the runs that have ended.
TEST_F(Roads, RequestsDuringARunAreRefusedAndAFailedRunKeepsTheResults)
{
    mainWindow& w = open();
    alanineRun();
    // Made after the alanine run has finished, so that run is not part of the counts below.
    QSignalSpy finished(&w, &mainWindow::deleteCalcObject);

    // Ctrl+R twice with no event between: the second is refused.
    {
        BoxAnswer refused;
        pressCtrlR(w);
        // No events are handled between the two key presses, so the first run cannot have been
        // reported as finished and the second request surely meets a run in progress.
        pressCtrlR(w);
        EXPECT_EQ(refused.wait().title, "WARNING");
    }
    // The bar hides once every run started has ended: a second run would
    // have ended too by then.
    ASSERT_TRUE(waitFor([&] { return finished.count() >= 1 && busyBar()->isHidden(); }));
    EXPECT_EQ(finished.count(), 1);

    // A backbone change during a run is refused before any dialog.
    {
        // Stands by to reject the atom dialog if it should open after all, so that the test fails
        // at the check below and does not hang in the dialog.
        ModalAnswer<pickBackboneAtoms> dialog([](pickBackboneAtoms* d) { d->reject(); }, 2000);
        BoxAnswer refused;
        pressCtrlR(w);
        action(w, "&Select Backbone Atoms")->trigger();
        EXPECT_EQ(refused.wait().title, "WARNING");
        EXPECT_FALSE(dialog.answered());
    }
    // Two in total: one run from each block. The wait also makes sure that no run is in progress
    // when the failing one is started.
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2 && busyBar()->isHidden(); }));

    // A worker that fails: the warning names its cause, the results stay.
    const int rows = resultTable()->rowCount();
    const QString top = cell(resultTable(), 0, 0);
    auto indices = w.getMolecule()->getAtomIndices();
    const lemon::ListGraph::NodeIt first(*w.getMolecule()->getGraph());
    // The index map belongs to the molecule in the window, so the -1 written next reaches the
    // worker. The old value is kept and put back as soon as the box has been shown, since the
    // molecule stays in use.
    const int saved = (*indices)[first];
    (*indices)[first] = -1;
    const ShownBox failed = boxShownBy([&] { pressCtrlR(w); });
    (*indices)[first] = saved;
    EXPECT_EQ(failed.title, "WARNING");
    // The cause found in the worker has to reach the user's warning, not just the fact that the
    // run failed.
    EXPECT_TRUE(failed.text.contains("Atom indices")) << failed.text.toStdString();
    EXPECT_TRUE(busyBar()->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Row count and top formula together show that the failed run neither emptied nor replaced the
    // table.
    EXPECT_EQ(resultTable()->rowCount(), rows);
    EXPECT_EQ(cell(resultTable(), 0, 0), top);
}

// The "Compound" sticks of the plot.
std::vector<double> plottedIons(mainWindow& w)
{
    // Collects the x values of the curves titled "Compound", in drawing order, and passes over
    // curves with other titles.
    std::vector<double> ions;
    for (QwtPlotItem* item : w.findChild<SpectrumPlot*>()->findChild<QwtPlot*>()->itemList(QwtPlotItem::Rtti_PlotCurve))
        if (item->title().text() == "Compound") {
            // The item list was asked for plot curves alone, which makes this static cast valid.
            auto* curve = static_cast<QwtPlotCurve*>(item);
            for (std::size_t i = 0; i < curve->dataSize(); ++i)
                ions.push_back(curve->sample(static_cast<int>(i)).x());
        }
    return ions;
}

// Pixels of the molecule drawing that are not white.
int inkPixels(mainWindow& w)
{
    // The fixed format without alpha makes each pixel comparable with opaque white, whatever
    // format the grab has. A blank drawing gives 0.
    const QImage drawn = w.findChild<moleculePainter*>()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ink += drawn.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
}

// Takes one library through its whole life: import, a refused second import, selection in
// Settings, searches with Ok and Cancel, and the messages for empty or unsuccessful searches.
TEST_F(Roads, LibraryImportSearchAndLoading)
{
    mainWindow& w = open();
    QTemporaryDir dir;
    const QString sdf = QString::fromUtf8(TEST_DATA_DIR "/sdf/handmade_three_records.sdf");
    const QString library = dir.filePath("sqlitelib.lbr");
    {
        // The box comes up some time after importLibrary() has returned, so it is awaited further
        // down. In between, the window must already show that the import is running.
        BoxAnswer done;
        importLibrary(sdf, dir.path());
        EXPECT_FALSE(busyBar()->isHidden());
        EXPECT_EQ(status(), "Importing library...");
        // A time-out of 0 keeps the message until another replaces it, which suits a job of
        // unknown length. The closing message goes away after 4000 ms.
        EXPECT_EQ(statusTimeout(w), 0);
        const ShownBox& box = done.wait();
        EXPECT_EQ(status(), "Library import finished");
        EXPECT_EQ(statusTimeout(w), 4000);
        EXPECT_EQ(box.title, "Information");
        EXPECT_TRUE(box.text.startsWith("Library import finished. \n \n"));
        EXPECT_TRUE(box.text.endsWith("2 compounds were imported successfully")) << box.text.toStdString();
    }
    EXPECT_TRUE(waitFor([&] { return busyBar()->isHidden(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QSettings(mainWindow::settingsFilePath(), QSettings::IniFormat).value("pathToLib").toString().isEmpty());
    // Importing just writes the file. The library is neither opened nor stored in the settings
    // until the user chooses it there.
    EXPECT_EQ(w.getLibrary(), nullptr);

    // Into the same folder again: refused at once, the library unchanged.
    const std::string before = readFile(library);
    {
        BoxAnswer refused;
        importLibrary(sdf, dir.path());
        // The refusal comes before any work is started, so a short wait is enough.
        EXPECT_EQ(refused.wait(100).title, "WARNING");
    }
    EXPECT_EQ(readFile(library), before);
    EXPECT_TRUE(busyBar()->isHidden());

    // A file without a readable record: a warning and no file.
    QTemporaryDir other;
    const QString text = other.filePath("notes.sdf");
    writeFile(text, "no records in here\n");
    {
        BoxAnswer warned;
        importLibrary(text, other.path());
        // An import that ends without a compound is shown as a warning and not with the
        // "Information" box of a successful one.
        EXPECT_EQ(warned.wait().title, "WARNING");
    }
    EXPECT_FALSE(QFileInfo::exists(other.filePath("sqlitelib.lbr")));

    setLibrary(library);
    ASSERT_NE(w.getLibrary(), nullptr);
    // Choosing the library both opens it and writes its path to the settings file.
    EXPECT_EQ(QSettings(mainWindow::settingsFilePath(), QSettings::IniFormat).value("pathToLib").toString(), library);

    // Switched on so that the check after the search can show that loading a compound ends the
    // label filter.
    action(w, "&Use label result")->trigger();
    ASSERT_TRUE(action(w, "&Use label result")->isChecked());
    // The lambda runs while the hit dialog is open, so the status it sees is the one from the end
    // of the search. Ok then loads the selected first row into the window.
    search(1, "toluene", [&](nistDialog* dialog) {
        EXPECT_EQ(status(), "Searching Database finished");
        EXPECT_EQ(statusTimeout(w), 2000);
        QAbstractItemModel* hits = child<QTableView>(dialog, "tableView_result")->model();
        ASSERT_EQ(hits->rowCount(), 1);
        EXPECT_EQ(cell(hits, 0, 0), "Toluene");
        EXPECT_EQ(cell(hits, 0, 1), "C7H8");
        EXPECT_EQ(hits->data(hits->index(0, 3)).toDouble(), 1043.0);
        EXPECT_EQ(cell(hits, 0, 4), "Methylbenzene;Toluol;Phenylmethane");
        apptest::press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(child<QLineEdit>(panel(), "lineEdit_name")->text(), "Toluene");
    EXPECT_EQ(child<QLineEdit>(panel(), "lineEdit_formula")->text(), "C7H8");
    EXPECT_FALSE(action(w, "&Use label result")->isChecked());
    ASSERT_TRUE(w.getMolecule());
    // C7H8 has 7 + 8 = 15 atoms, so the hydrogens are counted as well.
    EXPECT_EQ(w.getMolecule()->getAtomCount(), 15);
    EXPECT_EQ(plottedIons(w), (std::vector<double>{91, 92, 93}));
    // The three neighbouring ions 91, 92 and 93 form one cluster, listed under its first mass.
    ASSERT_EQ(fragments()->count(), 1);
    EXPECT_EQ(fragments()->itemText(0), "91");
    EXPECT_GT(inkPixels(w), 200);
    calculateAt("91");
    // C7H7 has the nominal mass 7 * 12 + 7 = 91, the fragment just calculated.
    EXPECT_EQ(cell(resultTable(), 0, 0), "C7H7");
    EXPECT_EQ(cell(resultTable(), 0, 5), "1");

    // By formula; Cancel loads nothing.
    search(2, "C7H6O2", [](nistDialog* dialog) {
        QAbstractItemModel* hits = child<QTableView>(dialog, "tableView_result")->model();
        ASSERT_EQ(hits->rowCount(), 1);
        EXPECT_TRUE(cell(hits, 0, 0).toLower().startsWith("benzoic acid")) << cell(hits, 0, 0).toStdString();
        apptest::press(dialog, QDialogButtonBox::Cancel);
    });
    // A different compound was found, so the old name shows that Cancel left the panel alone.
    EXPECT_EQ(child<QLineEdit>(panel(), "lineEdit_name")->text(), "Toluene");

    // Messages are compared character by character, including the leading blank in the second one.
    // An empty text gives a warning, a search without hits an information.
    const struct {
        int mode;
        const char* text;
        const char* title;
        const char* message;
    } boxes[] = {
        {1, "", "WARNING", "Please enter a Name"},
        {2, "", "WARNING", " Please enter a Formula"},
        {1, "xylene", "Information", "Sorry, no compound found with Name = xylene"},
        {2, "C99H99", "Information", "Sorry no compound found with Formula = C99H99"},
    };
    for (const auto& c : boxes) {
        child<QRadioButton>(panel(), c.mode == 1 ? "radioButton_name" : "radioButton_formula")->setChecked(true);
        child<QLineEdit>(panel(), c.mode == 1 ? "lineEdit_name" : "lineEdit_formula")->setText(c.text);
        const ShownBox box =
            boxShownBy([&] { child<QToolButton>(panel(), "toolButton_StartLibrarySearch")->click(); });
        EXPECT_EQ(box.title, c.title) << c.message;
        EXPECT_EQ(box.text, c.message);
        // No time-out: the search's message stays after the box.
        EXPECT_EQ(status(), "Searching Database...");
        EXPECT_EQ(statusTimeout(w), 0);
    }
}

// Fluorobenzene: F is not in the element table, so no molecule is made.
const char* const kFluorobenzene = "Fluorobenzene\n  -NISTSDF-  hand-made test\n\n"
                                   "  7  7  0  0  0  0  0  0  0  0999 V2000\n"
                                   "    0.0000    1.4000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                   "    1.2124    0.7000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                   "    1.2124   -0.7000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                   "    0.0000   -1.4000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                   "   -1.2124   -0.7000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                   "   -1.2124    0.7000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                   "    0.0000    2.8000    0.0000 F   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                   "  1  2  2  0  0  0  0\n  2  3  1  0  0  0  0\n  3  4  2  0  0  0  0\n"
                                   "  4  5  1  0  0  0  0\n  5  6  2  0  0  0  0\n  6  1  1  0  0  0  0\n"
                                   "  1  7  1  0  0  0  0\nM  END\n"
                                   ">  <NAME>\nFluorobenzene\n\n>  <FORMULA>\nC6H5F\n\n"
                                   ">  <MASS SPECTRAL PEAKS>\n70 80\n96 999\n97 70\n\n$$$$\n";

// The import accepts a compound whose molecule cannot be built, and the refusal comes when it is
// loaded. This checks both sides, then a library path that is refused.
TEST_F(Roads, LibraryCompoundsThatLoadAndOnesThatAreRefused)
{
    mainWindow& w = open();
    QTemporaryDir dir;
    igzstream in((std::string(TEST_DATA_DIR) + "/sdf/mona_export_sample.sdf.gz").c_str());
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sample.empty());
    // The sample yields seven compounds and fluorobenzene is the eighth, which explains the counts
    // below.
    writeFile(dir.filePath("mona.sdf"), sample + kFluorobenzene);
    {
        BoxAnswer done;
        importLibrary(dir.filePath("mona.sdf"), dir.path());
        const ShownBox& box = done.wait();
        EXPECT_EQ(box.title, "Information");
        EXPECT_TRUE(box.text.endsWith("8 compounds were imported successfully")) << box.text.toStdString();
    }
    setLibrary(dir.filePath("sqlitelib.lbr"));
    ASSERT_NE(w.getLibrary(), nullptr);
    EXPECT_EQ(w.getLibrary()->searchByName("")->size(), 8u);

    search(2, "C12H14N4O2S", [](nistDialog* dialog) {
        QAbstractItemModel* hits = child<QTableView>(dialog, "tableView_result")->model();
        // Sulfadimidine and Sulfamethazine share the formula; the latter is
        // chosen.
        int row = -1;
        // Takes the first row with this name. The condition on `row` keeps a later duplicate from
        // replacing it.
        for (int r = 0; r < hits->rowCount(); ++r)
            if (cell(hits, r, 0) == "Sulfamethazine" && row < 0)
                row = r;
        ASSERT_GE(row, 0);
        // The hit has to be selected explicitly, as the dialog starts on row 0, which may be the
        // other compound of the same formula.
        child<QTableView>(dialog, "tableView_result")->selectRow(row);
        apptest::press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(child<QLineEdit>(panel(), "lineEdit_formula")->text(), "C12H14N4O2S");
    ASSERT_TRUE(w.getMolecule());
    // Carbon, hydrogen, nitrogen, oxygen and sulfur atoms added up, 33 in all.
    EXPECT_EQ(w.getMolecule()->getAtomCount(), 12 + 14 + 4 + 2 + 1);
    EXPECT_GT(inkPixels(w), 500);

    // Fluorine: a warning, and name, molecule and spectrum stay.
    const auto molecule = w.getMolecule();
    const auto spectrum = w.getSpectrum();
    const ShownBox refused = boxShownBy([&] {
        // The search finds the compound and its dialog is accepted. The warning follows from
        // loading it, which is why the whole search runs inside boxShownBy().
        search(1, "Fluorobenzene", [](nistDialog* dialog) { apptest::press(dialog, QDialogButtonBox::Ok); });
    });
    EXPECT_EQ(refused.title, "WARNING");
    EXPECT_TRUE(refused.text.contains("Fluorobenzene")) << refused.text.toStdString();
    EXPECT_EQ(w.getMolecule(), molecule);
    EXPECT_EQ(w.getSpectrum(), spectrum);
    EXPECT_EQ(child<QLineEdit>(panel(), "lineEdit_formula")->text(), "C12H14N4O2S");

    // A library path to a file that is no library: the open one stays.
    const gcms::SQLLibrary* open = w.getLibrary();
    writeFile(dir.filePath("notes.lbr"), "not a library\n");
    const ShownBox box = boxShownBy([&] { setLibrary(dir.filePath("notes.lbr")); });
    EXPECT_EQ(box.title, "WARNING");
    EXPECT_EQ(w.getLibrary(), open);
    // The stored path has to stay as well, or the next start would look for the library in the
    // refused file.
    EXPECT_EQ(QSettings(mainWindow::settingsFilePath(), QSettings::IniFormat).value("pathToLib").toString(),
              dir.filePath("sqlitelib.lbr"));
    // Trying to open the file must not turn it into a database or change its text.
    EXPECT_EQ(readFile(dir.filePath("notes.lbr")), "not a library\n");
}

} // namespace
