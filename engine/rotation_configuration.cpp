/*
 * Reads and saves on-call rotations by passing the configuration worker closures that run against
 * its database connection; the worker hands each closure's result to `done`.
 */
#include "engine/rotation_configuration.h"

#include <utility>

#include "engine/configuration/rotation_store.h"

namespace trevalon {

void RotationConfiguration::Read(ConfigurationDone<Reading> done) {
    worker_.Read<Reading>(
        [](DatabaseConnection& connection) {
            return Reading{RotationStore(connection).Rotations(),
                           ContactStore(connection).Persons()};
        },
        std::move(done));
}

void RotationConfiguration::Save(std::vector<Rotation> changed, std::vector<int> deleted,
                                 ConfigurationDone<std::vector<int>> done) {
    worker_.Save<std::vector<int>>(
        ConfigurationPart::kContacts,
        [changed = std::move(changed),
         deleted = std::move(deleted)](DatabaseConnection& connection) {
            RotationStore store(connection);
            // Deletions run before saves, and the returned ids follow `changed` one for one, so
            // the caller can match each id to its rotation; a new rotation (id 0) gets whatever id
            // the store's Save returns.
            for (const int id : deleted) {
                store.Delete(id);
            }
            std::vector<int> ids;
            for (const Rotation& rotation : changed) {
                ids.push_back(store.Save(rotation));
            }
            return ids;
        },
        std::move(done));
}

}  // namespace trevalon
