#pragma once

// What the tests reach inside an engine that the programs do not: its shared database (to set
// up tables and look at them) and its configuration worker (to see where the stores run).

#include "engine/syslog_engine.h"

namespace trevalon {

struct EngineTestAccess {
    static SharedDatabase& Database(SyslogEngine& engine) { return engine.database_; }
    static ConfigurationWorker& Worker(SyslogEngine& engine) { return engine.configurationWorker_; }
};

}  // namespace trevalon
