#pragma once

// The thread that looks for silent sources: it wakes once a check period, raises what the
// tracker finds and writes the last-seen times, so that the receiving threads never wait for
// the database.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <thread>

#include "engine/database/database_client.h"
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
    };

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
    void Store(DatabaseConnection& connection, const std::vector<LastSeenRow>& rows);

    Parts parts_;
    // Guards nothing: the wait between checks needs one.
    Mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
    bool failureLogged_ = false;
};

}  // namespace trevalon
