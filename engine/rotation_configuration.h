#pragma once

// The on-call rotations as the operator reads and saves them, on the engine's configuration
// worker; a save is one transaction, reloaded with the contacts before its outcome comes.

#include <vector>

#include "engine/configuration/contact_store.h"
#include "engine/configuration_worker.h"
#include "engine/model/rotation.h"

namespace trevalon {

class RotationConfiguration {
  public:
    struct Reading {
        std::vector<Rotation> rotations;  // by name
        // The persons members and overrides may name, in table order.
        std::vector<StoredPerson> persons;
    };

    explicit RotationConfiguration(ConfigurationWorker& worker) : worker_(worker) {}

    void Read(ConfigurationDone<Reading> done);
    // Stores `changed` (new ones with id 0) and deletes `deleted`, all or nothing; the changed
    // ones' identifiers in their order.
    void Save(std::vector<Rotation> changed, std::vector<int> deleted,
              ConfigurationDone<std::vector<int>> done);

  private:
    ConfigurationWorker& worker_;
};

}  // namespace trevalon
