/*
 * Keeps per-day message totals of table syslog in two side tables: one lists the days whose totals
 * are whole, the other holds one total per day, source, facility and severity. CountFinishedDays
 * walks the days that have rows one index step at a time and has CountSyslogDay count each day not
 * yet listed. Writers use StaleCountedDays to take a past day off the list before storing rows for
 * it, so that day is counted again. ForgetExpiredDayCounts trims both tables after housekeeping.
 */
#include "engine/storage/syslog_day_counts.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <set>

#include <mariadb/mysqld_error.h>

#include "engine/database/store_transaction.h"
#include "engine/storage/syslog_partitions.h"

namespace trevalon {
namespace {

constexpr std::size_t kDateLength = 10;
// Rows a sender dates before this are never counted: their days stay read from syslog itself.
constexpr std::string_view kFirstCountedTime = "1000-01-01 00:00:00";
// How long after midnight the day before stays open for batches formed before midnight.
constexpr std::chrono::minutes kDayClosingMargin{10};

// "yyyy-MM-dd" in digits and dashes; a date the server would refuse is no day at all.
bool DateLike(std::string_view text) {
    if (text.size() < kDateLength) {
        return false;
    }
    for (std::size_t at = 0; at < kDateLength; ++at) {
        const bool dash = at == 4 || at == 7;
        // Positions 4 and 7 must be dashes and the other eight digits; only the shape is checked,
        // not the values.
        if (dash ? text[at] != '-' : std::isdigit(static_cast<unsigned char>(text[at])) == 0) {
            return false;
        }
    }
    return true;
}

std::string DayStart(const LocalTime& day) {
    return FormatDate(day) + " 00:00:00";
}

// The first day (TO_DAYS) at or after `from` that has rows before `end`; none for none. One
// step down the time index.
std::optional<int> NextDayWithRows(DatabaseConnection& connection, const std::string& from,
                                   const std::string& end) {
    const QueryResult next = connection.Query(
        "select to_days(min(syslog_datetime)) as day from syslog where syslog_datetime>=" +
        SqlQuoted(from) + " and syslog_datetime<" + SqlQuoted(end));
    // min() over no rows still yields one row with a NULL day, so an empty result and a NULL both
    // mean there is no further day.
    if (next.RowCount() == 0 || next.IsNull(0, "day")) {
        return std::nullopt;
    }
    return static_cast<int>(next.Integer(0, "day"));
}

}  // namespace

StaleCountedDays::StaleCountedDays() : today_(FormatDate(LocalNow())) {}

void StaleCountedDays::Add(std::string_view time) {
    if (!DateLike(time)) {
        return;
    }
    const std::string_view day = time.substr(0, kDateLength);
    // Plain string comparison orders these correctly because both sides are zero-padded
    // "yyyy-MM-dd". Today and later are never counted, so they need no reopening, and a day
    // already added is skipped.
    if (day >= today_ || std::find(days_.begin(), days_.end(), day) != days_.end()) {
        return;
    }
    days_.emplace_back(day);
}

std::string StaleCountedDays::Statement() const {
    std::string statement = "delete from " + std::string(kCountedDaysTable) + " where day in (";
    for (const std::string& day : days_) {
        // A comma goes before every day but the first.
        if (&day != &days_.front()) {
            statement += ',';
        }
        AppendSqlQuoted(statement, day);
    }
    statement += ')';
    return statement;
}

void StaleCountedDays::Reopen(DatabaseConnection& connection) const {
    if (days_.empty()) {
        return;
    }
    try {
        connection.Execute(Statement());
    } catch (const DatabaseError& error) {
        // Only a missing table is tolerated; any other server error goes on to the caller.
        if (error.ServerCode() != ER_NO_SUCH_TABLE) {
            throw;
        }
    }
}

void ReopenCountedDay(DatabaseConnection& connection, std::string_view time) {
    StaleCountedDays days;
    days.Add(time);
    days.Reopen(connection);
}

void CountSyslogDay(DatabaseConnection& connection, const LocalTime& day) {
    const std::string quoted = SqlQuoted(FormatDate(day));
    // The day's range is half-open, from its midnight to the next midnight: a row at 23:59:59
    // falls in it, and one at the next 00:00:00 does not.
    const std::string next = DayStart(FromDays(ToDays(day) + 1));
    StoreTransaction transaction(connection);
    // Counted again when already counted elsewhere: the counts are replaced either way.
    connection.Execute("insert ignore into " + std::string(kCountedDaysTable) + " (day) values (" +
                       quoted + ")");
    // The old counts are removed first, so a recount of a reopened day replaces its totals instead
    // of adding to them.
    connection.Execute("delete from " + std::string(kDayCountsTable) + " where day=" + quoted);
    connection.Execute("insert into " + std::string(kDayCountsTable) +
                       " (day,ip,facility,severity,total,first_time) select " + quoted +
                       ",ip,facility,severity,count(*),min(syslog_datetime) from syslog where "
                       "syslog_datetime>=" +
                       SqlQuoted(DayStart(day)) + " and syslog_datetime<" + SqlQuoted(next) +
                       " group by ip,facility,severity");
    transaction.Commit();
}

int CountFinishedDays(DatabaseConnection& connection, const LocalTime& today) {
    std::set<int> counted;
    const QueryResult days = connection.Query(CountedDaysStatement());
    for (std::size_t row = 0; row < days.RowCount(); ++row) {
        counted.insert(static_cast<int>(days.Integer(row, "day")));
    }
    const std::string end = DayStart(today);
    int made = 0;
    // Starting at kFirstCountedTime keeps rows dated before it out of the walk.
    std::string from(kFirstCountedTime);
    for (std::optional<int> day = NextDayWithRows(connection, from, end); day;
         day = NextDayWithRows(connection, from, end)) {
        if (!counted.contains(*day)) {
            CountSyslogDay(connection, FromDays(*day));
            ++made;
        }
        // The next search starts at the following day's midnight, so each day is visited once.
        from = DayStart(FromDays(*day + 1));
    }
    return made;
}

LocalTime FinishedDaysEnd() {
    // At 00:05 this is 23:55 of yesterday, so the end is yesterday's midnight and yesterday stays
    // unfinished; at 00:15 the end is today's midnight, and yesterday counts as finished.
    return ToLocalTime(EngineClock().Now() - kDayClosingMargin);
}

void ForgetExpiredDayCounts(DatabaseConnection& connection, const LocalTime& cutOffDay) {
    const std::string cut = SqlQuoted(FormatDate(cutOffDay));
    StoreTransaction transaction(connection);
    // Both deletes share one transaction, so a day is never left listed as counted without its
    // totals.
    connection.Execute("delete from " + std::string(kCountedDaysTable) + " where day<" + cut);
    connection.Execute("delete from " + std::string(kDayCountsTable) + " where day<" + cut);
    transaction.Commit();
}

std::string CountedDaysStatement() {
    // TO_DAYS numbers, so they compare directly with what NextDayWithRows returns.
    return "select to_days(day) as day from " + std::string(kCountedDaysTable) + " order by day";
}

}  // namespace trevalon
