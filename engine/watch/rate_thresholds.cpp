/*
 * Counts matches per rule and source in a sliding window. A list is kept in order of last match,
 * and a hash map leads from each key to its list node. Both are guarded by one mutex, so finding,
 * moving and pushing out a pair each take constant time.
 */
#include "engine/watch/rate_thresholds.h"

#include <algorithm>
#include <functional>

namespace trevalon {

RateThresholds::RateThresholds(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::size_t RateThresholds::Admit(int ruleId, std::string_view source, int count, int seconds,
                                  TimePoint now) {
    // Clamping bounds each deque at kMaxCount times. A count of 0 or less acts as 1, so every
    // match is let through.
    count = std::clamp(count, 1, kMaxCount);
    Key key{ruleId, std::string(source)};
    MutexLock lock(mutex_);
    auto found = byKey_.find(key);
    if (found != byKey_.end() &&
        (found->second->count != count || found->second->seconds != seconds)) {
        // The rule was changed: its old window counts for nothing.
        pairs_.erase(found->second);
        byKey_.erase(found);
        found = byKey_.end();
    }
    if (found == byKey_.end()) {
        if (pairs_.size() >= capacity_) {
            byKey_.erase(pairs_.front().key);
            pairs_.pop_front();
        }
        pairs_.push_back(Pair{key, count, seconds, {}});
        found = byKey_.emplace(std::move(key), std::prev(pairs_.end())).first;
    } else {
        // A pair matched again moves to the list's end, which keeps the front as the pair matched
        // longest ago.
        pairs_.splice(pairs_.end(), pairs_, found->second);
    }
    std::deque<TimePoint>& times = found->second->times;
    const TimePoint since = now - std::chrono::seconds(seconds);
    while (!times.empty() && times.front() <= since) {
        times.pop_front();
    }
    times.push_back(now);
    // Example with count 3 and 60 seconds: matches at 0, 10 and 20 s return 0, 0 and 3. At 70 s,
    // the times at or before 10 s drop out, leaving {20, 70}, so it returns 0.
    if (times.size() > static_cast<std::size_t>(count)) {
        times.pop_front();
    }
    return times.size() >= static_cast<std::size_t>(count) ? times.size() : 0;
}

std::size_t RateThresholds::Tracked() const {
    MutexLock lock(mutex_);
    return pairs_.size();
}

std::string ThresholdText(std::size_t matches, int seconds) {
    return " (" + std::to_string(matches) + " within " + std::to_string(seconds) + " s)";
}

}  // namespace trevalon
