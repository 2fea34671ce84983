/*
 * Stores one received syslog row as a delivery work item. Execute first offers the row to the
 * outage hold while one is holding. Otherwise it submits the receivers' statement to a shared
 * connection cache. Only when the cache declines does Execute store the row itself on a lease. The
 * cache later calls Stored, StoreAlone or ConnectionFailed, and each of these ends the run. A
 * statement the server refuses is retried twice with its message cleaned, in mode 1 and then mode
 * 2. An unreachable server hands the row to the hold instead. End records the elapsed time and
 * then either wakes the direct caller or completes the deferred completion.
 */
#include "engine/rows/syslog_row_job.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/database/server_outage.h"
#include "engine/rows/repeated_failure_log.h"
#include "engine/rows/row_connection_caches.h"
#include "engine/storage/schema_statements.h"
#include "engine/storage/syslog_day_counts.h"
#include "foundation/app_paths.h"
#include "foundation/diagnostic_log.h"
#include "foundation/engine_settings.h"
#include "foundation/text_trimming.h"
#include "foundation/utf8_text.h"

namespace trevalon {
namespace {

constexpr std::string_view kPassed = "Passed";
constexpr std::string_view kFailed = "Failed";
constexpr std::string_view kInsertOperation = "Insert";
constexpr std::string_view kSyslogTable = "syslog";
// The placeholders take time, source, facility, severity, stored message and, in the node form,
// the node. BindValues fills row_.bound in that order.
constexpr std::string_view kBoundInsert =
    "insert into syslog (syslog_datetime,ip,facility,severity,msg) values (?,?,?,?,?)";
constexpr std::string_view kBoundNodeInsert =
    "insert into syslog (syslog_datetime,ip,facility,severity,msg,node) values (?,?,?,?,?,?)";

// Only a DatabaseError that ServerUnreachable judges so counts. Every other exception, including a
// refusal from a reachable server, takes the failure or cleaned-retry route.
bool Unreachable(const std::exception& error) {
    const auto* databaseError = dynamic_cast<const DatabaseError*>(&error);
    return databaseError != nullptr && ServerUnreachable(*databaseError);
}

// A failed library load becomes a DatabaseError carrying the loader's message, so callers handle
// it like any other database failure.
void RequireDriver(const std::string& path) {
    std::string error;
    if (!LoadDatabaseLibrary(path, &error)) {
        throw DatabaseError(error);
    }
}

}  // namespace

SyslogRowJob::SyslogRowJob(std::string operationName, std::string host, std::string port,
                           std::string databaseName, std::string userName, std::string password,
                           std::string statement, std::string time, std::string source,
                           std::string facility, std::string severity, std::string message,
                           std::string driverLibraryPath, RowConnectionCaches& caches,
                           RowConnectionMode mode)
    : DeliveryWorkItem(kRowInsertFailureTitle, DeliveryKind::kRowInsert, true,
                       std::string(kPassed)),
      operationName_(std::move(operationName)),
      parameters_{std::move(host), std::move(port), std::move(userName), std::move(password),
                  std::move(databaseName)},
      statement_(std::move(statement)),
      time_(std::move(time)),
      source_(std::move(source)),
      facility_(std::move(facility)),
      severity_(std::move(severity)),
      message_(std::move(message)),
      driverLibraryPath_(std::move(driverLibraryPath)),
      caches_(caches),
      mode_(mode) {}

void SyslogRowJob::Execute() {
    started_ = std::chrono::steady_clock::now();
    // An empty completion means the item runs directly rather than under a pool. In that case End
    // releases the local semaphore instead, and Execute waits on it before returning.
    completion_ = DeferCompletion();
    std::binary_semaphore ended{0};
    const bool direct = !completion_;
    if (direct) {
        directEnd_ = &ended;
    }
    // A row joins the outage hold when one is holding. Otherwise it goes to the connection cache,
    // and it is stored on a lease only when the cache declines it.
    if (!JoinedHeldRows() && !Submitted()) {
        RowConnectionLease lease;
        try {
            Store(lease);
        } catch (const std::exception& error) {
            // An unreachable server gets the row held, with the ticket of the batch whose commit
            // went unanswered. Any other error fails the job with the trimmed message.
            if (Unreachable(error)) {
                HoldOrFail(error.what(), InDoubtTicket(error));
            } else {
                RecordFailure(Place() + " MySQL Connection Error:" +
                              std::string(TrimControlAndSpaces(error.what())) + "]");
            }
        } catch (...) {
            RecordFailure(Place() + " MySQL Connection Error:]");
        }
        End();
    }
    // Under a pool the item may be gone by now.
    if (direct) {
        // After Submit, End comes from the cache's callbacks, and directEnd_ points at this stack
        // semaphore. The frame must stay until End has released it.
        ended.acquire();
    }
}

bool SyslogRowJob::JoinHeldRows() {
    RowOutageHold& hold = caches_.Hold();
    if (!hold.Holding()) {
        return false;
    }
    // While the hold is holding, a new row goes to the hold instead of the server. When the
    // outcome is kNotHeld, the normal store follows.
    const RowOutageHold::Outcome outcome = hold.JoinHeld(AsHeldRow());
    if (outcome == RowOutageHold::Outcome::kNotHeld) {
        return false;
    }
    // The error text stays empty: kNotHeld, the only outcome that prints it, returned false above.
    RecordHold(outcome, {});
    return true;
}

bool SyslogRowJob::JoinedHeldRows() {
    if (!JoinHeldRows()) {
        return false;
    }
    End();
    return true;
}

bool SyslogRowJob::JoinedHeldRowsOnArrival() {
    if (!JoinHeldRows()) {
        return false;
    }
    // Unlike JoinedHeldRows, this does not End the job. A spool-full failure is written to the
    // diagnostic log at once.
    if (!Succeeded()) {
        WriteDiagnostic(FailureLine(), kLevelError);
    }
    return true;
}

bool SyslogRowJob::KeptAfterRefusal() {
    // This is true only when the hold took the row. The refusal's status text becomes its error.
    return caches_.Hold().Hold(AsHeldRow(), StatusMessage()) == RowOutageHold::Outcome::kHeld;
}

bool SyslogRowJob::Submitted() {
    // Only the receivers' own statement is combined, because the cache gets its head and its
    // values part separately.
    if (mode_ != RowConnectionMode::kCombinedInserts || !IsReceiversStatement()) {
        // Any other statement runs as it is.
        return false;
    }
    std::shared_ptr<RowConnectionCache> cache;
    try {
        RequireDriver(driverLibraryPath_);
        cache = caches_.For(parameters_);
    } catch (const std::exception&) {
        // Store meets the same failure and reports it.
        return false;
    }
    row_ = CombinableRow{};
    row_.head = Head();
    // The values view statement_ just past the head, from "(" to ")". Both statement_ and the
    // other members must stay unchanged while the cache holds row_.
    row_.values = std::string_view(statement_).substr(row_.head.size());
    row_.table = kSyslogTable;
    row_.time = time_;
    BindValues();
    // True means the cache took the row and ends the job through a later callback.
    return cache->Submit(*this);
}

// A job made from its record goes with its values bound: the server then reads no value text at
// all. Values that are not plain UTF-8 go as text, so that the server judges them as it would
// alone; so does every job given its statement as text.
void SyslogRowJob::BindValues() {
    if (!madeFromRecord_) {
        return;
    }
    // The stored message is bound rather than message_, since a bound value reaches the server
    // unescaped, with single backslashes.
    const std::array<std::string_view, 6> values{time_,     source_,        facility_,
                                                 severity_, storedMessage_, node_};
    // The count is five without a node and six with one, matching kBoundInsert or
    // kBoundNodeInsert.
    const std::size_t count = node_.empty() ? values.size() - 1 : values.size();
    for (std::size_t value = 0; value < count; ++value) {
        if (!IsPlainUtf8(values[value])) {
            // A single value that is not plain UTF-8 leaves row_ without a bound statement, so
            // every value goes as text.
            return;
        }
    }
    row_.boundStatement = node_.empty() ? kBoundInsert : kBoundNodeInsert;
    std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count),
              row_.bound.begin());
    row_.boundCount = count;
}

