#include "engine/storage/house_keeping.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/storage/syslog_day_counts.h"
#include "engine/storage/syslog_partitions.h"
#include "engine/text_file/syslog_text_file.h"
#include "foundation/diagnostic_log.h"
#include "foundation/engine_settings.h"
#include "foundation/settings_file.h"

namespace trevalon {
namespace {

// Loading keeps every HouseKeepDay within 1 to kMostHouseKeepDays; a value that bypassed the
// correction must still never reach today's files or rows, nor a cut-off ahead of today.
constexpr int kDefaultHouseKeepDay = 7;

int SafeHouseKeepDay(int days) {
    return days >= 1 ? std::min(days, kMostHouseKeepDays) : kDefaultHouseKeepDay;
}

void RemoveFileQuietly(const std::string& fileName) {
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
}

}  // namespace

LocalTime DaysBefore(const LocalTime& today, std::int64_t days) {
    return FromDays(std::int64_t{ToDays(today)} - days);
}

std::string DeleteOldSyslogRowsStatement(const LocalTime& cutOffDay) {
    return "delete from syslog where syslog_datetime<\"" + FormatDate(cutOffDay) + " 00:00:00\"";
}

LocalTime SyslogCutOffDay(const EngineSettings& settings, const LocalTime& today) {
    return DaysBefore(today, SafeHouseKeepDay(settings.DbBackup.HouseKeepDay));
}

void PrepareSyslogTable(DatabaseConnection& connection, const EngineSettings& settings) {
    const LocalTime today = LocalNow();
    PrepareSyslogPartitions(connection, today, SyslogCutOffDay(settings, today));

    // A first start on a long history counts many days; later starts only those since.
    const auto start = std::chrono::steady_clock::now();
    const int days = CountFinishedDays(connection, FinishedDaysEnd());
    if (days > 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start);
        WriteDiagnostic("Table syslog: messages of " + std::to_string(days) +
                            " finished days counted for the history charts in " +
                            std::to_string(seconds.count()) + " s",
                        kLevelInfo);
    }
}

void HouseKeep(DatabaseConnection& connection, const EngineSettings& settings) {
    const LocalTime today = LocalNow();

    const std::string systemLogPrefix =
        settings.SystemLog.Filename.empty() ? std::string("system_") : settings.SystemLog.Filename;
    RemoveFileQuietly(
        settings.LogFolder + systemLogPrefix +
        FormatDate(DaysBefore(today, SafeHouseKeepDay(settings.SystemLog.HouseKeepDay))) + ".log");

    RemoveFileQuietly(SyslogFileName(
        settings, DaysBefore(today, SafeHouseKeepDay(settings.FileBackup.HouseKeepDay))));

    const LocalTime cutOffDay = SyslogCutOffDay(settings, today);
    KeepSyslogPartitions(connection, today, cutOffDay);
    // Only what the dropped partitions did not hold: rows of days before the oldest partition's.
    connection.Execute(DeleteOldSyslogRowsStatement(cutOffDay));
    ForgetExpiredDayCounts(connection, cutOffDay);
    CountFinishedDays(connection, FinishedDaysEnd());
}

}  // namespace trevalon
