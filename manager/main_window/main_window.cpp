/*
 * Builds and runs the manager's main window. Menus, tool bar and tray offer the same actions, and
 * mirrors follow each menu action's enabled state. The message and alarm lists sit over row models
 * filled by the feed, which the engine gets as its observer. One timer drains the handed-over
 * messages every 50 ms, and another redraws the cluster standing each second from what the engine
 * last found. Closing waits until no work item runs, then ends the program.
 */
#include "manager/main_window/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMovie>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "foundation/app_paths.h"
#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "manager/main_window/closing_window.h"
#include "manager/main_window/help_window.h"
#include "manager/main_window/list_view.h"
#include "manager/main_window/message_details_panel.h"
#include "manager/main_window/pictures.h"
#include "manager/main_window/qt_text.h"
#include "manager/main_window/reception_summary.h"
#include "manager/main_window/tray_menu.h"
#include "manager/main_window/vendor_addresses.h"
#include "manager/main_window/version_check.h"

namespace trevalon {
namespace {

// How often the window takes the messages the receivers handed over.
constexpr int kDrainMilliseconds = 50;
// The lease is renewed once a second: the leader shown is as fresh as that.
constexpr int kClusterRefreshMilliseconds = 1000;

// One row of a menu table. An empty text adds a separator; otherwise the action is stored into the
// MenuActions member that the pointer-to-member `slot` names, so one table both builds the menu
// and fills menus_.
struct MenuItem {
    const char* text;  // empty: a separator
    const char* shortcut;
    const char* hint;
    QAction* MenuActions::*slot;
};

// An action of its own text that runs `target` and follows its enabled state: the tray menu's
// items and the tool buttons whose captions differ from the menu's.
QAction* Mirror(QWidget& owner, QAction* target, const QString& text) {
    // Parented to `owner`, so it lives as long as the window. The enabled state is copied now
    // because the changed signal only reports later changes.
    auto* mirror = new QAction(text, &owner);
    mirror->setStatusTip(target->statusTip());
    mirror->setEnabled(target->isEnabled());
    QObject::connect(target, &QAction::changed, mirror,
                     [mirror, target] { mirror->setEnabled(target->isEnabled()); });
    // Triggering the mirror triggers the target, so the target's own connections do the work.
    QObject::connect(mirror, &QAction::triggered, target, &QAction::trigger);
    return mirror;
}

}  // namespace

// The feed's hooks, in WindowHooks order (showError, receptionSwitched, settingsPublished,
// startUpProgress), forward to this window's own methods.
MainWindow::MainWindow(SyslogEngine& engine)
    : engine_(engine),
      feed_(messages_, alarms_,
            {[this](const std::string& text) { ShowError(QString::fromStdString(text)); },
             [this](const ReceptionState& state) { ShowReception(state); },
             [this] { ApplySettings(); },
             [this](const std::string& step) { SetStatus(QString::fromStdString(step)); }}) {
    // The title names the program and its version; ShowError and the help warning reuse it as
    // their caption.
    setWindowTitle(QString("Varnholt Trevalon v%1").arg(kProgramVersion));
    setWindowIcon(DrawApplicationIcon());
    // From here on, the engine reports through the feed. Accepted messages wait in the hand-over
    // until the drain timer below starts taking them.
    engine_.SetObserver(&feed_);

    choosePath_ = SaveFileDialog(this);
    // Menus come first: the tool bar, the message menu and the tray mirror or reuse the actions
    // stored in menus_.
    BuildMenus();
    BuildToolBar();
    setCentralWidget(BuildLists());
    // Needs messageList_, which BuildLists created.
    BuildMessageMenu();
    BuildTray();
    receptionLabel_ = new QLabel;
    statusBar()->addPermanentWidget(receptionLabel_);
    clusterLabel_ = new QLabel;
    // Apart from the listeners, which it would otherwise seem to continue.
    clusterLabel_->setContentsMargins(16, 0, 0, 0);
    clusterLabel_->hide();
    statusBar()->addPermanentWidget(clusterLabel_);
    statusBar()->showMessage(QString());
    // Runs last, since it sets the tool bar, the alarm panel and their check marks, all built
    // above, along with both lists' caps.
    ApplySettings();

    // Every 50 ms the waiting messages enter the list in one insert, so a burst costs one view
    // update per tick, not one per message.
    drain_ = new QTimer(this);
    connect(drain_, &QTimer::timeout, this, [this] { feed_.Drain(); });
    drain_->start(kDrainMilliseconds);
    // It reads what the engine's lease thread found, never the database.
    clusterRefresh_ = new QTimer(this);
    connect(clusterRefresh_, &QTimer::timeout, this, [this] { ShowClusterStanding(); });
    clusterRefresh_->start(kClusterRefreshMilliseconds);
}

MainWindow::~MainWindow() {
    // The version check is destroyed first, since its callback reaches into this window's menus.
    versionCheck_.reset();
    // The engine's threads call the feed until it has stopped them.
    engine_.Shutdown();
}

void MainWindow::BuildMenus() {
    const auto addMenu = [this](const char* title, std::initializer_list<MenuItem> items) {
        QMenu* menu = menuBar()->addMenu(title);
        for (const MenuItem& item : items) {
            // Tests for the empty separator text. Separators carry a null slot and are never
            // stored.
            if (*item.text == '\0') {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(item.text);
            action->setShortcut(QKeySequence(item.shortcut));
            action->setStatusTip(item.hint);
            // The dialogs these open come with their own windows.
            action->setEnabled(false);
            menus_.*item.slot = action;
        }
        return menu;
    };
    using M = MenuActions;
    addMenu("&SysLog", {{"&Scheduling", "", "Setup the scheduling...", &M::scheduling},
                        {"", "", "", nullptr},
                        {"S&tart", "Ctrl+Alt+S", "Start receiving SysLog messages...", &M::start},
                        {"St&op", "Ctrl+Alt+T", "Stop receiving SysLog messages...", &M::stop},
                        {"", "", "", nullptr},
                        {"&Close", "Ctrl+Alt+Q", "Close the application...", &M::close}});
    addMenu("&Edit", {{"&Clear All Messages (SysLog && Alarms)", "Ctrl+Alt+C",
                       "Clear all the SysLog and alarm messages...", &M::clearAll},
                      {"C&lear SysLog Messages", "", "Clear SysLog messages...", &M::clearSysLog},
                      {"Cl&ear Alarm Messages", "", "Clear alarm messages...", &M::clearAlarms}});
    QMenu* view = addMenu(
        "&View",
        {{"&Chart", "", "View the SysLog messages history and charts information...", &M::chart},
         {"&Incidents", "F6", "View the ongoing incidents, acknowledge and resolve them...",
          &M::incidents},
         {"", "", "", nullptr},
         {"&Function Bar", "F7", "Show or hide the function bar...", &M::functionBar},
         {"&Alarm Messages", "F8", "Show or hide the alarm messages...", &M::alarmMessages},
         {"", "", "", nullptr}});
    // A submenu added directly after the View table's trailing separator; its two entries resize
    // the window at once.
    QMenu* resolution = view->addMenu("&Resolution");
    resolution->menuAction()->setStatusTip("Change the window size...");
    for (const auto& [text, width, height] :
         {std::tuple{"&800X600", 800, 600}, std::tuple{"&1024X768", 1024, 768}}) {
        QAction* size = resolution->addAction(text);
        size->setStatusTip(QString("Change the window into %1 X %2 in width and height...")
                               .arg(width)
                               .arg(height));
        // w and h are copies, so each entry keeps its own size after the loop ends.
        connect(size, &QAction::triggered, this, [this, w = width, h = height] { resize(w, h); });
    }
    addMenu("&Alarms", {{"&Alarm Options", "", "Setup the alarm methods...", &M::alarmOptions},
                        {"&Contact Options", "", "Setup the contact person...", &M::contactOptions},
                        {"C&ontact Group Options", "", "Assign any person to contact group...",
                         &M::contactGroupOptions},
                        {"&Escalation Policies", "", "Setup whom an incident pages step by step...",
                         &M::escalationPolicies},
                        {"&Rotations", "", "Setup who is on call in turn...", &M::rotations}});
    addMenu("&Options", {{"&Filtering", "", "Setup the filtering rules...", &M::filtering},
                         {"&Maintenance Windows", "", "Setup the maintenance windows...",
                          &M::maintenanceWindows},
                         {"&General", "", "Setup the general options...", &M::general}});
    addMenu("&Help", {{"&Trevalon Help", "F12", "Show the help menu...", &M::help},
                      {"", "", "", nullptr},
                      {"&Varnholt Home Page", "F11", "Open Varnholt home page...", &M::homePage},
                      {"&FAQ Page", "F10", "Open the Q&&A web page...", &M::faqPage},
                      {"Download new version", "", "", &M::downloadNewVersion},
                      {"", "", "", nullptr},
                      {"&About...", "F9", "About...", &M::about}});

    // Offered once the engine can receive.
    for (QAction* action : {menus_.start, menus_.stop}) {
        action->setCheckable(true);
    }
    // Start and Stop are not passed to `wire`: their enabled state comes only from
    // ShowStartAndStop. Besides the receivers, each one arms or disarms the engine's schedule.
    connect(menus_.start, &QAction::triggered, this, [this] {
        StartReceivers();
        engine_.ArmSchedule(true);
    });
    connect(menus_.stop, &QAction::triggered, this, [this] {
        StopReceivers();
        engine_.ArmSchedule(false);
    });
    // Enables the action and connects its effect. The effect may take the triggered signal's
    // checked flag, as the two visibility toggles do.
    const auto wire = [this](QAction* action, auto effect) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, effect);
    };
    wire(menus_.close, [this] { close(); });
    wire(menus_.clearAll, [this] {
        messages_.Clear();
        alarms_.Clear();
    });
    wire(menus_.clearSysLog, [this] { messages_.Clear(); });
    wire(menus_.clearAlarms, [this] { alarms_.Clear(); });
    wire(menus_.functionBar, [this](bool shown) { toolBar_->setVisible(shown); });
    // Starts shown and checked; ApplySettings later sets both from the stored settings.
    menus_.functionBar->setCheckable(true);
    menus_.functionBar->setChecked(true);
    wire(menus_.alarmMessages, [this](bool shown) { alarmPanel_->setVisible(shown); });
    // Unchecked at first; ApplySettings sets the check and the panel's visibility together.
    menus_.alarmMessages->setCheckable(true);

