#pragma once

// Rate thresholds of rules: a match of one source alarms only when at least N matches of that
// rule and source arrived within T seconds.

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/clock.h"
#include "foundation/rule_source_key.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

// The recent matches per rule and source, timed by the caller. Bounded: at most `capacity`
// rule-and-source pairs, the one matched longest ago pushed out first, each holding at most N
// times. Safe for many threads.
class RateThresholds {
  public:
    static constexpr std::size_t kDefaultCapacity = 10000;
    // The largest N a rule may ask for: it bounds the times held per pair.
    static constexpr int kMaxCount = 100;

    explicit RateThresholds(std::size_t capacity = kDefaultCapacity);

    // A match of rule `ruleId` from `source` at `now`, the rule asking for `count` matches within
    // `seconds`. How many matches that window holds, this one included, when they are at least
    // `count` (at most `count` are counted); 0 while fewer arrived.
    std::size_t Admit(int ruleId, std::string_view source, int count, int seconds, TimePoint now);

    std::size_t Tracked() const;

  private:
    using Key = RuleSourceKey;
    struct Pair {
        Key key;
        int count = 0;
        int seconds = 0;
        std::deque<TimePoint> times;
    };
    using Pairs = std::list<Pair>;

    const std::size_t capacity_;
    mutable Mutex mutex_;
    // Matched longest ago first.
    Pairs pairs_ GUARDED_BY(mutex_);
    std::unordered_map<Key, Pairs::iterator, RuleSourceKeyHash> byKey_ GUARDED_BY(mutex_);
};

// " (5 within 60 s)": added to the alarm text of a match the threshold lets through.
std::string ThresholdText(std::size_t matches, int seconds);

}  // namespace trevalon
