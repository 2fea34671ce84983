#pragma once

// Lets a line about a peer through once per period, so a scanner cannot flood the log.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "foundation/thread_annotations.h"

namespace trevalon {

class PeerLogThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    explicit PeerLogThrottle(Clock::duration period = std::chrono::minutes(1));

    // Whether a line about `peer` may be written now; if so, the next waits a whole period.
    bool Allow(const std::string& peer, Clock::time_point now = Clock::now());
    // Counts an event about `peer`. When a line may be written now: how many events it tells
    // of, this one and those held back since the last line; otherwise nothing.
    std::optional<std::size_t> Count(const std::string& peer, Clock::time_point now = Clock::now());

  private:
    struct Peer {
        Clock::time_point lastLogged;
        std::size_t heldBack = 0;
    };

    // Peers whose period is over are forgotten, so many addresses cannot grow the table.
    void ForgetExpired(Clock::time_point now) REQUIRES(mutex_);

    Clock::duration period_;
    Mutex mutex_;
    std::unordered_map<std::string, Peer> peers_ GUARDED_BY(mutex_);
};

}  // namespace trevalon
