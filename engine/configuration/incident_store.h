#pragma once

// The incidents (tables incident and incident_history): the ones still going, each written as it
// is now together with what changed it, in one transaction, an incident's history, the last
// resolved ones and the recent openings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/database/database_client.h"
#include "engine/model/incident.h"

namespace trevalon {

// One line of an incident's history: "opened", "acknowledged", "resolved" or "note".
struct IncidentEvent {
    std::int64_t at = 0;  // seconds since the epoch
    std::string event;
    std::string actor;
    std::string text;
};

// When an incident of a rule and source opened.
struct IncidentOpening {
    int ruleId = 0;
    std::string source;
    std::int64_t opened = 0;
};

// Every operation raises DatabaseError when the server fails it.
class IncidentStore {
  public:
    explicit IncidentStore(DatabaseConnection& connection) : connection_(connection) {}

    // Open and acknowledged, oldest first.
    std::vector<Incident> Ongoing();
    // The highest identifier given so far; 0 before the first.
    std::int64_t LastId();
    // Incidents of the rule and source opened at `since` or later.
    int OpenedSince(int ruleId, const std::string& source, std::int64_t since);
    // Of every rule and source, oldest first.
    std::vector<IncidentOpening> OpeningsSince(std::int64_t since);
    // The last `limit` resolved, the last resolved first.
    std::vector<Incident> Resolved(int limit);
    // Inserts the incident or replaces its row, with `event` in its history.
    void Write(const Incident& incident, const std::optional<IncidentEvent>& event);
    // Oldest first.
    std::vector<IncidentEvent> History(std::int64_t id);

  private:
    DatabaseConnection& connection_;
};

}  // namespace trevalon
