#include "engine/watch/silence_tracker.h"

#include <algorithm>

#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

std::int64_t Ticks(TimePoint::duration duration) {
    return static_cast<std::int64_t>(duration.count());
}

std::int64_t EpochSeconds(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::string Minutes(TimePoint::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(duration).count());
}

std::string SilentText(std::string_view source, TimePoint since, const WatchedRule& rule) {
    return std::string(source) + " silent since " + FormatDateTime(ToLocalTime(since)) +
           ", no message for " + std::to_string(rule.silenceMinutes) + " min (rule: " + rule.title +
           ")";
}

std::string SendingAgainText(std::string_view source, TimePoint::duration after) {
    return std::string(source) + " sending again after " + Minutes(after) + " min";
}

}  // namespace

bool NamesOneSource(std::string_view sourceText) {
    return !sourceText.empty() && sourceText.find_first_of("*/,") == std::string_view::npos;
}

SilenceTracker::SilenceTracker(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {}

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
    const std::int64_t uncounted = uncounted_.load(std::memory_order_relaxed);
    const std::lock_guard lock(shard.mutex);
    for (const int ruleId : ruleIds) {
        Note(shard.sources, ruleId, source, hash, now, uncounted);
    }
}

void SilenceTracker::Note(WatchedSources& sources, int ruleId, std::string_view source,
                          std::size_t hash, TimePoint now, std::int64_t uncounted) {
    std::size_t slot = sources.Find(ruleId, source, hash);
    if (slot == WatchedSources::kNone) {
        if (tracked_.load(std::memory_order_relaxed) >= capacity_ && sources.Size() > 0) {
            ForgetOldest(sources);
        }
        slot = sources.Insert(ruleId, source, hash);
        ++tracked_;
    }
    WatchedSources::Hot& entry = sources.HotOf(slot);
    // To the second is close enough for limits in minutes, and a source that sends often then
    // leaves its entry unwritten.
    if (!entry.seen || now - entry.lastSeen >= std::chrono::seconds(1)) {
        entry.lastSeen = now;
        entry.uncountedAtSeen = uncounted;
        entry.seen = true;
    }
}

void SilenceTracker::ForgetOldest(WatchedSources& sources) {
    if (!overflowLogged_.exchange(true)) {
        WriteDiagnostic("More than " + std::to_string(capacity_) +
                            " sources are watched for silence; the least recently seen are "
                            "forgotten.",
                        kLevelWarning);
    }
    std::vector<TimePoint> seen;
    seen.reserve(sources.Size());
    for (std::size_t slot = 0; slot < sources.Slots(); ++slot) {
        if (sources.InUse(slot)) {
            seen.push_back(sources.HotOf(slot).lastSeen);
        }
    }
    const std::size_t forget = std::max<std::size_t>(seen.size() / 100, 1);
    std::nth_element(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(forget - 1),
                     seen.end());
    const TimePoint limit = seen[forget - 1];
    std::size_t forgotten = 0;
    for (std::size_t slot = 0; slot < sources.Slots() && forgotten < forget; ++slot) {
        if (sources.InUse(slot) && sources.HotOf(slot).lastSeen <= limit) {
            sources.Erase(slot);
            ++forgotten;
            --tracked_;
        }
    }
}

void SilenceTracker::KeepRules(std::vector<WatchedRule> rules, TimePoint now) {
    const std::lock_guard rulesLock(rulesMutex_);
    rules_.clear();
    for (WatchedRule& rule : rules) {
        if (!rule.singleSource.empty()) {
            const std::size_t hash = WatchedSources::HashOf(rule.singleSource);
            Shard& shard = ShardOf(hash);
            const std::lock_guard lock(shard.mutex);
            if (shard.sources.Find(rule.ruleId, rule.singleSource, hash) == WatchedSources::kNone) {
                WatchedSources::Hot& entry =
                    shard.sources.HotOf(shard.sources.Insert(rule.ruleId, rule.singleSource, hash));
                entry.lastSeen = now;
                entry.uncountedAtSeen = uncounted_.load();
                ++tracked_;
            }
        }
        const int id = rule.ruleId;
        rules_.insert_or_assign(id, std::move(rule));
    }
}

void SilenceTracker::Restore(const std::vector<LastSeenRow>& rows, TimePoint now) {
    const std::int64_t uncounted = uncounted_.load();
    for (const LastSeenRow& row : rows) {
        const std::size_t hash = WatchedSources::HashOf(row.source);
        Shard& shard = ShardOf(hash);
        const std::lock_guard lock(shard.mutex);
        std::size_t slot = shard.sources.Find(row.ruleId, row.source, hash);
        if (slot != WatchedSources::kNone && shard.sources.HotOf(slot).seen) {
            continue;
        }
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
        entry.uncountedAtSeen = uncounted - Ticks(now - entry.lastSeen);
        entry.seen = true;
        state.silent = state.writtenSilent = row.silent;
        state.silentSince = entry.lastSeen;
        state.written = entry.lastSeen;
        state.writtenOnce = true;
    }
}

SilenceTracker::Findings SilenceTracker::Check(TimePoint now, bool receiving) {
    Findings findings;
    const std::lock_guard rulesLock(rulesMutex_);
    if (!receiving && lastCheck_ != TimePoint::min() && now > lastCheck_) {
        uncounted_ += Ticks(now - lastCheck_);
    }
    lastCheck_ = now;
    const std::int64_t uncounted = uncounted_.load();
    for (Shard& shard : shards_) {
        const std::lock_guard lock(shard.mutex);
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
                sources.Erase(slot);
                --tracked_;
                continue;
            }
            const std::string_view source = sources.SourceOf(slot);
            if (receiving && state.silent && entry.lastSeen > state.silentSince) {
                state.silent = false;
                findings.events.push_back(
                    {rule->first, std::string(source), true,
                     SendingAgainText(source, entry.lastSeen - state.silentSince)});
            } else if (receiving && !state.silent) {
                const auto quiet =
                    now - entry.lastSeen - TimePoint::duration(uncounted - entry.uncountedAtSeen);
                if (quiet >= std::chrono::minutes(rule->second.silenceMinutes)) {
                    state.silent = true;
                    state.silentSince = entry.lastSeen;
                    findings.events.push_back({rule->first, std::string(source), false,
                                               SilentText(source, entry.lastSeen, rule->second)});
                }
            }
            if (entry.seen &&
                (!state.writtenOnce || entry.lastSeen - state.written >= kWriteEvery ||
                 state.silent != state.writtenSilent)) {
                state.written = entry.lastSeen;
                state.writtenOnce = true;
                state.writtenSilent = state.silent;
                findings.rows.push_back(
                    {rule->first, std::string(source), EpochSeconds(entry.lastSeen), state.silent});
            }
        }
    }
    return findings;
}

std::vector<int> SilenceTracker::OneSourceRules() {
    const std::lock_guard rulesLock(rulesMutex_);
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
