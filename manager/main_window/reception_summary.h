#pragma once

// The status bar's lasting note of what receives: each enabled listener with its port and
// whether it runs, so that a listener that could not start is never taken for one that does.

#include <QString>

#include "engine/reception/syslog_reception.h"
#include "foundation/engine_settings.h"

namespace trevalon {

// "UDP 514 receiving, TCP 1468 stopped"; a disabled listener is left out, and with none
// enabled it says "No listener enabled".
QString ReceptionSummary(const EngineSettings& settings, const SyslogReception& reception);

}  // namespace trevalon
