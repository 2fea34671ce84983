/*
 * Runs the Incidents window. It lists the engine's ongoing incidents, followed, when All is
 * chosen, by recently resolved ones read from the incident store. Acknowledge, resolve, note and
 * history act on the selected incident. While the window is shown, a timer calls Refresh each
 * second. Refresh rebuilds the rows from the engine and resolved_, keeps the selection by id, and
 * sets the actions' enabled state through FollowSelection. Under All, incidents that leave the
 * ongoing set wait in left_ until a resolved read lists them. Ended stops the timer and closes the
 * note and history dialogs.
 */
#include "manager/incidents/incidents_window.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "engine/model/rule.h"
#include "engine/rules/rule_matching.h"
#include "engine/syslog_engine.h"
#include "foundation/clock.h"
#include "manager/main_window/byte_text.h"
#include "manager/main_window/list_view.h"

namespace trevalon {
namespace {

// The engine's incidents are in memory: taking them every second costs the window nothing.
constexpr int kRefreshMilliseconds = 1000;
// How the incident's history names what acted.
constexpr const char* kActingProgram = "manager";
// The filter's choices, in its order.
constexpr int kShowOpen = 0;
constexpr int kShowAll = 1;

// Seconds since the epoch on the engine's clock: the unit IncidentListModel::Show takes for
// computing ages.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(EngineClock().Now().time_since_epoch())
        .count();
}

}  // namespace

// The refresh timer is created here but only started by Open, so a window that was never shown
// takes no snapshots.
IncidentsWindow::IncidentsWindow(DialogHost& window, SyslogEngine& engine,
                                 std::function<QString()> operatorName)
    : ManagerDialog(window, "Incidents"), engine_(engine), operatorName_(std::move(operatorName)) {
    resize(1050, 360);
    auto* layout = new QVBoxLayout(this);
    auto* filtering = new QHBoxLayout;
    auto* showing = new QLabel("&Show:");
    filter_ = new QComboBox;
    filter_->insertItem(kShowOpen, "Open");
    filter_->insertItem(kShowAll, "All");
    filter_->setToolTip(
        QString("Open: the incidents still going. All: the last %L1 resolved ones below them too.")
            .arg(IncidentRecords::kResolvedShown));
    showing->setBuddy(filter_);
    filtering->addWidget(showing);
    filtering->addWidget(filter_);
    filtering->addStretch();
    layout->addLayout(filtering);
    list_ = MakeListView(
        rows_, "Select an incident, then acknowledge, resolve, add a note or show its history...",
        false);
    list_->setColumnWidth(0, 100);
    list_->setColumnWidth(1, 45);
    list_->setColumnWidth(2, 100);
    list_->setColumnWidth(3, 90);
    list_->setColumnWidth(4, DateTimeWidth(*list_, 130));
    list_->setColumnWidth(5, 60);
    list_->setColumnWidth(6, 50);
    list_->setColumnWidth(7, 45);
    list_->setColumnWidth(8, 220);
    layout->addWidget(list_, 1);

    // Each action is added to the window by AddAction, so its shortcut works while the window has
    // focus and not only from the menu.
    acknowledge_ = AddAction("&Acknowledge", "Ctrl+Alt+A",
                             "Tell those paged that you have the selected incident...");
    resolve_ = AddAction("&Resolve", "Ctrl+Alt+R", "Resolve the selected incident...");
    note_ = AddAction("Add &Note", "Ctrl+Alt+N", "Add a note to the selected incident...");
    history_ = AddAction("&History", "Ctrl+Alt+H",
                         "Show what happened to the selected incident, and who did it...");
    connect(acknowledge_, &QAction::triggered, this, [this] { Acknowledge(); });
    connect(resolve_, &QAction::triggered, this, [this] { Resolve(); });
    connect(note_, &QAction::triggered, this, [this] { AskNote(); });
    connect(history_, &QAction::triggered, this, [this] { ShowHistory(); });

    auto* buttons = new QHBoxLayout;
    // Each button mirrors its action. Clicking it triggers the action, and the action's changed
    // signal copies its enabled state to the button. FollowSelection therefore sets the actions
    // only, and the buttons and the context menu follow.
    for (QAction* action : {acknowledge_, resolve_, note_, history_}) {
        auto* button = new QPushButton(action->text());
        button->setAutoDefault(false);
        button->setToolTip(action->statusTip());
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button,
                [button, action] { button->setEnabled(action->isEnabled()); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* close = new QPushButton("Close");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    buttons->addWidget(close);
    layout->addLayout(buttons);
    layout->addWidget(&StatusBar());

    listMenu_ = new QMenu(this);
    listMenu_->addActions({acknowledge_, resolve_, note_});
    listMenu_->addSeparator();
    listMenu_->addAction(history_);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { listMenu_->popup(list_->viewport()->mapToGlobal(at)); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { FollowSelection(); });
    // Run once here so the actions start disabled while nothing is selected.
    FollowSelection();
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { FollowFilter(); });

    refresh_ = new QTimer(this);
    // Each tick rebuilds the rows from the engine. A new resolved read is started only while ended
    // incidents are still missing from the last read.
    connect(refresh_, &QTimer::timeout, this, [this] {
        Refresh();
        if (ShowingAll() && !left_.empty()) {
            ReadResolved(false);
        }
    });
}

QAction* IncidentsWindow::AddAction(const char* caption, const char* shortcut, const char* hint) {
    auto* action = new QAction(caption, this);
    action->setShortcut(QKeySequence(shortcut));
    action->setStatusTip(hint);
    addAction(action);
    return action;
}

// Refresh runs before the timer starts, so the list is filled as soon as the window shows. With
// All chosen, the resolved read takes the waiting path.
void IncidentsWindow::Open() {
    show();
    raise();
    activateWindow();
    Refresh();
    list_->setFocus();
    if (ShowingAll()) {
        ReadResolved(true);
    }
    refresh_->start(kRefreshMilliseconds);
}

void IncidentsWindow::Ended() {
    refresh_->stop();
    if (noteInput_ != nullptr) {
        noteInput_->reject();
    }
    if (shownHistory_ != nullptr) {
        shownHistory_->close();
    }
}

void IncidentsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    ManagerDialog::keyPressEvent(event);
}

