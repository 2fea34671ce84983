#pragma once

// "Escalation Policies": the policies by name and, for the one selected, its steps in order,
// each naming whom it pages, by which methods, and how long it waits for an acknowledgement.
// Edits stay in the dialog until OK saves them all.

#include <array>
#include <set>
#include <vector>

#include "engine/configuration_service.h"
#include "manager/dialogs/manager_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace trevalon {

class SyslogEngine;

class EscalationPoliciesDialog final : public ManagerDialog {
  public:
    EscalationPoliciesDialog(DialogHost& window, SyslogEngine& engine);

    QListWidget& Policies() { return *policies_; }
    QListWidget& Steps() { return *steps_; }
    QListWidget& Contacts() { return *contacts_; }
    QListWidget& Groups() { return *groups_; }
    QComboBox& RotationPicker() { return *rotation_; }
    QLineEdit& Name() { return *name_; }
    QSpinBox& Repeats() { return *repeats_; }
    QSpinBox& Wait() { return *wait_; }
    QCheckBox& Method(std::size_t at) { return *methods_.at(at); }
    QStatusBar& Status() { return StatusBar(); }

  private:
    void showEvent(QShowEvent* event) override;
    void Show(ConfigurationOutcome<EscalationConfiguration::Reading> read);
    // The selected policy and step; null for none.
    EscalationPolicy* Policy();
    EscalationStep* Step();
    // The policy's fields and steps, or the step's, as edited; and into the fields.
    void ShowPolicy();
    void ShowStep();
    void TakeStep();
    QString StepText(std::size_t at) const;
    void NewPolicy();
    void DeletePolicy();
    void AddStep();
    void RemoveStep();
    void MoveStep(int by);
    // The checks before anything is saved; false after telling what to mend.
    bool Complete();
    void Save();

    SyslogEngine& engine_;
    QListWidget* policies_ = nullptr;
    QLineEdit* name_ = nullptr;
    QSpinBox* repeats_ = nullptr;
    QListWidget* steps_ = nullptr;
    QListWidget* contacts_ = nullptr;
    QListWidget* groups_ = nullptr;
    // "(none)", then the rotations by name, each carrying its identifier.
    QComboBox* rotation_ = nullptr;
    std::array<QCheckBox*, 4> methods_{};
    QSpinBox* wait_ = nullptr;
    std::vector<QWidget*> policyFields_;
    std::vector<QWidget*> stepFields_;
    // As read, and as edited; the identifiers of the stored ones deleted.
    std::vector<EscalationPolicy> stored_;
    std::vector<EscalationPolicy> edited_;
    std::set<int> deleted_;
    // While the fields are filled from the policies, their changes are no edits.
    bool showing_ = false;
};

}  // namespace trevalon
