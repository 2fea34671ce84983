/*
 * Both readings are posted to the configuration worker. Each lambda builds an IncidentStore on the
 * worker's connection, reads from it there, and hands the result to `done`.
 */
#include "engine/incident_records.h"

#include <utility>

namespace trevalon {

void IncidentRecords::Resolved(ConfigurationDone<std::vector<Incident>> done) {
    worker_.Read<std::vector<Incident>>(
        [](DatabaseConnection& connection) {
            return IncidentStore(connection).Resolved(kResolvedShown);
        },
        std::move(done));
}

void IncidentRecords::History(std::int64_t id, ConfigurationDone<std::vector<IncidentEvent>> done) {
    worker_.Read<std::vector<IncidentEvent>>(
        [id](DatabaseConnection& connection) { return IncidentStore(connection).History(id); },
        std::move(done));
}

}  // namespace trevalon
