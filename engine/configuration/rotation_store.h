#pragma once

// The on-call rotations (tables rotation and rotation_override): read with their overrides,
// saved and deleted within the caller's transaction.

#include <vector>

#include "engine/database/database_client.h"
#include "engine/model/rotation.h"

namespace trevalon {

// Every operation raises DatabaseError when the server fails it.
class RotationStore {
  public:
    explicit RotationStore(DatabaseConnection& connection) : connection_(connection) {}

    // By name, each with its overrides by their start; the people are left to the reader.
    std::vector<Rotation> Rotations();
    // Stores a new rotation (`id` 0) or replaces a stored one and its overrides. Returns its id.
    int Save(const Rotation& rotation);
    // The rotation and its overrides; the escalation steps that named it name none.
    void Delete(int id);

  private:
    DatabaseConnection& connection_;
};

}  // namespace trevalon
