/*
 * Counts the answers to each number within a sliding time window.
 */
#include "engine/sms_reply/sms_answer_limit.h"

#include "engine/sms_reply/sms_number.h"

namespace trevalon {

bool SmsAnswerLimit::Allow(std::string_view number, std::int64_t now) {
    for (auto entry = answered_.begin(); entry != answered_.end();) {
        std::deque<std::int64_t>& times = entry->second;
        // Each call first expires old times for all numbers and erases emptied entries: with a
        // 600-second window, a time of 100 expires at now = 700.
        while (!times.empty() && times.front() <= now - kWindowSeconds) {
            times.pop_front();
        }
        entry = times.empty() ? answered_.erase(entry) : std::next(entry);
    }
    std::deque<std::int64_t>& times = answered_[InternationalSmsNumber(number)];
    if (times.size() >= kMaxAnswers) {
        return false;
    }
    times.push_back(now);
    return true;
}

}  // namespace trevalon