void IncidentsWindow::Refresh() {
    // The selected id is read before the rows change, so the same incident can be found again by
    // id afterwards.
    const std::int64_t selected = Selected();
    const auto configuration = engine_.Configuration().Snapshot();
    std::vector<Incident> ongoing = engine_.OngoingIncidents();
    std::set<std::int64_t> going;
    for (const Incident& incident : ongoing) {
        going.insert(incident.id);
    }
    if (ShowingAll()) {
        // Ids that were ongoing last time but are not now have ended. Under All they are held in
        // left_ until a resolved read lists them. Both are ordered sets, as set_difference needs.
        // For example, with {3, 5, 7} before and {3, 7} now, 5 goes into left_.
        std::set_difference(ongoing_.begin(), ongoing_.end(), going.begin(), going.end(),
                            std::inserter(left_, left_.end()));
    }
    ongoing_ = std::move(going);
    std::vector<IncidentListModel::Row> rows;
    const auto add = [&](Incident incident) {
        const Rule* rule = configuration->rules->Find(incident.ruleId);
        // A rule no longer in the configuration is shown by its id.
        QString ruleName =
            rule != nullptr ? ByteText(rule->name) : QString::number(incident.ruleId);
        rows.push_back({std::move(incident), std::move(ruleName)});
    };
    for (Incident& incident : ongoing) {
        add(std::move(incident));
    }
    for (const Incident& incident : resolved_) {
        // A resolved incident still ongoing in the engine is skipped, so no incident is listed
        // twice.
        if (!ongoing_.contains(incident.id)) {
            add(incident);
        }
    }
    rows_.Show(std::move(rows), Now());
    const int row = rows_.RowOf(selected);
    // After a model reset the selection is gone and Selected() returns 0, so the row is made
    // current again. After a cell-only update the selection already matches and nothing moves.
    if (row >= 0 && Selected() != selected) {
        list_->setCurrentIndex(rows_.index(row, 0));
    }
    FollowSelection();
}

std::int64_t IncidentsWindow::Selected() const {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    // 0 stands for "nothing selected"; every action returns early on it.
    return selected.isEmpty() ? 0 : rows_.At(selected.first().row()).id;
}

void IncidentsWindow::FollowSelection() {
    const int row = rows_.RowOf(Selected());
    const bool any = row >= 0;
    // Acknowledge needs an ongoing incident that is still open. Resolve and note need an ongoing
    // one. History works for any incident listed.
    const bool going = any && rows_.At(row).Ongoing();
    acknowledge_->setEnabled(going && rows_.At(row).state == IncidentState::kOpen);
    resolve_->setEnabled(going);
    note_->setEnabled(going);
    history_->setEnabled(any);
}

bool IncidentsWindow::ShowingAll() const {
    return filter_->currentIndex() == kShowAll;
}

void IncidentsWindow::FollowFilter() {
    // Changing the filter discards the resolved rows and held ids. The list then shows the ongoing
    // incidents at once, and under All a new read is started.
    resolved_.clear();
    left_.clear();
    if (ShowingAll()) {
        ReadResolved(true);
    }
    Refresh();
}

