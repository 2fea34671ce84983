#pragma once

// "Maintenance Windows": the times in which the matches of some rules from some sources page
// nobody (table maintenance_window), once from a date-time to another or weekly on some days.

#include <vector>

#include "engine/maintenance_configuration.h"
#include "manager/dialogs/manager_dialog.h"

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace trevalon {

class SyslogEngine;

class MaintenanceWindowsDialog final : public ManagerDialog {
  public:
    MaintenanceWindowsDialog(DialogHost& window, SyslogEngine& engine);

    QListWidget& Windows() { return *windows_; }
    QLineEdit& Name() { return *name_; }
    QLineEdit& Sources() { return *sources_; }
    QListWidget& Rules() { return *rules_; }
    QRadioButton& Weekly() { return *weekly_; }
    QStatusBar& Status() { return StatusBar(); }

  private:
    void showEvent(QShowEvent* event) override;
    // The stored windows and the rules, `selectId` selected when it is among them.
    void Load(int selectId);
    void Show(const MaintenanceConfiguration::Listing& listing, int selectId);
    // The fields of a new window.
    void Clear();
    void ShowWindow(const MaintenanceWindow& window);
    void FollowRecurrence();
    // "All" and the rules exclude each other: ticking one unticks the other side.
    void FollowRuleTick(QListWidgetItem* item);
    void Save();
    void Delete();

    SyslogEngine& engine_;
    MaintenanceConfiguration::Listing listing_;
    // The window being edited; 0 for a new one.
    int id_ = 0;
    QListWidget* windows_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* sources_ = nullptr;
    QListWidget* rules_ = nullptr;
    QRadioButton* once_ = nullptr;
    QRadioButton* weekly_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    std::vector<QCheckBox*> days_;  // Monday first
    QTimeEdit* startTime_ = nullptr;
    QSpinBox* duration_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace trevalon
