#pragma once

// TFormFiltering, "Filtering Options": the filtering rules that decide which messages raise
// alarms, by which methods and to whom (tables filtering and filtering_contact). Every save or
// delete hands the new rules to the engine running in this process at once.

#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/configuration/rule_store.h"
#include "engine/configuration_service.h"
#include "engine/rules/rule_trial.h"
#include "manager/dialogs/filtering_rule_checks.h"
#include "manager/dialogs/manager_dialog.h"
#include "manager/live_lists/list_rows_model.h"
#include "platform/icmp_ping.h"

class QListWidget;

namespace Ui {
class FilteringDialog;
}

namespace trevalon {

class SyslogEngine;

class FilteringDialog final : public ManagerDialog {
  public:
    // One ICMP echo with the dialog's time-out; runs off the window thread.
    using Pinger = std::function<platform::PingResult(const std::string& host)>;

    FilteringDialog(DialogHost& window, SyslogEngine& engine, Pinger pinger);
    ~FilteringDialog() override;

    Ui::FilteringDialog& Form() { return *form_; }
    ListRowsModel& Rules() { return rules_; }
    QStatusBar& Status() { return StatusBar(); }
    // Whether a ping, or the check of the patterns at a save, is under way.
    bool Pinging() const { return pinging_; }
    // Whether the engine still stores or reads a saved change; it keeps the rules it had until
    // then.
    bool Reloading() const { return Busy(); }
    // Whether the Test button's trial still runs.
    bool Trying() const { return trying_; }

  private:
    void showEvent(QShowEvent* event) override;
    // A save still waiting for its ping is left with the dialog.
    void Ended() override;
    void ClearFields();
    void NewMode();
    void RefillContacts();
    // "None" and the escalation policies by name, each carrying its identifier.
    void RefillPolicies();
    // `then` once the list is filled again.
    void RefillRules(std::function<void()> then = {});
    void FollowMethods();
    void FollowVersion();
    // The selected rule into the fields; `then` once it is shown, or failed, or when none is
    // selected.
    void Load(std::function<void()> then);
    void ShowRule(const RuleConfiguration::Reading& reading);
    bool Valid();
    void ShowFailed(const FailedRuleCheck& failed);
    // Runs the ping test off the window thread; `then` gets whether it passed, unless the
    // dialog was closed meanwhile.
    void TestSource(std::function<void(bool passed)> then);
    // Off the window thread: compiles `patterns` when given, then pings when `ping` is set and
    // they compiled. A refused pattern is shown as a failed check; otherwise `then` gets whether
    // the ping passed (true without one), unless the dialog was closed meanwhile.
    void CheckAside(bool ping, std::optional<TypedPatterns> patterns,
                    std::function<void(bool passed)> then);
    // While a ping runs nothing that it checks or that a save writes can change: the fields,
    // the rule list and every button but Help and Cancel wait for it.
    void FollowPing();
    void ShowPing(const platform::PingResult& result, const std::function<void(bool)>& then);
    void Save();
    void SaveChecked();
    // After the key was found free.
    void SaveUnique();
    void Delete();
    // Moves the selected rule `step` places in the walk (-1: up).
    void Move(int step);
    Rule Typed() const;
    // The ticked rows of the contact list, top to bottom.
    std::vector<RuleContact> TickedContacts() const;
    // The Test button: the rule as typed tried off this thread on the live list's messages,
    // the outcome shown in a dialog of its own.
    void TryTypedRule();
    void ShowTrial(const RuleTrial& trial, const std::vector<QStringList>& messages);

    SyslogEngine& engine_;
    Pinger pinger_;
    std::unique_ptr<Ui::FilteringDialog> form_;
    ListRowsModel rules_;
    // The rule being edited; 0 for a new one.
    std::int64_t id_ = 0;
    bool pinging_ = false;
    // Counts the closings: a ping's answer from before the last one is not acted on.
    std::uint64_t pingRound_ = 0;
    bool trying_ = false;
    // Ascending next, per column of the rule list.
    std::array<bool, 9> ascending_{true, true, true, true, true, true, true, true, true};
    std::jthread ping_;
    // The Test button's trial; ends before the dialog's parts go.
    std::jthread trial_;
};

}  // namespace trevalon
