/*
 * Loads and saves the 24-by-7 reception grid of the scheduling table, and reads the stored state
 * for the current hour and day. Load skips rows whose hour is out of range, Save writes one
 * statement per hour, and ScheduledState maps LocalTime's weekday onto the table's day columns,
 * which start on Monday.
 */
#include "engine/configuration/schedule_store.h"

#include "engine/configuration/configuration_statements.h"

namespace trevalon {

namespace sql = configuration_statements;

ScheduleWeek ScheduleStore::Load() {
    // Value-initialised, so every hour and day without a row stays false.
    ScheduleWeek week{};
    const QueryResult rows = connection_.Query(sql::kSelectScheduling);
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        const std::int64_t hour = rows.Integer(row, "schedule_time");
        // An out-of-range hour would index past the grid, so its row is skipped.
        if (hour < 0 || hour >= kScheduleHours) {
            continue;
        }
        for (int day = 0; day < kScheduleDays; ++day) {
            // Only the exact text "yes" counts as receiving.
            week[hour][day] = rows.Text(row, sql::kDayColumns[day]) == "yes";
        }
    }
    return week;
}

// Each hour's statement runs on its own, without a transaction.
void ScheduleStore::Save(const ScheduleWeek& week) {
    for (int hour = 0; hour < kScheduleHours; ++hour) {
        connection_.Execute(sql::UpdateSchedulingHour(hour, week[hour]));
    }
}

std::string ScheduleQuery(int hour) {
    return "select * from scheduling where schedule_time=" + std::to_string(hour);
}

std::string ScheduledState(DatabaseConnection& connection, const LocalTime& now) {
    const QueryResult rows = connection.Query(ScheduleQuery(now.hour));
    // LocalTime counts the days from Sunday, the table's columns from Monday.
    const char* column = sql::kDayColumns[static_cast<std::size_t>((now.weekday + 6) % 7)];
    std::string state = "no";
    // When several rows match the hour, the last one returned wins.
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        state = rows.Text(row, column);
    }
    return state;
}

}  // namespace trevalon