std::string_view SyslogRowJob::Head() const {
    return node_.empty() ? kSyslogInsertHead : kSyslogNodeInsertHead;
}

bool SyslogRowJob::IsReceiversStatement() const {
    if (madeFromRecord_) {
        return true;
    }
    // A job given text counts only when its statement is exactly Head() followed by the values its
    // own fields produce. A statement with anything after the closing ")" differs in size, so it
    // runs as it is.
    const std::string values =
        SyslogInsertValues(time_, source_, facility_, severity_, message_, node_);
    const std::string_view head = Head();
    return statement_.size() == head.size() + values.size() && statement_.starts_with(head) &&
           statement_.ends_with(values);
}

void SyslogRowJob::Store(RowConnectionLease& lease) {
    RequireDriver(driverLibraryPath_);
    // kOwnConnection opens a lease for this job alone; every other mode borrows from the cache for
    // these parameters.
    lease = mode_ == RowConnectionMode::kOwnConnection ? RowConnectionLease::Own(parameters_)
                                                       : caches_.For(parameters_)->Borrow();
    // A failed connection fails the job here without throwing, so it is not held.
    if (!lease.Open().Connected()) {
        RecordFailure(Place() + " MySQL Connection Error]");
        return;
    }
    SetResultDetail(Place() + " MySQL Connection Succeed]");
    // A blank statement counts as passed, with only the connection detail set.
    if (TrimControlAndSpaces(statement_).empty()) {
        return;
    }
    try {
        Attempt(lease, statement_);
        return;
    } catch (const std::exception& error) {
        if (Unreachable(error)) {
            // Unreachable errors propagate to Execute, which holds the row instead of retrying.
            throw;
        }
        // Refused: the retries below store what they can of the message.
    }
    RetryCleaned(lease);
}

