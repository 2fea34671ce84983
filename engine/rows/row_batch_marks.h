#pragma once

// The marks of stored row batches: a batch of rows is stored in one transaction with its mark,
// so that a writer whose commit went unanswered learns whether the batch was stored before it
// sends the rows again, and no row is stored twice.

#include <chrono>
#include <compare>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/database/database_client.h"

namespace trevalon {

// A batch whose commit the server did not answer: the writer that sent it and its number.
struct BatchTicket {
    std::uint64_t writer = 0;
    std::uint64_t batch = 0;

    explicit operator bool() const { return writer != 0; }
    auto operator<=>(const BatchTicket&) const = default;
};

// Raised when the server stopped answering after a batch's commit was sent: whether the batch
// is stored is known only once the server answers again (BatchStored).
class BatchInDoubt : public DatabaseError {
  public:
    BatchInDoubt(const DatabaseError& cause, BatchTicket ticket)
        : DatabaseError(cause.what(), cause.ServerCode()), ticket_(ticket) {}
    BatchTicket Ticket() const { return ticket_; }

  private:
    BatchTicket ticket_;
};

// The ticket of a BatchInDoubt; none for any other failure.
BatchTicket InDoubtTicket(const std::exception& error);

// Stores batches of rows on one connection, each marked in its own transaction. One per
// connection; not for concurrent use.
class RowBatchWriter {
  public:
    // A writer is replaced after this long, so that the marks of writers older than kMarkLife,
    // which no writer asks about any more, can be removed.
    static constexpr std::chrono::hours kWriterLife{24};
    static constexpr std::chrono::hours kMarkLife{30 * 24};

    // Attempts at a batch that meets other transactions (TransactionConflict) before the
    // conflict is raised.
    static constexpr int kConflictAttempts = 10;

    // Stores one batch of rows of `table`: `send` sends its statements on `connection`. When the
    // server keeps both `table` and the marks in transactions, the statements and the batch's mark
    // go in one transaction: all of the batch is stored or none of it. Otherwise they run as they
    // are. A batch that meets another transaction is undone and sent again, up to
    // kConflictAttempts times. A refusal leaves nothing of the batch and is raised as it is; a
    // server that stops answering before the commit leaves nothing either and raises
    // DatabaseError. A commit that goes unanswered closes the connection and raises BatchInDoubt.
    void Store(DatabaseConnection& connection, std::string_view table,
               const std::function<void(DatabaseConnection&)>& send);

  private:
    void StoreOnce(DatabaseConnection& connection, std::string_view table,
                   const std::function<void(DatabaseConnection&)>& send);
    // Whether batches of `table` are marked; asked once per writer while both tables exist.
    bool Marked(DatabaseConnection& connection, std::string_view table);
    BatchTicket NextTicket(DatabaseConnection& connection);
    void Retire();

    std::uint64_t writer_ = 0;
    std::uint64_t batch_ = 0;
    std::chrono::steady_clock::time_point born_{};
    std::string table_;
    std::optional<bool> marked_;
};

// Whether the batch of `ticket` is stored. Should the server still be committing it, the answer
// waits for the commit. Raises DatabaseError.
bool BatchStored(DatabaseConnection& connection, BatchTicket ticket);

}  // namespace trevalon
