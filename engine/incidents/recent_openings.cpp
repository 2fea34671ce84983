/*
 * Counts, for each rule and source, the openings of the last hour, keeping each key's times in a
 * sorted vector so that trimming and insertion both use binary search. Open trims, counts and
 * records; Seed only records the openings restored from the store; Sweep drops the keys whose
 * times have all aged out.
 */
#include "engine/incidents/recent_openings.h"

#include <algorithm>
#include <iterator>

namespace trevalon {
namespace {

void ForgetBefore(std::vector<std::int64_t>& times, std::int64_t since) {
    times.erase(times.begin(), std::lower_bound(times.begin(), times.end(), since));
}

void Insert(std::vector<std::int64_t>& times, std::int64_t at) {
    times.insert(std::upper_bound(times.begin(), times.end(), at), at);
}

}  // namespace

int RecentOpenings::Open(int ruleId, const std::string& source, std::int64_t at) {
    std::vector<std::int64_t>& times = openings_[Key{ruleId, source}];
    // lower_bound keeps a time equal to at minus 3600: at 5000, an opening at 1400 still counts
    // while one at 1399 is dropped.
    ForgetBefore(times, at - kWindowSeconds);
    const int flaps = static_cast<int>(times.size());
    Insert(times, at);
    // Sweeping after as many openings as there are keys costs each opening a constant share.
    if (++openedSinceSweep_ > openings_.size()) {
        Sweep(at);
    }
    return flaps;
}

void RecentOpenings::Seed(int ruleId, const std::string& source, std::int64_t at) {
    Insert(openings_[Key{ruleId, source}], at);
}

void RecentOpenings::Sweep(std::int64_t now) {
    openedSinceSweep_ = 0;
    for (auto entry = openings_.begin(); entry != openings_.end();) {
        ForgetBefore(entry->second, now - kWindowSeconds);
        entry = entry->second.empty() ? openings_.erase(entry) : std::next(entry);
    }
}

}  // namespace trevalon