    wire(menus_.help, [this] { ShowHelp(kHelpIndexPage); });
    wire(menus_.homePage, [] { QDesktopServices::openUrl(QUrl(kHomePage)); });
    wire(menus_.faqPage, [] { QDesktopServices::openUrl(QUrl(kFaqPage)); });
    wire(menus_.downloadNewVersion, [] { QDesktopServices::openUrl(QUrl(kDownloadPage)); });
    // Hidden until the version check reports a version that differs from this program's.
    menus_.downloadNewVersion->setVisible(false);
}

void MainWindow::BuildToolBar() {
    toolBar_ = addToolBar("Function Bar");
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(32, 32));
    // Each button's action goes into toolActions_, which EnableMainControls walks to disable or
    // restore its button.
    const auto button = [this](QAction* action, ToolPicture picture) {
        action->setIcon(DrawToolPicture(picture));
        toolBar_->addAction(action);
        // 60 x 52, wider where the desktop font needs it for the caption.
        toolBar_->widgetForAction(action)->setMinimumSize(60, 52);
        toolActions_.push_back(action);
        return action;
    };
    // Mirrors give buttons short captions while the menu keeps its own text. Start and Stop are
    // added themselves, so the buttons share the menus' check and enabled state.
    button(Mirror(*this, menus_.scheduling, "Scheduling"), ToolPicture::kScheduling);
    toolBar_->addSeparator();
    button(menus_.start, ToolPicture::kStart);
    button(menus_.stop, ToolPicture::kStop);
    toolBar_->addSeparator();
    // Clicking Clear Log clears everything through the mirror, while its arrow opens the three
    // clear actions themselves.
    QAction* clearLog = button(Mirror(*this, menus_.clearAll, "Clear Log"), ToolPicture::kClearLog);
    auto* clearMenu = new QMenu(this);
    for (QAction* clear : {menus_.clearAll, menus_.clearSysLog, menus_.clearAlarms}) {
        clearMenu->addAction(clear);
    }
    // An action added to a tool bar gets a QToolButton, hence the static cast.
    auto* clearButton = static_cast<QToolButton*>(toolBar_->widgetForAction(clearLog));
    clearButton->setMenu(clearMenu);
    clearButton->setPopupMode(QToolButton::MenuButtonPopup);
    toolBar_->addSeparator();
    button(Mirror(*this, menus_.alarmOptions, "Alarm"), ToolPicture::kAlarm);
    button(Mirror(*this, menus_.filtering, "Filtering"), ToolPicture::kFiltering);
    button(Mirror(*this, menus_.chart, "Chart"), ToolPicture::kChart);
    button(Mirror(*this, menus_.incidents, "Incidents"), ToolPicture::kIncidents);
    button(Mirror(*this, menus_.general, "General"), ToolPicture::kGeneral);

    // The spring pushes the animation label to the right end of the bar.
    auto* spring = new QWidget;
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spring);
    animation_ = new QLabel;
    animation_->setFixedSize(100, 52);
    animation_->setAlignment(Qt::AlignCenter);
    toolBar_->addWidget(animation_);
}

