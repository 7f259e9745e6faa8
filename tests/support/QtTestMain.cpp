// GoogleTest entry point for suites that need a QApplication: widgets, pixmaps
// and the clipboard exist only once one is created. gtest_main creates none.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Under LeakSanitizer: Qt's platform plugin, fonts and the rest of its
// process-lifetime allocations are never freed; leaks in our code still count.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n"
           "leak:libQt5Gui.so\n"
           "leak:libQt5Widgets.so\n"
           "leak:libqoffscreen.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and other per-user files go to a test location, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
