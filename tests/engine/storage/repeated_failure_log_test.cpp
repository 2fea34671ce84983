/*
 * Steps a one-minute RepeatedFailureLog through times for two kinds. A kind's first line is
 * logged, repeats within the minute give an empty string, and the next one after the minute adds
 * how many were left out.
 */
#include "engine/storage/repeated_failure_log.h"

#include <gtest/gtest.h>

namespace trevalon {
namespace {

TEST(RepeatedFailureLog, ARepeatIsWrittenOncePerMinuteWithTheCountOfThoseLeftOut) {
    RepeatedFailureLog log(std::chrono::minutes(1));
    const struct {
        const char* kind;
        int second;
        std::string line;
    } steps[] = {
        {"too long", 0, "line"},
        {"too long", 1, ""},
        {"other", 2, "line"},
        {"too long", 59, ""},
        {"too long", 60, "line (2 more like it since the last one logged)"},
        {"too long", 61, ""},
        {"too long", 200, "line (1 more like it since the last one logged)"},
        {"too long", 260, "line"},
    };
    // At 260 s nothing was left out since 200 s, so no count is added.
    for (const auto& [kind, second, line] : steps) {
        EXPECT_EQ(log.Line(kind, "line",
                           RepeatedFailureLog::Clock::time_point{} + std::chrono::seconds(second)),
                  line)
            << kind << " " << second;
    }
}

}  // namespace
}  // namespace trevalon