void MainWindow::StartAnimation() {
    // Loaded once: later activations find the movie already set and return.
    if (animation_->movie() != nullptr) {
        return;
    }
    const QString file =
        QString::fromStdString(InstallationFolder(engine_.Settings()->AppPath, "bin")) +
        "Varnholt.gif";
    // Parented to the label, which deletes it with itself once it is set.
    auto* movie = new QMovie(file, QByteArray(), animation_);
    // A missing or broken picture leaves the area empty.
    if (!movie->isValid()) {
        delete movie;
        return;
    }
    animation_->setMovie(movie);
    movie->start();
}

bool MainWindow::event(QEvent* event) {
    // Each activation tries again, so a picture that failed to load is retried on the next
    // activation.
    if (event->type() == QEvent::WindowActivate) {
        StartAnimation();
    }
    return QMainWindow::event(event);
}

void MainWindow::ShowHelp(const QString& page) {
    // Looked up on every call; an empty result means no help folder was found.
    const QString folder = FindHelpFolder(engine_.Settings()->AppPath);
    if (folder.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), QtText(catalogue::kHelpFileNotFound));
        return;
    }
    // One help window, created on first use and reused for every later page.
    if (help_ == nullptr) {
        help_ = new HelpWindow(this);
    }
    help_->ShowPage(folder, page);
}

