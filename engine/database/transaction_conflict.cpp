#include "engine/database/transaction_conflict.h"

#include <mariadb/mysqld_error.h>

namespace trevalon {

bool TransactionConflict(const DatabaseError& error) {
    return error.ServerCode() == ER_LOCK_DEADLOCK || error.ServerCode() == ER_LOCK_WAIT_TIMEOUT;
}

}  // namespace trevalon
