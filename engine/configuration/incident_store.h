#pragma once

// The incidents (tables incident and incident_history): the ones still going, each written as it
// is now together with what changed it, in one transaction, and an incident's history.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/database/database_client.h"
#include "engine/model/incident.h"

namespace trevalon {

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
    // Incidents of the rule and source opened at `since` or later.
    int OpenedSince(int ruleId, const std::string& source, std::int64_t since);
    // In one transaction, in order. A change written before is written again without adding its
    // history line a second time.
    void Write(const std::vector<IncidentChange>& changes);
    // Oldest first.
    std::vector<IncidentEvent> History(std::int64_t id);

  private:
    DatabaseConnection& connection_;
};

}  // namespace trevalon
