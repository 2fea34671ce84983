#include "engine/reception/bsd_header_reading.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/reception/calendar_date.h"
#include "engine/reception/rfc3339_time.h"
#include "engine/reception/syslog_tag.h"

namespace trevalon {
namespace {

// "Mmm dd hh:mm:ss" and the space after it.
constexpr std::size_t kStrictTimestampLength = 16;
constexpr std::size_t kMostFractionDigits = 6;
constexpr std::size_t kMostCounterDigits = 10;
// The years a sender's clock may tell; others would not fit the table's time column.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2200;
// Cisco IOS writes a message counter and, with "service sequence-numbers", a sequence number.
constexpr int kMostCounters = 2;

// "jan" to "dec", three lower-case letters packed into one number each.
constexpr std::uint32_t MonthKey(char first, char second, char third) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(first)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(second)) << 8 |
           static_cast<unsigned char>(third);
}
constexpr std::array<std::uint32_t, 12> kMonthKeys = {
    MonthKey('j', 'a', 'n'), MonthKey('f', 'e', 'b'), MonthKey('m', 'a', 'r'),
    MonthKey('a', 'p', 'r'), MonthKey('m', 'a', 'y'), MonthKey('j', 'u', 'n'),
    MonthKey('j', 'u', 'l'), MonthKey('a', 'u', 'g'), MonthKey('s', 'e', 'p'),
    MonthKey('o', 'c', 't'), MonthKey('n', 'o', 'v'), MonthKey('d', 'e', 'c')};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An English month name in any letter case.
std::optional<int> ReadMonth(std::string_view text) {
    const std::uint32_t key =
        MonthKey(LowerAscii(text[0]), LowerAscii(text[1]), LowerAscii(text[2]));
    for (std::size_t index = 0; index < kMonthKeys.size(); ++index) {
        if (kMonthKeys[index] == key) {
            return static_cast<int>(index) + 1;
        }
    }
    return std::nullopt;
}

