#pragma once

// The last time each watched source was seen per rule, and the silences and returns a check
// finds in them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/watch/watched_sources.h"
#include "foundation/clock.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

// A rule with a silence limit, as the tracker needs it.
struct WatchedRule {
    int ruleId = 0;
    int silenceMinutes = 0;
    // Shown in the alarm: the rule's name, or its source text when it has none.
    std::string title;
    // A rule for one sender watches it from the start, seen or not; empty for a rule of many,
    // which watches the senders it has matched.
    std::string singleSource;
    // Of a rule of many, the senders its list names one by one: watched from their first
    // message on, as if seen more than once.
    std::vector<std::string> namedSources = {};
};

// Whether a rule's source text names one sender (no '*', '/' or ','): that sender is watched
// even before it is first seen.
bool NamesOneSource(std::string_view sourceText);
// The items of a list without '*' or '/', blanks around them dropped: "a, b,10.0.0.0/8" names
// a and b.
std::vector<std::string> NamedSources(std::string_view sourceText);

// A watched source as the table keeps it.
struct LastSeenRow {
    int ruleId = 0;
    std::string source;
    std::int64_t lastSeen = 0;  // seconds since the epoch
    bool silent = false;

    bool operator==(const LastSeenRow&) const = default;
};

// A source that went silent, or that sends again after it was.
struct SilenceEvent {
    int ruleId = 0;
    std::string source;
    bool sendingAgain = false;
    // "router1 silent since 2026-12-13 07:15:02, no message for 10 min (rule: core routers)" or
    // "router1 sending again after 42 min"; when more than kEachUpTo sources of a rule do the same
    // in one check, one event for them all, the first of them its source: "1,234 sources silent,
    // first: a, b, c, d, e (rule: all hosts)" or "1,234 sources sending again, first: ...".
    std::string text;
};

// Receiving threads note each message of a watched rule (a lock of one of many shards and a
// look-up, no allocation for a known source); one checker thread looks for silences. Only
// receiving time counts: a check that finds reception off adds the time since the last check to
// the time that does not count. Bounded to `capacity` sources. A source seen once (any forged
// sender address is one) is all that is forgotten to make room, the least recently seen first;
// when there are too few of those, new sources are turned away. Each is logged once. Only
// watched sources (see WatchedSources::Hot) are kept over a restart.
class SilenceTracker {
  public:
    static constexpr std::size_t kDefaultCapacity = 100000;
    // Up to so many sources of a rule turning silent, or sending again, in one check raise one
    // event each; more raise one for them all, naming the first kNamedInSummary.
    static constexpr std::size_t kEachUpTo = 10;
    static constexpr std::size_t kNamedInSummary = 5;
    // A rule of many forgets a sender not seen for so long.
    static constexpr std::chrono::hours kForgetAfter{24 * 7};
    // A source's row is written at most this often.
    static constexpr std::chrono::seconds kWriteEvery{60};

    explicit SilenceTracker(std::size_t capacity = kDefaultCapacity);

    // Any thread, as soon as a message's source is known: starts fetching what Seen will read for
    // it, so that the fetch from memory overlaps the message's other steps. Without the shard's
    // lock: the prefetch reads only the table's atomic places.
    void Expect(std::string_view source) const NO_THREAD_SAFETY_ANALYSIS;
    // Any thread: a message of rule `ruleId` from `source` arrived at `now`.
    void Seen(int ruleId, std::string_view source, TimePoint now);
    // The same for each of `ruleIds`, under one lock: a source's entries share its shard.
    void Seen(std::span<const int> ruleIds, std::string_view source, TimePoint now);

    // The rules with a silence limit, after every load: sources of rules that are gone are
    // forgotten at the next check, and each rule's one sender is watched from `now` unless it is
    // already.
    void KeepRules(std::vector<WatchedRule> rules, TimePoint now);
    // The rows kept over a restart: their sources count their silence again from `now`, so the
    // time the program did not run does not count; one that was silent stays so without a second
    // alarm. A source seen since the start keeps what it has.
    void Restore(const std::vector<LastSeenRow>& rows, TimePoint now);

    // Of a node in a cluster: the rows other nodes published, read back from the shared table.
    // A source counts as seen at the latest of its own time and theirs, and a time taken over
    // counts as written. With `followSilences`, the node that does not decide takes over whether
    // each is silent, so that it raises nothing twice once it leads.
    void Merge(const std::vector<LastSeenRow>& rows, bool followSilences);
    // A source's row is written at most this often; kWriteEvery until set.
    void WriteEvery(std::chrono::seconds every);

    struct Findings {
        std::vector<SilenceEvent> events;
        // Rows to write: sources seen again a while after their last write, and changed states.
        std::vector<LastSeenRow> rows;
    };
    // One check at `now`; `receiving` says whether reception runs and the schedule is on. Off,
    // it finds no events. Without `deciding` (a node of a cluster that does not lead) the time
    // counts, but no source turns silent or sends again.
    Findings Check(TimePoint now, bool receiving, bool deciding = true);

    std::size_t Tracked() const;
    // The rules watching one sender, which is never forgotten.
    std::vector<int> OneSourceRules();

  private:
    struct alignas(64) Shard {
        Mutex mutex;
        WatchedSources sources GUARDED_BY(mutex);
        // Of its sources, those seen once.
        std::size_t seenOnce GUARDED_BY(mutex) = 0;
    };
    using NamedSourcesByRule = std::map<int, std::set<std::string, std::less<>>>;
    static constexpr std::size_t kShards = 16;

    Shard& ShardOf(std::size_t hash) { return shards_[hash % kShards]; }
    const Shard& ShardOf(std::size_t hash) const { return shards_[hash % kShards]; }
    void Note(Shard& shard, int ruleId, std::string_view source, std::size_t hash, TimePoint now,
              std::int64_t uncounted) REQUIRES(shard.mutex);
    // Makes room when the tracker is full: of the shard's sources seen once, those seen longest
    // ago go, a hundredth of the shard. False, when it has fewer of them, for no room.
    bool ForgetOldestSeenOnce(Shard& shard) REQUIRES(shard.mutex);
    // With a shard's lock held.
    bool Named(int ruleId, std::string_view source) const;
    void Forget(Shard& shard, std::size_t slot) REQUIRES(shard.mutex);
    // Takes every shard's lock, one after the other, to swap in the rules' named sources; the
    // analysis cannot follow locks taken in a loop.
    void SwapNamed(NamedSourcesByRule& named) NO_THREAD_SAFETY_ANALYSIS;

    const std::size_t capacity_;
    // Sources in all shards together.
    std::atomic<std::size_t> tracked_{0};
    std::array<Shard, kShards> shards_;
    // Time not counted as silence, in clock ticks.
    std::atomic<std::int64_t> uncounted_{0};
    std::atomic<bool> overflowLogged_{false};
    std::atomic<bool> refusalLogged_{false};

    // The rules' namedSources, changed with every shard's lock held, read with one.
    NamedSourcesByRule named_;

    Mutex rulesMutex_;
    std::map<int, WatchedRule> rules_ GUARDED_BY(rulesMutex_);
    TimePoint lastCheck_ GUARDED_BY(rulesMutex_) = TimePoint::min();
    std::chrono::seconds writeEvery_ GUARDED_BY(rulesMutex_) = kWriteEvery;
};

}  // namespace trevalon
