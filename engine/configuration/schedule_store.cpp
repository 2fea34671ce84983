#include "engine/configuration/schedule_store.h"

#include "engine/configuration/configuration_statements.h"

namespace trevalon {

namespace sql = configuration_statements;

ScheduleWeek ScheduleStore::Load() {
    ScheduleWeek week{};
    const QueryResult rows = connection_.Query(sql::kSelectScheduling);
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        const std::int64_t hour = rows.Integer(row, "schedule_time");
        if (hour < 0 || hour >= kScheduleHours) {
            continue;
        }
        for (int day = 0; day < kScheduleDays; ++day) {
            week[hour][day] = rows.Text(row, sql::kDayColumns[day]) == "yes";
        }
    }
    return week;
}

void ScheduleStore::Save(const ScheduleWeek& week) {
    for (int hour = 0; hour < kScheduleHours; ++hour) {
        connection_.Execute(sql::UpdateSchedulingHour(hour, week[hour]));
    }
}

}  // namespace trevalon
