/*
 * Finds who is on call in a rotation at a local date-time and when the current turn hands over.
 * Both work from whole days between civil dates, so a turn keeps its wall-clock hand-over time
 * across daylight-saving changes. OnCall checks overrides before the turn order. PersonOf looks up
 * the addresses read with the configuration.
 */
#include "engine/model/rotation.h"

#include <algorithm>
#include <tuple>

namespace trevalon {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysOf(int year, int month, int day) {
    // Counts years from March, so a leap day falls at the end of the counted year. Check:
    // 1970-01-01 gives year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 584388
    // + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    // Rounds toward negative infinity for negative years, so every era is a full 400-year cycle of
    // 146097 days.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = static_cast<int>(year - era * 400);
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

LocalTime DateOfDays(std::int64_t days) {
    // Inverse of DaysOf. It leaves the time and weekday fields as LocalTime defaults them, and
    // NextHandOver sets them.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int dayOfEra = static_cast<int>(days - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int monthIndex = (5 * dayOfYear + 2) / 153;
    LocalTime date;
    date.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    date.month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February were counted at the end of the year before, so they move to the next
    // civil year.
    date.year = static_cast<int>(yearOfEra + era * 400) + (date.month <= 2 ? 1 : 0);
    return date;
}

// Compares by date and time only; the weekday field plays no part.
auto Ordered(const LocalTime& time) {
    return std::tie(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

bool Before(const LocalTime& a, const LocalTime& b) {
    return Ordered(a) < Ordered(b);
}

// Whole turns from the first hand-over to `local`; negative before it.
std::int64_t TurnsSinceStart(const Rotation& rotation, const LocalTime& local) {
    // A day on which the hand-over time has not yet come counts as the day before. With a 09:00
    // start, 08:59 on the seventh day is still in the first turn.
    std::int64_t days = DaysOf(local.year, local.month, local.day) -
                        DaysOf(rotation.start.year, rotation.start.month, rotation.start.day);
    const auto timeOfDay = [](const LocalTime& time) {
        return std::tie(time.hour, time.minute, time.second);
    };
    if (timeOfDay(local) < timeOfDay(rotation.start)) {
        --days;
    }
    // A zero or negative period counts as one day, so the division below never divides by zero.
    const std::int64_t period = std::max(rotation.periodDays, 1);
    // Floor division: with a period of 7, -1 day gives -1 and -8 days gives -2, where truncation
    // would give 0 and -1.
    return days >= 0 ? days / period : (days - period + 1) / period;
}

}  // namespace

std::optional<int> OnCall(const Rotation& rotation, const LocalTime& local) {
    const RotationOverride* covering = nullptr;
    // The span runs from `from` inclusive to `to` exclusive. Only a strictly later start replaces
    // the current pick, so for equal starts the first listed wins.
    for (const RotationOverride& override : rotation.overrides) {
        if (!Before(local, override.from) && Before(local, override.to) &&
            (covering == nullptr || Before(covering->from, override.from))) {
            covering = &override;
        }
    }
    if (covering != nullptr) {
        return covering->person;
    }
    const std::int64_t turns = TurnsSinceStart(rotation, local);
    // This is tested only after the overrides, so an override applies even before the first
    // hand-over or when there are no members.
    if (rotation.members.empty() || turns < 0) {
        return std::nullopt;
    }
    // With three members and 4 turns passed, members[1] is on call.
    return rotation.members[static_cast<std::size_t>(turns) % rotation.members.size()];
}

LocalTime NextHandOver(const Rotation& rotation, const LocalTime& local) {
    // Before the first hand-over the turn count is negative and is clamped to 0, so the first
    // hand-over is returned.
    const std::int64_t turns = std::max<std::int64_t>(TurnsSinceStart(rotation, local) + 1, 0);
    LocalTime next =
        DateOfDays(DaysOf(rotation.start.year, rotation.start.month, rotation.start.day) +
                   turns * std::max(rotation.periodDays, 1));
    next.hour = rotation.start.hour;
    next.minute = rotation.start.minute;
    next.second = rotation.start.second;
    // `%` can give -6 to -1 for dates before 1970, and adding 11 keeps the result non-negative.
    // Day 0 gives 4 (Thursday) and day -1 gives 3 (Wednesday), with 0 as Sunday.
    next.weekday = static_cast<int>(((DaysOf(next.year, next.month, next.day) % 7) + 11) %
                                    7);  // 1970-01-01 was a Thursday
    return next;
}

// Returns the first entry with the identifier. The pointer stays valid only as long as
// `rotation.people` is not changed.
const AlarmRecipient* PersonOf(const Rotation& rotation, int person) {
    for (const auto& [id, recipient] : rotation.people) {
        if (id == person) {
            return &recipient;
        }
    }
    return nullptr;
}

}  // namespace trevalon
