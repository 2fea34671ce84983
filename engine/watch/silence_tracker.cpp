/*
 * Tracks, per rule and source, when a source was last seen and whether it is silent, and turns
 * this into silence and return events plus rows to store. Entries live in WatchedSources tables
 * spread over shards chosen by the source's hash, and each shard has its own mutex. Seen therefore
 * locks one shard, and KeepRules, Merge and Check take rulesMutex_ before any shard mutex. Time
 * while reception is off is summed in uncounted_, and each entry keeps that sum as of its last
 * sighting, so the pause is left out of its quiet time. Entries neither named by a rule nor seen
 * twice are counted in seenOnce and are the first to be dropped at capacity_.
 */
#include "engine/watch/silence_tracker.h"

#include <algorithm>

#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

// Clock ticks, the unit uncounted_ and uncountedAtSeen are kept in.
std::int64_t Ticks(TimePoint::duration duration) {
    return static_cast<std::int64_t>(duration.count());
}

std::int64_t EpochSeconds(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::string Minutes(TimePoint::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(duration).count());
}

// The text gives the rule's limit in minutes, not the quiet time measured.
std::string SilentText(std::string_view source, TimePoint since, const WatchedRule& rule) {
    return std::string(source) + " silent since " + FormatDateTime(ToLocalTime(since)) +
           ", no message for " + std::to_string(rule.silenceMinutes) + " min (rule: " + rule.title +
           ")";
}

std::string SendingAgainText(std::string_view source, TimePoint::duration after) {
    return std::string(source) + " sending again after " + Minutes(after) + " min";
}

// "1,234".
std::string Grouped(std::size_t count) {
    // For 1234567, commas go in at offset 4 and then at 1, giving "1,234,567"; three digits or
    // fewer stay unchanged.
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// A source's event, held until the check knows how many of its rule's sources did the same.
struct Pending {
    TimePoint lastSeen;
    SilenceEvent event;
};

// `pending` as found, or one event for all when there are more than kEachUpTo: "1,234 sources
// silent, first: a, b, c, d, e (rule: all hosts)", those seen longest ago first.
void AddEvents(std::vector<Pending>& pending, std::string_view what, const WatchedRule& rule,
               std::vector<SilenceEvent>& events) {
    if (pending.size() <= SilenceTracker::kEachUpTo) {
        for (Pending& one : pending) {
            events.push_back(std::move(one.event));
        }
        return;
    }
    // Only the first kNamedInSummary entries are sorted, oldest sighting first and ties by source
    // name. The summary copies the first entry's event, so its rule, source and kind are kept and
    // only its text is replaced.
    const auto named = static_cast<std::ptrdiff_t>(SilenceTracker::kNamedInSummary);
    std::partial_sort(pending.begin(), pending.begin() + named, pending.end(),
                      [](const Pending& a, const Pending& b) {
                          return a.lastSeen != b.lastSeen ? a.lastSeen < b.lastSeen
                                                          : a.event.source < b.event.source;
                      });
    SilenceEvent summary = pending.front().event;
    summary.text = Grouped(pending.size()) + " sources " + std::string(what) + ", first: ";
    for (std::ptrdiff_t at = 0; at < named; ++at) {
        summary.text += (at == 0 ? "" : ", ") + pending[static_cast<std::size_t>(at)].event.source;
    }
    summary.text += " (rule: " + rule.title + ")";
    events.push_back(std::move(summary));
}

}  // namespace

// Any '*', '/' or ',' makes the text name more than one source; an empty text names none.
bool NamesOneSource(std::string_view sourceText) {
    return !sourceText.empty() && sourceText.find_first_of("*/,") == std::string_view::npos;
}

