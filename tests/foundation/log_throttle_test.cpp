#include "foundation/log_throttle.h"

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

namespace trevalon {
namespace {

// A full throttle (two keys) meets a third key once the first key's minute is over while it holds
// an event back: forgetting the expired key loses that count; keeping counts lets the new key's
// events through uncounted instead.
TEST(LogThrottle, AFullThrottleForgetsExpiredKeysOrKeepsTheirCounts) {
    using WhenFull = LogThrottle::WhenFull;
    const struct {
        const char* key;
        int second;
        std::optional<std::uint64_t> forgetting;
        std::optional<std::uint64_t> keeping;
    } steps[] = {
        {"a", 0, 1, 1},  {"a", 1, std::nullopt, std::nullopt}, {"b", 30, 1, 1},
        {"c", 61, 1, 1}, {"c", 62, std::nullopt, 1},           {"a", 63, 1, 2},
    };
    LogThrottle forgetting(std::chrono::minutes(1), 2, WhenFull::kForgetExpired);
    LogThrottle keeping(std::chrono::minutes(1), 2, WhenFull::kKeepCounts);
    for (const auto& step : steps) {
        const auto at = LogThrottle::Clock::time_point{} + std::chrono::seconds(step.second);
        EXPECT_EQ(forgetting.Count(step.key, at), step.forgetting) << step.key << step.second;
        EXPECT_EQ(keeping.Count(step.key, at), step.keeping) << step.key << step.second;
    }
}

}  // namespace
}  // namespace trevalon
