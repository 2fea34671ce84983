#include "engine/storage/repeated_failure_log.h"

#include <utility>

namespace trevalon {
namespace {

// Error texts may carry a row's values, so there may be many kinds: past this many, a kind no
// longer counted is forgotten, and once all are counting a new kind is written in full.
constexpr std::size_t kMostKinds = 64;

}  // namespace

RepeatedFailureLog::RepeatedFailureLog(Clock::duration period) : period_(period) {}

std::string RepeatedFailureLog::Line(std::string_view kind, std::string line,
                                     Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto found = kinds_.find(std::string(kind));
    if (found != kinds_.end() && now - found->second.since < period_) {
        ++found->second.unwritten;
        return {};
    }
    if (found != kinds_.end()) {
        const std::uint64_t unwritten = std::exchange(found->second, Kind{now, 0}).unwritten;
        if (unwritten > 0) {
            line += " (" + std::to_string(unwritten) + " more like it since the last one logged)";
        }
        return line;
    }
    if (kinds_.size() >= kMostKinds) {
        std::erase_if(kinds_, [&](const auto& entry) {
            return entry.second.unwritten == 0 && now - entry.second.since >= period_;
        });
    }
    if (kinds_.size() < kMostKinds) {
        kinds_.emplace(std::string(kind), Kind{now, 0});
    }
    return line;
}

RepeatedFailureLog& RowFailureLog() {
    static RepeatedFailureLog log;
    return log;
}

}  // namespace trevalon