// Splits at commas, trims spaces and tabs, and drops empty items and items holding '*' or '/'. For
// example, " a, b*, ,c" gives "a" and "c".
std::vector<std::string> NamedSources(std::string_view sourceText) {
    std::vector<std::string> named;
    while (!sourceText.empty()) {
        const std::size_t comma = std::min(sourceText.find(','), sourceText.size());
        std::string_view item = sourceText.substr(0, comma);
        sourceText.remove_prefix(std::min(comma + 1, sourceText.size()));
        const std::size_t first = item.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            continue;
        }
        item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
        if (item.find_first_of("*/") == std::string_view::npos) {
            named.emplace_back(item);
        }
    }
    return named;
}

// At least 1, so the capacity checks never face a zero limit.
SilenceTracker::SilenceTracker(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {}

// Calls Prefetch on the shard's table for the hash, without taking the shard's mutex.
void SilenceTracker::Expect(std::string_view source) const {
    const std::size_t hash = WatchedSources::HashOf(source);
    ShardOf(hash).sources.Prefetch(hash);
}

void SilenceTracker::Seen(int ruleId, std::string_view source, TimePoint now) {
    Seen(std::span<const int>(&ruleId, 1), source, now);
}

void SilenceTracker::Seen(std::span<const int> ruleIds, std::string_view source, TimePoint now) {
    const std::size_t hash = WatchedSources::HashOf(source);
    Shard& shard = ShardOf(hash);
    // Read once, relaxed and before locking, and stored with every rule's sighting of this call.
    const std::int64_t uncounted = uncounted_.load(std::memory_order_relaxed);
    MutexLock lock(shard.mutex);
    for (const int ruleId : ruleIds) {
        Note(shard, ruleId, source, hash, now, uncounted);
    }
}

void SilenceTracker::Note(Shard& shard, int ruleId, std::string_view source, std::size_t hash,
                          TimePoint now, std::int64_t uncounted) {
    WatchedSources& sources = shard.sources;
    std::size_t slot = sources.Find(ruleId, source, hash);
    if (slot == WatchedSources::kNone) {
        // tracked_ is shared by all shards. At capacity, room is freed in this shard only, and
        // when this shard cannot free any, the sighting is dropped.
        if (tracked_.load(std::memory_order_relaxed) >= capacity_ && !ForgetOldestSeenOnce(shard)) {
            return;
        }
        slot = sources.Insert(ruleId, source, hash);
        ++tracked_;
        // A source a rule names is watched from its first sighting. Any other source becomes
        // watched at its next sighting and counts in seenOnce until then.
        if (Named(ruleId, source)) {
            sources.HotOf(slot).watched = true;
        } else {
            ++shard.seenOnce;
        }
    } else if (!sources.HotOf(slot).watched) {
        sources.HotOf(slot).watched = true;
        --shard.seenOnce;
    }
    WatchedSources::Hot& entry = sources.HotOf(slot);
    // To the second is close enough for limits in minutes, and a source that sends often then
    // leaves its entry unwritten.
    if (!entry.seen || now - entry.lastSeen >= std::chrono::seconds(1)) {
        // For example, after a sighting at 10:00:00.4, sightings before 10:00:01.4 leave lastSeen
        // and uncountedAtSeen unchanged.
        entry.lastSeen = now;
        entry.uncountedAtSeen = uncounted;
        entry.seen = true;
    }
}

bool SilenceTracker::ForgetOldestSeenOnce(Shard& shard) {
    WatchedSources& sources = shard.sources;
    // About 1 % of the table, at least one entry: with 5,000 entries, 50 are freed. When the shard
    // holds fewer seen-once entries than that, nothing is freed, and only the caller that finds
    // refusalLogged_ false writes the warning.
    const std::size_t forget = std::max<std::size_t>(sources.Size() / 100, 1);
    if (shard.seenOnce < forget) {
        if (!refusalLogged_.exchange(true)) {
            WriteDiagnostic("More than " + std::to_string(capacity_) +
                                " sources are watched for silence; new sources are not watched "
                                "until others are forgotten.",
                            kLevelWarning);
        }
        return false;
    }
    if (!overflowLogged_.exchange(true)) {
        WriteDiagnostic("More than " + std::to_string(capacity_) +
                            " sources are watched for silence; the least recently seen are "
                            "forgotten.",
                        kLevelWarning);
    }
    std::vector<TimePoint> seen;
    seen.reserve(shard.seenOnce);
    for (std::size_t slot = 0; slot < sources.Slots(); ++slot) {
        if (sources.InUse(slot) && !sources.HotOf(slot).watched) {
            seen.push_back(sources.HotOf(slot).lastSeen);
        }
    }
    // nth_element finds the forget-th oldest lastSeen among seen-once entries. Entries at or
    // before it are removed, and the count stops at `forget`, so ties at the limit cannot remove
    // more.
    std::nth_element(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(forget - 1),
                     seen.end());
    const TimePoint limit = seen[forget - 1];
    std::size_t forgotten = 0;
    for (std::size_t slot = 0; slot < sources.Slots() && forgotten < forget; ++slot) {
        if (sources.InUse(slot) && !sources.HotOf(slot).watched &&
            sources.HotOf(slot).lastSeen <= limit) {
            Forget(shard, slot);
            ++forgotten;
        }
    }
    return true;
}

bool SilenceTracker::Named(int ruleId, std::string_view source) const {
    const auto rule = named_.find(ruleId);
    return rule != named_.end() && rule->second.contains(source);
}

void SilenceTracker::Forget(Shard& shard, std::size_t slot) {
    // Keeps seenOnce and tracked_ in step with the table; the caller holds the shard's mutex.
    if (!shard.sources.HotOf(slot).watched) {
        --shard.seenOnce;
    }
    shard.sources.Erase(slot);
    --tracked_;
}

void SilenceTracker::SwapNamed(NamedSourcesByRule& named) {
    // Named reads named_ under a shard's mutex, so holding every shard's mutex keeps the swap from
    // landing in the middle of a Note. The old map is left in `named`.
    for (Shard& shard : shards_) {
        shard.mutex.Lock();
    }
    named_.swap(named);
    for (Shard& shard : shards_) {
        shard.mutex.Unlock();
    }
}

// Named sources are swapped in first, then rules_ is rebuilt. Each single-source rule gets a
// watched entry with lastSeen set to `now`, so its silence counts from the reload; an existing
// seen-once entry is turned watched instead. This insert does not check capacity_. Entries of
// rules no longer present are removed by the next Check.
void SilenceTracker::KeepRules(std::vector<WatchedRule> rules, TimePoint now) {
    MutexLock rulesLock(rulesMutex_);
    NamedSourcesByRule named;
    for (const WatchedRule& rule : rules) {
        if (!rule.namedSources.empty()) {
            named[rule.ruleId].insert(rule.namedSources.begin(), rule.namedSources.end());
        }
    }
    SwapNamed(named);
    rules_.clear();
    for (WatchedRule& rule : rules) {
        if (!rule.singleSource.empty()) {
            const std::size_t hash = WatchedSources::HashOf(rule.singleSource);
            Shard& shard = ShardOf(hash);
            MutexLock lock(shard.mutex);
            const std::size_t slot = shard.sources.Find(rule.ruleId, rule.singleSource, hash);
            if (slot == WatchedSources::kNone) {
                WatchedSources::Hot& entry =
                    shard.sources.HotOf(shard.sources.Insert(rule.ruleId, rule.singleSource, hash));
                entry.lastSeen = now;
                entry.uncountedAtSeen = uncounted_.load();
                entry.watched = true;
                ++tracked_;
            } else if (!shard.sources.HotOf(slot).watched) {
                shard.sources.HotOf(slot).watched = true;
                --shard.seenOnce;
            }
        }
        const int id = rule.ruleId;
        rules_.insert_or_assign(id, std::move(rule));
    }
}

// Loads stored rows. An entry already seen since start is left as is, and rows beyond capacity_
// are skipped. A loaded entry takes the stored time and silent flag and is marked written, so
// Check does not write it back unchanged.
void SilenceTracker::Restore(const std::vector<LastSeenRow>& rows, TimePoint now) {
    const std::int64_t uncounted = uncounted_.load();
    for (const LastSeenRow& row : rows) {
        const std::size_t hash = WatchedSources::HashOf(row.source);
        Shard& shard = ShardOf(hash);
        MutexLock lock(shard.mutex);
        std::size_t slot = shard.sources.Find(row.ruleId, row.source, hash);
        if (slot != WatchedSources::kNone && shard.sources.HotOf(slot).seen) {
            continue;
        }
        // A kept row is a source watched before the restart.
        if (slot == WatchedSources::kNone) {
            if (tracked_ >= capacity_) {
                continue;
            }
            slot = shard.sources.Insert(row.ruleId, row.source, hash);
            ++tracked_;
        }
        WatchedSources::Hot& entry = shard.sources.HotOf(slot);
        WatchedSources::Cold& state = shard.sources.ColdOf(slot);
        entry.lastSeen = TimePoint(std::chrono::seconds(row.lastSeen));
        // The time between the stored sighting and `now` is counted as uncounted, so quiet time
        // starts at the restore. A row of 10:00 restored at 10:30 has 0 min quiet at 10:30 and 5
        // min at 10:35.
        entry.uncountedAtSeen = uncounted - Ticks(now - entry.lastSeen);
        entry.seen = true;
        entry.watched = true;
        state.silent = state.writtenSilent = row.silent;
        state.silentSince = entry.lastSeen;
        state.written = entry.lastSeen;
        state.writtenOnce = true;
    }
}

// Rows of rules not in rules_ are skipped, and entries are created up to capacity_. Every merged
// entry becomes watched. A later time from elsewhere moves lastSeen forward, resets
// uncountedAtSeen to the current sum and is marked written, so this node does not publish it back.
void SilenceTracker::Merge(const std::vector<LastSeenRow>& rows, bool followSilences) {
    MutexLock rulesLock(rulesMutex_);
    const std::int64_t uncounted = uncounted_.load();
    for (const LastSeenRow& row : rows) {
        if (!rules_.contains(row.ruleId)) {
            continue;
        }
        const std::size_t hash = WatchedSources::HashOf(row.source);
        Shard& shard = ShardOf(hash);
        MutexLock lock(shard.mutex);
        std::size_t slot = shard.sources.Find(row.ruleId, row.source, hash);
        if (slot == WatchedSources::kNone) {
            if (tracked_ >= capacity_) {
                continue;
            }
            slot = shard.sources.Insert(row.ruleId, row.source, hash);
            ++tracked_;
        } else if (!shard.sources.HotOf(slot).watched) {
            --shard.seenOnce;
        }
        WatchedSources::Hot& entry = shard.sources.HotOf(slot);
        WatchedSources::Cold& state = shard.sources.ColdOf(slot);
        entry.watched = true;
        const TimePoint seen{std::chrono::seconds(row.lastSeen)};
        if (!entry.seen || seen > entry.lastSeen) {
            // Seen elsewhere: its silence counts from then, as if seen here.
            entry.lastSeen = seen;
            entry.uncountedAtSeen = uncounted;
            entry.seen = true;
            state.written = seen;
            state.writtenOnce = true;
        }
        // A follower copies the leader's silent flag together with its written copy, so a silent
        // change it merged never makes it write a row. silentSince restarts at the merged
        // lastSeen.
        if (followSilences && row.silent != state.silent) {
            state.silent = row.silent;
            state.silentSince = entry.lastSeen;
        }
        if (followSilences) {
            state.writtenSilent = state.silent;
        }
    }
}

void SilenceTracker::WriteEvery(std::chrono::seconds every) {
    MutexLock rulesLock(rulesMutex_);
    writeEvery_ = every;
}

// Walks every entry under rulesMutex_ and each shard's mutex in turn. It removes entries of
// dropped rules, and entries unseen for kForgetAfter unless their rule names one source. While
// deciding, it flags silences and returns, and it collects rows to write. While reception is off,
// the time since the last check is added to uncounted_; a first check, with lastCheck_ still min,
// adds nothing.
SilenceTracker::Findings SilenceTracker::Check(TimePoint now, bool receiving, bool deciding) {
    Findings findings;
    MutexLock rulesLock(rulesMutex_);
    if (!receiving && lastCheck_ != TimePoint::min() && now > lastCheck_) {
        uncounted_ += Ticks(now - lastCheck_);
    }
    lastCheck_ = now;
    const std::int64_t uncounted = uncounted_.load();
    // Only a receiving node that decides changes silent states; the others still forget entries
    // and collect rows.
    const bool decides = receiving && deciding;
    // Per rule, its sources turning silent and those sending again.
    std::map<int, std::pair<std::vector<Pending>, std::vector<Pending>>> pending;
    for (Shard& shard : shards_) {
        MutexLock lock(shard.mutex);
        WatchedSources& sources = shard.sources;
        for (std::size_t slot = 0; slot < sources.Slots(); ++slot) {
            if (!sources.InUse(slot)) {
                continue;
            }
            WatchedSources::Hot& entry = sources.HotOf(slot);
            WatchedSources::Cold& state = sources.ColdOf(slot);
            const auto rule = rules_.find(entry.ruleId);
            if (rule == rules_.end() ||
                (rule->second.singleSource.empty() && now - entry.lastSeen > kForgetAfter)) {
                Forget(shard, slot);
                continue;
            }
            const std::string_view source = sources.SourceOf(slot);
            // A silent source whose lastSeen moved past the moment it fell silent is sending
            // again. With silentSince 10:00 and lastSeen 10:42, the text reads "sending again
            // after 42 min".
            if (decides && state.silent && entry.lastSeen > state.silentSince) {
                state.silent = false;
                pending[rule->first].second.push_back(
                    {entry.lastSeen,
                     {rule->first, std::string(source), true,
                      SendingAgainText(source, entry.lastSeen - state.silentSince)}});
            } else if (decides && !state.silent) {
                // Quiet time leaves out what was uncounted since the sighting. Seen at 10:00 and
                // checked at 10:20 with 5 min of reception off in between, quiet is 15 min, which
                // is enough for a 15-minute rule.
                const auto quiet =
                    now - entry.lastSeen - TimePoint::duration(uncounted - entry.uncountedAtSeen);
                if (quiet >= std::chrono::minutes(rule->second.silenceMinutes)) {
                    state.silent = true;
                    state.silentSince = entry.lastSeen;
                    pending[rule->first].first.push_back(
                        {entry.lastSeen,
                         {rule->first, std::string(source), false,
                          SilentText(source, entry.lastSeen, rule->second)}});
                }
            }
            // A row is written for a seen, watched entry when it was never written, when lastSeen
            // moved writeEvery_ past the last written time, or when the silent flag changed.
            // Seen-once entries are never stored.
            if (entry.seen && entry.watched &&
                (!state.writtenOnce || entry.lastSeen - state.written >= writeEvery_ ||
                 state.silent != state.writtenSilent)) {
                state.written = entry.lastSeen;
                state.writtenOnce = true;
                state.writtenSilent = state.silent;
                findings.rows.push_back(
                    {rule->first, std::string(source), EpochSeconds(entry.lastSeen), state.silent});
            }
        }
    }
    // pending is ordered by rule id, so events come rule by rule, with a rule's silences before
    // its returns.
    for (auto& [ruleId, events] : pending) {
        const WatchedRule& rule = rules_.at(ruleId);
        AddEvents(events.first, "silent", rule, findings.events);
        AddEvents(events.second, "sending again", rule, findings.events);
    }
    return findings;
}

// The ids of rules bound to one source, whose rows the periodic delete keeps.
std::vector<int> SilenceTracker::OneSourceRules() {
    MutexLock rulesLock(rulesMutex_);
    std::vector<int> ids;
    for (const auto& [id, rule] : rules_) {
        if (!rule.singleSource.empty()) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::size_t SilenceTracker::Tracked() const {
    return tracked_.load();
}

}  // namespace trevalon
