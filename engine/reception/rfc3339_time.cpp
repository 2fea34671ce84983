/*
 * Parses an RFC 3339 date-time by fixed character positions and checks its calendar and clock
 * ranges. A fraction of up to six digits is skipped. The fields are then either returned as they
 * stand, when no offset is given and none is required, or converted through UTC with timegm and
 * the offset into local time.
 */
#include "engine/reception/rfc3339_time.h"

#include <cstddef>
#include <ctime>

#include "engine/reception/calendar_date.h"

namespace trevalon {
namespace {

constexpr std::size_t kMostFractionDigits = 6;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `digits` decimal digits at `from`; none when the text is too short or any
// character is not a digit, e.g. Number("2003-10", 5, 2) gives 10.
std::optional<int> Number(std::string_view text, std::size_t from, std::size_t digits) {
    if (from + digits > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = from; i < from + digits; ++i) {
        if (!IsDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<LocalTime> ReadRfc3339Time(std::string_view text, TimeOffset offset) {
    const auto year = Number(text, 0, 4);
    const auto month = Number(text, 5, 2);
    const auto day = Number(text, 8, 2);
    const auto hour = Number(text, 11, 2);
    const auto minute = Number(text, 14, 2);
    const auto second = Number(text, 17, 2);
    // The six Number checks ensure at least 19 characters, so the separator indexes here stay in
    // range; a second of 60 is let through as a leap second.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' ||
        text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        !IsDateOfCalendar(*year, *month, *day) || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        const std::size_t start = ++at;
        while (at < text.size() && IsDigit(text[at])) {
            ++at;
        }
        // The fraction's digits are checked but never kept: an empty fraction or one of more than
        // six digits rejects the whole time.
        if (at == start || at - start > kMostFractionDigits) {
            return std::nullopt;
        }
    }
    // The engine's clock counts nanoseconds from 1970 and ends in 2262.
    if (*year < 1970 || *year > 2200) {
        return std::nullopt;
    }
    // A leap second is shown as the second before it.
    const int shownSecond = *second > 59 ? 59 : *second;
    // Without an offset, and with the offset optional, the written fields are taken as our local
    // time and nothing is converted.
    if (at == text.size() && offset == TimeOffset::kOptional) {
        LocalTime local;
        local.year = *year;
        local.month = *month;
        local.day = *day;
        local.hour = *hour;
        local.minute = *minute;
        local.second = shownSecond;
        return local;
    }
    int offsetSeconds = 0;
    if (at + 1 == text.size() && text[at] == 'Z') {
        offsetSeconds = 0;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') &&
               text[at + 3] == ':') {
        const auto offsetHours = Number(text, at + 1, 2);
        const auto offsetMinutes = Number(text, at + 4, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        // E.g. "+02:00" gives 7200 seconds; subtracting that from the timegm value of the written
        // fields gives UTC, so 22:14 at +02:00 becomes 20:14 UTC.
        offsetSeconds = (*offsetHours * 60 + *offsetMinutes) * 60 * (text[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    std::tm utc{};
    utc.tm_year = *year - 1900;
    utc.tm_mon = *month - 1;
    utc.tm_mday = *day;
    utc.tm_hour = *hour;
    utc.tm_min = *minute;
    utc.tm_sec = shownSecond;
    const std::time_t seconds = timegm(&utc) - offsetSeconds;
    return ToLocalTime(std::chrono::system_clock::from_time_t(seconds));
}

}  // namespace trevalon
