#pragma once

// The maintenance windows (table maintenance_window): read, saved and deleted within the caller's
// transaction.

#include <vector>

#include "engine/database/database_client.h"
#include "engine/model/maintenance_window.h"

namespace trevalon {

// Every operation raises DatabaseError when the server fails it.
class MaintenanceStore {
  public:
    explicit MaintenanceStore(DatabaseConnection& connection) : connection_(connection) {}

    // By name.
    std::vector<MaintenanceWindow> Windows();
    // Stores a new window (`id` 0) or replaces a stored one. Returns its id.
    int Save(const MaintenanceWindow& window);
    void Delete(int id);

  private:
    DatabaseConnection& connection_;
};

}  // namespace trevalon
