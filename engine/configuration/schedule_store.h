#pragma once

// The reception schedule (table scheduling): per hour of the day, the days that receive.

#include <array>
#include <string>

#include "engine/database/database_client.h"
#include "foundation/clock.h"

namespace trevalon {

inline constexpr int kScheduleDays = 7;  // Monday first
inline constexpr int kScheduleHours = 24;
using ScheduleWeek = std::array<std::array<bool, kScheduleDays>, kScheduleHours>;

// Every operation raises DatabaseError when the server fails it.
class ScheduleStore {
  public:
    explicit ScheduleStore(DatabaseConnection& connection) : connection_(connection) {}

    // Rows for hours outside 0 to 23 are left out; hours without a row do not receive.
    ScheduleWeek Load();
    // One statement per hour, in hour order, each on its own: a failure leaves the hours before
    // it saved.
    void Save(const ScheduleWeek& week);

  private:
    DatabaseConnection& connection_;
};

// "select * from scheduling where schedule_time=<hour>"
std::string ScheduleQuery(int hour);

// The day's column of the last row for the hour of `now` ("no" when there is none), as stored.
std::string ScheduledState(DatabaseConnection& connection, const LocalTime& now);

}  // namespace trevalon
