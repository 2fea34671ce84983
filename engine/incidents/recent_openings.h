#pragma once

// The incidents each rule and source opened within the last hour, for the flap count of the next
// one. Touched only when an incident opens; not thread-safe: its owner guards it.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trevalon {

class RecentOpenings {
  public:
    static constexpr std::int64_t kWindowSeconds = 3600;

    // Records an opening at `at` (seconds since the epoch) and gives how many openings of the same
    // rule and source it has from the hour before.
    int Open(int ruleId, const std::string& source, std::int64_t at);
    // An opening of an earlier run, as the store has it.
    void Seed(int ruleId, const std::string& source, std::int64_t at);

  private:
    using Key = std::pair<int, std::string>;

    // Now and then, the rules and sources with no opening in the last hour go, so that the record
    // stays as small as the flapping it counts.
    void Sweep(std::int64_t now);

    // By rule and source: the opening times, oldest first.
    std::map<Key, std::vector<std::int64_t>> openings_;
    std::size_t openedSinceSweep_ = 0;
};

}  // namespace trevalon
