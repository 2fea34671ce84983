#include <gtest/gtest.h>

#include "engine/model/off_duty_hours.h"

namespace trevalon {
namespace {

constexpr int kSaturday = 1 << 6;
constexpr int kSunday = 1 << 0;
constexpr int kWednesday = 1 << 3;

// The edges of a span within a day, of one across midnight (also from Saturday into Sunday, where
// the week wraps), of a whole day, and of no day chosen.
TEST(OffDutyHours, SpansEndAtTheirEdgesAndCrossMidnightIntoTheNextDay) {
    const OffDutyHours daytime{kWednesday, 9 * 60, 17 * 60};
    const OffDutyHours overnight{kSaturday, 22 * 60, 8 * 60};
    const OffDutyHours sunday{kSunday, 0, 0};
    const struct {
        const OffDutyHours& hours;
        int weekday;
        int hour;
        int minute;
        bool off;
    } cases[] = {
        {daytime, 3, 8, 59, false},        {daytime, 3, 9, 0, true},
        {daytime, 3, 16, 59, true},        {daytime, 3, 17, 0, false},
        {daytime, 4, 12, 0, false},        {overnight, 6, 21, 59, false},
        {overnight, 6, 22, 0, true},       {overnight, 0, 7, 59, true},
        {overnight, 0, 8, 0, false},       {overnight, 6, 7, 0, false},
        {overnight, 0, 23, 0, false},      {sunday, 0, 0, 0, true},
        {sunday, 0, 23, 59, true},         {sunday, 1, 0, 0, false},
        {OffDutyHours{}, 0, 12, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OffDutyAt(c.hours, {2026, 12, 13, c.hour, c.minute, 0, c.weekday}), c.off)
            << c.weekday << " " << c.hour << ":" << c.minute;
    }
}

}  // namespace
}  // namespace trevalon
