#pragma once

// How often a number that is not understood is answered, so that two machines answering each
// other cannot text without end.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace trevalon {

// At most kMaxAnswers answers to one number within kWindowSeconds; a number is written in
// international form (InternationalSmsNumber).
class SmsAnswerLimit {
  public:
    static constexpr std::size_t kMaxAnswers = 3;
    static constexpr std::int64_t kWindowSeconds = 600;

    // Whether an answer to `number` at `now` (seconds) is allowed; an allowed one is counted.
    bool Allow(std::string_view number, std::int64_t now);

  private:
    // The times of the answers within the window, per number; numbers without any are dropped.
    std::map<std::string, std::deque<std::int64_t>, std::less<>> answered_;
};

}  // namespace trevalon
