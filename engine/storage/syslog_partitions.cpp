/*
 * Keeps the syslog table split into one range partition per day, so that expired days leave as
 * whole partitions. ToDays and FromDays count days the way the server's TO_DAYS does, and the
 * statement builders turn day ranges into ALTER TABLE text that ends in kLaterPartition.
 * PrepareSyslogPartitions lists the partitions, then either partitions a bare table in one
 * blocking statement or splits kLaterPartition to add days up to kSyslogPartitionDaysAhead ahead.
 * KeepSyslogPartitions runs it and then drops the expired days. Changes to a table that is already
 * partitioned go through ChangeBriefly.
 */
#include "engine/storage/syslog_partitions.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

// TO_DAYS of 1970-01-01.
constexpr int kEpochDays = 719528;
// How long a partition change waits for the reads and writes under way before it gives up.
constexpr std::string_view kShortLockWait = "SET SESSION lock_wait_timeout=1";
constexpr std::string_view kDefaultLockWait = "SET SESSION lock_wait_timeout=DEFAULT";
constexpr int kChangeAttempts = 3;

// Takes the year, month and day from FormatDate's text at offsets 0, 5 and 8. It therefore relies
// on a four-digit year and a two-digit month and day, each separated by one character.
std::string PartitionName(int days) {
    const std::string date = FormatDate(FromDays(days));
    return "p" + date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
}

// ",PARTITION p<day> VALUES LESS THAN (TO_DAYS("<next day>"))" for each day, then the later one.
std::string DailyPartitions(int firstDay, int lastDay) {
    // Each partition's bound is TO_DAYS of the following day. A firstDay of 100 and a lastDay of
    // 101 give bounds 101 and 102, then kLaterPartition from 102 on. A firstDay past lastDay
    // leaves only kLaterPartition.
    std::string text = "(";
    for (int day = firstDay; day <= lastDay; ++day) {
        text += "PARTITION " + PartitionName(day) + " VALUES LESS THAN (TO_DAYS(\"" +
                FormatDate(FromDays(day + 1)) + "\")),";
    }
    text += "PARTITION " + std::string(kLaterPartition) + " VALUES LESS THAN MAXVALUE)";
    return text;
}

// The NULL-named row of an unpartitioned table is skipped, so such a table lists as empty.
// std::stol throws on a bound that is not a number.
std::vector<SyslogPartition> ListPartitions(DatabaseConnection& connection) {
    const QueryResult rows = connection.Query(ListSyslogPartitionsStatement());
    std::vector<SyslogPartition> partitions;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        if (rows.IsNull(row, "name")) {
            continue;
        }
        const std::string below = rows.Text(row, "below");
        partitions.push_back(
            {rows.Text(row, "name"), below == "MAXVALUE" ? 0 : static_cast<int>(std::stol(below))});
    }
    return partitions;
}

std::int64_t CountRows(DatabaseConnection& connection) {
    return connection.Query("select count(*) as total from syslog").Integer(0, "total");
}

void Partition(DatabaseConnection& connection, int firstDay, int lastDay) {
    const std::int64_t rows = CountRows(connection);
    WriteDiagnostic("Table syslog: moving " + std::to_string(rows) +
                        " rows into daily partitions; rows received meanwhile wait ...",
                    kLevelInfo);
    const auto start = std::chrono::steady_clock::now();
    // Runs with the session's normal lock wait and no retries, unlike the changes that go through
    // ChangeBriefly.
    connection.Execute(PartitionSyslogStatement(FromDays(firstDay), FromDays(lastDay)));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    WriteDiagnostic("Table syslog: " + std::to_string(rows) + " rows in daily partitions after " +
                        std::to_string(seconds.count()) + " s",
                    kLevelInfo);
}

// Runs a partition change that must not hold up the inserts, or gives up waiting.
void ChangeBriefly(DatabaseConnection& connection, const std::string& statement) {
    // Tries up to kChangeAttempts times while the error is a lock timeout. When every try times
    // out, it returns normally with nothing changed.
    connection.Execute(kShortLockWait);
    bool changed = false;
    for (int attempt = 0; attempt < kChangeAttempts && !changed; ++attempt) {
        try {
            connection.Execute(statement);
            changed = true;
        } catch (const DatabaseError& error) {
            // ER_LOCK_WAIT_TIMEOUT: a long read holds the table; anything else is raised.
            if (error.ServerCode() != 1205) {
                // The default is restored before the rethrow, so later statements on this
                // connection wait normally again.
                connection.Execute(kDefaultLockWait);
                throw;
            }
        }
    }
    connection.Execute(kDefaultLockWait);
}

}  // namespace

