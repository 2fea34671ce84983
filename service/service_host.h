#pragma once

// The service host: the engine as the service program runs it, from start-up to end.

#include <string>
#include <string_view>

#include "engine/syslog_engine.h"
#include "foundation/owner_loop.h"

namespace trevalon {

// The engine with the service's pipeline, its start-up against the database and the log lines
// of the service's start and end. Everything runs on the owner loop.
class ServiceHost {
  public:
    ServiceHost(OwnerLoop& loop, EngineSettings settings, EngineTimings timings = {},
                std::string databaseName = std::string(kDefaultDatabaseName));
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // Loads the settings and makes the database ready. False when the program must end.
    bool Prepare();
    // The log lines of the service's start and end.
    void AnnounceStart();
    void AnnounceStop();
    // Stops reception, drains the pool and logs the end; runs once, also from the destructor.
    void Shutdown();

    SyslogEngine& Engine() { return engine_; }
    bool ScheduleArmed() const { return engine_.ScheduleArmed(); }

  private:
    SyslogEngine engine_;
    bool destroyed_ = false;
};

}  // namespace trevalon
