#pragma once

// "Rotations": the on-call rotations by name and, for the one selected, its members in their
// turns' order, the first hand-over, the period and the overrides, with who is on call now and
// next by the engine's clock. Edits stay in the dialog until OK saves them all at once.

#include <set>
#include <vector>

#include "engine/rotation_configuration.h"
#include "manager/dialogs/manager_dialog.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace trevalon {

class SyslogEngine;

class RotationsDialog final : public ManagerDialog {
  public:
    RotationsDialog(DialogHost& window, SyslogEngine& engine);

    QListWidget& Rotations() { return *rotations_; }
    QLineEdit& Name() { return *name_; }
    QListWidget& Members() { return *members_; }
    QComboBox& Period() { return *period_; }
    QListWidget& Overrides() { return *overrides_; }
    QLabel& OnCallNow() { return *onCall_; }

  private:
    void showEvent(QShowEvent* event) override;
    void Show(ConfigurationOutcome<RotationConfiguration::Reading> read);
    // The selected rotation; null for none.
    Rotation* Selected();
    // Its fields from the edited rotation, and the edits back into it.
    void ShowRotation();
    void TakeFields();
    void ShowMembers();
    void ShowOverrides();
    void ShowOnCall();
    QString PersonName(int id) const;
    void NewRotation();
    void DeleteRotation();
    void AddMember();
    void RemoveMember();
    void MoveMember(int by);
    void AddOverride();
    void RemoveOverride();
    // The checks before anything is saved; false after telling what to mend.
    bool Complete();
    void Save();

    SyslogEngine& engine_;
    QListWidget* rotations_ = nullptr;
    QLineEdit* name_ = nullptr;
    QListWidget* members_ = nullptr;
    QComboBox* person_ = nullptr;
    QDateTimeEdit* handOver_ = nullptr;
    QComboBox* period_ = nullptr;
    QSpinBox* days_ = nullptr;
    QListWidget* overrides_ = nullptr;
    QComboBox* standIn_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* until_ = nullptr;
    QLabel* onCall_ = nullptr;
    std::vector<QWidget*> fields_;
    // The persons as read, the rotations as edited, the identifiers of the stored ones deleted.
    std::vector<StoredPerson> persons_;
    std::vector<Rotation> edited_;
    std::set<int> deleted_;
    // While the fields are filled from the rotations, their changes are no edits.
    bool showing_ = false;
};

}  // namespace trevalon
