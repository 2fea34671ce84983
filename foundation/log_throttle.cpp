/*
 * Throttles repeated log lines per key. Count lets a key's line through, then holds back further
 * ones for period. The next line it lets through returns the held-back count plus one.
 * TakeDueCounts hands out the counts of keys that went quiet. MakeRoom frees space when the map
 * reaches mostKeys.
 */
#include "foundation/log_throttle.h"

namespace trevalon {

LogThrottle::LogThrottle(Clock::duration period, std::size_t mostKeys, WhenFull whenFull)
    : period_(period), mostKeys_(mostKeys), whenFull_(whenFull) {}

std::optional<std::uint64_t> LogThrottle::Count(const std::string& key, Clock::time_point now) {
    MutexLock lock(mutex_);
    const auto found = keys_.find(key);
    if (found != keys_.end() && now - found->second.lastLine < period_) {
        ++found->second.heldBack;
        return std::nullopt;
    }
    if (found != keys_.end()) {
        // A key held back 3 times returns 4 once period has passed, and starts a new period with
        // nothing held.
        return std::exchange(found->second, Key{now, 0}).heldBack + 1;
    }
    // With kForgetExpired, MakeRoom always reports room, so the map may grow past mostKeys.
    // Otherwise a new key that finds no room is not tracked, and each of its lines is let through
    // with 1.
    if (keys_.size() < mostKeys_ || MakeRoom(now)) {
        keys_.emplace(key, Key{now, 0});
    }
    return 1;
}

bool LogThrottle::MakeRoom(Clock::time_point now) {
    std::erase_if(keys_, [&](const auto& entry) {
        const bool expired = now - entry.second.lastLine >= period_;
        // Under the other policy, an expired key survives while it still holds back lines, so its
        // count can still be reported by TakeDueCounts.
        return expired && (whenFull_ == WhenFull::kForgetExpired || entry.second.heldBack == 0);
    });
    return whenFull_ == WhenFull::kForgetExpired || keys_.size() < mostKeys_;
}

std::vector<std::pair<std::string, std::uint64_t>> LogThrottle::TakeDueCounts(
    Clock::time_point now) {
    std::vector<std::pair<std::string, std::uint64_t>> due;
    MutexLock lock(mutex_);
    for (auto& [key, counted] : keys_) {
        if (counted.heldBack > 0 && now - counted.lastLine >= period_) {
            due.emplace_back(key, std::exchange(counted.heldBack, 0));
        }
    }
    return due;
}

}  // namespace trevalon
