/*
 * Throttles log lines per peer under one mutex: Count lets a line through once per period and
 * reports how many events it stands for, counting the lines held back in between.
 */
#include "engine/reception/peer_log_throttle.h"

namespace trevalon {
namespace {

constexpr std::size_t kForgetAbove = 1024;

}  // namespace

PeerLogThrottle::PeerLogThrottle(Clock::duration period) : period_(period) {}

bool PeerLogThrottle::Allow(const std::string& peer, Clock::time_point now) {
    return Count(peer, now).has_value();
}

std::optional<std::size_t> PeerLogThrottle::Count(const std::string& peer, Clock::time_point now) {
    MutexLock lock(mutex_);
    const auto found = peers_.find(peer);
    if (found != peers_.end() && now - found->second.lastLogged < period_) {
        ++found->second.heldBack;
        return std::nullopt;
    }
    // Pruning runs only when a new peer would join a table of 1024 or more; if no entry has
    // expired, the table still grows by one.
    if (found == peers_.end() && peers_.size() >= kForgetAbove) {
        ForgetExpired(now);
    }
    Peer& entry = peers_[peer];
    // E.g. three lines held back since the last one let through: this line tells of 4 events, and
    // the count starts again at 0.
    const std::size_t told = entry.heldBack + 1;
    entry = Peer{now, 0};
    return told;
}

void PeerLogThrottle::ForgetExpired(Clock::time_point now) {
    std::erase_if(peers_,
                  [&](const auto& entry) { return now - entry.second.lastLogged >= period_; });
}

}  // namespace trevalon
