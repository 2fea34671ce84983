#include "engine/rows/row_batch_marks.h"

#include <mutex>
#include <random>

#include "engine/database/server_outage.h"
#include "engine/database/transaction_conflict.h"
#include "engine/storage/schema_statements.h"

namespace trevalon {
namespace {

constexpr std::string_view kStartTransaction = "START TRANSACTION";
constexpr std::string_view kCommit = "COMMIT";
constexpr std::string_view kRollBack = "ROLLBACK";
// The engine that undoes an uncommitted transaction, also after a crash.
constexpr std::string_view kTransactionalEngine = "InnoDB";

// Writer ids begin with the second of the writer's birth, so that old marks go by a range of
// the key; the rest is random, so that writers of other connections and runs never meet.
std::uint64_t NewWriterId(std::uint64_t bornSecond) {
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard lock(mutex);
    return (bornSecond << 32) | static_cast<std::uint32_t>(device());
}

std::uint64_t SecondsSinceEpoch(std::chrono::system_clock::time_point when) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
}

std::string MarkStatement(BatchTicket ticket) {
    return "REPLACE INTO " + std::string(kRowBatchTable) + " (writer_id,batch_id) VALUES (" +
           std::to_string(ticket.writer) + "," + std::to_string(ticket.batch) + ")";
}

// Nothing of an uncommitted transaction stays: the server undoes it when told, or when the
// connection ends.
void RollBack(DatabaseConnection& connection) noexcept {
    if (!connection.Connected()) {
        return;
    }
    try {
        connection.Execute(kRollBack);
    } catch (const DatabaseError&) {
        connection.Disconnect();
    }
}

}  // namespace

BatchTicket InDoubtTicket(const std::exception& error) {
    const auto* doubt = dynamic_cast<const BatchInDoubt*>(&error);
    return doubt != nullptr ? doubt->Ticket() : BatchTicket{};
}

void RowBatchWriter::Store(DatabaseConnection& connection, std::string_view table,
                           const std::function<void(DatabaseConnection&)>& send) {
    for (int attempt = 1;; ++attempt) {
        try {
            StoreOnce(connection, table, send);
            return;
        } catch (const DatabaseError& error) {
            if (InDoubtTicket(error) || !TransactionConflict(error) ||
                attempt == kConflictAttempts) {
                throw;
            }
            // Nothing of the attempt stayed: the same rows go again, under a new mark.
        }
    }
}

void RowBatchWriter::StoreOnce(DatabaseConnection& connection, std::string_view table,
                               const std::function<void(DatabaseConnection&)>& send) {
    if (!Marked(connection, table)) {
        send(connection);
        return;
    }
    const BatchTicket ticket = NextTicket(connection);
    connection.Execute(kStartTransaction);
    bool rowsSent = false;
    try {
        send(connection);
        rowsSent = true;
        connection.Execute(MarkStatement(ticket));
    } catch (const DatabaseError& error) {
        RollBack(connection);
        if (!rowsSent || ServerUnreachable(error) || TransactionConflict(error)) {
            throw;
        }
        // The server took the rows but not their mark (its table went missing, say): this batch
        // goes unmarked, and the next asks again.
        marked_.reset();
        send(connection);
        return;
    } catch (...) {
        RollBack(connection);
        throw;
    }
    try {
        connection.Execute(kCommit);
    } catch (const DatabaseError& error) {
        if (!ServerUnreachable(error)) {
            RollBack(connection);
            throw;
        }
        // The commit may or may not have happened: the mark tells, once the server answers.
        Retire();
        connection.Disconnect();
        throw BatchInDoubt(error, ticket);
    }
}

bool RowBatchWriter::Marked(DatabaseConnection& connection, std::string_view table) {
    if (marked_ && table_ == table) {
        return *marked_;
    }
    QueryResult engines;
    try {
        engines = connection.Query(
            "SELECT TABLE_NAME AS name, ENGINE AS engine FROM information_schema.TABLES WHERE "
            "TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (" +
            SqlQuoted(table) + "," + SqlQuoted(kRowBatchTable) + ")");
    } catch (const DatabaseError& error) {
        if (ServerUnreachable(error)) {
            throw;
        }
        return false;
    }
    bool rowsFound = false;
    bool rowsTransactional = false;
    bool marksTransactional = false;
    for (std::size_t row = 0; row < engines.RowCount(); ++row) {
        const bool transactional = engines.Text(row, "engine") == kTransactionalEngine;
        if (engines.Text(row, "name") == table) {
            rowsFound = true;
            rowsTransactional = transactional;
        } else {
            marksTransactional = transactional;
        }
    }
    const bool marked = rowsTransactional && marksTransactional;
    // A table that is not there yet, as while a start-up creates it, is asked about again.
    if (rowsFound) {
        table_ = table;
        marked_ = marked;
    }
    return marked;
}

BatchTicket RowBatchWriter::NextTicket(DatabaseConnection& connection) {
    const auto now = std::chrono::steady_clock::now();
    if (writer_ != 0 && now - born_ < kWriterLife) {
        return {writer_, ++batch_};
    }
    const std::uint64_t second = SecondsSinceEpoch(std::chrono::system_clock::now());
    const std::uint64_t oldest =
        second - static_cast<std::uint64_t>(
                     std::chrono::duration_cast<std::chrono::seconds>(kMarkLife).count());
    try {
        connection.Execute("DELETE FROM " + std::string(kRowBatchTable) + " WHERE writer_id < " +
                           std::to_string(oldest << 32));
    } catch (const DatabaseError& error) {
        if (ServerUnreachable(error)) {
            throw;
        }
        // Old marks only take room; the next writer removes them.
    }
    writer_ = NewWriterId(second);
    batch_ = 1;
    born_ = now;
    return {writer_, batch_};
}

void RowBatchWriter::Retire() {
    writer_ = 0;
    marked_.reset();
}

bool BatchStored(DatabaseConnection& connection, BatchTicket ticket) {
    const QueryResult mark = connection.Query(
        "SELECT batch_id FROM " + std::string(kRowBatchTable) +
        " WHERE writer_id = " + std::to_string(ticket.writer) + " LOCK IN SHARE MODE");
    return mark.RowCount() > 0 &&
           static_cast<std::uint64_t>(mark.Integer(0, "batch_id")) >= ticket.batch;
}

}  // namespace trevalon
