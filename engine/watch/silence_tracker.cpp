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

std::size_t SilenceTracker::KeyView::Hash(int ruleId, std::string_view source) {
    return std::hash<std::string_view>{}(source)*31u + static_cast<std::size_t>(ruleId);
}

SilenceTracker::SilenceTracker(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {}

void SilenceTracker::Seen(int ruleId, std::string_view source, TimePoint now) {
    const KeyView key(ruleId, source);
    Shard& shard = ShardOf(key.hash);
    const std::int64_t uncounted = uncounted_.load(std::memory_order_relaxed);
    const std::lock_guard lock(shard.mutex);
    auto found = shard.entries.find(key);
    if (found == shard.entries.end()) {
        if (tracked_.load(std::memory_order_relaxed) >= capacity_ && !shard.entries.empty()) {
            ForgetOldest(shard.entries);
        }
        found = shard.entries.emplace(Key{ruleId, std::string(source)}, Entry{}).first;
        ++tracked_;
    }
    Entry& entry = found->second;
    // To the second is close enough for limits in minutes, and a source that sends often then
    // leaves its entry unwritten.
    if (!entry.seen || now - entry.lastSeen >= std::chrono::seconds(1)) {
        entry.lastSeen = now;
        entry.uncountedAtSeen = uncounted;
        entry.seen = true;
    }
}

void SilenceTracker::ForgetOldest(Entries& entries) {
    if (!overflowLogged_.exchange(true)) {
        WriteDiagnostic("More than " + std::to_string(capacity_) +
                            " sources are watched for silence; the least recently seen are "
                            "forgotten.",
                        kLevelWarning);
    }
    std::vector<TimePoint> seen;
    seen.reserve(entries.size());
    for (const auto& [key, entry] : entries) {
        seen.push_back(entry.lastSeen);
    }
    const std::size_t forget = std::max<std::size_t>(entries.size() / 100, 1);
    std::nth_element(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(forget - 1),
                     seen.end());
    const TimePoint limit = seen[forget - 1];
    std::size_t forgotten = 0;
    for (auto entry = entries.begin(); entry != entries.end() && forgotten < forget;) {
        if (entry->second.lastSeen <= limit) {
            entry = entries.erase(entry);
            ++forgotten;
            --tracked_;
        } else {
            ++entry;
        }
    }
}

void SilenceTracker::KeepRules(std::vector<WatchedRule> rules, TimePoint now) {
    const std::lock_guard rulesLock(rulesMutex_);
    rules_.clear();
    for (WatchedRule& rule : rules) {
        if (!rule.singleSource.empty()) {
            const KeyView key(rule.ruleId, rule.singleSource);
            Shard& shard = ShardOf(key.hash);
            const std::lock_guard lock(shard.mutex);
            if (!shard.entries.contains(key)) {
                Entry entry;
                entry.lastSeen = now;
                entry.uncountedAtSeen = uncounted_.load();
                shard.entries.emplace(Key{rule.ruleId, rule.singleSource}, entry);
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
        const KeyView key(row.ruleId, row.source);
        Shard& shard = ShardOf(key.hash);
        const std::lock_guard lock(shard.mutex);
        auto found = shard.entries.find(key);
        if (found != shard.entries.end() && found->second.seen) {
            continue;
        }
        if (found == shard.entries.end()) {
            if (tracked_ >= capacity_) {
                continue;
            }
            found = shard.entries.emplace(Key{row.ruleId, row.source}, Entry{}).first;
            ++tracked_;
        }
        Entry& entry = found->second;
        entry.lastSeen = TimePoint(std::chrono::seconds(row.lastSeen));
        entry.uncountedAtSeen = uncounted - Ticks(now - entry.lastSeen);
        entry.silent = entry.writtenSilent = row.silent;
        entry.silentSince = entry.lastSeen;
        entry.written = entry.lastSeen;
        entry.writtenOnce = true;
        entry.seen = true;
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
        for (auto at = shard.entries.begin(); at != shard.entries.end();) {
            const auto rule = rules_.find(at->first.ruleId);
            Entry& entry = at->second;
            if (rule == rules_.end() ||
                (rule->second.singleSource.empty() && now - entry.lastSeen > kForgetAfter)) {
                at = shard.entries.erase(at);
                --tracked_;
                continue;
            }
            const std::string& source = at->first.source;
            if (receiving && entry.silent && entry.lastSeen > entry.silentSince) {
                entry.silent = false;
                findings.events.push_back(
                    {rule->first, source, true,
                     SendingAgainText(source, entry.lastSeen - entry.silentSince)});
            } else if (receiving && !entry.silent) {
                const auto quiet =
                    now - entry.lastSeen - TimePoint::duration(uncounted - entry.uncountedAtSeen);
                if (quiet >= std::chrono::minutes(rule->second.silenceMinutes)) {
                    entry.silent = true;
                    entry.silentSince = entry.lastSeen;
                    findings.events.push_back({rule->first, source, false,
                                               SilentText(source, entry.lastSeen, rule->second)});
                }
            }
            if (entry.seen &&
                (!entry.writtenOnce || entry.lastSeen - entry.written >= kWriteEvery ||
                 entry.silent != entry.writtenSilent)) {
                entry.written = entry.lastSeen;
                entry.writtenOnce = true;
                entry.writtenSilent = entry.silent;
                findings.rows.push_back(
                    {rule->first, source, EpochSeconds(entry.lastSeen), entry.silent});
            }
            ++at;
        }
    }
    return findings;
}

std::size_t SilenceTracker::Tracked() const {
    return tracked_.load();
}

}  // namespace trevalon
