#pragma once

// A contact person's weekly off-duty hours: on the chosen weekdays, from one time of day to
// another, crossing midnight into the next day when it ends earlier than it begins.

#include "foundation/clock.h"

namespace trevalon {

struct OffDutyHours {
    // One bit per weekday, bit 0 Sunday, as LocalTime counts them; none: always on duty.
    int weekdays = 0;
    // Minutes after midnight; equal times take the whole day.
    int fromMinute = 0;
    int toMinute = 0;

    bool operator==(const OffDutyHours&) const = default;
};

bool OffDutyAt(const OffDutyHours& hours, const LocalTime& local);

}  // namespace trevalon
