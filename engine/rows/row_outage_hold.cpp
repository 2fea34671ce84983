#include "engine/rows/row_outage_hold.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <mariadb/mysqld_error.h>

#include "engine/database/server_outage.h"
#include "engine/database/transaction_conflict.h"
#include "engine/rows/repeated_failure_log.h"
#include "engine/rows/row_connection_cache.h"
#include "engine/rows/syslog_insert_statements.h"
#include "engine/storage/syslog_day_counts.h"
#include "foundation/diagnostic_log.h"
#include "foundation/engine_counters.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

constexpr std::string_view kSyslogTable = "syslog";

std::string OutageBeginsLine(std::string_view failure) {
    return "MySQL server cannot take rows; received rows are held until it can : " +
           std::string(TrimControlAndSpaces(failure));
}

std::string OutageEndsLine(std::uint64_t rows, std::chrono::steady_clock::duration took) {
    const auto seconds = std::llround(std::chrono::duration<double>(took).count());
    return "MySQL server takes rows again; " + std::to_string(rows) +
           " held rows were stored after an outage of " + std::to_string(seconds) + " s.";
}

std::string SpoolFoundLine(const std::string& path, std::uint64_t rows) {
    return "Row spool " + path + " holds " + std::to_string(rows) +
           " rows of a former run; they are stored once the MySQL server takes rows.";
}

std::string SpoolCutLine(const RowSpool& spool, std::uint64_t bytes) {
    return "Row spool " + spool.Path() + " was cut short: " + std::to_string(bytes) +
           " bytes after its last whole row are left out and kept in " + spool.BrokenPath() + ".";
}

std::string SpoolSkippedLine(const RowSpool& spool, const RowSpool::Found& found) {
    return "Row spool " + spool.Path() + " held " + std::to_string(found.skippedRecords) +
           " damaged records (" + std::to_string(found.skippedBytes) +
           " bytes) between whole rows; they are skipped and kept in " + spool.BrokenPath() + ".";
}

std::string SpoolFailedLine(const std::string& failure) {
    return "Row spool cannot be used : " + failure;
}

// Failures after which held rows wait for the next try instead of being given up: the server
// is gone, the table or database is not there (yet), as while a start-up without the server
// creates them, or other transactions kept getting in the way.
bool KeepRows(const DatabaseError& error) {
    return ServerUnreachable(error) || TransactionConflict(error) ||
           error.ServerCode() == ER_NO_SUCH_TABLE || error.ServerCode() == ER_BAD_DB_ERROR;
}

// The values part of a receivers' statement with the head `head`, or empty for any other
// statement.
std::string_view ReceiversValues(const HeldRow& row, std::string_view head) {
    if (head.empty() || SyslogInsertHeadOf(row.statement) != head) {
        return {};
    }
    return std::string_view(row.statement).substr(head.size());
}

}  // namespace

RowOutageHold::RowOutageHold(std::size_t memoryBytes, std::chrono::milliseconds retryInterval)
    : memoryLimit_(memoryBytes), retryInterval_(retryInterval) {}

RowOutageHold::~RowOutageHold() {
    Stop();
}

