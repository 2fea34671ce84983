#pragma once

// "Incidents": the ongoing incidents of the rules that open them, as the engine holds them,
// refreshed every second, and with "Show: All" the last resolved ones from the store below them;
// Acknowledge, Resolve and Add Note act on the selected ongoing one in the operator's name, and
// History shows the selected one's history, by buttons, keys and the list's context menu.

#include <QInputDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "manager/dialogs/manager_dialog.h"
#include "manager/incidents/incident_history_dialog.h"
#include "manager/incidents/incident_list_model.h"

class QAction;
class QComboBox;
class QMenu;
class QTimer;
class QTreeView;

namespace trevalon {

class SyslogEngine;

class IncidentsWindow final : public ManagerDialog {
  public:
    // `operatorName` signs the acknowledgements, resolves and notes, asked at each.
    IncidentsWindow(DialogHost& window, SyslogEngine& engine,
                    std::function<QString()> operatorName);

    // The menu item: shows the window with the incidents as they are now.
    void Open();
    // Takes the engine's incidents now, as the timer does every second.
    void Refresh();

    QComboBox& Filter() { return *filter_; }
    QTreeView& List() { return *list_; }
    IncidentListModel& Rows() { return rows_; }
    QMenu& ListMenu() { return *listMenu_; }
    QAction& AcknowledgeAction() { return *acknowledge_; }
    QAction& ResolveAction() { return *resolve_; }
    QAction& NoteAction() { return *note_; }
    QAction& HistoryAction() { return *history_; }
    // The note being written; null when none is.
    QInputDialog* NoteInput() { return noteInput_; }
    // The history shown; null when none is.
    IncidentHistoryDialog* History() { return shownHistory_; }

  private:
    void Ended() override;
    // Escape closes the window as Close does, so the main window gets its controls back.
    void keyPressEvent(QKeyEvent* event) override;
    QAction* AddAction(const char* caption, const char* shortcut, const char* hint);
    // The selected incident's id; 0 when none is selected.
    std::int64_t Selected() const;
    void FollowSelection();
    void Acknowledge();
    void Resolve();
    void AskNote();
    void ShowHistory();
    bool ShowingAll() const;
    // The filter's choice: All reads the resolved ones, Open forgets them.
    void FollowFilter();
    // The last resolved ones from the store; `waiting`: the window waits for them, "Loading…".
    void ReadResolved(bool waiting);
    void TakeResolved(ConfigurationOutcome<std::vector<Incident>> read);

    SyslogEngine& engine_;
    const std::function<QString()> operatorName_;
    IncidentListModel rows_;
    QTreeView* list_ = nullptr;
    QMenu* listMenu_ = nullptr;
    QAction* acknowledge_ = nullptr;
    QAction* resolve_ = nullptr;
    QAction* note_ = nullptr;
    QAction* history_ = nullptr;
    QComboBox* filter_ = nullptr;
    QTimer* refresh_ = nullptr;
    QPointer<QInputDialog> noteInput_;
    QPointer<IncidentHistoryDialog> shownHistory_;
    // Showing all: the resolved ones as last read, the last resolved first.
    std::vector<Incident> resolved_;
    bool readingResolved_ = false;
    // The ongoing ones at the last refresh, and those that have left them since without being
    // among the resolved ones read: read again until they are, since the desk stores them a
    // little later.
    std::set<std::int64_t> ongoing_;
    std::set<std::int64_t> left_;
};

}  // namespace trevalon
