/*
 * Turns serial-day values into SMPP's fixed-width time texts. Split rounds a value to whole
 * milliseconds and breaks it into days and time of day. The two formatters check the range and
 * print the fields, and PlatformTimeZoneBias supplies the bias that the absolute form expects.
 */
#include "engine/smpp/smpp_time.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace trevalon {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// 0100-01-01 and 9999-12-31 as day numbers.
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958465.0;

struct SplitTime {
    std::int64_t days = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

SplitTime Split(SerialDays value) {
    const auto total = static_cast<std::int64_t>(std::llround(value * kMillisecondsPerDay));
    SplitTime split;
    split.days = total / kMillisecondsPerDay;
    std::int64_t rest = total % kMillisecondsPerDay;
    // Floors rather than truncates. For example, -0.25 gives total -21,600,000, so days 0 and rest
    // -21,600,000; this adjusts to day -1 at 18:00, with the time of day counting forward from
    // midnight.
    if (rest < 0) {
        rest += kMillisecondsPerDay;
        --split.days;
    }
    split.hour = static_cast<int>(rest / 3'600'000);
    split.minute = static_cast<int>(rest / 60'000 % 60);
    split.second = static_cast<int>(rest / 1000 % 60);
    split.millisecond = static_cast<int>(rest % 1000);
    return split;
}

}  // namespace

std::string AbsoluteSmppTime(SerialDays value, int biasMinutes) {
    // Comparing against kLastDay + 1 lets every moment of the last day through.
    if (!std::isfinite(value) || value < kFirstDay || value >= kLastDay + 1) {
        return {};
    }
    using namespace std::chrono;
    const SplitTime split = Split(value);
    const year_month_day date{sys_days{year{1899} / December / 30} + days{split.days}};
    char text[32];
    // Only the tenths of a second are printed. A bias of -60, local time an hour ahead of UTC,
    // gives nn 04 and p '+'.
    std::snprintf(text, sizeof text, "%02d%02u%02u%02d%02d%02d%d%02d%c",
                  static_cast<int>(date.year()) % 100, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), split.hour, split.minute, split.second,
                  split.millisecond / 100, std::abs(biasMinutes) / 15 % 100,
                  biasMinutes < 0 ? '+' : '-');
    return text;
}

std::string RelativeSmppTime(SerialDays value) {
    if (!std::isfinite(value) || value < 0 || value >= kLastDay + 1) {
        return {};
    }
    const SplitTime split = Split(value);
    char text[32];
    std::snprintf(text, sizeof text, "0000%02d%02d%02d%02d000R",
                  static_cast<int>(split.days > 31 ? 31 : split.days), split.hour, split.minute,
                  split.second);
    return text;
}

int PlatformTimeZoneBias() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    // tm_gmtoff counts seconds east of UTC, so a zone two hours ahead gives 7200 and a bias of
    // -120.
    return static_cast<int>(-local.tm_gmtoff / 60);
}

}  // namespace trevalon
