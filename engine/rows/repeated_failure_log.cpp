#include "engine/rows/repeated_failure_log.h"

#include <utility>
#include <vector>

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
    : title_(std::move(title)), period_(period) {}

std::string RepeatedFailureLog::Line(std::string_view kind, std::string line,
                                     Clock::time_point now) {
    MutexLock lock(mutex_);
    auto found = kinds_.find(std::string(kind));
    if (found != kinds_.end() && now - found->second.since < period_) {
        ++found->second.unwritten;
        return {};
    }
    if (found != kinds_.end()) {
        const std::uint64_t unwritten = std::exchange(found->second, Kind{now, 0}).unwritten;
        if (unwritten > 0) {
            line += " (" + MoreLikeIt(unwritten) + ")";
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

void RepeatedFailureLog::WriteDueCounts(Clock::time_point now) {
    std::vector<std::string> lines;
    {
        MutexLock lock(mutex_);
        for (auto& [kind, counted] : kinds_) {
            if (counted.unwritten > 0 && now - counted.since >= period_) {
                lines.push_back(title_ + " : error " + kind + " : " +
                                MoreLikeIt(std::exchange(counted.unwritten, 0)));
            }
        }
    }
    for (const std::string& line : lines) {
        WriteDiagnostic(line, kLevelError);
    }
}

RepeatedFailureLog& RowFailureLog() {
    static RepeatedFailureLog log{std::string(kRowInsertFailureTitle)};
    return log;
}

}  // namespace trevalon