void IncidentsWindow::ReadResolved(bool waiting) {
    // Only one resolved read runs at a time; TakeResolved clears the flag.
    if (readingResolved_) {
        return;
    }
    readingResolved_ = true;
    std::function<void(ConfigurationOutcome<std::vector<Incident>>)> take =
        [this](ConfigurationOutcome<std::vector<Incident>> read) { TakeResolved(std::move(read)); };
    if (waiting) {
        engine_.Incidents().Resolved(Awaiting<std::vector<Incident>>(std::move(take)));
        return;
    }
    // A timer-started read can finish after the window is deleted; the QPointer makes the callback
    // do nothing in that case.
    engine_.Incidents().Resolved([window = QPointer<IncidentsWindow>(this), take = std::move(take)](
                                     ConfigurationOutcome<std::vector<Incident>> read) {
        if (window != nullptr) {
            take(std::move(read));
        }
    });
}

void IncidentsWindow::TakeResolved(ConfigurationOutcome<std::vector<Incident>> read) {
    readingResolved_ = false;
    // A result that arrives after the user switched back to Open is dropped.
    if (!ShowingAll()) {
        return;
    }
    if (read.error) {
        // Back to what the engine holds, which needs no server.
        filter_->setCurrentIndex(kShowOpen);
        ReportFailure("ERR90600", read.error);
        return;
    }
    resolved_ = std::move(*read.value);
    // Ended incidents that now appear in the read stop waiting in left_. Once left_ is empty, the
    // timer stops starting reads.
    for (const Incident& incident : resolved_) {
        left_.erase(incident.id);
    }
    Refresh();
}

void IncidentsWindow::Acknowledge() {
    const std::int64_t id = Selected();
    if (id == 0) {
        return;
    }
    const QString who = operatorName_();
    // A false result is reported as the incident being already acknowledged or over. The refresh
    // afterwards shows its current state either way.
    Say(engine_.AcknowledgeIncident(id, TextBytes(who), kActingProgram)
            ? QString("Incident %1 acknowledged by %2.").arg(id).arg(who)
            : QString("Incident %1 is acknowledged already or over.").arg(id));
    Refresh();
}

void IncidentsWindow::Resolve() {
    const std::int64_t id = Selected();
    if (id == 0) {
        return;
    }
    const QString who = operatorName_();
    Say(engine_.ResolveIncident(id, TextBytes(who), kActingProgram)
            ? QString("Incident %1 resolved by %2.").arg(id).arg(who)
            : QString("Incident %1 is over already.").arg(id));
    Refresh();
}

void IncidentsWindow::AskNote() {
    const std::int64_t id = Selected();
    // A second note request while the note dialog is open is ignored.
    if (id == 0 || noteInput_ != nullptr) {
        return;
    }
    noteInput_ = new QInputDialog(this);
    noteInput_->setAttribute(Qt::WA_DeleteOnClose);
    noteInput_->setWindowTitle(QString("Note on incident %1").arg(id));
    noteInput_->setLabelText("Note:");
    // The id is captured when the dialog opens, so the note goes to that incident even if the
    // selection moves in the meantime. A blank or whitespace-only note is not sent.
    connect(noteInput_, &QInputDialog::textValueSelected, this, [this, id](const QString& text) {
        if (text.trimmed().isEmpty()) {
            return;
        }
        Say(engine_.AddIncidentNote(id, TextBytes(operatorName_()), TextBytes(text))
                ? QString("Note added to incident %1.").arg(id)
                : QString("Incident %1 is over already.").arg(id));
    });
    noteInput_->open();
}

void IncidentsWindow::ShowHistory() {
    const std::int64_t id = Selected();
    if (id == 0) {
        return;
    }
    // The events are read from the incident store. On failure an error is reported; on success a
    // history dialog opens, replacing any one already shown.
    engine_.Incidents().History(
        id, Awaiting<std::vector<IncidentEvent>>(
                [this, id](ConfigurationOutcome<std::vector<IncidentEvent>> read) {
                    if (read.error) {
                        ReportFailure("ERR90601", read.error);
                        return;
                    }
                    // The read may finish after this window has closed; no dialog is opened then.
                    if (!isVisible()) {
                        return;
                    }
                    if (shownHistory_ != nullptr) {
                        shownHistory_->close();
                    }
                    shownHistory_ = new IncidentHistoryDialog(this, id, *read.value);
                    shownHistory_->setAttribute(Qt::WA_DeleteOnClose);
                    shownHistory_->open();
                }));
}

}  // namespace trevalon
