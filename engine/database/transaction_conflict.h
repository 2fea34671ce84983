#pragma once

// Whether a refusal means that the transaction met another one and may simply be sent again.

#include <string_view>

#include "engine/database/database_client.h"

namespace trevalon {

// A deadlock, a lock wait that timed out, or, on a clustered server, a transaction that lost
// the certification against another node's: the server undid the statement (and on a deadlock
// the whole transaction), and the same statements sent again are not refused for what they are.
bool TransactionConflict(const DatabaseError& error);

// Executes `statement`, again after each conflict, `attempts` times at most; raises DatabaseError
// as the last attempt did.
void ExecuteAgainOnConflict(DatabaseConnection& connection, std::string_view statement,
                            int attempts);

}  // namespace trevalon
