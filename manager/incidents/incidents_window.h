#pragma once

// "Incidents": the ongoing incidents of the rules that open them, as the engine holds them,
// refreshed every second; Acknowledge, Resolve and Add Note act on the selected one by buttons,
// keys and the list's context menu, in the operator's name.

#include <QInputDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

#include "manager/dialogs/manager_dialog.h"
#include "manager/incidents/incident_list_model.h"

class QAction;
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

    QTreeView& List() { return *list_; }
    IncidentListModel& Rows() { return rows_; }
    QMenu& ListMenu() { return *listMenu_; }
    QAction& AcknowledgeAction() { return *acknowledge_; }
    QAction& ResolveAction() { return *resolve_; }
    QAction& NoteAction() { return *note_; }
    // The note being written; null when none is.
    QInputDialog* NoteInput() { return noteInput_; }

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

    SyslogEngine& engine_;
    const std::function<QString()> operatorName_;
    IncidentListModel rows_;
    QTreeView* list_ = nullptr;
    QMenu* listMenu_ = nullptr;
    QAction* acknowledge_ = nullptr;
    QAction* resolve_ = nullptr;
    QAction* note_ = nullptr;
    QTimer* refresh_ = nullptr;
    QPointer<QInputDialog> noteInput_;
};

}  // namespace trevalon
