#pragma once

// What the program tells systemd about itself: readiness, a status line and the watchdog's pings.

#include <chrono>
#include <string>

namespace trevalon::platform {

// Sends `state` ("READY=1", "STATUS=…", "WATCHDOG=1") to the service manager; nothing when the
// program does not run under one.
void NotifyServiceManager(const std::string& state);

// How often the service manager expects a ping, or zero when it watches nothing.
std::chrono::microseconds ServiceWatchdogTimeout();

}  // namespace trevalon::platform
