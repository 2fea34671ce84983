/*
 * Checks which member OnCall names at given wall-clock times and when NextHandOver falls, for a
 * weekly rotation with nested overrides and a daily one. In the weekly cases, 2026-12-28 09:00 is
 * 14 days after the start, so it is turn 2 and member 3. 2027-01-04 is 21 days after, so turn 3
 * wraps to member 1. Before the start nobody is on call. The inner override, member 6, beats the
 * day-long one, member 5. The override's end is exclusive, so at 12-23 00:00 member 2 is back.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/rotation.h"

namespace trevalon {
namespace {

// The weekday field is left 0 in every time built here; the result of NextHandOver is checked
// below for its own weekday.
LocalTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    return {year, month, day, hour, minute, second, 0};
}

// Three people a week each from Monday 09:00, and one who stands in for a day; and two a day
// each over the night the clocks go forward, whose hand-over stays at 09:00 wall-clock time.
TEST(Rotation, TurnsHandOverAtTheirTimeAndAnOverrideWins) {
    Rotation weekly;
    weekly.members = {1, 2, 3};
    weekly.start = At(2026, 12, 14, 9, 0);
    weekly.periodDays = 7;
    weekly.overrides = {{5, At(2026, 12, 22, 0, 0), At(2026, 12, 23, 0, 0)},
                        {6, At(2026, 12, 22, 12, 0), At(2026, 12, 22, 13, 0)}};
    Rotation daily;
    daily.members = {1, 2};
    daily.start = At(2027, 3, 27, 9, 0);
    daily.periodDays = 1;
    struct Case {
        const Rotation& rotation;
        LocalTime at;
        std::optional<int> onCall;
    };
    const std::vector<Case> cases = {
        {weekly, At(2026, 12, 14, 8, 59, 59), std::nullopt},
        {weekly, At(2026, 12, 14, 9, 0), 1},
        {weekly, At(2026, 12, 21, 8, 59, 59), 1},
        {weekly, At(2026, 12, 21, 9, 0), 2},
        {weekly, At(2026, 12, 22, 0, 0), 5},
        {weekly, At(2026, 12, 22, 12, 30), 6},
        {weekly, At(2026, 12, 23, 0, 0), 2},
        {weekly, At(2026, 12, 28, 9, 0), 3},
        {weekly, At(2027, 1, 4, 9, 0), 1},
        {daily, At(2027, 3, 28, 8, 59, 59), 1},
        {daily, At(2027, 3, 28, 9, 0), 2},
        {daily, At(2027, 3, 29, 9, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatDateTime(c.at));
        EXPECT_EQ(OnCall(c.rotation, c.at), c.onCall);
    }
    EXPECT_EQ(FormatDateTime(NextHandOver(weekly, At(2026, 12, 14, 10, 0))), "2026-12-21 09:00:00");
    // Asked before the rotation starts, the next hand-over is the start itself.
    EXPECT_EQ(FormatDateTime(NextHandOver(weekly, At(2026, 12, 1, 10, 0))), "2026-12-14 09:00:00");
    EXPECT_EQ(FormatDateTime(NextHandOver(daily, At(2027, 3, 28, 9, 0))), "2027-03-29 09:00:00");
    EXPECT_EQ(NextHandOver(weekly, At(2026, 12, 14, 10, 0)).weekday, 1);
}

}  // namespace
}  // namespace trevalon
