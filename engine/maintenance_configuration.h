#pragma once

// The maintenance windows as the operator reads and saves them, on the engine's configuration
// worker; a save is reloaded with the rules before its outcome comes.

#include <string>
#include <utility>
#include <vector>

#include "engine/configuration_worker.h"
#include "engine/model/maintenance_window.h"

namespace trevalon {

class MaintenanceConfiguration {
  public:
    struct Listing {
        std::vector<MaintenanceWindow> windows;  // by name
        // Every rule's identifier and name, in walk order, for the windows to name.
        std::vector<std::pair<int, std::string>> rules;
    };

    explicit MaintenanceConfiguration(ConfigurationWorker& worker) : worker_(worker) {}

    void List(ConfigurationDone<Listing> done);
    // The window's identifier.
    void Save(const MaintenanceWindow& window, ConfigurationDone<int> done);
    void Delete(int id, ConfigurationDone<Stored> done);

  private:
    ConfigurationWorker& worker_;
};

}  // namespace trevalon
