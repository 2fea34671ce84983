#pragma once

// The escalation policies (tables escalation_policy and escalation_step): read with their steps
// in order, saved and deleted within the caller's transaction.

#include <vector>

#include "engine/database/database_client.h"
#include "engine/model/escalation.h"

namespace trevalon {

// Every operation raises DatabaseError when the server fails it.
class EscalationStore {
  public:
    explicit EscalationStore(DatabaseConnection& connection) : connection_(connection) {}

    // By name, each with its steps in order; the steps' people are left to the reader.
    std::vector<EscalationPolicy> Policies();
    // Stores a new policy (`id` 0) or replaces a stored one and all its steps. Returns its id.
    int Save(const EscalationPolicy& policy);
    // The policy and its steps; the rules that named it name none from then on and page their
    // contacts again.
    void Delete(int id);

  private:
    DatabaseConnection& connection_;
};

}  // namespace trevalon
