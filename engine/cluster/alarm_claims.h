#pragma once

// Claims of alarms in the cluster's shared table: when every node receives the same message,
// the one whose claim goes in first pages, and the others do not.

#include <condition_variable>
#include <cstdint>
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
    // Ends claims under way and waiting ones.
    void Stop();

  private:
    std::unique_ptr<DatabaseConnection> Take();
    void Give(std::unique_ptr<DatabaseConnection> connection);
    // The claim's insert, again after a certification conflict; raises DatabaseError.
    static void Insert(DatabaseConnection& connection, const AlarmClaim& claim);

    ConnectionParameters database_;
    std::stop_source stop_;
    Mutex mutex_;
    std::condition_variable_any returned_;
    std::vector<std::unique_ptr<DatabaseConnection>> idle_ GUARDED_BY(mutex_);
    std::size_t free_ GUARDED_BY(mutex_);
    bool tablesMade_ GUARDED_BY(mutex_) = false;
    bool failureLogged_ GUARDED_BY(mutex_) = false;
};

}  // namespace trevalon
