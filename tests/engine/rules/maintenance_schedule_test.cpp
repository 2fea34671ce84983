/*
 * Tests maintenance windows. OccurrenceEndAt gives the end of the occurrence that covers a moment,
 * or nothing, for one-off and weekly windows. MaintenanceSchedule checks a rule id and a source
 * against all its windows. PinnedZone fixes the process's time zone, so the local times in the
 * cases name the same instants wherever the tests run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/rules/maintenance_schedule.h"

namespace trevalon {
namespace {

// The process's time zone as `zone` while alive.
class PinnedZone {
  public:
    // Saves any existing TZ so the destructor can restore it, or remove TZ if there was none.
    // tzset makes each change reach local time conversions.
    explicit PinnedZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) {
            previous_ = previous;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~PinnedZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Copying is deleted so only one object restores the saved zone.
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

  private:
    std::optional<std::string> previous_;
};

MaintenanceWindow Once(LocalTime start, LocalTime end) {
    MaintenanceWindow window;
    window.start = start;
    window.end = end;
    return window;
}

// days is a bitset indexed with 0 as Sunday, as the cases use it. startMinute counts minutes after
// midnight, and the occurrence runs durationMinutes from there.
MaintenanceWindow Weekly(std::initializer_list<int> days, int startMinute, int minutes) {
    MaintenanceWindow window;
    window.recurrence = MaintenanceRecurrence::kWeekly;
    for (const int day : days) {
        window.days.set(static_cast<std::size_t>(day));
    }
    window.startMinute = startMinute;
    window.durationMinutes = minutes;
    return window;
}

// In Berlin, clocks went from 02:00 to 03:00 on Sunday 2026-03-29.
TEST(MaintenanceSchedule, OccurrencesOnceWeeklyAcrossMidnightAndADaylightSavingChange) {
    const PinnedZone berlin("Europe/Berlin");
    const MaintenanceWindow once = Once({2026, 12, 13, 7, 0, 0}, {2026, 12, 13, 7, 45, 0});
    // Friday and Saturday nights, 22:00 to 02:00.
    const MaintenanceWindow nights = Weekly({5, 6}, 22 * 60, 240);
    // Sunday 01:30 for two hours: ends at 04:30 summer time on the day of the change.
    const MaintenanceWindow overChange = Weekly({0}, 90, 120);
    // Sunday 03:00 for an hour, by the wall clock also on the day of the change.
    const MaintenanceWindow afterChange = Weekly({0}, 180, 60);
    struct Case {
        const char* what;
        const MaintenanceWindow& window;
        LocalTime at;
        std::optional<LocalTime> end;
    };
    // Ends are exclusive: at the end instant nothing is reported. Saturday's occurrence covers
    // Sunday 01:00, while Sunday is no window day, so Monday 01:00 is free. From 01:30, 120
    // elapsed minutes pass the skipped hour and end at 04:30 on the clock.
    const Case cases[] = {
        {"once, before", once, {2026, 12, 13, 6, 59, 59}, std::nullopt},
        {"once, start", once, {2026, 12, 13, 7, 0, 0}, LocalTime{2026, 12, 13, 7, 45, 0}},
        {"once, last second", once, {2026, 12, 13, 7, 44, 59}, LocalTime{2026, 12, 13, 7, 45, 0}},
        {"once, end", once, {2026, 12, 13, 7, 45, 0}, std::nullopt},
        {"Friday night", nights, {2026, 12, 11, 22, 0, 0}, LocalTime{2026, 12, 12, 2, 0, 0}},
        {"Saturday past midnight",
         nights,
         {2026, 12, 12, 1, 59, 0},
         LocalTime{2026, 12, 12, 2, 0, 0}},
        {"Saturday morning", nights, {2026, 12, 12, 2, 0, 0}, std::nullopt},
        {"Sunday past midnight", nights, {2026, 12, 13, 1, 0, 0}, LocalTime{2026, 12, 13, 2, 0, 0}},
        {"Sunday night", nights, {2026, 12, 13, 22, 0, 0}, std::nullopt},
        {"Monday past midnight", nights, {2026, 12, 14, 1, 0, 0}, std::nullopt},
        {"change, start", overChange, {2026, 3, 29, 1, 30, 0}, LocalTime{2026, 3, 29, 4, 30, 0}},
        {"change, after the jump",
         overChange,
         {2026, 3, 29, 4, 29, 0},
         LocalTime{2026, 3, 29, 4, 30, 0}},
        {"change, two hours on", overChange, {2026, 3, 29, 4, 30, 0}, std::nullopt},
        {"wall clock start", afterChange, {2026, 3, 29, 3, 0, 0}, LocalTime{2026, 3, 29, 4, 0, 0}},
        {"wall clock end", afterChange, {2026, 3, 29, 4, 0, 0}, std::nullopt},
        {"before the wall clock start", afterChange, {2026, 3, 29, 1, 59, 0}, std::nullopt},
    };
    for (const Case& test : cases) {
        // FromLocalTime reads each local time in the pinned zone, and the ends are compared as
        // instants.
        const std::optional<TimePoint> end = OccurrenceEndAt(test.window, FromLocalTime(test.at));
        ASSERT_EQ(end.has_value(), test.end.has_value()) << test.what;
        if (end) {
            EXPECT_EQ(*end, FromLocalTime(*test.end)) << test.what;
        }
    }
}

TEST(MaintenanceSchedule, AWindowHoldsItsRulesAndSourcesOnly) {
    // 24 * 60 minutes on all seven days keeps this window open at every moment.
    MaintenanceWindow switches = Weekly({0, 1, 2, 3, 4, 5, 6}, 0, 24 * 60);
    switches.sources = "sw*, 10.1.0.0/16";
    switches.ruleIds = {7};
    MaintenanceWindow anyone = Once({2026, 12, 13, 7, 0, 0}, {2026, 12, 13, 8, 0, 0});
    const MaintenanceSchedule schedule({switches, anyone});
    const TimePoint morning = FromLocalTime({2026, 12, 13, 6, 0, 0});
    const TimePoint seven = FromLocalTime({2026, 12, 13, 7, 0, 0});
    EXPECT_TRUE(schedule.InMaintenance(7, "SW1", morning));
    EXPECT_TRUE(schedule.InMaintenance(7, "10.1.2.3", morning));
    // Rule 8 is not in ruleIds and rt1 matches no source, so the first window leaves them out, and
    // the second has not begun at 06:00.
    EXPECT_FALSE(schedule.InMaintenance(8, "sw1", morning));
    EXPECT_FALSE(schedule.InMaintenance(7, "rt1", morning));
    // The second window sets no sources or rule ids, so at 07:00 it covers any rule and source.
    EXPECT_TRUE(schedule.InMaintenance(8, "rt1", seven));
    // An empty schedule has no windows, so nothing is ever in maintenance.
    EXPECT_FALSE(MaintenanceSchedule().InMaintenance(7, "sw1", seven));
}

}  // namespace
}  // namespace trevalon
