#pragma once

// The rule's watch of its sources as "Filtering Options" reads it: the silence limit and the
// rate threshold, their checks and how the rule list shows them.

#include <QString>

#include <optional>

#include "engine/model/rule.h"
#include "manager/dialogs/filtering_rule_checks.h"

namespace trevalon {

inline constexpr int kMaxSilenceMinutes = 10080;  // one week
inline constexpr int kMaxThresholdCount = 100;
inline constexpr int kMaxThresholdSeconds = 86400;  // one day

// The first of the three fields that is not allowed, in the order of the form.
std::optional<FailedRuleCheck> CheckRuleWatch(const Ui::FilteringDialog& form);

// What the three fields hold, as checked; 0 for an empty field.
void ReadRuleWatch(const Ui::FilteringDialog& form, Rule& rule);
void ShowRuleWatch(Ui::FilteringDialog& form, const Rule& rule);

// The rule list's column: "silent 10 min", "5 within 60 s", both joined by ", ", or empty.
QString RuleWatchText(const Rule& rule);

}  // namespace trevalon