void MainWindow::CheckForNewVersion() {
    try {
        // Kept in versionCheck_ so that it lives until the destructor resets it.
        versionCheck_ = std::make_unique<VersionCheck>(
            engine_.Settings()->System.VersionCheckURL, *this, [this](const std::string& version) {
                // An empty version differs too: the document named no release for this program.
                if (version != kProgramVersion) {
                    menus_.downloadNewVersion->setVisible(true);
                }
            });
    } catch (const std::exception&) {
        // A thread the system would not start: the window works on without the check.
        WriteDiagnostic(catalogue::kSendVersionUpgradeError, kLevelError);
    }
}

QWidget* MainWindow::BuildLists() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* banner = new QLabel(QStringLiteral("  Trevalon"));
    banner->setFixedHeight(38);
    banner->setStyleSheet("background-color: #5A5557; color: white; font-weight: bold;");
    layout->addWidget(banner);

    messageList_ =
        MakeListView(messages_,
                     "Double Click to show the message, or select and then right-click to "
                     "export message(s)...",
                     true);
    messageList_->setColumnWidth(0, DateTimeWidth(*messageList_, 130));
    messageList_->setColumnWidth(1, 100);
    messageList_->setColumnWidth(2, 80);
    messageList_->setColumnWidth(3, 80);

    alarmList_ = MakeListView(alarms_, QString(), false);
    // The work-item ID only pairs a finished delivery with its row.
    alarmList_->setColumnHidden(0, true);
    alarmList_->setColumnWidth(1, DateTimeWidth(*alarmList_, 130));
    alarmList_->setColumnWidth(2, 260);
    alarmList_->setColumnWidth(3, 125);
    alarmList_->setColumnWidth(4, 200);
    alarmList_->setColumnWidth(5, 100);
    for (QTreeView* list : {messageList_, alarmList_}) {
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { SortByHeader(*list, column); });
    }

    // A finished delivery's row is selected as its status arrives.
    connect(&alarms_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& changed) { alarmList_->setCurrentIndex(changed); });

    // Only the list gets stretch, so widening the window widens the list, not the details panel.
    auto* messageArea = new QSplitter(Qt::Horizontal);
    messageArea->addWidget(messageList_);
    details_ = new MessageDetailsPanel;
    messageArea->addWidget(details_);
    messageArea->setStretchFactor(0, 1);
    connect(messageList_, &QTreeView::doubleClicked, this, [this] { ShowDetails(); });

    alarmPanel_ = new QGroupBox("Alarm Messages - Sending");
    alarmPanel_->setStatusTip("Click to hide the Alarm Messages bar...");
    auto* panelLayout = new QVBoxLayout(alarmPanel_);
    panelLayout->addWidget(alarmList_);

    // The message area takes the extra height; 400 and 120 only set the starting split.
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setHandleWidth(7);
    splitter->addWidget(messageArea);
    splitter->addWidget(alarmPanel_);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({400, 120});
    layout->addWidget(splitter, 1);
    return central;
}

