#pragma once

// The maintenance windows with their source patterns read once: whether a rule's match from a
// source falls in one, and when that window ends.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/model/maintenance_window.h"
#include "engine/rules/source_pattern.h"

namespace trevalon {

class MaintenanceSchedule {
  public:
    MaintenanceSchedule() = default;
    explicit MaintenanceSchedule(std::vector<MaintenanceWindow> windows);

    bool Empty() const { return windows_.empty(); }
    const std::vector<MaintenanceWindow>& Windows() const { return windows_; }

    // Whether a match of `ruleId` from `source` at `at` falls in a window.
    bool InMaintenance(int ruleId, std::string_view source, TimePoint at) const {
        return !windows_.empty() && EndOf(ruleId, source, at).has_value();
    }
    // The latest end of the windows the match falls in; none when it falls in none.
    std::optional<TimePoint> EndOf(int ruleId, std::string_view source, TimePoint at) const;

  private:
    std::vector<MaintenanceWindow> windows_;
    // One per window.
    std::vector<SourcePattern> sources_;
};

// The end of the occurrence of `window` that holds `at`; none when none does.
std::optional<TimePoint> OccurrenceEndAt(const MaintenanceWindow& window, TimePoint at);

}  // namespace trevalon
