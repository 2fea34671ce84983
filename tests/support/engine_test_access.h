#pragma once

// What the tests reach inside an engine that the programs do not: its shared database (to set
// up tables and look at them), its configuration worker (to see where the stores run) and the
// check of "Trevalon itself" (to run it at the clock the test sets).

#include "engine/syslog_engine.h"

namespace trevalon {

struct EngineTestAccess {
    static SharedDatabase& Database(SyslogEngine& engine) { return engine.database_; }
    static ConfigurationWorker& Worker(SyslogEngine& engine) { return engine.configurationWorker_; }
    static void CheckItself(SyslogEngine& engine) { engine.CheckItself(); }
};

}  // namespace trevalon