void MainWindow::ShowDetails() {
    // Takes the first row in selection order, which is not necessarily the clicked one when
    // several are selected. With no selection, nothing changes.
    const QModelIndexList selected = messageList_->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        details_->ShowRow(messages_.Row(selected.first().row()));
    }
}

void MainWindow::BuildMessageMenu() {
    messageMenu_ = new QMenu(this);
    QMenu* exportTo = messageMenu_->addMenu("Export to...");
    exportTo->menuAction()->setStatusTip("Click to export selected message(s) to...");
    for (const auto& [text, format] :
         {std::pair{"CSV", ExportFormat::kCsv}, std::pair{"Excel", ExportFormat::kExcel},
          std::pair{"Text", ExportFormat::kText}, std::pair{"HTML", ExportFormat::kHtml}}) {
        // Each format is copied into f, so every entry exports in its own format. The log folder
        // is read from the settings at click time.
        connect(exportTo->addAction(text), &QAction::triggered, this, [this, f = format] {
            ExportSelectedRows(*messageList_, messages_, f, engine_.Settings()->LogFolder,
                               choosePath_, [this](const QString& text) { SetStatus(text); });
        });
    }
    QAction* clearSelected = messageMenu_->addAction("Clear Selected Message(s)");
    clearSelected->setStatusTip("Click to clear selected message(s)...");
    connect(clearSelected, &QAction::triggered, this, [this] {
        // Row indices in selection order; RemoveRows sorts and de-duplicates them itself.
        std::vector<int> rows;
        for (const QModelIndex& index : messageList_->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        messages_.RemoveRows(std::move(rows));
    });
    messageList_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click point comes in viewport coordinates and is mapped to the screen for popup.
    connect(messageList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        messageMenu_->popup(messageList_->viewport()->mapToGlobal(at));
    });
}

void MainWindow::BuildTray() {
    trayMenu_ = new trevalon::TrayMenu(this);
    // Show and the double click below both raise the window, so it comes forward even when it was
    // hidden from the tray.
    connect(trayMenu_->addAction("Show"), &QAction::triggered, this, [this] {
        show();
        raise();
    });
    connect(trayMenu_->addAction("Hide"), &QAction::triggered, this, [this] { hide(); });
    trayMenu_->addSeparator();
    const auto forward = [this](QAction* action, const QString& text) {
        trayMenu_->addAction(Mirror(*this, action, text));
    };
    // Mirrors of the menu actions, so the tray items follow their enabled state.
    forward(menus_.help, "Trevalon Help");
    trayMenu_->addSeparator();
    forward(menus_.homePage, "Varnholt Home Page");
    forward(menus_.faqPage, "FAQ Page");
    trayMenu_->addSeparator();
    forward(menus_.about, "About...");
    trayMenu_->addSeparator();
    connect(trayMenu_->addAction("Close"), &QAction::triggered, this, [this] { close(); });

    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setContextMenu(trayMenu_);
    tray_->setToolTip("Trevalon");
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) {
                    show();
                    raise();
                }
            });
    // Without a system tray, the icon is never shown and its menu cannot be reached.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_->show();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The program ends with this window: its dialogs end first, and what they run with them.
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        // The closing window is left out so that it stays visible while the other dialogs hide.
        if (dialog != closing_) {
            dialog->hide();
        }
    }
    // While work items run, the close is refused. On the first attempt the engine is told to
    // cancel them and a closing window appears. A 100 ms timer owned by that window then calls
    // close() again until none run.
    if (engine_.ExecutingWorkItems() > 0) {
        // Later attempts, including the timer's own, find closing_ set and only refuse again.
        if (closing_ == nullptr) {
            engine_.CancelWorkItems();
            closing_ = new trevalon::ClosingWindow(this);
            closing_->show();
            auto* waiting = new QTimer(closing_);
            connect(waiting, &QTimer::timeout, this, [this] {
                if (engine_.ExecutingWorkItems() == 0) {
                    close();
                }
            });
            waiting->start(100);
        }
        event->ignore();
        return;
    }
    // Reached once the count is zero: the closing window shown earlier is closed before the
    // program quits.
    if (closing_ != nullptr) {
        closing_->close();
    }
    if (tray_ != nullptr) {
        tray_->hide();
    }
    event->accept();
    // The window's close ends the program, hidden or not.
    QCoreApplication::quit();
}

