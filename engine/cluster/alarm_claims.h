#pragma once

// Claims of alarms in the cluster's shared table: when every node receives the same message,
// the one whose claim goes in first pages, and the others do not. Likewise for what more than one
// node could page: a repeat window's summary, an escalation step's run, an incident's notice, and
// the opening of an incident, which the other nodes join.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database/database_client.h"
#include "foundation/clock.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

// What names one alarm alike on every node that received its message: the rule, the source, a
// digest of the message's header time and text, and its receive time in steps of a few seconds.
struct AlarmClaim {
    static constexpr std::int64_t kBucketSeconds = 5;

    int rule = 0;
    std::string source;
    std::uint64_t digest = 0;
    std::int64_t bucket = 0;

    static AlarmClaim Of(int rule, std::string source, std::string_view headerTime,
                         std::string_view text, TimePoint receivedAt);
    // The summary of a repeat window, by what names the window alike on the nodes.
    static AlarmClaim OfSummary(int rule, std::string source, std::string_view window);
    // The run `run` of an incident's escalation.
    static AlarmClaim OfEscalationRun(int rule, std::string source, std::int64_t incident, int run);
    // A notice of an incident, by what it tells ("resolved", "acknowledged").
    static AlarmClaim OfNotice(int rule, std::string source, std::int64_t incident,
                               std::string_view what);
};

// What the first match of a rule from a source becomes in the cluster.
struct ClaimedOpening {
    // Whether this node opens the incident and pages its opening; otherwise it joins `id`.
    bool opens = false;
    // The incident's identifier; 0 when it opens one that could not be claimed (the server does
    // not answer), which then takes an identifier of this node's own.
    std::int64_t id = 0;
};

class AlarmClaims {
  public:
    // At most `connections` claims go to the server at once; the others wait for one.
    AlarmClaims(ConnectionParameters database, std::size_t connections);
    ~AlarmClaims();
    AlarmClaims(const AlarmClaims&) = delete;
    AlarmClaims& operator=(const AlarmClaims&) = delete;

    // Any thread, off the receiving ones: whether this node pages the alarm. False when another
    // node claimed it first (its key is taken), when this node's server is cut off from the
    // cluster's quorum (the side that has it pages), or after Stop; true when the claim cannot be
    // made at all: a page twice rather than none.
    bool Claim(const AlarmClaim& claim);
    // Any thread, off the receiving ones: opens an incident of `rule` and `source` with an
    // identifier no node has given (above `lastId`), or joins the one another node opened and
    // has not resolved. `closed`, unless 0, is the last incident of the rule and source this node
    // resolved, which may not be stored as resolved yet. After Stop: neither opens nor joins.
    ClaimedOpening ClaimOpening(int rule, const std::string& source, std::int64_t lastId,
                                std::int64_t closed);
    // Ends claims under way and waiting ones.
    void Stop();

  private:
    enum class Reached { kDone, kLost, kCutOff, kUnreachable, kStopped };
    // `work` on a connection of the pool, made and with the tables when needed; kLost when it
    // raised a duplicate key, kCutOff when the server is cut off from the cluster's quorum.
    Reached Run(const std::function<void(DatabaseConnection&)>& work);
    std::unique_ptr<DatabaseConnection> Take();
    void Give(std::unique_ptr<DatabaseConnection> connection);
    // The claim's insert, again after a certification conflict; raises DatabaseError.
    static void Insert(DatabaseConnection& connection, const AlarmClaim& claim);
    // The opening's transaction, again after a conflict; raises DatabaseError.
    static ClaimedOpening OpenOrJoin(DatabaseConnection& connection, int rule,
                                     const std::string& source, std::int64_t lastId,
                                     std::int64_t closed);

    ConnectionParameters database_;
    std::stop_source stop_;
    Mutex mutex_;
    std::condition_variable_any returned_;
    std::vector<std::unique_ptr<DatabaseConnection>> idle_ GUARDED_BY(mutex_);
    std::size_t free_ GUARDED_BY(mutex_);
    bool tablesMade_ GUARDED_BY(mutex_) = false;
    // Held by the opening of an incident on its transaction.
    Mutex openingMutex_;
    bool failureLogged_ GUARDED_BY(mutex_) = false;
};

}  // namespace trevalon
