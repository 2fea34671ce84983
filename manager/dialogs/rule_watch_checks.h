#pragma once

// The rule's watch of its sources as "Filtering Options" reads it: the silence limit, the rate
// threshold and the incidents it opens, their checks and how the rule list shows them.

#include <QString>

#include <optional>

#include "engine/model/rule.h"
#include "manager/dialogs/filtering_rule_checks.h"

namespace trevalon {

inline constexpr int kMaxSilenceMinutes = 10080;  // one week
inline constexpr int kMaxThresholdCount = 100;
inline constexpr int kMaxThresholdSeconds = 86400;  // one day

// The first of the fields that is not allowed, in the order of the form. The auto-resolve time
// counts only when "Open incidents" is ticked; the recovery pattern compiles, so it is checked
// with the other patterns.
std::optional<FailedRuleCheck> CheckRuleWatch(const Ui::FilteringDialog& form);

// What the fields hold, as checked; 0 for an empty number. A rule that opens no incidents keeps
// no recovery pattern, no auto-resolve time and no escalation policy.
void ReadRuleWatch(const Ui::FilteringDialog& form, Rule& rule);
void ShowRuleWatch(Ui::FilteringDialog& form, const Rule& rule);
// The incident fields can be typed into only while "Open incidents" is ticked.
void FollowIncidents(Ui::FilteringDialog& form);

// The rule list's column: "silent 10 min", "5 within 60 s", "incidents, resolve after 30 min",
// joined by ", ", or empty.
QString RuleWatchText(const Rule& rule);

}  // namespace trevalon
