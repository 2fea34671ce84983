#include "engine/database/store_transaction.h"

#include <exception>

namespace trevalon {

StoreTransaction::StoreTransaction(DatabaseConnection& connection) : connection_(connection) {
    // The snapshot is taken now rather than at the first read: rows others store meanwhile
    // stay out of the transaction's reads, so the newest identifier it reads after an insert
    // of its own is the one that insert got.
    connection_.Execute("START TRANSACTION WITH CONSISTENT SNAPSHOT");
}

StoreTransaction::~StoreTransaction() {
    if (done_) {
        return;
    }
    try {
        connection_.Execute("ROLLBACK");
    } catch (const std::exception&) {
        // A lost connection has no transaction left to roll back.
    }
}

void StoreTransaction::Commit() {
    connection_.Execute("COMMIT");
    done_ = true;
}

}  // namespace trevalon
