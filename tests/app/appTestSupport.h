#ifndef TESTS_APP_APPTESTSUPPORT_H
#define TESTS_APP_APPTESTSUPPORT_H

// Helpers of the application tests: answering the modal dialogs and message
// boxes the code under test opens, widgets found by object name, and the
// files a report writes.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace apptest {

// Calls `act` once with the next modal widget of type T that shows up
// (polling the event loop, so from inside exec() too); other modal widgets
// are left to their own answers. It stops when it goes out of scope: an
// answer left unused must not catch a box of a later step, whose variables
// it would no longer reach. Gives up after `timeoutMs`; `answered()` tells
// whether it ran.
template <typename T = QWidget>
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(T*)> act, int timeoutMs = 30000)
        : state(new State())
    {
        State* s = state.get();
        s->act = std::move(act);
        s->ignore = QApplication::activeModalWidget();
        s->timeoutMs = timeoutMs;
        s->timer.setInterval(5);
        // The timer belongs to the state, so the connection dies with it.
        QObject::connect(&s->timer, &QTimer::timeout, [s]() {
            s->waited += 5;
            T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
            if (modal && modal != s->ignore && !s->done) {
                s->done = true;
                s->timer.stop();
                s->act(modal);
            } else if (s->waited > s->timeoutMs) {
                s->timer.stop();
            }
        });
        s->timer.start();
    }
    bool answered() const { return state->done; }

private:
    struct State {
        std::function<void(T*)> act;
        QTimer timer;
        QPointer<QWidget> ignore;
        int timeoutMs = 0;
        int waited = 0;
        bool done = false;
    };
    std::unique_ptr<State> state;
};

// Presses a standard button of the first button box of a dialog.
inline void press(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
}

template <typename T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline std::string readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

// Every img src of a page, read back as a URL the way the PDF's document
// reads it.
inline QStringList pictureFiles(const std::string& page)
{
    QStringList files;
    QRegularExpression src(QStringLiteral("<img src=\"([^\"]*)\""));
    auto it = src.globalMatch(QString::fromLatin1(page.c_str()));
    while (it.hasNext()) {
        QTextDocument unescape;
        unescape.setHtml(it.next().captured(1));
        files << QUrl(unescape.toPlainText()).toLocalFile();
    }
    return files;
}

} // namespace apptest

#endif
