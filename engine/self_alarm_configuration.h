#pragma once

// "Trevalon itself" as the operator reads and saves it, on the engine's configuration worker,
// with the contact persons and groups to choose from; a save is reloaded with the rules before
// its outcome comes.

#include <vector>

#include "engine/configuration/contact_store.h"
#include "engine/configuration_worker.h"
#include "engine/model/self_alarm.h"

namespace trevalon {

class SelfAlarmConfiguration {
  public:
    struct Reading {
        SelfAlarms alarms;
        // In table order.
        std::vector<StoredPerson> persons;
        std::vector<StoredGroup> groups;
    };

    explicit SelfAlarmConfiguration(ConfigurationWorker& worker) : worker_(worker) {}

    void Read(ConfigurationDone<Reading> done);
    void Save(const SelfAlarms& alarms, ConfigurationDone<Stored> done);

  private:
    ConfigurationWorker& worker_;
};

}  // namespace trevalon
