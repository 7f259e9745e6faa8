#ifndef TESTS_APP_APPTESTSUPPORT_H
#define TESTS_APP_APPTESTSUPPORT_H

// Helpers of the application tests: answering the modal dialogs and message
// boxes the code under test opens, and widgets found by object name.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace apptest {

// Calls `act` once with the next modal widget of type T that shows up
// (polling the event loop), for example from inside exec(); other modal
// widgets are left to their own answers. Gives up after `timeoutMs`;
// `answered()` tells whether it ran.
template <typename T = QWidget>
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(T*)> act, int timeoutMs = 10000)
        : state(std::make_shared<State>())
    {
        state->act = std::move(act);
        state->timer.setInterval(5);
        std::shared_ptr<State> s = state;
        QObject::connect(&state->timer, &QTimer::timeout, [s, timeoutMs]() {
            s->waited += 5;
            T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
            if (modal && modal != s->ignore && !s->running) {
                s->running = true;
                s->timer.stop();
                s->done = true;
                s->act(modal);
            } else if (s->waited > timeoutMs) {
                s->timer.stop();
            }
        });
        state->ignore = QApplication::activeModalWidget();
        state->timer.start();
    }
    bool answered() const { return state->done; }

private:
    struct State {
        QTimer timer;
        std::function<void(T*)> act;
        QPointer<QWidget> ignore;
        int waited = 0;
        bool done = false;
        bool running = false;
    };
    std::shared_ptr<State> state;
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

} // namespace apptest

#endif
