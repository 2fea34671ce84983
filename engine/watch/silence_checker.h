#pragma once

// The thread that looks for silent sources: it wakes once a check period, raises what the
// tracker finds and writes the last-seen times, so that the receiving threads never wait for
// the database. In a cluster, every node publishes its times and reads the others' back at each
// check, and the leader alone decides, on the latest of them.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include "engine/database/database_client.h"
#include "engine/watch/last_seen_store.h"
#include "engine/watch/silence_tracker.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

class SilenceChecker {
  public:
    struct Parts {
        SilenceTracker& tracker;
        std::chrono::milliseconds period;
        // Whether reception runs and the schedule is on; any thread.
        std::function<bool()> receiving;
        // Raises one silence or return by the rule's methods and contacts.
        std::function<void(const SilenceEvent&)> raise;
        // Where the last-seen times are kept; none keeps them in memory only.
        std::optional<ConnectionParameters> database;
        // Of a node in a cluster, whose table the others share: whether it leads; any thread.
        // None: the program is alone.
        std::function<bool()> leading = {};
    };

    // In a cluster, how often at most the nodes check, publish and read back, and how often a
    // source that sends on has its row written: a source that sends to one node only is seen by
    // the leader this late at most, a few times over.
    static constexpr std::chrono::seconds kClusterPeriod{5};

    explicit SilenceChecker(Parts parts);
    // Stops and joins the thread.
    ~SilenceChecker();
    SilenceChecker(const SilenceChecker&) = delete;
    SilenceChecker& operator=(const SilenceChecker&) = delete;

    // The thread checks once a period, from one period after the start on.
    void Start();
    void Stop();

  private:
    void Run(std::stop_token stop);
    // Connects when needed; false, logged once until it works again, when it cannot.
    bool Connected(DatabaseConnection& connection);
    // Logs the first failure of a run of them; `connection`, when given, is closed.
    void Failed(DatabaseConnection* connection, const std::exception& error);
    void Store(DatabaseConnection& connection, const std::vector<LastSeenRow>& rows,
               LastSeenWriter writer);
    // Of a node in a cluster: what the others published since the last read, into the tracker.
    void ReadBack(DatabaseConnection& connection, TimePoint now, bool leading);

    Parts parts_;
    // Guards nothing: the wait between checks needs one.
    Mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
    bool failureLogged_ = false;
    // The clock's time of the last read back, once one succeeded.
    std::optional<TimePoint> readBack_;
};

}  // namespace trevalon
