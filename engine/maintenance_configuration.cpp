/*
 * Runs the operator's maintenance-window reads and changes on the configuration worker, each as a
 * lambda handed a database connection. List is a read, while Save and Delete are saves of the
 * rules part, and each outcome goes to its done callback.
 */
#include "engine/maintenance_configuration.h"

#include "engine/configuration/maintenance_store.h"
#include "engine/configuration/rule_store.h"

namespace trevalon {

void MaintenanceConfiguration::List(ConfigurationDone<Listing> done) {
    worker_.Read<Listing>(
        [](DatabaseConnection& connection) {
            Listing listing;
            listing.windows = MaintenanceStore(connection).Windows();
            for (const Rule& rule : RuleStore(connection).Rules()) {
                listing.rules.emplace_back(rule.id, rule.name);
            }
            return listing;
        },
        std::move(done));
}

void MaintenanceConfiguration::Save(const MaintenanceWindow& window, ConfigurationDone<int> done) {
    worker_.Save<int>(
        ConfigurationPart::kRules,
        [window](DatabaseConnection& connection) {
            // The window is captured by value, so the lambda holds its own copy while it waits for
            // the worker.
            return MaintenanceStore(connection).Save(window);
        },
        std::move(done));
}

void MaintenanceConfiguration::Delete(int id, ConfigurationDone<Stored> done) {
    worker_.Save<Stored>(
        ConfigurationPart::kRules,
        [id](DatabaseConnection& connection) {
            MaintenanceStore(connection).Delete(id);
            return Stored{};
        },
        std::move(done));
}

}  // namespace trevalon
