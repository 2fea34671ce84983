#pragma once

// The thread that keeps this node's heartbeat and takes or renews the cluster's lease once a
// period, so that exactly one node at a time runs what must run once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <string>
#include <thread>

#include "engine/cluster/cluster_standing.h"
#include "engine/database/database_client.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

class ClusterLease {
  public:
    struct Parts {
        ConnectionParameters database;
        std::string node;
        std::chrono::seconds lease{10};
        // How much longer the others wait for a lease that ran out before they take it.
        std::chrono::seconds grace{0};
        std::chrono::milliseconds period{1000};
    };

    // How long Stop waits for the server to take a leader's lease back.
    static constexpr std::chrono::seconds kReleaseBound{2};

    explicit ClusterLease(Parts parts);
    // Stops and joins the thread.
    ~ClusterLease();
    ClusterLease(const ClusterLease&) = delete;
    ClusterLease& operator=(const ClusterLease&) = delete;

    // The thread renews at once, then once a period. Makes the tables when they are missing.
    void Start();
    // Ends the renewals; a leader gives its lease up first, so that another node leads at its
    // next renewal rather than once the lease ran out.
    void Stop();

    // Any thread: whether this node holds the lease. False at once when a renewal fails, and
    // when none succeeded for a lease's time (a server that stopped answering): by then another
    // node may hold it.
    bool Leading() const;
    // Any thread: this node and the leader as the last round found them, with no leader while
    // none is known: before the first round, and since renewals fail or stopped answering.
    ClusterStanding Standing() const;
    // Any thread: whether this node's database server refuses statements because it is cut off
    // from the cluster's quorum, as the smaller side of a split is: the side with the quorum
    // leads and pages meanwhile, this one neither.
    bool QuorumLost() const { return quorumLost_.load(); }

  private:
    void Run(std::stop_token stop);
    // One round: heartbeat and claim. True when this node holds the lease; raises DatabaseError.
    bool Renew(DatabaseConnection& connection);
    // The node whose lease has not expired, as the table says; empty when none holds one.
    std::string ReadHolder(DatabaseConnection& connection);
    // Once an hour while leading: claims of alarms older than a day go.
    void ForgetOldClaims(DatabaseConnection& connection);
    // Logs when leadership changes; `why` says why it ended.
    void Lead(bool leading, const std::string& why);
    // Logs when this node's server loses or regains the cluster's quorum.
    void Quorum(bool lost);
    // Gives the lease up when the table names this node; a failure only lets it run out.
    void Release(DatabaseConnection& connection);

    Parts parts_;
    std::atomic<bool> leading_{false};
    std::atomic<bool> quorumLost_{false};
    // When the last renewal that succeeded was sent, on the steady clock.
    std::atomic<std::chrono::steady_clock::rep> renewedAt_{0};
    bool tablesMade_ = false;
    std::optional<std::chrono::steady_clock::time_point> forgotten_;
    bool failureLogged_ = false;
    // Ends a statement under way once Stop has waited kReleaseBound for the thread.
    std::stop_source cancel_;
    Mutex mutex_;
    mutable Mutex holderMutex_;
    // Another node that held the lease when last read, and when that was, on the steady clock.
    std::string holder_ GUARDED_BY(holderMutex_);
    std::chrono::steady_clock::time_point holderReadAt_ GUARDED_BY(holderMutex_);
    std::condition_variable_any wake_;
    // The thread has given the lease up, or tried to, and ends.
    bool ended_ GUARDED_BY(mutex_) = false;
    std::condition_variable_any endedChanged_;
    std::jthread thread_;
};

}  // namespace trevalon