void RowOutageHold::Start(ConnectionParameters parameters, std::string driverLibraryPath,
                          std::string spoolPath, std::uint64_t spoolLimitBytes) {
    std::vector<std::pair<std::string, int>> lines;
    {
        MutexLock lock(mutex_);
        if (started_) {
            return;
        }
        started_ = true;
        parameters_ = std::move(parameters);
        driverLibraryPath_ = std::move(driverLibraryPath);
        spool_.emplace(std::move(spoolPath), spoolLimitBytes);
        try {
            const RowSpool::Found found = spool_->Open();
            if (found.skippedRecords > 0) {
                lines.emplace_back(SpoolSkippedLine(*spool_, found), kLevelWarning);
            }
            if (found.brokenBytes > 0) {
                lines.emplace_back(SpoolCutLine(*spool_, found.brokenBytes), kLevelWarning);
            }
            if (found.rows > 0) {
                lines.emplace_back(SpoolFoundLine(spool_->Path(), found.rows), kLevelInfo);
                holding_ = true;
                heldSinceBegin_ = found.rows;
                outageBegan_ = std::chrono::steady_clock::now();
                ages_.Joined(found.rows, outageBegan_);
            }
        } catch (const std::exception& error) {
            lines.emplace_back(SpoolFailedLine(error.what()), kLevelError);
            spool_.reset();
        }
    }
    for (const auto& [line, level] : lines) {
        WriteDiagnostic(line, level);
    }
    storer_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

void RowOutageHold::Stop() {
    if (storer_.joinable()) {
        storer_.request_stop();
        storer_.join();
    }
    std::string failure;
    {
        MutexLock lock(mutex_);
        if (!started_ || stopped_) {
            return;
        }
        stopped_ = true;
        try {
            KeepOwnDoubt();
        } catch (const std::exception&) {
            // The rows stay in the spool without their ticket: stored again, perhaps twice.
        }
        if (memory_.empty()) {
            if (spool_) {
                spool_->Sync();
            }
            return;
        }
        try {
            if (!spool_) {
                throw std::runtime_error("no spool");
            }
            spool_->Prepend(memory_);
            memory_.clear();
            memoryBytes_ = 0;
        } catch (const std::exception& error) {
            failure = std::to_string(memory_.size()) +
                      " held rows could not be kept in the row spool : " + error.what();
        }
    }
    if (!failure.empty()) {
        WriteDiagnostic("MySQL Backup Error : error " + failure, kLevelError);
    }
}

bool RowOutageHold::Holding() const {
    return holding_.load(std::memory_order_acquire);
}

RowOutageHold::Outcome RowOutageHold::JoinHeld(const HeldRow& row) {
    MutexLock lock(mutex_);
    if (!holding_) {
        return Outcome::kNotHeld;
    }
    return Add(row);
}

RowOutageHold::Outcome RowOutageHold::Hold(const HeldRow& row, std::string_view failure) {
    Outcome outcome = Outcome::kNotHeld;
    bool began = false;
    {
        MutexLock lock(mutex_);
        if (!started_) {
            return Outcome::kNotHeld;
        }
        began = !holding_ && !stopped_;
        if (began) {
            holding_ = true;
            heldSinceBegin_ = 0;
            outageBegan_ = std::chrono::steady_clock::now();
        }
        outcome = Add(row);
    }
    if (began) {
        WriteDiagnostic(OutageBeginsLine(failure), kLevelWarning);
        wake_.notify_all();
    }
    return outcome;
}

std::uint64_t RowOutageHold::HeldRows() const {
    MutexLock lock(mutex_);
    return memory_.size() + (spool_ ? spool_->Rows() : 0);
}

RowOutageHold::Figures RowOutageHold::CurrentFigures() const {
    MutexLock lock(mutex_);
    Figures figures;
    figures.holding = holding_.load();
    figures.rows = memory_.size() + (spool_ ? spool_->Rows() : 0);
    if (spool_) {
        figures.spoolBytes = spool_->PendingBytes();
        figures.spoolLimitBytes = spool_->LimitBytes();
    }
    const auto now = std::chrono::steady_clock::now();
    if (figures.holding) {
        figures.outage = now - outageBegan_;
    }
    figures.oldestRow = ages_.OldestAge(now);
    return figures;
}

// Memory first, while the spool is empty: the spool only ever holds rows newer than those in
// memory, and memory is stored first.
RowOutageHold::Outcome RowOutageHold::Add(const HeldRow& row) {
    const std::size_t footprint = HeldRowFootprint(row);
    const bool spoolEmpty = !spool_ || spool_->Empty();
    if (!stopped_ && spoolEmpty && memoryBytes_ + footprint <= memoryLimit_) {
        memory_.push_back(row);
        memoryBytes_ += footprint;
        ++heldSinceBegin_;
        ages_.Joined(1, std::chrono::steady_clock::now());
        Counters().rowsHeld.Add();
        return Outcome::kHeld;
    }
    try {
        if (spool_ && spool_->Append(row)) {
            ++heldSinceBegin_;
            ages_.Joined(1, std::chrono::steady_clock::now());
            Counters().rowsSpooled.Add();
            return Outcome::kHeld;
        }
    } catch (const std::exception&) {
        // A spool that cannot be written is as full as one at its limit.
    }
    Counters().rowsLost.Add();
    return Outcome::kSpoolFull;
}

RowOutageHold::Batch RowOutageHold::Take() {
    Batch batch;
    if (!memory_.empty()) {
        const BatchTicket ticket = memory_.front().inDoubt;
        std::size_t bytes = 0;
        for (auto row = memory_.begin(); row != memory_.end() && row->inDoubt == ticket &&
                                         batch.rows.size() < kBatchRows && bytes < kBatchBytes;
             ++row) {
            bytes += row->statement.size();
            batch.rows.push_back(*row);
        }
        return batch;
    }
    if (spool_ && !spool_->Empty()) {
        batch.rows = spool_->Peek(kBatchRows, kBatchBytes);
        batch.fromSpool = true;
        if (!batch.rows.empty()) {
            const BatchTicket ticket = batch.rows.front().inDoubt;
            batch.rows.erase(
                std::find_if(batch.rows.begin(), batch.rows.end(),
                             [ticket](const HeldRow& row) { return row.inDoubt != ticket; }),
                batch.rows.end());
        }
    }
    return batch;
}

void RowOutageHold::KeepOwnDoubt() {
    if (!ownDoubt_) {
        return;
    }
    const OwnDoubt doubt = *ownDoubt_;
    ownDoubt_.reset();
    if (!doubt.fromSpool) {
        for (std::size_t i = 0; i < doubt.rows && i < memory_.size(); ++i) {
            memory_[i].inDoubt = doubt.ticket;
        }
        return;
    }
    // Memory is empty while the spool holds rows: they go back in front, through memory.
    std::vector<HeldRow> rows = spool_->Peek(doubt.rows, kBatchBytes);
    spool_->Consume(rows.size());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        row->inDoubt = doubt.ticket;
        memoryBytes_ += HeldRowFootprint(*row);
        memory_.push_front(std::move(*row));
    }
}

