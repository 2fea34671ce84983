#include "engine/cluster/alarm_claims.h"

#include <chrono>

#include "engine/cluster/cluster_statements.h"
#include "engine/database/store_transaction.h"
#include "engine/database/transaction_conflict.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

constexpr std::string_view kClaimFailedLine =
    "An alarm cannot be claimed in the cluster's database, so it is paged from here: ";

constexpr unsigned int kDuplicateKey = 1062;
// A node cut off from the cluster's quorum: the other side, which has it, pages. The lease says
// so in the log.
constexpr unsigned int kNotPrimary = 1047;
constexpr int kConflictAttempts = 5;
constexpr int kOpeningAttempts = 10;

// FNV-1a: the same on every node and every build.
std::uint64_t Digest(std::string_view headerTime, std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&](std::string_view part) {
        for (const char c : part) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
    };
    add(headerTime);
    add("\n");
    add(text);
    return hash;
}

// A conflict that a transaction of the opening may meet: another node's write to the same rows
// (certification) or an identifier another node gave meanwhile (duplicate key).
bool OpeningConflict(const DatabaseError& error) {
    return TransactionConflict(error) || error.ServerCode() == kDuplicateKey;
}

// The other node's opening may be certified and not yet applied here: from now on the
// connection's reads wait until it is.
void WaitForOtherNodes(DatabaseConnection& connection) {
    try {
        connection.Execute("SET SESSION wsrep_sync_wait = 1");
    } catch (const DatabaseError&) {
        // A server that is no Galera node has nothing to wait for.
    }
}

}  // namespace

AlarmClaim AlarmClaim::Of(int rule, std::string source, std::string_view headerTime,
                          std::string_view text, TimePoint receivedAt) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(receivedAt.time_since_epoch()).count();
    return AlarmClaim{rule, std::move(source), Digest(headerTime, text), seconds / kBucketSeconds};
}

AlarmClaim AlarmClaim::OfSummary(int rule, std::string source, std::string_view window) {
    return AlarmClaim{rule, std::move(source), Digest("repeat window", window), 0};
}

AlarmClaim AlarmClaim::OfEscalationRun(int rule, std::string source, std::int64_t incident,
                                       int run) {
    return AlarmClaim{rule, std::move(source), Digest("escalation", std::to_string(incident)), run};
}

AlarmClaim AlarmClaim::OfNotice(int rule, std::string source, std::int64_t incident,
                                std::string_view what) {
    return AlarmClaim{rule, std::move(source), Digest(what, std::to_string(incident)), 0};
}

void AlarmClaims::Insert(DatabaseConnection& connection, const AlarmClaim& claim) {
    // Galera ends a local insert whose index locks meet another node's write, whatever its key:
    // only the key taken (a duplicate then) says that this claim is lost.
    ExecuteAgainOnConflict(
        connection, ClaimAlarmStatement(claim.rule, claim.source, claim.digest, claim.bucket),
        kConflictAttempts);
}

AlarmClaims::AlarmClaims(ConnectionParameters database, std::size_t connections)
    : database_(std::move(database)), free_(connections) {}

AlarmClaims::~AlarmClaims() {
    Stop();
}

void AlarmClaims::Stop() {
    stop_.request_stop();
    MutexLock lock(mutex_);
    returned_.notify_all();
}

