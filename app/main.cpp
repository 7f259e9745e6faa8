/*
 * Creates the application and main window, then runs the event loop.
 */
#include "app/mainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    mainWindow window;
    window.show();
    return application.exec();
}
