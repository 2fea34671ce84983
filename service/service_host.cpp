/*
 * Runs a SyslogEngine built with the service pipeline variant. Prepare bootstraps the engine, and
 * AnnounceStart and AnnounceStop write the service's start and stop log lines. Shutdown stops the
 * receivers before shutting the engine down. The destroyed_ flag makes any later call do nothing,
 * including the one from the destructor after an explicit Shutdown.
 */
#include "service/service_host.h"

#include "foundation/app_paths.h"
#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {

ServiceHost::ServiceHost(OwnerLoop& loop, EngineSettings settings, EngineTimings timings,
                         std::string databaseName)
    : engine_(loop, std::move(settings), PipelineVariant::Service(), timings,
              std::move(databaseName)) {}

ServiceHost::~ServiceHost() {
    Shutdown();
}

bool ServiceHost::Prepare() {
    return engine_.Bootstrap(true);
}

void ServiceHost::AnnounceStart() {
    WriteDiagnostic(catalogue::kServiceApplicationStarts, kLevelInfo);
}

void ServiceHost::AnnounceStop() {
    WriteDiagnostic(catalogue::kServiceApplicationStops, kLevelInfo);
}

void ServiceHost::Shutdown() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    engine_.StopReceivers();
    engine_.Shutdown();
    // The final stop line is written only when the installation's log folder is available.
    if (FolderAvailable(InstallationFolder(engine_.Settings()->AppPath, "log"))) {
        WriteDiagnostic(catalogue::kApplicationStops, kLevelInfo);
    }
}

}  // namespace trevalon