void RowOutageHold::Run(std::stop_token stop) {
    DatabaseConnection connection;
    RowBatchWriter writer;
    // Whether the table takes many rows in one statement; asked again while it is not known.
    std::optional<bool> combine;
    // Refusals are logged when they change, not at every retry.
    std::string lastRefusal;
    for (;;) {
        Batch batch;
        {
            MutexLock lock(mutex_);
            if (!lock.Wait(wake_, stop, [this] { return holding_.load(); })) {
                return;
            }
            try {
                batch = Take();
            } catch (const std::exception&) {
                // Tried again after the retry interval.
            }
        }
        if (batch.rows.empty()) {
            // Only a spool that cannot be read gives nothing while rows are held.
            if (!WaitForRetry(stop)) {
                return;
            }
            continue;
        }
        if (!connection.Connected()) {
            try {
                std::string error;
                if (!LoadDatabaseLibrary(driverLibraryPath_, &error)) {
                    throw DatabaseError(error);
                }
                connection.Connect(parameters_);
            } catch (const DatabaseError& error) {
                connection.Disconnect();
                if (!ServerUnreachable(error) && lastRefusal != error.what()) {
                    // The server answers but refuses: a person must mend it, the rows wait.
                    lastRefusal = error.what();
                    WriteDiagnostic(OutageBeginsLine(error.what()), kLevelWarning);
                }
                if (!WaitForRetry(stop)) {
                    return;
                }
                continue;
            }
        }
        if (!combine) {
            try {
                combine = TableUndoesFailedStatements(connection, kSyslogTable);
            } catch (const DatabaseError&) {
                // The insert meets the same failure.
            }
        }
        std::size_t done = 0;
        bool answered = true;
        try {
            done = SettleDoubts(connection, batch);
        } catch (const DatabaseError&) {
            // Asked again at the next try; until then nothing of the batch goes again.
            answered = false;
        }
        if (answered && done == 0) {
            done = Store(connection, writer, batch, combine.value_or(false));
            answered = done == batch.rows.size();
        }
        std::string endLine;
        std::string spoolFailure;
        {
            MutexLock lock(mutex_);
            if (batch.fromSpool) {
                try {
                    spool_->Consume(done);
                } catch (const std::exception& error) {
                    // The rows are stored; the spool may offer them again after a restart.
                    spoolFailure = SpoolFailedLine(error.what());
                }
            } else {
                for (std::size_t i = 0; i < done; ++i) {
                    memoryBytes_ -= HeldRowFootprint(memory_.front());
                    memory_.pop_front();
                }
            }
            ages_.Left(done);
            if (memory_.empty() && (!spool_ || spool_->Empty())) {
                holding_ = false;
                ages_.Clear();
                settled_.clear();
                endLine = OutageEndsLine(heldSinceBegin_,
                                         std::chrono::steady_clock::now() - outageBegan_);
            }
        }
        if (!spoolFailure.empty()) {
            WriteDiagnostic(spoolFailure, kLevelError);
        }
        if (!endLine.empty()) {
            WriteDiagnostic(endLine, kLevelInfo);
        }
        if (!answered) {
            connection.Disconnect();
            if (!WaitForRetry(stop)) {
                return;
            }
        }
    }
}

