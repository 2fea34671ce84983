#pragma once

// Lets a log line of one key (a peer, a kind of failure) through once per period and counts the
// events held back in between, so that a flood of one event cannot flood the diagnostic log.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/thread_annotations.h"

namespace trevalon {

class LogThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    // What an event of a new key does while the throttle holds its most keys.
    enum class WhenFull {
        // The keys whose period is over are forgotten, with any count they held back, and the
        // new key is taken in all the same: many keys (a scanner's addresses) are never let
        // through unthrottled.
        kForgetExpired,
        // Only the keys whose period is over with nothing held back are forgotten; while the
        // throttle is still full, a new key's every event is let through, uncounted, so that no
        // count held back is lost.
        kKeepCounts,
    };

    LogThrottle(Clock::duration period, std::size_t mostKeys, WhenFull whenFull);

    // Counts an event of `key`. When a line may be written now: how many events it tells of,
    // this one and those held back since the key's last line, and the key's next line waits a
    // whole period; otherwise nothing. Any thread.
    std::optional<std::uint64_t> Count(const std::string& key,
                                       Clock::time_point now = Clock::now());

    // The keys whose period is over with events held back, each with how many; their counts
    // start again from 0. Any thread.
    std::vector<std::pair<std::string, std::uint64_t>> TakeDueCounts(
        Clock::time_point now = Clock::now());

  private:
    struct Key {
        Clock::time_point lastLine;
        std::uint64_t heldBack = 0;
    };

    // Makes room by WhenFull; false when there still is none.
    bool MakeRoom(Clock::time_point now) REQUIRES(mutex_);

    const Clock::duration period_;
    const std::size_t mostKeys_;
    const WhenFull whenFull_;
    Mutex mutex_;
    std::unordered_map<std::string, Key> keys_ GUARDED_BY(mutex_);
};

}  // namespace trevalon
