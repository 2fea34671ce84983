/*
 * Counts TLS handshakes under way per peer address under one mutex and refuses a new one once an
 * address reaches its cap; each End undoes one Begin.
 */
#include "engine/reception/pending_handshakes.h"

namespace trevalon {

bool PendingHandshakes::Begin(const std::string& peer) {
    MutexLock lock(mutex_);
    std::size_t& pending = pending_[peer];
    if (pending >= perAddress_) {
        return false;
    }
    ++pending;
    return true;
}

void PendingHandshakes::End(const std::string& peer) {
    MutexLock lock(mutex_);
    const auto found = pending_.find(peer);
    if (found != pending_.end() && --found->second == 0) {
        // Only addresses with handshakes under way are kept.
        pending_.erase(found);
    }
}

}  // namespace trevalon
