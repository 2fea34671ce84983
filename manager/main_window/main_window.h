#pragma once

// TFormMenu, the manager's main window: menus, tool bar, the live message list and the alarm
// list fed by the engine running in this process, the status bar with the cluster node and its
// leader, and receivers on and off.

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/syslog_engine.h"
#include "manager/live_lists/alarm_list_model.h"
#include "manager/live_lists/live_list_feed.h"
#include "manager/live_lists/live_message_model.h"
#include "manager/main_window/dialog_host.h"
#include "manager/main_window/list_export_action.h"
#include "manager/main_window/menu_actions.h"
#include "manager/main_window/message_details_panel.h"

class QAction;
class QCloseEvent;
class QGroupBox;
class QSystemTrayIcon;
class QLabel;
class QMessageBox;
class QTimer;
class QToolBar;
class QTreeView;

namespace trevalon {

class HelpWindow;
class VersionCheck;

// The program's version: the caption, the About window and the environment log show it.
inline constexpr const char* kProgramVersion = "4.1.0";

class MainWindow final : public QMainWindow, public DialogHost {
  public:
    // Becomes the engine's observer, before the engine is initialised; the engine must outlive
    // the window, which shuts it down when it goes.
    explicit MainWindow(SyslogEngine& engine);
    ~MainWindow() override;

    // The engine's settings with what the window tracks: its size and the two bars shown.
    EngineSettings SettingsToSave() const;
    void StartReceivers();
    void StopReceivers();
    QWidget& DialogParent() override { return *this; }
    void SetStatus(const QString& text) override;
    // An error that reached the program's loop: its logged line in an error box and the status
    // bar.
    void ShowUnhandledError(const QString& line);
    // Disables or gives back the menus and tool buttons; Start and Stop are offered only as the
    // engine's reception allows.
    void EnableMainControls(bool enabled) override;
    // A page of the help set; ERR00003 when the help set is missing.
    void ShowHelp(const QString& page) override;
    // Asks for the newest release in the background; a newer one shows "Download new version".
    void CheckForNewVersion();

    // The menu bar's items; the tool buttons and the tray menu mirror some of them.
    const MenuActions& Menus() const { return menus_; }
    // Where the list exports ask for their file; a save dialog unless set.
    void SetSavePathChooser(SavePathChooser chooser) { choosePath_ = std::move(chooser); }
    // The live message list's context menu, as a right click opens it.
    QMenu& MessageMenu() { return *messageMenu_; }
    QMenu& TrayMenu() { return *trayMenu_; }
    // While closing waits for the deliveries still running; null otherwise.
    QDialog* ClosingWindow() { return closing_; }
    MessageDetailsPanel& DetailsPanel() { return *details_; }
    QToolBar& FunctionBar() { return *toolBar_; }
    QLabel& Animation() { return *animation_; }
    HelpWindow* Help() { return help_; }

    LiveMessageModel& Messages() override { return messages_; }
    AlarmListModel& Alarms() { return alarms_; }
    QTreeView& MessageList() { return *messageList_; }

  private:
    // The engine's current settings: row cap, facility colours, the two bars. Whenever settings
    // are published.
    void ApplySettings();
    void BuildMenus();
    void BuildToolBar();
    void StartAnimation();
    bool event(QEvent* event) override;
    QWidget* BuildLists();
    void BuildMessageMenu();
    void ShowDetails();
    void BuildTray();
    // Deliveries still running are cancelled and waited for, with the closing window shown.
    void closeEvent(QCloseEvent* event) override;
    void SortByHeader(QTreeView& list, int column);
    void ShowReception(const ReceptionState& state);
    // This node and the cluster's leader as the engine last found them; nothing outside a
    // cluster.
    void ShowClusterStanding();
    void ShowStartAndStop();
    // An error box of its own, open until the user closes it.
    QMessageBox* ShowError(const QString& text);

    SyslogEngine& engine_;
    LiveMessageModel messages_;
    AlarmListModel alarms_;
    LiveListFeed feed_;
    QTreeView* messageList_ = nullptr;
    QTreeView* alarmList_ = nullptr;
    MessageDetailsPanel* details_ = nullptr;
    QMenu* messageMenu_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QDialog* closing_ = nullptr;
    SavePathChooser choosePath_;
    QGroupBox* alarmPanel_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    // The tool buttons a dialog disables; not the animation.
    std::vector<QAction*> toolActions_;
    QLabel* animation_ = nullptr;
    HelpWindow* help_ = nullptr;
    std::unique_ptr<VersionCheck> versionCheck_;
    QTimer* drain_ = nullptr;
    MenuActions menus_;
    // Which listeners run, beside the status bar's messages.
    QLabel* receptionLabel_ = nullptr;
    QLabel* clusterLabel_ = nullptr;
    QTimer* clusterRefresh_ = nullptr;
    QPointer<QMessageBox> unhandledError_;
    // Ascending next, per column position, shared by both lists.
    std::array<bool, 6> ascending_{true, true, true, true, true, true};
    // What Start and Stop offer while the controls are given back: nothing until the engine can
    // receive.
    bool startOffered_ = false;
    bool stopOffered_ = false;
    bool controlsEnabled_ = true;
    // The bars as the settings last said; the user's F7 and F8 count until the file says
    // otherwise.
    std::optional<std::pair<bool, bool>> barsFromSettings_;
};

}  // namespace trevalon
