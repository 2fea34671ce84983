#pragma once

// The syslog table in daily partitions: expiring a day drops its partition instead of deleting
// its rows one by one, and inserts never wait for the expiry.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database/database_client.h"
#include "foundation/clock.h"

namespace trevalon {

// Days are counted as the server's TO_DAYS counts them, so partition bounds read back from the
// server compare directly.
int ToDays(const LocalTime& day);
LocalTime FromDays(std::int64_t days);

// Partitions are made this many days ahead of today, so that a housekeeping run missed for a
// few days still finds today's partition in place.
inline constexpr int kSyslogPartitionDaysAhead = 7;
// The last day of the partitions made on `today`.
LocalTime LastPartitionDay(const LocalTime& today);
// The partition past the last day, for rows whose sender's clock runs ahead.
inline constexpr std::string_view kLaterPartition = "p_later";
// The most partitions the table is given, kLaterPartition included: each is a file of the
// server's, which refuses more than 8192. Days before the newest of them share the oldest
// partition, and their rows leave by the row deletion instead of a drop.
inline constexpr int kMostSyslogPartitions = 400;

// One range partition as the server lists it: rows before `below` (TO_DAYS), or, for the last,
// every later row (`below` 0).
struct SyslogPartition {
    std::string name;
    int below = 0;
};

// Lists the partitions of table syslog in order; an unpartitioned table has one row with a
// NULL name.
std::string ListSyslogPartitionsStatement();
// Puts the table into one partition per day from `firstDay` up to `lastDay` and kLaterPartition;
// the first day also holds every older row.
std::string PartitionSyslogStatement(const LocalTime& firstDay, const LocalTime& lastDay);
// Splits kLaterPartition into one partition per day from `firstDay` up to `lastDay` and itself.
std::string AddSyslogPartitionsStatement(const LocalTime& firstDay, const LocalTime& lastDay);
std::string DropSyslogPartitionsStatement(const std::vector<std::string>& names);

// Puts an unpartitioned table syslog into daily partitions from `firstDay` (once, with progress
// in the diagnostic log; inserts wait while its rows are copied), and makes the partitions up to
// kSyslogPartitionDaysAhead days after `today`, never more than kMostSyslogPartitions in all.
// Raises DatabaseError.
void PrepareSyslogPartitions(DatabaseConnection& connection, const LocalTime& today,
                             const LocalTime& firstDay);

// PrepareSyslogPartitions, then drops every partition that holds only days before `cutOffDay`.
// Rows before `cutOffDay` that remain (the oldest partition also takes older rows) are left to
// the row deletion that follows. A change that waits for a long history read gives up after a
// second and is left to the next run (a drop's rows to that deletion), so that the inserts queued
// behind it never wait longer. Raises DatabaseError.
void KeepSyslogPartitions(DatabaseConnection& connection, const LocalTime& today,
                          const LocalTime& cutOffDay);

}  // namespace trevalon