void SyslogRowJob::Attempt(RowConnectionLease& lease, std::string_view statement) {
    // ReopenCountedDay runs on the row's time within the same batch, before the insert statement.
    lease.StoreBatch(kSyslogTable, [this, statement](DatabaseConnection& connection) {
        ReopenCountedDay(connection, time_);
        connection.Execute(statement);
    });
}

void SyslogRowJob::Stored() noexcept {
    SetResultDetail(Place() + " MySQL Connection Succeed]");
    End();
}

// StoreAlone is the cache's path for a row it stores on its own. Because the method is noexcept,
// an unreachable error from the attempt or from the retries is caught here and held.
void SyslogRowJob::StoreAlone(RowConnectionLease& lease) noexcept {
    SetResultDetail(Place() + " MySQL Connection Succeed]");
    try {
        try {
            Attempt(lease, statement_);
        } catch (const std::exception& error) {
            if (Unreachable(error)) {
                throw;
            }
            RetryCleaned(lease);
        }
    } catch (const std::exception& error) {
        HoldOrFail(error.what(), InDoubtTicket(error));
    }
    End();
}

void SyslogRowJob::Parked() noexcept {
    // The row waits in the cache, which bounds how many wait: the pool's place goes to the
    // next item. The run still ends only once the row is stored.
    completion_.FreePlace();
}

void SyslogRowJob::ConnectionFailed(std::string_view error, bool unreachable,
                                    BatchTicket inDoubt) noexcept {
    if (unreachable) {
        HoldOrFail(error, inDoubt);
    } else {
        RecordFailure(Place() +
                      " MySQL Connection Error:" + std::string(TrimControlAndSpaces(error)) + "]");
    }
    End();
}

void SyslogRowJob::HoldOrFail(std::string_view error, BatchTicket inDoubt) {
    // Whether the row is held, the spool is full or the row is not held, RecordHold turns the
    // outcome into the job's detail.
    RecordHold(caches_.Hold().Hold(AsHeldRow(inDoubt), error), error);
}

void SyslogRowJob::RecordHold(RowOutageHold::Outcome outcome, std::string_view error) {
    switch (outcome) {
        case RowOutageHold::Outcome::kHeld:
            SetResultDetail(Place() + " MySQL Row Held]");
            return;
        case RowOutageHold::Outcome::kSpoolFull:
            RecordFailure(Place() +
                          " MySQL Row Spool Full: the row spool reached its limit, SpoolLimitMB]");
            return;
        // When the hold did not take the row, the server's error is reported as a connection
        // error.
        case RowOutageHold::Outcome::kNotHeld:
            RecordFailure(Place() + " MySQL Connection Error:" +
                          std::string(TrimControlAndSpaces(error)) + "]");
            return;
    }
}

HeldRow SyslogRowJob::AsHeldRow(BatchTicket inDoubt) const {
    // The held row keeps message_, the escaped text, which is what the cleaned retries start from.
    return HeldRow{statement_, time_, source_, facility_, severity_, message_, inDoubt};
}

void SyslogRowJob::End() noexcept {
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started_;
    // The elapsed time is rounded to whole milliseconds.
    elapsed_ = std::llround(took.count());
    if (std::binary_semaphore* ended = directEnd_) {
        ended->release();
        // Execute's frame owns this semaphore, and once it is released, Execute may return.
        return;
    }
    // The completion is moved into a local first, so that no member of the item is used once
    // Complete may have finished with it.
    WorkItemCompletion completion = std::move(completion_);
    completion.Complete();
}

