/*
 * Connects the main window's dialog and window menu items so that each one builds its window on
 * the first trigger and shows that same window afterwards. Wire enables the action and keeps a
 * QPointer inside the connected lambda, one per action, so a window deleted since the last trigger
 * is built anew. WireDialogs gives each constructor the main window and the engine. The Options
 * dialog also gets a callback into ServiceJobs, the filtering dialog a pinger, and the incidents
 * window a source for the operator's name.
 */
#include "manager/program/dialog_menu.h"

#include <QAction>
#include <QPointer>
#include <QString>

#include <unistd.h>

#include <chrono>

#include "manager/dialogs/about_window.h"
#include "manager/dialogs/alarm_options_dialog.h"
#include "manager/dialogs/contact_groups_dialog.h"
#include "manager/dialogs/contacts_dialog.h"
#include "manager/dialogs/escalation_policies_dialog.h"
#include "manager/dialogs/filtering_dialog.h"
#include "manager/dialogs/maintenance_windows_dialog.h"
#include "manager/dialogs/options_dialog.h"
#include "manager/dialogs/rotations_dialog.h"
#include "manager/dialogs/scheduling_dialog.h"
#include "manager/history/history_window.h"
#include "manager/incidents/incidents_window.h"
#include "manager/main_window/main_window.h"
#include "manager/program/service_jobs.h"

namespace trevalon {
namespace {

// The menu item `action` shows the window of type Window, made by `make` the first time and kept
// by the main window, which owns it; `open` shows it.
template <typename Window, typename Make>
void Wire(
    MainWindow& window, QAction* action, Make make,
    void (*open)(Window&) = [](Window& shown) { shown.show(); }) {
    action->setEnabled(true);
    // `window` is the connection's context, so the handler is disconnected when the main window is
    // destroyed.
    QObject::connect(action, &QAction::triggered, &window,
                     [make, open, shown = QPointer<Window>()]() mutable {
                         // The pointer is null on the first trigger or after the window was
                         // deleted, and in either case `make` runs again.
                         if (shown.isNull()) {
                             shown = make();
                         }
                         open(*shown);
                     });
}

// Who signs the actions on incidents: the name the Options give, else the login's user.
QString OperatorName(const SyslogEngine& engine) {
    // A name set in the Options wins; if it is empty, USER is used, then getlogin(), then the
    // fixed "operator".
    const std::string named = engine.Settings()->Alarming.IncidentOperator;
    if (!named.empty()) {
        return QString::fromStdString(named);
    }
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        const char* login = getlogin();
        user = login != nullptr ? QString::fromLocal8Bit(login) : QString("operator");
    }
    return user;
}

}  // namespace

// Every lambda keeps references to `window` and `engine`, so both must outlive any trigger of the
// actions.
void WireDialogs(MainWindow& window, SyslogEngine& engine, ServiceJobs* service) {
    const MenuActions& menus = window.Menus();
    Wire<SchedulingDialog>(window, menus.scheduling,
                           [&window, &engine] { return new SchedulingDialog(window, engine); });
    Wire<OptionsDialog>(window, menus.general, [&window, &engine, service] {
        return new OptionsDialog(window, engine,
                                 [service](const EngineSettings& settings, bool install) {
                                     if (service != nullptr) {
                                         service->RegisterService(settings, install);
                                     }
                                 });
    });
    Wire<ContactsDialog>(window, menus.contactOptions,
                         [&window, &engine] { return new ContactsDialog(window, engine); });
    Wire<ContactGroupsDialog>(window, menus.contactGroupOptions, [&window, &engine] {
        return new ContactGroupsDialog(window, engine);
    });
    Wire<EscalationPoliciesDialog>(window, menus.escalationPolicies, [&window, &engine] {
        return new EscalationPoliciesDialog(window, engine);
    });
    Wire<RotationsDialog>(window, menus.rotations,
                          [&window, &engine] { return new RotationsDialog(window, engine); });
    Wire<FilteringDialog>(window, menus.filtering, [&window, &engine] {
        return new FilteringDialog(window, engine, [](const std::string& host) {
            // Each ping waits at most 1000 ms for `host`.
            return platform::Ping(host, std::chrono::milliseconds(1000));
        });
    });
    Wire<MaintenanceWindowsDialog>(window, menus.maintenanceWindows, [&window, &engine] {
        return new MaintenanceWindowsDialog(window, engine);
    });
    Wire<AlarmOptionsDialog>(window, menus.alarmOptions,
                             [&window, &engine] { return new AlarmOptionsDialog(window, engine); });
    Wire<AboutWindow>(window, menus.about, [&window] { return new AboutWindow(window); });
    // History and incidents are shown through their own Open instead of show().
    Wire<HistoryWindow>(
        window, menus.chart, [&window, &engine] { return new HistoryWindow(window, engine); },
        [](HistoryWindow& history) { history.Open(); });
    Wire<IncidentsWindow>(
        window, menus.incidents,
        [&window, &engine] {
            // The operator name is computed from the current settings each time this lambda is
            // called, not once here.
            return new IncidentsWindow(window, engine, [&engine] { return OperatorName(engine); });
        },
        [](IncidentsWindow& incidents) { incidents.Open(); });
}

}  // namespace trevalon
