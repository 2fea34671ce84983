#pragma once

// What an output that cannot be written does meanwhile: it rests, counts the lines it loses, and
// says so once it writes again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/clock.h"

namespace trevalon {

// A failed output is tried again only after a rest, so that a full disk or a missing folder
// costs one failed write per rest instead of one per line. Not thread-safe: its output's lock
// guards it.
class OutputOutage {
  public:
    static constexpr std::chrono::seconds kRest{10};

    // Whether a line written at `now` must be dropped because the output rests; a dropped line is
    // counted as lost.
    bool Drops(TimePoint now);
    // A write of `lines` lines failed at `now` for `reason`; the output rests from now on. True
    // when the output worked until then.
    bool Failed(TimePoint now, std::uint64_t lines, std::string reason);
    // During an outage: "<n> lines lost since <yyyy-MM-dd HH:mm:ss>: <reason>".
    std::optional<std::string> Loss() const;
    // A write succeeded; the outage, if any, is over.
    void Recovered() { *this = OutputOutage(); }
    // The output changed (another file or folder): the next line is tried at once.
    void EndRest() { resting_ = false; }

  private:
    bool out_ = false;
    bool resting_ = false;
    TimePoint since_{};
    TimePoint lastTry_{};
    std::uint64_t lost_ = 0;
    std::string reason_;
};

}  // namespace trevalon
