/*
 * Completes the window's part of start-up once the database step reports its outcome, and sends
 * loop errors to the window. FinishStartUp clears the status, then either opens the login dialog
 * and returns before the controls are enabled, or enables them and checks for a new version.
 */
#include "manager/program/window_start_up.h"

#include <QMessageBox>

#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "manager/dialogs/login_database_dialog.h"
#include "manager/main_window/qt_text.h"

namespace trevalon {

void FinishStartUp(MainWindow& window, SyslogEngine& engine, StartUpOutcome outcome) {
    window.SetStatus(QString());
    if (outcome == StartUpOutcome::kLoginNeeded) {
        // Owned by the window.
        (new LoginDatabaseDialog(window, engine))->show();
        return;
    }
    if (outcome == StartUpOutcome::kDatabaseCreated) {
        auto* box =
            new QMessageBox(QMessageBox::Information, "Trevalon",
                            QtText(catalogue::kFirstStartPatience), QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() shows the notice window-modal and returns at once, so start-up carries on while
        // it stays up.
        box->open();
    }
    window.EnableMainControls(true);
    window.CheckForNewVersion();
}

void ShowLoopErrorsIn(QtOwnerLoop& loop, MainWindow& window) {
    loop.SetErrorHandler([&window](std::exception_ptr error) {
        window.ShowUnhandledError(QString::fromStdString(LogUnhandledError(error)));
    });
}

}  // namespace trevalon
