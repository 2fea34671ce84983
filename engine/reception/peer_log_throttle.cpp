#include "engine/reception/peer_log_throttle.h"

namespace trevalon {
namespace {

constexpr std::size_t kForgetAbove = 1024;

}  // namespace

PeerLogThrottle::PeerLogThrottle(Clock::duration period) : period_(period) {}

bool PeerLogThrottle::Allow(const std::string& peer, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = lastLogged_.find(peer);
    if (found != lastLogged_.end() && now - found->second < period_) {
        return false;
    }
    if (lastLogged_.size() >= kForgetAbove) {
        ForgetExpired(now);
    }
    lastLogged_[peer] = now;
    return true;
}

void PeerLogThrottle::ForgetExpired(Clock::time_point now) {
    std::erase_if(lastLogged_, [&](const auto& entry) { return now - entry.second >= period_; });
}

}  // namespace trevalon
