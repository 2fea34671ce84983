#include "engine/cluster/cluster_lease.h"

#include "engine/cluster/cluster_statements.h"
#include "engine/database/transaction_conflict.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

std::string LeadsLine(const std::string& node) {
    return "Cluster node " + node +
           " leads: it runs the escalations, silence checks, maintenance ends and housekeeping.";
}

std::string CeasesLine(const std::string& node, const std::string& why) {
    return "Cluster node " + node + " no longer leads: " + why;
}

std::string RenewalFailedLine(const std::string& node, const std::string& why) {
    return "Cluster node " + node + " cannot renew its heartbeat and lease: " + why;
}

std::string QuorumLostLine(const std::string& node) {
    return "Cluster node " + node +
           " is cut off from the cluster's quorum: it neither leads nor pages until its database "
           "server is part of the cluster again.";
}

std::string QuorumRegainedLine(const std::string& node) {
    return "Cluster node " + node + " is part of the cluster's quorum again.";
}

constexpr std::string_view kAnotherHolds = "another node holds the lease.";

// The leader's housekeeping of the claims of alarms, which are a day old at most.
constexpr std::chrono::hours kForgetClaimsEvery{1};

// Galera's answer on a node outside the cluster's primary component: "WSREP has not yet prepared
// node for application use".
constexpr unsigned int kNotPrimary = 1047;
constexpr int kReleaseAttempts = 3;

}  // namespace

ClusterLease::ClusterLease(Parts parts) : parts_(std::move(parts)) {}

ClusterLease::~ClusterLease() {
    Stop();
}

void ClusterLease::Start() {
    if (!thread_.joinable()) {
        // Afresh after a Stop, which cancelled the last one's statements.
        cancel_ = std::stop_source();
        {
            MutexLock lock(mutex_);
            ended_ = false;
        }
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
}

void ClusterLease::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        {
            MutexLock lock(mutex_);
            lock.WaitFor(endedChanged_, kReleaseBound,
                         [this]() REQUIRES(mutex_) { return ended_; });
        }
        // A server that did not answer in time lets the lease run out instead.
        cancel_.request_stop();
        thread_.join();
    }
    leading_ = false;
}

bool ClusterLease::Leading() const {
    const auto renewed = std::chrono::steady_clock::duration(renewedAt_.load());
    return leading_.load() &&
           std::chrono::steady_clock::now().time_since_epoch() - renewed < parts_.lease;
}

ClusterStanding ClusterLease::Standing() const {
    ClusterStanding standing{parts_.node, {}};
    if (Leading()) {
        standing.leader = parts_.node;
        return standing;
    }
    MutexLock lock(holderMutex_);
    if (std::chrono::steady_clock::now() - holderReadAt_ < parts_.lease) {
        standing.leader = holder_;
    }
    return standing;
}

bool ClusterLease::Renew(DatabaseConnection& connection) {
    if (!connection.Connected()) {
        connection.Connect(parts_.database);
    }
    if (!tablesMade_) {
        connection.Execute(CreateClusterNodesStatement());
        connection.Execute(CreateClusterLeaseStatement());
        connection.Execute(SeedClusterLeaseStatement());
        connection.Execute(CreateAlarmClaimsStatement());
        tablesMade_ = true;
    }
    // Sent before the server's NOW(6): the lease ends here no later than in the table.
    const auto sent = std::chrono::steady_clock::now().time_since_epoch();
    connection.Execute(HeartbeatStatement(parts_.node));
    connection.Execute(ClaimLeaseStatement(parts_.node, static_cast<int>(parts_.lease.count()),
                                           static_cast<int>(parts_.grace.count())));
    const bool holds = connection.Query("SELECT ROW_COUNT()").FirstField(0) == "1";
    const std::string holder = holds ? std::string() : ReadHolder(connection);
    {
        MutexLock lock(holderMutex_);
        holder_ = holder;
        holderReadAt_ = std::chrono::steady_clock::now();
    }
    if (holds) {
        renewedAt_ = sent.count();
        ForgetOldClaims(connection);
    }
    return holds;
}

std::string ClusterLease::ReadHolder(DatabaseConnection& connection) {
    const QueryResult holder = connection.Query(SelectLeaseHolderStatement());
    return holder.RowCount() == 0 ? std::string() : holder.FirstField(0);
}

void ClusterLease::ForgetOldClaims(DatabaseConnection& connection) {
    const auto now = std::chrono::steady_clock::now();
    if (forgotten_ && now - *forgotten_ < kForgetClaimsEvery) {
        return;
    }
    forgotten_ = now;
    try {
        connection.Execute(ForgetAlarmClaimsStatement());
    } catch (const DatabaseError& error) {
        // Tried again in an hour; the lease is not at stake.
        WriteDiagnostic(UnhandledErrorLine(error.what()), kLevelWarning);
    }
}

void ClusterLease::Lead(bool leading, const std::string& why) {
    if (leading == leading_.load()) {
        return;
    }
    leading_ = leading;
    WriteDiagnostic(leading ? LeadsLine(parts_.node) : CeasesLine(parts_.node, why),
                    leading ? kLevelInfo : kLevelWarning);
}

void ClusterLease::Quorum(bool lost) {
    if (quorumLost_.exchange(lost) == lost) {
        return;
    }
    WriteDiagnostic(lost ? QuorumLostLine(parts_.node) : QuorumRegainedLine(parts_.node),
                    lost ? kLevelWarning : kLevelInfo);
}

void ClusterLease::Release(DatabaseConnection& connection) {
    for (int attempt = 1; attempt <= kReleaseAttempts; ++attempt) {
        try {
            connection.Execute(ReleaseLeaseStatement(parts_.node));
            return;
        } catch (const DatabaseError& error) {
            // Else the others take over once the lease runs out.
            if (!TransactionConflict(error)) {
                return;
            }
        }
    }
}

void ClusterLease::Run(std::stop_token stop) {
    // Not ended by the stop: a leader gives its lease up on it first.
    DatabaseConnection connection(cancel_.get_token());
    while (!stop.stop_requested()) {
        try {
            const bool holds = Renew(connection);
            Quorum(false);
            Lead(holds, std::string(kAnotherHolds));
            failureLogged_ = false;
        } catch (const DatabaseError& error) {
            if (error.ServerCode() == kNotPrimary) {
                // Said once for both: it neither leads nor pages.
                leading_ = false;
                Quorum(true);
            } else {
                Lead(false, error.what());
            }
            if (!TransactionConflict(error)) {
                // Without its database, or cut off from the quorum, this node cannot tell who
                // leads.
                MutexLock lock(holderMutex_);
                holder_.clear();
            }
            if (!TransactionConflict(error) && error.ServerCode() != kNotPrimary) {
                connection.Disconnect();
                if (!failureLogged_) {
                    WriteDiagnostic(RenewalFailedLine(parts_.node, error.what()), kLevelWarning);
                    failureLogged_ = true;
                }
            }
        }
        MutexLock lock(mutex_);
        lock.WaitFor(wake_, stop, parts_.period, [] { return false; });
    }
    // Also after a round that failed: the table may still name this node.
    leading_ = false;
    if (connection.Connected()) {
        Release(connection);
    }
    MutexLock lock(mutex_);
    ended_ = true;
    endedChanged_.notify_all();
}

}  // namespace trevalon
