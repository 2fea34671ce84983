/*
 * Builds the shared, never-freed offscreen QApplication, finds menu items by caption through
 * nested menus, and saves screenshots only when a folder is set.
 */
#include "tests/manager/gui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

// Fontconfig, which Qt loads for the offscreen platform, keeps caches it never frees.
extern "C" const char* __lsan_default_suppressions() {
    // Keeps the leak checker from reporting fontconfig's caches.
    return "leak:libfontconfig\n";
}

namespace trevalon::testing {

QApplication& GuiApplication() {
    // QApplication keeps references to argc and argv, so they must be static to outlive it.
    static int argc = 1;
    static char name[] = "trevalon_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        // The platform is set before the application is built, because the application picks its
        // platform when constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

namespace {

// Searches submenus depth-first and drops every "&" before comparing, so "&Filtering" matches
// "Filtering"; the first match wins.
QAction* FindItem(const QList<QAction*>& actions, const QString& text) {
    for (QAction* action : actions) {
        if (action->menu() != nullptr) {
            if (QAction* found = FindItem(action->menu()->actions(), text)) {
                return found;
            }
        } else if (QString(action->text()).remove('&') == text) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

QAction* MenuItem(QMainWindow& window, const QString& text) {
    return FindItem(window.menuBar()->actions(), text);
}

void SaveScreenshot(QWidget& window, const QString& name) {
    const QByteArray folder = qgetenv("TREVALON_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // Processes pending events so the latest paint is in the picture that grab takes.
        QCoreApplication::processEvents();
        window.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
    }
}

}  // namespace trevalon::testing