std::unique_ptr<DatabaseConnection> AlarmClaims::Take() {
    MutexLock lock(mutex_);
    const std::stop_token stop = stop_.get_token();
    if (!lock.Wait(returned_, stop,
                   [this]() REQUIRES(mutex_) { return !idle_.empty() || free_ > 0; })) {
        return nullptr;
    }
    if (!idle_.empty()) {
        std::unique_ptr<DatabaseConnection> connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    --free_;
    return std::make_unique<DatabaseConnection>(stop);
}

void AlarmClaims::Give(std::unique_ptr<DatabaseConnection> connection) {
    MutexLock lock(mutex_);
    idle_.push_back(std::move(connection));
    returned_.notify_one();
}

ClaimedOpening AlarmClaims::OpenOrJoin(DatabaseConnection& connection, int rule,
                                       const std::string& source, std::int64_t lastId,
                                       std::int64_t closed) {
    for (int attempt = 1;; ++attempt) {
        try {
            StoreTransaction transaction(connection);
            const QueryResult latest = connection.Query(SelectOpeningStatement(rule, source));
            if (latest.RowCount() == 1) {
                const std::int64_t id = latest.Integer(0, "incident_id");
                if (id != closed && latest.Text(0, "state") != "Resolved") {
                    transaction.Commit();
                    return {false, id};
                }
            }
            const std::int64_t id =
                connection.Query(SelectNextIncidentIdStatement(lastId)).Integer(0, "id");
            connection.Execute(latest.RowCount() == 1 ? ReplaceOpeningStatement(rule, source, id)
                                                      : InsertOpeningStatement(rule, source, id));
            transaction.Commit();
            return {true, id};
        } catch (const DatabaseError& error) {
            // Lost to another node's opening or identifier: looked at again, as it is now.
            if (!OpeningConflict(error) || attempt == kOpeningAttempts) {
                throw;
            }
            WaitForOtherNodes(connection);
        }
    }
}

AlarmClaims::Reached AlarmClaims::Run(const std::function<void(DatabaseConnection&)>& work) {
    std::unique_ptr<DatabaseConnection> connection = Take();
    if (!connection) {
        return Reached::kStopped;
    }
    Reached reached = Reached::kDone;
    try {
        if (!connection->Connected()) {
            connection->Connect(database_);
        }
        bool makeTables = false;
        {
            MutexLock lock(mutex_);
            makeTables = !tablesMade_;
        }
        if (makeTables) {
            connection->Execute(CreateAlarmClaimsStatement());
            connection->Execute(CreateIncidentOpeningsStatement());
            MutexLock lock(mutex_);
            tablesMade_ = true;
        }
        work(*connection);
        MutexLock lock(mutex_);
        failureLogged_ = false;
    } catch (const DatabaseError& error) {
        if (stop_.stop_requested()) {
            reached = Reached::kStopped;
        } else if (error.ServerCode() == kDuplicateKey) {
            reached = Reached::kLost;
        } else if (error.ServerCode() == kNotPrimary) {
            reached = Reached::kCutOff;
        } else {
            reached = Reached::kUnreachable;
            connection->Disconnect();
            MutexLock lock(mutex_);
            if (!failureLogged_) {
                WriteDiagnostic(std::string(kClaimFailedLine) + error.what(), kLevelWarning);
                failureLogged_ = true;
            }
        }
    }
    Give(std::move(connection));
    return reached;
}

bool AlarmClaims::Claim(const AlarmClaim& claim) {
    const Reached reached = Run([&](DatabaseConnection& connection) { Insert(connection, claim); });
    return reached == Reached::kDone || reached == Reached::kUnreachable;
}

ClaimedOpening AlarmClaims::ClaimOpening(int rule, const std::string& source, std::int64_t lastId,
                                         std::int64_t closed) {
    ClaimedOpening opening;
    const Reached reached = Run([&](DatabaseConnection& connection) {
        // One at a time from this node: two of its own would only lock each other out.
        MutexLock lock(openingMutex_);
        opening = OpenOrJoin(connection, rule, source, lastId, closed);
    });
    switch (reached) {
        case Reached::kDone:
            return opening;
        case Reached::kStopped:
        // The side with the quorum opens and pages it; this one learns of it once back.
        case Reached::kCutOff:
            return {false, 0};
        case Reached::kLost:
        case Reached::kUnreachable:
            break;
    }
    // A page twice rather than none, as for an alarm.
    return {true, 0};
}

}  // namespace trevalon
