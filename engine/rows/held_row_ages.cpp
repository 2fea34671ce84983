/*
 * Rows join at the back and leave from the front, so the front mark holds the arrival of the
 * oldest row still held; at most one mark is added per second.
 */
#include "engine/rows/held_row_ages.h"

namespace trevalon {

void HeldRowAges::Joined(std::uint64_t rows, Clock::time_point now) {
    if (marks_.empty() || now - marks_.back().at >= std::chrono::seconds(1)) {
        marks_.push_back({joined_, now});
    }
    joined_ += rows;
}

void HeldRowAges::Left(std::uint64_t rows) {
    left_ += rows;
    if (left_ >= joined_) {
        Clear();
        return;
    }
    // Example: with marks at rows 0 and 100 and left_ at 100, mark 0 drops.
    while (marks_.size() > 1 && marks_[1].first <= left_) {
        marks_.pop_front();
    }
}

void HeldRowAges::Clear() {
    marks_.clear();
    joined_ = 0;
    left_ = 0;
}

HeldRowAges::Clock::duration HeldRowAges::OldestAge(Clock::time_point now) const {
    return marks_.empty() ? Clock::duration{} : now - marks_.front().at;
}

}  // namespace trevalon
