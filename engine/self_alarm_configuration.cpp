/*
 * Reads and saves the self alarm settings through the configuration worker; a read takes the
 * alarms and the contact persons and groups on one connection.
 */
#include "engine/self_alarm_configuration.h"

#include "engine/configuration/self_alarm_store.h"

namespace trevalon {

void SelfAlarmConfiguration::Read(ConfigurationDone<Reading> done) {
    worker_.Read<Reading>(
        [](DatabaseConnection& connection) {
            ContactStore contacts(connection);
            return Reading{SelfAlarmStore(connection).Read(), contacts.Persons(),
                           contacts.Groups()};
        },
        std::move(done));
}

void SelfAlarmConfiguration::Save(const SelfAlarms& alarms, ConfigurationDone<Stored> done) {
    // Saved as part of the rules configuration, with the alarms copied into the job.
    worker_.Save<Stored>(
        ConfigurationPart::kRules,
        [alarms](DatabaseConnection& connection) {
            SelfAlarmStore(connection).Save(alarms);
            return Stored{};
        },
        std::move(done));
}

}  // namespace trevalon