void SyslogRowJob::RetryCleaned(RowConnectionLease& lease) {
    // Mode 1 goes first, keeping more punctuation, and then mode 2. Only unreachable errors escape
    // to the caller.
    std::string tried = CleanedStatement(MessageCleaning::kMode1);
    try {
        Attempt(lease, tried);
        return;
    } catch (const std::exception& error) {
        if (Unreachable(error)) {
            throw;
        }
        // The last attempt follows with less of the message.
    }
    tried = CleanedStatement(MessageCleaning::kMode2);
    try {
        Attempt(lease, tried);
    } catch (const std::exception& error) {
        if (Unreachable(error)) {
            throw;
        }
        // When both retries are refused the job fails. Its detail shows the original statement and
        // the last one tried.
        MarkFailed();
        refusal_ = TrimControlAndSpaces(error.what());
        AppendResultDetail(" " + Place() + " SQL Error:" + refusal_ + " : (" + statement_ + " | " +
                           tried + ")]");
    }
}

std::string SyslogRowJob::FailureLine() const {
    std::string line = DeliveryWorkItem::FailureLine();
    // Only a job refused after both retries carries refusal_. Its failure line is then passed
    // through the repeated-failure log.
    return refusal_.empty() ? line : RowFailureLog().Line(refusal_, std::move(line));
}

std::string SyslogRowJob::CleanedStatement(MessageCleaning mode) const {
    return CleanedSyslogInsertStatement(AsHeldRow(), mode);
}

// "[host:port@database", how every detail of the job begins.
std::string SyslogRowJob::Place() const {
    return "[" + parameters_.hostName + ":" + parameters_.port + "@" + parameters_.database;
}

void SyslogRowJob::MarkFailed() {
    SetSucceeded(false);
    SetResultText(std::string(kFailed));
}

void SyslogRowJob::RecordFailure(std::string detail) {
    MarkFailed();
    SetResultDetail(std::move(detail));
}

void WarmUpSyslogRowConnections(const EngineSettings& settings, RowConnectionCaches& caches) {
    try {
        RequireDriver(DriverLibraryPath(settings.AppPath));
        // Failures are swallowed because each row job meets the same failure itself and reports
        // it.
        caches
            .For(ConnectionParameters{settings.Database.Host, settings.Database.Port,
                                      settings.Database.DBUsername, settings.Database.DBPassword,
                                      caches.DatabaseName()})
            ->WarmUp(kSyslogTable);
    } catch (const std::exception&) {
        // The row jobs meet the same failure and report it.
    }
}

std::unique_ptr<SyslogRowJob> MakeSyslogRowJob(const ConnectionParameters& server,
                                               std::string driverLibraryPath,
                                               RowConnectionCaches& caches,
                                               const SyslogRecord& record, ContentEscaping escaping,
                                               RowConnectionMode mode) {
    std::string message = EscapeSyslogContent(record.content, escaping);
    // An empty node name gives the head without the node column.
    std::string statement = BuildSyslogInsertStatement(record, message, caches.NodeName());
    auto job = std::make_unique<SyslogRowJob>(
        std::string(kInsertOperation), server.hostName, server.port, server.database,
        server.userName, server.password, std::move(statement), record.timeStamp, record.source,
        record.facilityName, record.severityName, std::move(message), std::move(driverLibraryPath),
        caches, mode);
    // The statement is known to be the receivers' own, so IsReceiversStatement skips its
    // comparison and BindValues may bind the values.
    job->madeFromRecord_ = true;
    job->storedMessage_ = StoredSyslogContent(record.content, escaping);
    job->node_ = caches.NodeName();
    return job;
}

std::unique_ptr<SyslogRowJob> MakeSyslogRowJob(const EngineSettings& settings,
                                               RowConnectionCaches& caches,
                                               const SyslogRecord& record, ContentEscaping escaping,
                                               RowConnectionMode mode) {
    return MakeSyslogRowJob(
        ConnectionParameters{settings.Database.Host, settings.Database.Port,
                             settings.Database.DBUsername, settings.Database.DBPassword,
                             caches.DatabaseName()},
        DriverLibraryPath(settings.AppPath), caches, record, escaping, mode);
}

}  // namespace trevalon
