#include "engine/model/off_duty_hours.h"

namespace trevalon {
namespace {

bool HasWeekday(const OffDutyHours& hours, int weekday) {
    return (hours.weekdays >> ((weekday + 7) % 7) & 1) != 0;
}

}  // namespace

bool OffDutyAt(const OffDutyHours& hours, const LocalTime& local) {
    const int minute = local.hour * 60 + local.minute;
    if (hours.fromMinute < hours.toMinute) {
        return HasWeekday(hours, local.weekday) && minute >= hours.fromMinute &&
               minute < hours.toMinute;
    }
    if (hours.fromMinute == hours.toMinute) {
        return HasWeekday(hours, local.weekday);
    }
    // Across midnight: the evening of a chosen day and the morning after it.
    return (HasWeekday(hours, local.weekday) && minute >= hours.fromMinute) ||
           (HasWeekday(hours, local.weekday - 1) && minute < hours.toMinute);
}

}  // namespace trevalon
