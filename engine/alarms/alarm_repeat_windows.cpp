/*
 * Keeps one repeat window per rule and source in a list ordered by opening time, plus a hash map
 * from key to list position. Admit can find a window directly, while eviction and TakeDue walk
 * from the oldest. Admit either counts a message into a live window, or closes the stale one and
 * opens a fresh one. Close is the single place a window leaves both containers; it turns the held
 * count and last alarms into a summary. Every public method holds the mutex and hands summaries
 * back to the caller.
 */
#include "engine/alarms/alarm_repeat_windows.h"

#include <cstdio>
#include <functional>
#include <utility>

namespace trevalon {

// Example: a window opened at 14:05:09 local time that held 3 gives lastText + " (+3 more since
// 14:05:09)"; the 16-byte buffer fits the eight characters and the terminator.
std::string SummaryText(const std::string& lastText, std::size_t held, TimePoint opened) {
    const LocalTime local = ToLocalTime(opened);
    char since[16];
    std::snprintf(since, sizeof since, "%02d:%02d:%02d", local.hour, local.minute, local.second);
    return lastText + " (+" + std::to_string(held) + " more since " + since + ")";
}

AlarmRepeatWindows::AlarmRepeatWindows(std::size_t capacity)
    : capacity_(capacity > 0 ? capacity : 1) {}

AlarmRepeatWindows::Admission AlarmRepeatWindows::Admit(const std::string& source, int limitSeconds,
                                                        Alarm alarms) {
    const TimePoint now = EngineClock().Now();
    Admission admission;
    Key key{alarms.ruleId, source};
    const MutexLock lock(mutex_);
    const auto found = byKey_.find(key);
    if (found != byKey_.end()) {
        Window& window = *found->second;
        // A window whose time is over, or whose rule's limit changed, is not reused: it closes
        // with its summary, and this message opens a new window and raises.
        if (!window.Over(now) && window.limitSeconds == limitSeconds) {
            ++window.held;
            window.last = std::move(alarms);
            admission.raise = false;
            return admission;
        }
        Close(found->second, admission.summaries);
    }
    // Checked after a stale window of the same key was closed, so the oldest window is only pushed
    // out when the list is still full.
    if (windows_.size() >= capacity_) {
        Close(windows_.begin(), admission.summaries);
    }
    const auto hour = std::chrono::duration_cast<std::chrono::hours>(now.time_since_epoch());
    Window& window = windows_.emplace_back();
    window.key = key;
    window.limitSeconds = limitSeconds;
    window.opened = now;
    window.name = alarms.timeStamp + "\n" + alarms.text + "\n" + std::to_string(hour.count());
    byKey_.emplace(std::move(key), std::prev(windows_.end()));
    return admission;
}

std::vector<Alarm> AlarmRepeatWindows::TakeDue() {
    const TimePoint now = EngineClock().Now();
    std::vector<Alarm> summaries;
    const MutexLock lock(mutex_);
    // next is taken before Close erases the node, since erasing from a std::list invalidates only
    // the erased iterator.
    for (auto window = windows_.begin(); window != windows_.end();) {
        const auto next = std::next(window);
        if (window->Over(now)) {
            Close(window, summaries);
        }
        window = next;
    }
    return summaries;
}

std::vector<Alarm> AlarmRepeatWindows::KeepRules(const std::map<int, int>& limitByRule) {
    std::vector<Alarm> summaries;
    const MutexLock lock(mutex_);
    for (auto window = windows_.begin(); window != windows_.end();) {
        const auto next = std::next(window);
        const auto limit = limitByRule.find(window->key.ruleId);
        if (limit == limitByRule.end() || limit->second != window->limitSeconds) {
            Close(window, summaries);
        }
        window = next;
    }
    return summaries;
}

std::size_t AlarmRepeatWindows::OpenWindows() const {
    const MutexLock lock(mutex_);
    return windows_.size();
}

void AlarmRepeatWindows::Close(Windows::iterator window, std::vector<Alarm>& summaries) {
    if (window->held > 0) {
        Alarm summary = std::move(window->last);
        summary.text = SummaryText(summary.text, window->held, window->opened);
        summary.window = std::move(window->name);
        summaries.push_back(std::move(summary));
    }
    byKey_.erase(window->key);
    windows_.erase(window);
}

}  // namespace trevalon
