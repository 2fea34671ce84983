#pragma once

#include <cstdint>
#include <string>

#include "engine/database/database_client.h"
#include "foundation/clock.h"
#include "foundation/engine_settings.h"

namespace trevalon {

// The day that lies `days` calendar days before `today` (time of day ignored).
LocalTime DaysBefore(const LocalTime& today, std::int64_t days);

// The first day whose rows housekeeping keeps: HouseKeepDay of section SysLog DB Backup days
// before `today` (7 days for a value below 1, at most kMostHouseKeepDays): always a day before
// `today`.
LocalTime SyslogCutOffDay(const EngineSettings& settings, const LocalTime& today);

// "delete from syslog where syslog_datetime<\"yyyy-MM-dd 00:00:00\"" for the cut-off day.
std::string DeleteOldSyslogRowsStatement(const LocalTime& cutOffDay);

// The start-up's part of housekeeping: puts table syslog into daily partitions from the cut-off
// day on and makes those ahead (PrepareSyslogPartitions), then counts the finished days not yet
// counted (syslog_day_counts.h), logging how many and how long when there were any; nothing is
// deleted. Raises DatabaseError.
void PrepareSyslogTable(DatabaseConnection& connection, const EngineSettings& settings);

// The hourly housekeeping, on the thread that owns `connection`, in this order: the diagnostic
// log file and the syslog text file dated exactly HouseKeepDay days back (of `settings`) are
// deleted (a missing file or a failed deletion is ignored), then the rows of table syslog older
// than the start of that day: their daily partitions are dropped (KeepSyslogPartitions), and
// what remains of them deleted; then the counts of the days before it are forgotten and the
// finished days not yet counted are counted. An error of the row deletion or of the counts is
// raised to the caller (DatabaseError).
void HouseKeep(DatabaseConnection& connection, const EngineSettings& settings);

}  // namespace trevalon
