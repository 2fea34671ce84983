#pragma once

// The incidents as the operator reads them from the store, beside the ongoing ones the engine
// holds: the last resolved ones and an incident's history, read on the engine's configuration
// worker, never on the caller's thread.

#include <cstdint>
#include <vector>

#include "engine/configuration/incident_store.h"
#include "engine/configuration_worker.h"

namespace trevalon {

class IncidentRecords {
  public:
    // How many resolved incidents a reading gives at most.
    static constexpr int kResolvedShown = 1000;

    explicit IncidentRecords(ConfigurationWorker& worker) : worker_(worker) {}

    // The last resolved first.
    void Resolved(ConfigurationDone<std::vector<Incident>> done);
    // Oldest first; empty for an incident not stored yet.
    void History(std::int64_t id, ConfigurationDone<std::vector<IncidentEvent>> done);

  private:
    ConfigurationWorker& worker_;
};

}  // namespace trevalon
