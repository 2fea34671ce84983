#include "engine/configuration/store_transaction.h"

#include <exception>

namespace trevalon {

StoreTransaction::StoreTransaction(DatabaseConnection& connection) : connection_(connection) {
    connection_.Execute("START TRANSACTION");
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