std::size_t RowOutageHold::SettleDoubts(DatabaseConnection& connection, const Batch& batch) {
    if (ownDoubt_) {
        const bool stored = BatchStored(connection, ownDoubt_->ticket);
        const std::size_t rows = std::min(ownDoubt_->rows, batch.rows.size());
        ownDoubt_.reset();
        if (stored) {
            return rows;
        }
    }
    const BatchTicket ticket = batch.rows.front().inDoubt;
    if (!ticket) {
        return 0;
    }
    auto settled = settled_.find(ticket);
    if (settled == settled_.end()) {
        settled = settled_.emplace(ticket, BatchStored(connection, ticket)).first;
    }
    return settled->second ? batch.rows.size() : 0;
}

std::size_t RowOutageHold::Store(DatabaseConnection& connection, RowBatchWriter& writer,
                                 const Batch& batch, bool combine) {
    const std::vector<HeldRow>& rows = batch.rows;
    if (rows.size() > 1 && combine) {
        const std::string_view head = SyslogInsertHeadOf(rows.front().statement);
        std::string statement(head);
        bool combinable = true;
        StaleCountedDays stale;
        for (const HeldRow& row : rows) {
            stale.Add(row.time);
            const std::string_view values = ReceiversValues(row, head);
            combinable = combinable && !values.empty();
            if (&row != &rows.front()) {
                statement += ',';
            }
            statement += values;
        }
        if (combinable) {
            try {
                writer.Store(connection, kSyslogTable,
                             [&statement, &stale](DatabaseConnection& open) {
                                 stale.Reopen(open);
                                 open.Execute(statement);
                             });
                return rows.size();
            } catch (const DatabaseError& error) {
                if (const BatchTicket ticket = InDoubtTicket(error)) {
                    ownDoubt_ = OwnDoubt{ticket, rows.size(), batch.fromSpool};
                    return 0;
                }
                if (KeepRows(error)) {
                    return 0;
                }
                // A row the server refuses: each goes through its own attempts.
            }
        }
    }
    std::size_t stored = 0;
    for (const HeldRow& row : rows) {
        if (!StoreOne(connection, writer, row, batch.fromSpool)) {
            break;
        }
        ++stored;
    }
    return stored;
}

bool RowOutageHold::StoreOne(DatabaseConnection& connection, RowBatchWriter& writer,
                             const HeldRow& row, bool fromSpool) {
    const std::string cleaned1 = CleanedSyslogInsertStatement(row, MessageCleaning::kMode1);
    const std::string cleaned2 = CleanedSyslogInsertStatement(row, MessageCleaning::kMode2);
    for (const std::string* statement : {&row.statement, &cleaned1, &cleaned2}) {
        try {
            writer.Store(connection, kSyslogTable, [statement, &row](DatabaseConnection& open) {
                ReopenCountedDay(open, row.time);
                open.Execute(*statement);
            });
            return true;
        } catch (const DatabaseError& error) {
            if (const BatchTicket ticket = InDoubtTicket(error)) {
                ownDoubt_ = OwnDoubt{ticket, 1, fromSpool};
                return false;
            }
            if (KeepRows(error)) {
                return false;
            }
            if (statement == &cleaned2) {
                const std::string refusal(TrimControlAndSpaces(error.what()));
                const std::string line = RowFailureLog().Line(
                    refusal, "MySQL Backup Error : error " + Place() + " SQL Error:" + refusal +
                                 " : (" + row.statement + " | " + cleaned2 + ")]");
                if (!line.empty()) {
                    WriteDiagnostic(line, kLevelError);
                }
            }
        }
    }
    return true;
}

bool RowOutageHold::WaitForRetry(std::stop_token& stop) {
    MutexLock lock(mutex_);
    lock.WaitFor(wake_, stop, retryInterval_, [] { return false; });
    return !stop.stop_requested();
}

std::string RowOutageHold::Place() const {
    return "[" + parameters_.hostName + ":" + parameters_.port + "@" + parameters_.database;
}

}  // namespace trevalon
