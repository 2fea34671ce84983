#pragma once

// The configuration as the receivers and the alarm code read it: one immutable snapshot of the
// rules with their matcher, their contacts and the alarm methods, replaced whole by a reload.

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/alarm_method_kind.h"
#include "engine/model/alarm_method_settings.h"
#include "engine/model/escalation.h"
#include "engine/model/rotation.h"
#include "engine/model/self_alarm.h"
#include "engine/rules/maintenance_schedule.h"
#include "engine/rules/rule_matching.h"
#include "foundation/published_value.h"

namespace trevalon {

// A contact person of a rule, as table filtering_contact links them. A link whose person does
// not exist stays empty (ruleId 0) and belongs to no rule.
struct ContactEntry {
    int ruleId = 0;
    std::string name;
    std::string email;
    std::string sms;
    std::string pagerId;
};

struct ConfigurationSnapshot {
    std::array<AlarmMethodSettings, kAlarmMethodCount> alarmMethods;
    // "name=value" per row of alarm_method_extra_fields; only for an enabled "SMS by HTTP"
    // whose urlMethod is exactly "Post".
    std::vector<std::string> httpSmsExtraFields;
    // Whether table filtering had a row when the rules were read; without, nothing is matched.
    bool rulesExist = false;
    // The rules in walk order with their compiled patterns; never null.
    std::shared_ptr<const RuleMatcher> rules = std::make_shared<const RuleMatcher>();
    std::vector<ContactEntry> contacts;
    // With their steps' people.
    std::vector<EscalationPolicy> escalations;
    // With their people.
    std::vector<Rotation> rotations;
    // The maintenance windows, loaded with the rules; never null.
    std::shared_ptr<const MaintenanceSchedule> maintenance =
        std::make_shared<const MaintenanceSchedule>();
    // "Trevalon itself", with its people; loaded with the rules and their contacts.
    SelfAlarms selfAlarms;

    const AlarmMethodSettings& Method(AlarmMethodKind method) const {
        return alarmMethods[static_cast<std::size_t>(method)];
    }
    AlarmMethodSettings& Method(AlarmMethodKind method) {
        return alarmMethods[static_cast<std::size_t>(method)];
    }
    const Rotation* RotationOf(int id) const {
        for (const Rotation& rotation : rotations) {
            if (rotation.id == id) {
                return &rotation;
            }
        }
        return nullptr;
    }
    // Null for none, and for a policy without steps.
    const EscalationPolicy* Escalation(int id) const {
        for (const EscalationPolicy& policy : escalations) {
            if (policy.id == id && !policy.steps.empty()) {
                return &policy;
            }
        }
        return nullptr;
    }
};

// The configuration cache. Readers on any thread take one snapshot per message and keep using
// it; a reload builds its new content aside and replaces the snapshot in one step, so no reader
// ever sees a half-loaded array or a record being overwritten.
class ConfigurationCache {
  public:
    std::shared_ptr<const ConfigurationSnapshot> Snapshot() const { return published_.Current(); }

    // Publishes a copy of the current content as changed by `change`; writers are serialised.
    template <class Change>
    void Update(Change&& change) {
        published_.Update(std::forward<Change>(change));
    }

  private:
    PublishedValue<ConfigurationSnapshot> published_;
};

}  // namespace trevalon
