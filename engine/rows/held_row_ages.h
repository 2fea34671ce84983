#pragma once

// When the rows still held came, to the second, for the age of the oldest: one mark per second
// of rows held, so that a flood held costs a clock read per row and no more.

#include <chrono>
#include <cstdint>
#include <deque>

namespace trevalon {

// Not thread-safe: the hold calls it under its lock.
class HeldRowAges {
  public:
    using Clock = std::chrono::steady_clock;

    // `rows` joined the held ones, behind them.
    void Joined(std::uint64_t rows, Clock::time_point now);
    // The oldest `rows` were stored.
    void Left(std::uint64_t rows);
    void Clear();
    // Since the oldest row still held came; zero when none is held.
    Clock::duration OldestAge(Clock::time_point now) const;

  private:
    struct Mark {
        // The number of the first row that joined at `at`.
        std::uint64_t first = 0;
        Clock::time_point at;
    };

    std::deque<Mark> marks_;
    std::uint64_t joined_ = 0;
    std::uint64_t left_ = 0;
};

}  // namespace trevalon
