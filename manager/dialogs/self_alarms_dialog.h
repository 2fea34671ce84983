#pragma once

// "Trevalon itself", opened from Filtering Options: which conditions of the program's own health
// page, each with its limit, and whom they page by which methods, as a rule's methods and
// contacts are chosen. OK saves; Escape leaves everything as stored.

#include <array>

#include "engine/model/self_alarm.h"
#include "engine/self_alarm_configuration.h"
#include "manager/dialogs/manager_dialog.h"

class QCheckBox;
class QListWidget;
class QSpinBox;
class QTreeWidget;

namespace trevalon {

class SyslogEngine;

class SelfAlarmsDialog final : public ManagerDialog {
  public:
    SelfAlarmsDialog(DialogHost& window, SyslogEngine& engine);

    QCheckBox& Enabled(SelfAlarmKind kind) { return *enabled_[Index(kind)]; }
    QSpinBox& Limit(SelfAlarmKind kind) { return *limits_[Index(kind)]; }
    QListWidget& Methods() { return *methods_; }
    QTreeWidget& Contacts() { return *contacts_; }

  private:
    static std::size_t Index(SelfAlarmKind kind) { return static_cast<std::size_t>(kind); }
    void showEvent(QShowEvent* event) override;
    void Show(ConfigurationOutcome<SelfAlarmConfiguration::Reading> read);
    SelfAlarms Typed() const;
    void Save();

    SyslogEngine& engine_;
    std::array<QCheckBox*, kSelfAlarmKindCount> enabled_{};
    std::array<QSpinBox*, kSelfAlarmKindCount> limits_{};
    QListWidget* methods_ = nullptr;
    QTreeWidget* contacts_ = nullptr;
};

}  // namespace trevalon
