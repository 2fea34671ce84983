#pragma once

// What the tests reach inside an engine that the programs do not: its shared database (to set
// up tables and look at them), its configuration worker (to see where the stores run), the
// check of "Trevalon itself" and the repeat windows' summaries (to run them at the clock the test
// sets), its pool (to see that all its work is done) and its hold of rows (to see them held in an
// outage).

#include "engine/syslog_engine.h"

namespace trevalon {

struct EngineTestAccess {
    static SharedDatabase& Database(SyslogEngine& engine) { return engine.database_; }
    static ConfigurationWorker& Worker(SyslogEngine& engine) { return engine.configurationWorker_; }
    static void CheckItself(SyslogEngine& engine) { engine.CheckItself(); }
    static void RaiseDueSummaries(SyslogEngine& engine) { engine.pipeline_->RaiseDueSummaries(); }
    // Null before the initialisation.
    static WorkItemPool* Pool(SyslogEngine& engine) { return engine.pool_.get(); }
    static const RowOutageHold& Hold(SyslogEngine& engine) { return engine.rowConnections_.Hold(); }
};

}  // namespace trevalon
