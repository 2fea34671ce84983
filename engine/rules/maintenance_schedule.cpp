/*
 * Decides whether a moment falls in a maintenance window and when that occurrence ends. A one-off
 * window has a fixed local start and end. A weekly window starts at a wall-clock minute on each
 * marked weekday and lasts its clamped length, so the occurrences that could hold a moment are
 * tried from today back over the days that length can reach. The schedule keeps the latest end
 * among the windows covering a rule and source.
 */
#include "engine/rules/maintenance_schedule.h"

#include <algorithm>
#include <chrono>

namespace trevalon {
namespace {

using Days = std::chrono::sys_days;

Days DateOf(const LocalTime& local) {
    return Days(std::chrono::year(local.year) / std::chrono::month(local.month) /
                std::chrono::day(local.day));
}

// The weekly window's start on `date`, at its wall-clock time that day, whatever the offset.
TimePoint StartOn(Days date, int startMinute) {
    const std::chrono::year_month_day day(date);
    LocalTime local;
    local.year = static_cast<int>(day.year());
    local.month = static_cast<int>(static_cast<unsigned>(day.month()));
    local.day = static_cast<int>(static_cast<unsigned>(day.day()));
    local.hour = startMinute / 60;
    local.minute = startMinute % 60;
    return FromLocalTime(local);
}

}  // namespace

std::optional<TimePoint> OccurrenceEndAt(const MaintenanceWindow& window, TimePoint at) {
    if (window.recurrence == MaintenanceRecurrence::kOnce) {
        const TimePoint start = FromLocalTime(window.start);
        const TimePoint end = FromLocalTime(window.end);
        return start <= at && at < end ? std::optional<TimePoint>(end) : std::nullopt;
    }
    // A negative length counts as zero, which leaves every weekly occurrence empty, so none holds
    // `at`.
    const int minutes = std::clamp(window.durationMinutes, 0, kMaxMaintenanceMinutes);
    const Days today = DateOf(ToLocalTime(at));
    // An occurrence that holds `at` started today or on one of the days its length reaches back.
    std::optional<TimePoint> latest;
    // With 90 minutes, 90/1440 = 0, so today and yesterday are tried: a start at 23:30 yesterday
    // ends at 01:00 and holds 00:30 today. The +1 covers a start on an earlier day that runs past
    // midnight.
    for (int back = 0; back <= minutes / (24 * 60) + 1; ++back) {
        const Days date = today - std::chrono::days(back);
        // `days` is indexed by c_encoding, 0 for Sunday through 6 for Saturday.
        if (!window.days.test(std::chrono::weekday(date).c_encoding())) {
            continue;
        }
        const TimePoint start = StartOn(date, window.startMinute);
        const TimePoint end = start + std::chrono::minutes(minutes);
        if (start <= at && at < end && (!latest || end > *latest)) {
            latest = end;
        }
    }
    return latest;
}

MaintenanceSchedule::MaintenanceSchedule(std::vector<MaintenanceWindow> windows)
    : windows_(std::move(windows)) {
    sources_.reserve(windows_.size());
    for (const MaintenanceWindow& window : windows_) {
        // An empty source list becomes the pattern "*". The vector stays aligned by index with
        // windows_, as EndOf needs.
        sources_.emplace_back(window.sources.empty() ? std::string_view("*") : window.sources);
    }
}

std::optional<TimePoint> MaintenanceSchedule::EndOf(int ruleId, std::string_view source,
                                                    TimePoint at) const {
    std::optional<TimePoint> latest;
    for (std::size_t place = 0; place < windows_.size(); ++place) {
        const MaintenanceWindow& window = windows_[place];
        // An empty ruleIds set puts every rule under the window.
        if ((!window.ruleIds.empty() && !window.ruleIds.contains(ruleId)) ||
            !sources_[place].Matches(source)) {
            continue;
        }
        const std::optional<TimePoint> end = OccurrenceEndAt(window, at);
        if (end && (!latest || *end > *latest)) {
            latest = end;
        }
    }
    return latest;
}

}  // namespace trevalon
