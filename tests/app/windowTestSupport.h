#ifndef TESTS_APP_WINDOWTESTSUPPORT_H
#define TESTS_APP_WINDOWTESTSUPPORT_H

// The main window under test as a user drives it: an empty per-user data
// folder per test, shortcuts and actions by their texts, file and folder
// dialogs answered with a path, message boxes read and closed, atoms clicked
// in a picking dialog, and the tables of the compound panel.

#include "appTestSupport.h"

#include "app/mainWindow.h"
#include "views/pickBackboneAtoms.h"
#include "views/selectAtomsPainter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace windowtest {

using apptest::ModalAnswer;

// Spins the event loop until `done` holds, at most `timeoutMs`; tells whether
// it does. (QtTest's QTRY_ macros report to QtTest, not to GoogleTest: a
// failing one only returns from the test, which then passes.)
template <typename Predicate>
bool waitFor(Predicate done, int timeoutMs = 30000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

inline const QString examples() { return QStringLiteral(EXAMPLES_DIR); }

// Shortcuts reach only the active window.
inline void activate(QWidget& w)
{
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
}

inline void shortcut(QWidget& w, Qt::Key key)
{
    activate(w);
    QTest::keyClick(&w, key, Qt::ControlModifier);
}

// The tool-bar action, or else the menu action, with this text.
inline QAction* action(QMainWindow& w, const QString& text)
{
    for (QAction* a : w.findChild<QToolBar*>("Main_Toolbar")->actions())
        if (a->text() == text)
            return a;
    for (QAction* menu : w.menuBar()->actions())
        for (QAction* a : menu->menu()->actions())
            if (a->text() == text)
                return a;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// Accepts a file dialog with `path`: a folder for a folder dialog, a file
// otherwise.
inline void acceptWith(QFileDialog* dialog, const QString& path)
{
    const QFileDialog::FileMode mode = dialog->fileMode();
    if (mode != QFileDialog::AnyFile && mode != QFileDialog::ExistingFile && mode != QFileDialog::ExistingFiles)
        dialog->setDirectory(path);
    else
        dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
}

// Answers the next file or folder dialog with `path`.
inline ModalAnswer<QFileDialog> answerFileDialog(const QString& path)
{
    return ModalAnswer<QFileDialog>([path](QFileDialog* dialog) { acceptWith(dialog, path); });
}

// Title, text and icon of a message box.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The window's boxes have no parent, are application modal and carry
    // one Ok button.
    bool parentless = false;
    Qt::WindowModality modality = Qt::NonModal;
    QMessageBox::StandardButtons buttons;
    bool shown = false;
};

// Answers the next message box with Ok and tells what it showed.
class BoxAnswer {
public:
    BoxAnswer()
        : box(std::make_shared<ShownBox>()), answer([b = box](QMessageBox* m) {
              b->title = m->windowTitle();
              b->text = m->text();
              b->icon = m->icon();
              b->parentless = m->parent() == nullptr;
              b->modality = m->windowModality();
              b->buttons = m->standardButtons();
              b->shown = true;
              m->button(QMessageBox::Ok)->click();
          })
    {
    }
    bool seen() const { return box->shown; }
    // Waits for the box (for work that ends in a worker thread).
    const ShownBox& wait(int timeoutMs = 30000)
    {
        for (int waited = 0; waited < timeoutMs && !box->shown; waited += 10)
            QTest::qWait(10);
        EXPECT_TRUE(box->shown);
        return *box;
    }

private:
    std::shared_ptr<ShownBox> box;
    ModalAnswer<QMessageBox> answer;
};

template <typename Act>
ShownBox boxShownBy(Act act)
{
    BoxAnswer answer;
    act();
    return answer.wait();
}

// Each test gets its own, empty per-user data folder.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataHome.isValid());
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        QStandardPaths::setTestModeEnabled(false);
        ASSERT_TRUE(mainWindow::settingsFilePath().startsWith(dataHome.path()));
    }
    void TearDown() override
    {
        window.reset();
        QStandardPaths::setTestModeEnabled(true);
        qputenv("XDG_DATA_HOME", previousDataHome);
    }

    void writeSettings(const QString& key, const QVariant& value)
    {
        QSettings file(mainWindow::settingsFilePath(), QSettings::IniFormat);
        file.setValue(key, value);
    }

    mainWindow& open()
    {
        window.reset(new mainWindow());
        window->resize(1200, 800);
        window->show();
        activate(*window);
        return *window;
    }

    // Presses the shortcut and picks `path` in the file dialog it opens.
    void chooseWith(Qt::Key key, const QString& path)
    {
        auto answer = answerFileDialog(path);
        shortcut(*window, key);
        EXPECT_TRUE(answer.answered());
    }

    QTemporaryDir dataHome;
    QByteArray previousDataHome;
    std::unique_ptr<mainWindow> window;
};

// Where the drawing places an atom in a painter of the given size.
inline QPoint atomPosition(const moleculeStructure& mol, int index, const QSize& size)
{
    double k = 0;
    lemon::dim2::Point<double> at(0, 0);
    for (lemon::ListGraph::NodeIt n(*mol.getGraph()); n != lemon::INVALID; ++n) {
        const auto& p = (*mol.getAtomCoordinates())[n];
        k = std::max({k, std::fabs(p.x), std::fabs(p.y)});
        if ((*mol.getAtomIndices())[n] == index)
            at = p;
    }
    const double w = size.width(), h = size.height();
    // Half a 30-pixel box inside each edge, as the drawing places atoms.
    return QPoint(static_cast<int>(at.x / k * (w / 2 - 15) + w / 2),
                  static_cast<int>(-at.y / k * (h / 2 - 15) + h / 2));
}

// Clicks the atoms (by index) in a drawing of `mol`.
inline void clickAtoms(QWidget* painter, const moleculeStructure& mol, const std::vector<int>& indices)
{
    for (int index : indices) {
        const QPoint at = atomPosition(mol, index, painter->size());
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(painter, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(painter, &release);
    }
}

// Answers the next atom dialog: clicks the atoms (by index) and presses
// `button`.
inline ModalAnswer<pickBackboneAtoms> answerAtomDialog(const boost::shared_ptr<moleculeStructure>& mol,
                                                       std::vector<int> indices,
                                                       QDialogButtonBox::StandardButton button = QDialogButtonBox::Ok)
{
    return ModalAnswer<pickBackboneAtoms>([mol, indices, button](pickBackboneAtoms* dialog) {
        QWidget* painter = dialog->findChild<selectAtomsPainter*>();
        ASSERT_NE(painter, nullptr);
        QTest::qWait(0);
        clickAtoms(painter, *mol, indices);
        apptest::press(dialog, button);
    });
}

// Ctrl+R as the window's shortcut sends it, without a key event (whose
// delivery could let other events in between).
inline void pressCtrlR(QMainWindow& w)
{
    for (QShortcut* s : w.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::CTRL + Qt::Key_R))
            emit s->activated();
}

// The time-out of the status-bar message in ms, 0 for one without: the
// status bar keeps a timer child while a message with a time-out shows.
inline int statusTimeout(QMainWindow& w)
{
    const QTimer* timer = w.statusBar()->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    return timer && timer->isActive() ? timer->interval() : 0;
}

inline QString cell(QAbstractItemModel* model, int row, int column)
{
    return model->data(model->index(row, column)).toString();
}

} // namespace windowtest

#endif
