/*
 * Recognises lock conflicts by their server error code and resends a statement while the conflicts
 * go on.
 */
#include "engine/database/transaction_conflict.h"

#include <mariadb/mysqld_error.h>

namespace trevalon {

bool TransactionConflict(const DatabaseError& error) {
    return error.ServerCode() == ER_LOCK_DEADLOCK || error.ServerCode() == ER_LOCK_WAIT_TIMEOUT;
}

void ExecuteAgainOnConflict(DatabaseConnection& connection, std::string_view statement,
                            int attempts) {
    // At least one attempt is always made: when `attempts` is 0 or less, the first failure is
    // raised.
    for (int attempt = 1;; ++attempt) {
        try {
            connection.Execute(statement);
            return;
        } catch (const DatabaseError& error) {
            if (!TransactionConflict(error) || attempt >= attempts) {
                throw;
            }
        }
    }
}

}  // namespace trevalon
