#pragma once

// Keeps a failure that repeats row after row from flooding the diagnostic log: the first of a
// kind is written in full, the same kind again within a period is only counted, and the count is
// written once the period is over.

#include <chrono>
#include <string>
#include <string_view>

#include "foundation/log_throttle.h"

namespace trevalon {

class RepeatedFailureLog {
  public:
    using Clock = LogThrottle::Clock;

    // `title` begins the lines of the counts, as it begins the failures' own lines.
    explicit RepeatedFailureLog(std::string title,
                                Clock::duration period = std::chrono::minutes(1));

    // The line to write for a failure of `kind` whose full line is `line`: `line` for the first
    // of its kind in a period (followed by the count of those not written since, if any), empty
    // for a repeat within the period. Any thread.
    std::string Line(std::string_view kind, std::string line, Clock::time_point now = Clock::now());

    // Writes, at ERROR level, "<title> : error <kind> : <count> more like it since the last one
    // logged" for each kind whose period is over with repeats not written. Any thread.
    void WriteDueCounts(Clock::time_point now = Clock::now());

  private:
    std::string title_;
    LogThrottle throttle_;
};

// The log the syslog row failures share.
RepeatedFailureLog& RowFailureLog();

}  // namespace trevalon
