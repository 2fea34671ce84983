#include "manager/incidents/incidents_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>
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

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(EngineClock().Now().time_since_epoch())
        .count();
}

}  // namespace

IncidentsWindow::IncidentsWindow(DialogHost& window, SyslogEngine& engine,
                                 std::function<QString()> operatorName)
    : ManagerDialog(window, "Incidents"), engine_(engine), operatorName_(std::move(operatorName)) {
    resize(1000, 360);
    auto* layout = new QVBoxLayout(this);
    list_ = MakeListView(rows_, "Select an incident, then acknowledge, resolve or add a note...",
                         false);
    list_->setColumnWidth(0, 100);
    list_->setColumnWidth(1, 45);
    list_->setColumnWidth(2, 100);
    list_->setColumnWidth(3, 90);
    list_->setColumnWidth(4, DateTimeWidth(*list_, 130));
    list_->setColumnWidth(5, 60);
    list_->setColumnWidth(6, 50);
    list_->setColumnWidth(7, 220);
    layout->addWidget(list_, 1);

    acknowledge_ = AddAction("&Acknowledge", "Ctrl+Alt+A",
                             "Tell those paged that you have the selected incident...");
    resolve_ = AddAction("&Resolve", "Ctrl+Alt+R", "Resolve the selected incident...");
    note_ = AddAction("Add &Note", "Ctrl+Alt+N", "Add a note to the selected incident...");
    connect(acknowledge_, &QAction::triggered, this, [this] { Acknowledge(); });
    connect(resolve_, &QAction::triggered, this, [this] { Resolve(); });
    connect(note_, &QAction::triggered, this, [this] { AskNote(); });

    auto* buttons = new QHBoxLayout;
    for (QAction* action : {acknowledge_, resolve_, note_}) {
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
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { listMenu_->popup(list_->viewport()->mapToGlobal(at)); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { FollowSelection(); });
    FollowSelection();

    refresh_ = new QTimer(this);
    connect(refresh_, &QTimer::timeout, this, [this] { Refresh(); });
}

QAction* IncidentsWindow::AddAction(const char* caption, const char* shortcut, const char* hint) {
    auto* action = new QAction(caption, this);
    action->setShortcut(QKeySequence(shortcut));
    action->setStatusTip(hint);
    addAction(action);
    return action;
}

void IncidentsWindow::Open() {
    show();
    raise();
    activateWindow();
    Refresh();
    list_->setFocus();
    refresh_->start(kRefreshMilliseconds);
}

void IncidentsWindow::Ended() {
    refresh_->stop();
    if (noteInput_ != nullptr) {
        noteInput_->reject();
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
    const std::int64_t selected = Selected();
    const auto configuration = engine_.Configuration().Snapshot();
    std::vector<IncidentListModel::Row> rows;
    for (Incident& incident : engine_.OngoingIncidents()) {
        const Rule* rule = configuration->rules->Find(incident.ruleId);
        QString ruleName =
            rule != nullptr ? ByteText(rule->name) : QString::number(incident.ruleId);
        rows.push_back({std::move(incident), std::move(ruleName)});
    }
    rows_.Show(std::move(rows), Now());
    const int row = rows_.RowOf(selected);
    if (row >= 0 && Selected() != selected) {
        list_->setCurrentIndex(rows_.index(row, 0));
    }
    FollowSelection();
}

std::int64_t IncidentsWindow::Selected() const {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    return selected.isEmpty() ? 0 : rows_.At(selected.first().row()).id;
}

void IncidentsWindow::FollowSelection() {
    const int row = rows_.RowOf(Selected());
    const bool any = row >= 0;
    acknowledge_->setEnabled(any && rows_.At(row).state == IncidentState::kOpen);
    resolve_->setEnabled(any);
    note_->setEnabled(any);
}

void IncidentsWindow::Acknowledge() {
    const std::int64_t id = Selected();
    if (id == 0) {
        return;
    }
    const QString who = operatorName_();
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
    if (id == 0 || noteInput_ != nullptr) {
        return;
    }
    noteInput_ = new QInputDialog(this);
    noteInput_->setAttribute(Qt::WA_DeleteOnClose);
    noteInput_->setWindowTitle(QString("Note on incident %1").arg(id));
    noteInput_->setLabelText("Note:");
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

}  // namespace trevalon
