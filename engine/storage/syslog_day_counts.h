#pragma once

// Message counts per finished day, kept beside table syslog so that the history's charts and its
// row count read a few thousand counts instead of every row. Only the days listed as counted are
// trusted; every other day is read from syslog itself. A row stored later into a counted day
// takes its day off that list in the same transaction, and the day is counted again.

#include <string>
#include <string_view>
#include <vector>

#include "engine/database/database_client.h"
#include "foundation/clock.h"

namespace trevalon {

inline constexpr std::string_view kDayCountsTable = "syslog_day_counts";
inline constexpr std::string_view kCountedDaysTable = "syslog_counted_days";

// The days of a batch's rows that lie before today: their counts no longer hold once the batch
// is stored. Rows of today or later cost a comparison of their time's date.
class StaleCountedDays {
  public:
    // Today as the clock says now.
    StaleCountedDays();
    explicit StaleCountedDays(std::string today) : today_(std::move(today)) {}

    // `time` is a row's "yyyy-MM-dd HH:mm:ss"; anything else is no day and ignored.
    void Add(std::string_view time);
    bool Empty() const { return days_.empty(); }
    // "delete from syslog_counted_days where day in (...)" for the days added.
    std::string Statement() const;
    // Runs Statement, when there are days, first in the batch's transaction: it takes each day's
    // lock before any row is written. A database without the counts (an older one not yet
    // upgraded) has no days to reopen. Raises DatabaseError.
    void Reopen(DatabaseConnection& connection) const;

  private:
    std::string today_;
    std::vector<std::string> days_;
};

// StaleCountedDays::Reopen for the one row of `time`.
void ReopenCountedDay(DatabaseConnection& connection, std::string_view time);

// Counts the rows of `day` in one transaction: marks the day counted (first, so
// that a writer with a late row for it waits or is waited for), replaces its counts with the
// groups of its rows read under lock. Raises DatabaseError.
void CountSyslogDay(DatabaseConnection& connection, const LocalTime& day);

// Counts every day before `today` that has rows and is not counted yet; the number of days
// counted. Raises DatabaseError.
int CountFinishedDays(DatabaseConnection& connection, const LocalTime& today);

// The day before which days count as finished now: a few minutes after midnight yesterday is
// still open, so that a batch of its rows formed just before midnight is never missed.
LocalTime FinishedDaysEnd();

// After housekeeping removed the rows before `cutOffDay`'s midnight: forgets the counts and the
// counted days before it, in one transaction. The cut-off day itself is whole and stays counted.
// Raises DatabaseError.
void ForgetExpiredDayCounts(DatabaseConnection& connection, const LocalTime& cutOffDay);

// The counted days as TO_DAYS numbers in column "day", in order.
std::string CountedDaysStatement();

}  // namespace trevalon
