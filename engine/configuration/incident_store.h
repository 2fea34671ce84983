#pragma once

// The incidents (tables incident and incident_history): the ones still going, each written as it
// is now together with what changed it, in one transaction, an incident's history, the last
// resolved ones and the recent openings.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/database/database_client.h"
#include "engine/model/incident.h"

namespace trevalon {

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
    // The server's time now, to follow the changes from.
    std::string ServerTime();
    // The incidents changed since `mark` (a server time), as other programs on the database
    // changed them; `mark` moves on to the latest change read.
    std::vector<Incident> ChangedSince(std::string& mark);
    // The highest identifier given so far; 0 before the first.
    std::int64_t LastId();
    // Of every rule and source, oldest first.
    std::vector<IncidentOpening> OpeningsSince(std::int64_t since);
    // The last `limit` resolved, the last resolved first.
    std::vector<Incident> Resolved(int limit);
    // In one transaction, in order. A change written before is written again without adding its
    // history line a second time.
    void Write(const std::vector<IncidentChange>& changes);
    // Oldest first.
    std::vector<IncidentEvent> History(std::int64_t id);

  private:
    DatabaseConnection& connection_;
};

}  // namespace trevalon
