#pragma once

// A maintenance window: a time in which the matches of some rules from some sources page nobody.

#include <bitset>
#include <set>
#include <string>

#include "foundation/clock.h"

namespace trevalon {

enum class MaintenanceRecurrence { kOnce, kWeekly };

struct MaintenanceWindow {
    // 0 for a window not yet stored.
    int id = 0;
    std::string name;
    // In the rules' source pattern syntax; empty: every source.
    std::string sources;
    // Empty: every rule.
    std::set<int> ruleIds;
    MaintenanceRecurrence recurrence = MaintenanceRecurrence::kOnce;
    // Once: from `start` (inclusive) to `end` (exclusive), local date-times.
    LocalTime start;
    LocalTime end;
    // Weekly: on these days (bit 0 = Sunday), from a local wall-clock time for a number of
    // minutes, which may run past midnight and keep their length across a daylight-saving change.
    std::bitset<7> days;
    int startMinute = 0;  // minutes after midnight
    int durationMinutes = 60;
};

// A weekly window lasts at most a week.
inline constexpr int kMaxMaintenanceMinutes = 7 * 24 * 60;

}  // namespace trevalon