std::optional<int> ReadTwoDigits(std::string_view text) {
    if (!IsDigit(text[0]) || !IsDigit(text[1])) {
        return std::nullopt;
    }
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// The day may carry a leading space instead of a leading zero.
std::optional<int> ReadDay(std::string_view text) {
    if (text[0] == ' ' && IsDigit(text[1])) {
        return text[1] - '0';
    }
    return ReadTwoDigits(text);
}

// A header without a year: a December message read in January was sent last year, a January
// message read in December (sender's clock slightly ahead) belongs to next year.
int YearOfMessage(int month, const LocalTime& now) {
    if (month == 12 && now.month == 1) {
        return now.year - 1;
    }
    if (month == 1 && now.month == 12) {
        return now.year + 1;
    }
    return now.year;
}

// Fills `time` in place: results copied out of a callee stall on their fresh stores, and every
// message goes through here.
bool SetTime(LocalTime& time, int year, int month, int day, int hour, int minute, int second) {
    if (!IsDateOfCalendar(year, month, day) || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return true;
}

// "Mmm dd hh:mm:ss " at the start of `text`: the form of RFC 3164 and of most senders.
bool ReadStrictTimestamp(std::string_view text, const LocalTime& now, LocalTime& time) {
    if (text.size() < kStrictTimestampLength || text[3] != ' ' || text[6] != ' ' ||
        text[9] != ':' || text[12] != ':' || text[15] != ' ') {
        return false;
    }
    const auto month = ReadMonth(text.substr(0, 3));
    const auto day = ReadDay(text.substr(4, 2));
    const auto hour = ReadTwoDigits(text.substr(7, 2));
    const auto minute = ReadTwoDigits(text.substr(10, 2));
    const auto second = ReadTwoDigits(text.substr(13, 2));
    if (!month || !day || !hour || !minute || !second) {
        return false;
    }
    return SetTime(time, YearOfMessage(*month, now), *month, *day, *hour, *minute, *second);
}

// Reads a header front to back; every Take only moves on when it matches.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    std::string_view Rest() const { return text_.substr(at_); }
    bool AtEnd() const { return at_ == text_.size(); }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void Skip(std::size_t count) { at_ += count; }
    std::size_t DigitsAhead() const {
        std::size_t count = 0;
        while (at_ + count < text_.size() && IsDigit(text_[at_ + count])) {
            ++count;
        }
        return count;
    }
    // Exactly `count` digits, none when fewer follow.
    std::optional<int> Number(std::size_t count) {
        if (DigitsAhead() < count) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value = value * 10 + (text_[at_++] - '0');
        }
        return value;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// After the time: a blank, a colon and a blank, a colon at the end, or the end itself.
bool TakeTimeEnd(Cursor& cursor) {
    if (cursor.AtEnd() || cursor.Take(' ')) {
        return true;
    }
    return cursor.Take(':') && (cursor.AtEnd() || cursor.Take(' '));
}

// "Mmm d[d] [yyyy ]hh:mm:ss[.fff]" with its end, the day padded by a blank or a zero or not at all.
bool ReadLenientTimestamp(Cursor& cursor, const LocalTime& now, LocalTime& time) {
    const std::string_view rest = cursor.Rest();
    if (rest.size() < 4 || rest[3] != ' ') {
        return false;
    }
    const auto month = ReadMonth(rest);
    if (!month) {
        return false;
    }
    cursor.Skip(4);
    cursor.Take(' ');
    const std::size_t dayDigits = cursor.DigitsAhead();
    if (dayDigits < 1 || dayDigits > 2) {
        return false;
    }
    const auto day = cursor.Number(dayDigits);
    if (!cursor.Take(' ')) {
        return false;
    }
    std::optional<int> year;
    if (cursor.DigitsAhead() == 4) {
        year = cursor.Number(4);
        if (!cursor.Take(' ') || *year < kFirstYear || *year > kLastYear) {
            return false;
        }
    }
    const auto hour = cursor.Number(2);
    const bool firstColon = cursor.Take(':');
    const auto minute = cursor.Number(2);
    const bool secondColon = cursor.Take(':');
    const auto second = cursor.Number(2);
    if (!hour || !firstColon || !minute || !secondColon || !second) {
        return false;
    }
    if (cursor.Take('.')) {
        const std::size_t fractionDigits = cursor.DigitsAhead();
        if (fractionDigits < 1 || fractionDigits > kMostFractionDigits) {
            return false;
        }
        cursor.Skip(fractionDigits);
    }
    if (!TakeTimeEnd(cursor)) {
        return false;
    }
    return SetTime(time, year.value_or(YearOfMessage(*month, now)), *month, *day, *hour, *minute,
                   *second);
}

// "2026-10-11T22:14:15.123+00:00 ", as rsyslog's forwarding format and syslog-ng relays send it.
bool ReadRfc3339Timestamp(Cursor& cursor, LocalTime& time) {
    const std::string_view rest = cursor.Rest();
    if (rest.size() < 19 || rest[4] != '-') {
        return false;
    }
    const std::size_t length = rest.substr(0, rest.find(' ')).size();
    const auto read = ReadRfc3339Time(rest.substr(0, length), TimeOffset::kOptional);
    if (!read) {
        return false;
    }
    time = *read;
    cursor.Skip(length);
    cursor.Take(' ');
    return true;
}

// Cisco IOS: "123: " message counters in front of the timestamp, "*" (clock never set) or "."
// (clock out of sync) right before it, and with "logging origin-id" the host as "name: ".
bool ReadCiscoTimestamp(Cursor& cursor, const LocalTime& now, LocalTime& time,
                        std::string_view& originHost) {
    int counters = 0;
    for (; counters < kMostCounters; ++counters) {
        const std::size_t digits = cursor.DigitsAhead();
        const std::string_view rest = cursor.Rest();
        if (digits == 0 || digits > kMostCounterDigits || rest.substr(digits, 2) != ": ") {
            break;
        }
        cursor.Skip(digits + 2);
    }
    if (counters > 0) {
        const std::string_view rest = cursor.Rest();
        const std::size_t colon = rest.find(": ");
        const std::string_view name = rest.substr(0, colon);
        if (colon != std::string_view::npos && colon > 0 &&
            name.find(' ') == std::string_view::npos &&
            name.find_first_not_of("0123456789") != std::string_view::npos) {
            Cursor afterHost = cursor;
            afterHost.Skip(colon + 2);
            if (!afterHost.Take('*')) {
                afterHost.Take('.');
            }
            if (ReadLenientTimestamp(afterHost, now, time)) {
                originHost = name;
                cursor = afterHost;
                return true;
            }
        }
    }
    if (!cursor.Take('*')) {
        cursor.Take('.');
    }
    return ReadLenientTimestamp(cursor, now, time);
}

// What follows the timestamp: the HOSTNAME up to the next blank, unless that word is a TAG with
// its colon (the sender left the HOSTNAME out). Cisco ASA puts " : " after its host name.
void ReadHostName(std::string_view rest, BsdHeader& header) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    // A TAG or a device's message code ("%SYS-5-CONFIG_I:") where the HOSTNAME would stand: the
    // sender wrote none.
    if (!word.empty() && word.back() == ':' &&
        (word.front() == '%' || TagLength(word) == word.size())) {
        header.message = rest;
        return;
    }
    header.hasHostName = true;
    header.hostName = word;
    rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    if (rest.substr(0, 2) == ": ") {
        rest.remove_prefix(2);
    }
    header.message = rest;
}

}  // namespace

std::optional<BsdHeader> ReadBsdHeader(std::string_view afterPri, const LocalTime& now) {
    std::optional<BsdHeader> header(std::in_place);
    if (ReadStrictTimestamp(afterPri, now, header->time)) {
        ReadHostName(afterPri.substr(kStrictTimestampLength), *header);
        return header;
    }
    Cursor cursor(afterPri);
    while (cursor.Take(' ')) {
    }
    std::string_view originHost;
    if (!ReadRfc3339Timestamp(cursor, header->time) &&
        !ReadCiscoTimestamp(cursor, now, header->time, originHost)) {
        return std::nullopt;
    }
    if (originHost.empty()) {
        ReadHostName(cursor.Rest(), *header);
    } else {
        header->hasHostName = true;
        header->hostName = originHost;
        header->message = cursor.Rest();
    }
    return header;
}

}  // namespace trevalon
