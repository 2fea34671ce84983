#include "engine/cluster/alarm_claims.h"

#include <chrono>

#include "engine/cluster/cluster_statements.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

constexpr std::string_view kClaimFailedLine =
    "An alarm cannot be claimed in the cluster's database, so it is paged from here: ";

constexpr unsigned int kDuplicateKey = 1062;
constexpr unsigned int kCertificationConflict = 1213;
// A node cut off from the cluster's quorum: the other side, which has it, pages. The lease says
// so in the log.
constexpr unsigned int kNotPrimary = 1047;
constexpr int kConflictAttempts = 5;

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

}  // namespace

AlarmClaim AlarmClaim::Of(int rule, std::string source, std::string_view headerTime,
                          std::string_view text, TimePoint receivedAt) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(receivedAt.time_since_epoch()).count();
    return AlarmClaim{rule, std::move(source), Digest(headerTime, text), seconds / kBucketSeconds};
}

void AlarmClaims::Insert(DatabaseConnection& connection, const AlarmClaim& claim) {
    const std::string statement =
        ClaimAlarmStatement(claim.rule, claim.source, claim.digest, claim.bucket);
    for (int attempt = 1;; ++attempt) {
        try {
            connection.Execute(statement);
            return;
        } catch (const DatabaseError& error) {
            // Galera ends a local insert whose index locks meet another node's write, whatever
            // its key: only the key taken (a duplicate then) says that this claim is lost.
            if (error.ServerCode() != kCertificationConflict || attempt == kConflictAttempts) {
                throw;
            }
        }
    }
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

bool AlarmClaims::Claim(const AlarmClaim& claim) {
    std::unique_ptr<DatabaseConnection> connection = Take();
    if (!connection) {
        return false;
    }
    bool won = true;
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
            MutexLock lock(mutex_);
            tablesMade_ = true;
        }
        Insert(*connection, claim);
        MutexLock lock(mutex_);
        failureLogged_ = false;
    } catch (const DatabaseError& error) {
        won = error.ServerCode() != kDuplicateKey && error.ServerCode() != kNotPrimary &&
              !stop_.stop_requested();
        if (won) {
            connection->Disconnect();
            MutexLock lock(mutex_);
            if (!failureLogged_) {
                WriteDiagnostic(std::string(kClaimFailedLine) + error.what(), kLevelWarning);
                failureLogged_ = true;
            }
        }
    }
    Give(std::move(connection));
    return won;
}

}  // namespace trevalon
