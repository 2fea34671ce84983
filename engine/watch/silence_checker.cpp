/*
 * Runs the silence check on its own thread. Each period, it first reads back what other cluster
 * nodes published, then lets the tracker find silences and returns. It raises those events, writes
 * the rows the tracker hands back, and about once an hour deletes old rows. One DatabaseConnection
 * lives on that thread for the whole run; after a failure closes it, Connected opens it again on
 * the next use. failureLogged_ makes a run of database failures log a single warning, and a
 * successful write or read back clears it.
 */
#include "engine/watch/silence_checker.h"

#include <algorithm>
#include <exception>

#include "engine/watch/last_seen_store.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

constexpr std::string_view kLastSeenFailureLine =
    "The last-seen times of watched sources cannot be kept: ";

// Rows of sources forgotten a week ago go once an hour; those of rules for one sender stay, as
// their sources do, however long they are silent.
constexpr std::chrono::hours kForgetEvery{1};

// A read back takes the rows seen a while before the last one too: another node writes a time a
// few periods after it saw the source, and its clock may differ a little.
constexpr std::chrono::minutes kReadBackOverlap{2};

std::int64_t EpochSeconds(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

// In a cluster, the tracker writes a sending source's row again once its last-seen time has moved
// kClusterPeriod past the last written one. Other nodes therefore learn of it within a few
// periods.
SilenceChecker::SilenceChecker(Parts parts) : parts_(std::move(parts)) {
    if (parts_.leading) {
        parts_.tracker.WriteEvery(kClusterPeriod);
    }
}

SilenceChecker::~SilenceChecker() {
    Stop();
}

void SilenceChecker::Start() {
    if (!thread_.joinable()) {
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
}

void SilenceChecker::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        wake_.notify_all();
        thread_.join();
    }
}

void SilenceChecker::Failed(DatabaseConnection* connection, const std::exception& error) {
    if (connection != nullptr) {
        connection->Disconnect();
    }
    if (!failureLogged_) {
        WriteDiagnostic(std::string(kLastSeenFailureLine) + error.what(), kLevelWarning);
        failureLogged_ = true;
    }
}

bool SilenceChecker::Connected(DatabaseConnection& connection) {
    if (!parts_.database) {
        return false;
    }
    try {
        if (!connection.Connected()) {
            connection.Connect(*parts_.database);
        }
        return true;
    } catch (const std::exception& error) {
        Failed(nullptr, error);
        return false;
    }
}

void SilenceChecker::Store(DatabaseConnection& connection, const std::vector<LastSeenRow>& rows,
                           LastSeenWriter writer) {
    if (rows.empty() || !Connected(connection)) {
        return;
    }
    try {
        WriteLastSeen(connection, rows, writer);
        failureLogged_ = false;
    } catch (const std::exception& error) {
        Failed(&connection, error);
    }
}

void SilenceChecker::ReadBack(DatabaseConnection& connection, TimePoint now, bool leading) {
    // Until a read back succeeds, `since` is 0 and the whole table is read. Later reads start
    // kReadBackOverlap before the last success: with the last at 12:00:00, rows seen from 11:58:00
    // on are read. readBack_ only advances on success, so the next read covers a failed one.
    const std::int64_t since = readBack_ ? EpochSeconds(*readBack_ - kReadBackOverlap) : 0;
    try {
        // A follower takes the leader's silent flags, while a leader keeps its own.
        parts_.tracker.Merge(ReadLastSeen(connection, since), !leading);
        readBack_ = now;
        failureLogged_ = false;
    } catch (const std::exception& error) {
        Failed(&connection, error);
    }
}

void SilenceChecker::Run(std::stop_token stop) {
    DatabaseConnection connection(stop);
    TimePoint forgotten = EngineClock().Now();
    const bool clustered = static_cast<bool>(parts_.leading);
    // In a cluster the period is at most kClusterPeriod, so a configured 60 s becomes 5 s; alone,
    // the configured period is used as is.
    const std::chrono::milliseconds period =
        clustered ? std::min<std::chrono::milliseconds>(parts_.period, kClusterPeriod)
                  : parts_.period;
    while (!stop.stop_requested()) {
        {
            MutexLock lock(mutex_);
            // The predicate never holds, so the wait ends only when the period runs out or when
            // Stop requests a stop and notifies wake_.
            lock.WaitFor(wake_, stop, period, [] { return false; });
        }
        if (stop.stop_requested()) {
            return;
        }
        const TimePoint now = EngineClock().Now();
        // Leadership is asked afresh at each check, so a node that takes over starts deciding at
        // its next check.
        const bool leading = !clustered || parts_.leading();
        if (clustered && Connected(connection)) {
            ReadBack(connection, now, leading);
        }
        // Check runs even without a database, so silences are still found from the times held in
        // memory.
        SilenceTracker::Findings findings = parts_.tracker.Check(now, parts_.receiving(), leading);
        for (const SilenceEvent& event : findings.events) {
            // A raise that throws is logged, and the remaining events are still raised.
            try {
                parts_.raise(event);
            } catch (const std::exception& error) {
                WriteDiagnostic(UnhandledErrorLine(error.what()), kLevelError);
            }
        }
        Store(connection, findings.rows,
              !clustered ? LastSeenWriter::kAlone
                         : (leading ? LastSeenWriter::kLeader : LastSeenWriter::kFollower));
        // Runs at most once per kForgetEvery and only with a connection. `forgotten` is set before
        // the delete, so a failed delete waits a full hour. A failure here only disconnects,
        // without the warning.
        if (now - forgotten >= kForgetEvery && Connected(connection)) {
            forgotten = now;
            const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                (now - SilenceTracker::kForgetAfter).time_since_epoch());
            try {
                connection.Execute(
                    ForgetLastSeenStatement(before.count(), parts_.tracker.OneSourceRules()));
            } catch (const std::exception&) {
                connection.Disconnect();
            }
        }
    }
}

}  // namespace trevalon