void MainWindow::SortByHeader(QTreeView& list, int column) {
    // Both lists pass through here, so they share the one ascending_ state this window holds.
    trevalon::SortByHeader(list, column, ascending_);
}

void MainWindow::ApplySettings() {
    // One snapshot serves every read below, so all values come from the same settings.
    const SettingsSnapshot settings = engine_.Settings();
    feed_.SetShowLogItem(settings->System.ShowLogItem);
    messages_.SetColours(*settings);
    const std::pair bars{settings->System.ShowFunctionBar, settings->System.ShowWindowAlarmLog};
    // The bars follow the settings only when this stored pair changes. A menu toggle made since
    // then stays when unrelated settings are published again.
    if (barsFromSettings_ == bars) {
        return;
    }
    barsFromSettings_ = bars;
    toolBar_->setVisible(bars.first);
    menus_.functionBar->setChecked(bars.first);
    alarmPanel_->setVisible(bars.second);
    menus_.alarmMessages->setChecked(bars.second);
}

EngineSettings MainWindow::SettingsToSave() const {
    // Starts from the engine's current settings and overwrites only the window size and the two
    // bars. The bars are taken from the menus' check marks, so unsaved toggles are included.
    EngineSettings settings = *engine_.Settings();
    settings.System.WindowWidth = width();
    settings.System.WindowHeight = height();
    settings.System.ShowFunctionBar = menus_.functionBar->isChecked();
    settings.System.ShowWindowAlarmLog = menus_.alarmMessages->isChecked();
    return settings;
}

void MainWindow::StartReceivers() {
    engine_.StartReceivers();
}

void MainWindow::StopReceivers() {
    engine_.StopReceivers();
}

void MainWindow::ShowReception(const ReceptionState& state) {
    // A listener that could not start can be tried again while the other runs.
    startOffered_ = engine_.CanReceive() && (!state.Running() || !state.problems.empty());
    stopOffered_ = engine_.CanReceive() && state.Running();
    ShowStartAndStop();
    // The label is built from the engine's current reception, not from the passed state.
    receptionLabel_->setText(ReceptionSummary(*engine_.Settings(), engine_.Reception()));
    if (!state.problems.empty()) {
        QStringList problems;
        for (const std::string& problem : state.problems) {
            problems << QString::fromStdString(problem);
        }
        // The problems replace the start or stop message, joined by semicolons.
        SetStatus(problems.join("; "));
        return;
    }
    SetStatus(QtText(state.Running() ? catalogue::kReceptionStarts : catalogue::kReceptionStops));
}

void MainWindow::ShowClusterStanding() {
    // The label shows only while the engine reports a standing, so without a cluster it stays
    // hidden.
    const std::optional<ClusterStanding> standing = engine_.Status().Cluster();
    clusterLabel_->setVisible(standing.has_value());
    if (standing) {
        clusterLabel_->setText(QtText("Cluster " + StandingText(*standing)));
    }
}

void MainWindow::ShowStartAndStop() {
    // Both also need the main controls enabled, so while a dialog holds them neither is offered.
    menus_.start->setEnabled(controlsEnabled_ && startOffered_);
    menus_.stop->setEnabled(controlsEnabled_ && stopOffered_);
    // The check marks show the state, not the offer. Start is checked while stopping is offered,
    // that is, while receiving.
    menus_.start->setChecked(stopOffered_);
    menus_.stop->setChecked(!stopOffered_);
}

void MainWindow::SetStatus(const QString& text) {
    statusBar()->showMessage(text);
}

void MainWindow::EnableMainControls(bool enabled) {
    // Remembered so that reception changes arriving later keep Start and Stop disabled while the
    // controls are held.
    controlsEnabled_ = enabled;
    menuBar()->setEnabled(enabled);
    ShowStartAndStop();
    // A button follows its action's later changes by itself.
    for (QAction* action : toolActions_) {
        // A button whose action is still disabled stays disabled when the controls come back.
        toolBar_->widgetForAction(action)->setEnabled(enabled && action->isEnabled());
    }
}

void MainWindow::ShowUnhandledError(const QString& line) {
    SetStatus(line);
    // A failure that repeats with every tick of a timer adds no box while its first is open.
    if (unhandledError_ != nullptr && unhandledError_->text() == line) {
        return;
    }
    unhandledError_ = ShowError(line);
}

QMessageBox* MainWindow::ShowError(const QString& text) {
    // Deleted on close. open() shows it window-modal and returns at once, so the timers and the
    // feed keep running.
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

}  // namespace trevalon
