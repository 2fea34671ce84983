#include "engine/rows/repeated_failure_log.h"

#include <gtest/gtest.h>

#include "tests/support/fixed_clock.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

// The first of a kind is written in full, repeats within a minute are counted, and the count is
// told with the next one after the minute or, when none comes, by itself once the minute is over.
TEST(RepeatedFailureLog, ARepeatIsWrittenOncePerMinuteWithTheCountOfThoseLeftOut) {
    testing::TempInstallation installation;
    testing::FixedClock clock({2009, 3, 14, 8, 0, 4});
    RepeatedFailureLog log("MySQL Backup Error", std::chrono::minutes(1));
    const auto at = [](int second) {
        return RepeatedFailureLog::Clock::time_point{} + std::chrono::seconds(second);
    };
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
        {"too long", 62, ""},
    };
    for (const auto& [kind, second, line] : steps) {
        EXPECT_EQ(log.Line(kind, "line", at(second)), line) << kind << " " << second;
    }
    log.WriteDueCounts(at(119));
    log.WriteDueCounts(at(120));
    log.WriteDueCounts(at(121));
    EXPECT_EQ(testing::ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [ERROR] MySQL Backup Error : error too long : 2 more like it "
              "since the last one logged\r\n");
    EXPECT_EQ(log.Line("too long", "line", at(122)), "line");
}

}  // namespace
}  // namespace trevalon
