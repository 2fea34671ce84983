/*
 * Wraps sd_notify and sd_watchdog_enabled, passing 0 so the environment they read stays set for
 * later calls.
 */
#include "platform/service_notify.h"

#include <cstdint>

#include <systemd/sd-daemon.h>

namespace trevalon::platform {

void NotifyServiceManager(const std::string& state) {
    sd_notify(0, state.c_str());
}

std::chrono::microseconds ServiceWatchdogTimeout() {
    std::uint64_t timeout = 0;
    // A result of zero or less, meaning no watchdog or an error, gives zero.
    if (sd_watchdog_enabled(0, &timeout) <= 0) {
        return std::chrono::microseconds(0);
    }
    return std::chrono::microseconds(timeout);
}

}  // namespace trevalon::platform
