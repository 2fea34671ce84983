#include "engine/rows/repeated_failure_log.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/pool/delivery_work_item.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

// Error texts may carry a row's values, so there may be many kinds: past this many, a kind no
// longer counted is forgotten, and once all are counting a new kind is written in full.
constexpr std::size_t kMostKinds = 64;

std::string MoreLikeIt(std::uint64_t count) {
    return std::to_string(count) + " more like it since the last one logged";
}

}  // namespace

RepeatedFailureLog::RepeatedFailureLog(std::string title, Clock::duration period)
    : title_(std::move(title)), throttle_(period, kMostKinds, LogThrottle::WhenFull::kKeepCounts) {}

std::string RepeatedFailureLog::Line(std::string_view kind, std::string line,
                                     Clock::time_point now) {
    const std::optional<std::uint64_t> told = throttle_.Count(std::string(kind), now);
    if (!told) {
        return {};
    }
    if (*told > 1) {
        line += " (" + MoreLikeIt(*told - 1) + ")";
    }
    return line;
}

void RepeatedFailureLog::WriteDueCounts(Clock::time_point now) {
    for (const auto& [kind, count] : throttle_.TakeDueCounts(now)) {
        WriteDiagnostic(title_ + " : error " + kind + " : " + MoreLikeIt(count), kLevelError);
    }
}

RepeatedFailureLog& RowFailureLog() {
    static RepeatedFailureLog log{std::string(kRowInsertFailureTitle)};
    return log;
}

}  // namespace trevalon
