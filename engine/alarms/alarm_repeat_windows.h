#pragma once

// Repeat limits of filtering rules: within a rule's limit, one source raises one alarm and
// the further matches are only counted, to go out as one summary when the limit is over.

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/alarm.h"
#include "foundation/clock.h"
#include "foundation/rule_source_key.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

// The open windows, one per rule and source, timed by the engine clock. Bounded: a window
// opened when all places are taken pushes out the oldest one, which sends its summary then.
// Safe for many threads; summaries are handed back for the caller to raise outside the lock.
class AlarmRepeatWindows {
  public:
    static constexpr std::size_t kDefaultCapacity = 10000;

    // What becomes of one matched message.
    struct Admission {
        // Whether its own alarms go now; false while a window of its rule and source is open.
        bool raise = true;
        // Summaries to raise first: of a window that ran out, or of one pushed out to make room.
        std::vector<Alarm> summaries;
    };

    explicit AlarmRepeatWindows(std::size_t capacity = kDefaultCapacity);

    // A message of rule `alarms.ruleId` from `source`, whose rule holds repeats for
    // `limitSeconds` (more than 0).
    Admission Admit(const std::string& source, int limitSeconds, Alarm alarms);
    // Closes the windows whose time is over; the summaries of those that held something.
    std::vector<Alarm> TakeDue();
    // After the rules were reloaded: windows of rules whose limit, given by rule id, is still the
    // same stay open; the others close, with their summaries.
    std::vector<Alarm> KeepRules(const std::map<int, int>& limitByRule);

    std::size_t OpenWindows() const;

  private:
    using Key = RuleSourceKey;
    struct Window {
        Key key;
        int limitSeconds = 0;
        TimePoint opened;
        std::size_t held = 0;
        // The last held message's alarms; meaningful while held > 0.
        Alarm last;
        // The summary's Alarm::window.
        std::string name;

        bool Over(TimePoint now) const {
            return now >= opened + std::chrono::seconds(limitSeconds);
        }
    };
    using Windows = std::list<Window>;

    // Removes the window, putting its summary into `summaries` when it held something.
    void Close(Windows::iterator window, std::vector<Alarm>& summaries) REQUIRES(mutex_);

    const std::size_t capacity_;
    mutable Mutex mutex_;
    // Oldest first.
    Windows windows_ GUARDED_BY(mutex_);
    std::unordered_map<Key, Windows::iterator, RuleSourceKeyHash> byKey_ GUARDED_BY(mutex_);
};

// " (+N more since HH:MM:SS)" added to the last held text, `opened` in local time.
std::string SummaryText(const std::string& lastText, std::size_t held, TimePoint opened);

}  // namespace trevalon
