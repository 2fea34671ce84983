#pragma once

// One transaction on a connection: what a store operation writes is stored whole or not at all.

#include "engine/database/database_client.h"

namespace trevalon {

// Begun on construction; rolled back on destruction unless committed. A connection that the
// server dropped meanwhile loses the open transaction on the server's side anyway.
class StoreTransaction {
  public:
    explicit StoreTransaction(DatabaseConnection& connection);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    // Raises DatabaseError when the server refuses; the destructor then rolls back.
    void Commit();

  private:
    DatabaseConnection& connection_;
    bool done_ = false;
};

}  // namespace trevalon
