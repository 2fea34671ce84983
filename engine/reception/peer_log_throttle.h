#pragma once

// Lets a line about a peer through once a minute, so a scanner cannot flood the log.

#include <chrono>
#include <string>

#include "foundation/log_throttle.h"

namespace trevalon {

// Count tells how many events a line about a peer tells of. Once 1024 peers are held, those
// whose minute is over are forgotten, so many addresses cannot grow the table.
class PeerLogThrottle : public LogThrottle {
  public:
    PeerLogThrottle() : LogThrottle(std::chrono::minutes(1), 1024, WhenFull::kForgetExpired) {}

    // Whether a line about `peer` may be written now; if so, the next waits a whole minute.
    bool Allow(const std::string& peer, Clock::time_point now = Clock::now()) {
        return Count(peer, now).has_value();
    }
};

}  // namespace trevalon
