#pragma once

// TrevalonManager from its first check to its last log line: the installation, the single
// instance, the service stopped, the engine behind the main window, and the orderly end.

#include <QApplication>

#include "engine/syslog_engine.h"

namespace trevalon {

class EndRequest;

// Returns the program's exit code once the window was closed (its Close, the tray's Close, or
// `end` asked by a signal) or the program could not start. `timings` are the engine's; the
// benchmark shortens them.
int RunManager(QApplication& application, EndRequest& end, EngineTimings timings = {});

}  // namespace trevalon