int ToDays(const LocalTime& day) {
    using namespace std::chrono;
    const year_month_day date{year{day.year} / month{static_cast<unsigned>(day.month)} /
                              std::chrono::day{static_cast<unsigned>(day.day)}};
    // sys_days counts from the Unix epoch, so the day after the epoch gives 1 + 719528 = 719529.
    return static_cast<int>(sys_days{date}.time_since_epoch().count()) + kEpochDays;
}

LocalTime FromDays(std::int64_t days) {
    using namespace std::chrono;
    const sys_days date{std::chrono::days{days - kEpochDays}};
    const year_month_day ymd{date};
    LocalTime local;
    local.year = static_cast<int>(ymd.year());
    local.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    local.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    local.weekday = static_cast<int>(weekday{date}.c_encoding());
    return local;
}

LocalTime LastPartitionDay(const LocalTime& today) {
    return FromDays(ToDays(today) + kSyslogPartitionDaysAhead);
}

std::string ListSyslogPartitionsStatement() {
    // Ordering by position puts the MAXVALUE partition last and the newest day just before it,
    // which is the order PrepareSyslogPartitions reads.
    return "select partition_name as name, partition_description as below from "
           "information_schema.partitions where table_schema=database() and table_name=\"syslog\" "
           "order by partition_ordinal_position";
}

std::string PartitionSyslogStatement(const LocalTime& firstDay, const LocalTime& lastDay) {
    return "ALTER TABLE syslog PARTITION BY RANGE (TO_DAYS(syslog_datetime)) " +
           DailyPartitions(ToDays(firstDay), ToDays(lastDay));
}

std::string AddSyslogPartitionsStatement(const LocalTime& firstDay, const LocalTime& lastDay) {
    return "ALTER TABLE syslog REORGANIZE PARTITION " + std::string(kLaterPartition) + " INTO " +
           DailyPartitions(ToDays(firstDay), ToDays(lastDay));
}

std::string DropSyslogPartitionsStatement(const std::vector<std::string>& names) {
    std::string statement = "ALTER TABLE syslog DROP PARTITION ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        statement += (i > 0 ? "," : "") + names[i];
    }
    return statement;
}

void PrepareSyslogPartitions(DatabaseConnection& connection, const LocalTime& today,
                             const LocalTime& firstDay) {
    const int lastDay = ToDays(today) + kSyslogPartitionDaysAhead;
    const int first = ToDays(firstDay);
    const std::vector<SyslogPartition> partitions = ListPartitions(connection);
    if (partitions.empty()) {
        // The start day is chosen so that the daily partitions plus kLaterPartition come to at
        // most kMostSyslogPartitions. Starting at lastDay - 398 gives 399 daily partitions plus
        // kLaterPartition, 400 in all.
        Partition(connection, std::max(first, lastDay + 2 - kMostSyslogPartitions), lastDay);
        return;
    }
    const int room = kMostSyslogPartitions - static_cast<int>(partitions.size());
    // The newest daily partition ends where kLaterPartition begins.
    const int madeUpTo = partitions.size() >= 2 ? partitions[partitions.size() - 2].below : first;
    // On the day after a run, madeUpTo equals lastDay and one day is added. A second run on the
    // same day finds madeUpTo at lastDay + 1 and does nothing.
    if (room > 0 && madeUpTo <= lastDay && partitions.back().name == kLaterPartition) {
        // After a pause of many days, the days before the first go into its partition.
        const int newFirst = std::max({madeUpTo, first, lastDay + 1 - room});
        ChangeBriefly(connection,
                      AddSyslogPartitionsStatement(FromDays(newFirst), FromDays(lastDay)));
    }
}

void KeepSyslogPartitions(DatabaseConnection& connection, const LocalTime& today,
                          const LocalTime& cutOffDay) {
    // cutOffDay serves as the first day, so a bare table is partitioned from the cut-off. The
    // partitions are then listed again to see what the preparation made.
    PrepareSyslogPartitions(connection, today, cutOffDay);
    const int cutOff = ToDays(cutOffDay);
    std::vector<std::string> expired;
    const std::vector<SyslogPartition> partitions = ListPartitions(connection);
    for (std::size_t i = 0; i + 1 < partitions.size(); ++i) {
        // The last entry, kLaterPartition, is never considered. A bound at or before cutOff means
        // the partition holds only older days. The day before cutOff has bound cutOff and is
        // dropped, while cutOff itself has bound cutOff + 1 and stays.
        if (partitions[i].below != 0 && partitions[i].below <= cutOff) {
            expired.push_back(partitions[i].name);
        }
    }
    if (!expired.empty()) {
        ChangeBriefly(connection, DropSyslogPartitionsStatement(expired));
    }
}

}  // namespace trevalon
