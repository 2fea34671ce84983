#pragma once

// TFormContactSettings, "Contacts Options": the contact persons the filtering rules send their
// alarms to (table contact_person), created, changed and deleted.

#include <array>
#include <cstdint>
#include <map>

#include "engine/configuration/configuration_records.h"
#include "manager/dialogs/manager_dialog.h"
#include "manager/dialogs/off_duty_hours_fields.h"
#include "manager/live_lists/list_rows_model.h"

class QLineEdit;
class QPushButton;
class QTreeView;

namespace trevalon {

class SyslogEngine;

class ContactsDialog final : public ManagerDialog {
  public:
    ContactsDialog(DialogHost& window, SyslogEngine& engine);

    // Person Name, Details, Email Address, SMS Number, Pager ID.
    QLineEdit& Field(int at) { return *fields_[static_cast<std::size_t>(at)]; }
    OffDutyHoursFields& OffDuty() { return *offDuty_; }
    QPushButton& SaveButton() { return *save_; }
    QPushButton& DeleteButton() { return *delete_; }
    QTreeView& List() { return *list_; }
    ListRowsModel& Persons() { return persons_; }
    QStatusBar& Status() { return StatusBar(); }

  private:
    void showEvent(QShowEvent* event) override;
    void ClearFields();
    void Refill();
    void Edit();
    void Save();
    // After the name was found free.
    void SaveUnique(const PersonRecord& person);
    void Delete();
    PersonRecord Typed() const;

    SyslogEngine& engine_;
    ListRowsModel persons_;
    std::array<QLineEdit*, 5> fields_{};
    OffDutyHoursFields* offDuty_ = nullptr;
    // The listed persons' off-duty hours, which the list does not show.
    std::map<std::int64_t, OffDutyHours> offDutyById_;
    QPushButton* save_ = nullptr;
    QPushButton* delete_ = nullptr;
    QTreeView* list_ = nullptr;
    // The person being edited; 0 for a new one.
    std::int64_t id_ = 0;
};

}  // namespace trevalon
