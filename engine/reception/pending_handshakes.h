#pragma once

// The TLS handshakes under way per peer address, capped, so that one address that opens
// connections and never completes them cannot take every connection the listener allows.

#include <cstddef>
#include <string>
#include <unordered_map>

#include "foundation/thread_annotations.h"

namespace trevalon {

class PendingHandshakes {
  public:
    explicit PendingHandshakes(std::size_t perAddress) : perAddress_(perAddress) {}

    // Notes a handshake with `peer` as begun; false, and nothing noted, while `peer` has the
    // most under way already.
    bool Begin(const std::string& peer);
    // Ends a handshake that Begin let through.
    void End(const std::string& peer);

  private:
    std::size_t perAddress_;
    Mutex mutex_;
    std::unordered_map<std::string, std::size_t> pending_ GUARDED_BY(mutex_);
};

}  // namespace trevalon
