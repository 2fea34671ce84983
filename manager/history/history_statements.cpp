/*
 * Builds the history window's SQL text: FilterClause turns a filter into a where-clause, and the
 * page, chart and count builders append ordering and a limit to it. The counted variants split the
 * filter's time range into runs of whole days that have stored per-day totals and the times
 * outside them. The totals table answers the runs, the syslog rows answer the rest, and union all
 * joins the two for summing. When no run fits, or a bound cannot be parsed, they fall back to the
 * plain statements.
 */
#include "manager/history/history_statements.h"

#include <cctype>
#include <chrono>
#include <limits>
#include <optional>

#include "engine/database/database_client.h"
#include "engine/storage/syslog_day_counts.h"
#include "engine/storage/syslog_partitions.h"

namespace trevalon::history_statements {
namespace {

// `column`op"value" with the clause's word before it and a blank after it.
void AppendCondition(std::string& clause, std::string_view column, std::string_view op,
                     std::string_view value) {
    // The first condition opens the clause with where and later ones join with and; the trailing
    // blank keeps appended text apart, and AppendSqlQuoted quotes and escapes the value.
    clause += clause.empty() ? " where " : " and ";
    clause += column;
    clause += op;
    AppendSqlQuoted(clause, value);
    clause += ' ';
}

std::string Limit(std::int64_t offset) {
    // Offset first, then count: offset 2000 gives " limit 2000,1000", the third page.
    return " limit " + std::to_string(offset) + "," + std::to_string(kPageSize);
}

// A filter time's day, and whether it is that day's first or last second.
struct FilterTime {
    int day = 0;
    bool dayStart = false;
    bool dayEnd = false;
};

// "yyyy-MM-dd HH:mm:ss" of a real date and time; nothing for any other text.
std::optional<FilterTime> ParseFilterTime(std::string_view text) {
    // Each d stands for one digit and every other character must match exactly, so only
    // 19-character text can pass.
    constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) {
        return std::nullopt;
    }
    for (std::size_t at = 0; at < kShape.size(); ++at) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[at])) != 0;
        if (kShape[at] == 'd' ? !digit : text[at] != kShape[at]) {
            return std::nullopt;
        }
    }
    const auto number = [text](std::size_t at, std::size_t length) {
        int value = 0;
        for (const char digit : text.substr(at, length)) {
            value = value * 10 + (digit - '0');
        }
        return value;
    };
    const LocalTime time{number(0, 4),  number(5, 2),  number(8, 2),
                         number(11, 2), number(14, 2), number(17, 2)};
    const std::chrono::year_month_day date{std::chrono::year{time.year} /
                                           std::chrono::month{static_cast<unsigned>(time.month)} /
                                           std::chrono::day{static_cast<unsigned>(time.day)}};
    // year_month_day::ok rejects days past the month's end, such as month 2 day 30; years below
    // 1000 are refused as well.
    if (!date.ok() || time.year < 1000 || time.hour > 23 || time.minute > 59 || time.second > 59) {
        return std::nullopt;
    }
    // Second of the day: 00:00:00 gives 0, a day start, and 23:59:59 gives 86399, a day end.
    const int seconds = time.hour * 3600 + time.minute * 60 + time.second;
    return FilterTime{ToDays(time), seconds == 0, seconds == 86399};
}

// Consecutive counted days, first and last.
struct DayRun {
    int first = 0;
    int last = 0;
};

// The runs of counted days that lie wholly inside the filter's times; none when a filter time
// cannot be read as one.
std::vector<DayRun> CountedRuns(const HistoryFilter& filter, const CountedDays& counted) {
    int lowest = std::numeric_limits<int>::min();
    int highest = std::numeric_limits<int>::max();
    if (!filter.from.empty()) {
        const std::optional<FilterTime> from = ParseFilterTime(filter.from);
        if (!from) {
            return {};
        }
        // A from time after midnight leaves its own day partly outside the range, so counting
        // starts at the next day: day 100 at 08:00 gives lowest 101.
        lowest = from->dayStart ? from->day : from->day + 1;
    }
    if (!filter.to.empty()) {
        const std::optional<FilterTime> to = ParseFilterTime(filter.to);
        if (!to) {
            return {};
        }
        // Likewise a to time before the last second drops its own day: day 200 at 12:00 gives
        // highest 199.
        highest = to->dayEnd ? to->day : to->day - 1;
    }
    std::vector<DayRun> runs;
    for (const int day : counted) {
        if (day < lowest || day > highest) {
            continue;
        }
        // A day directly after the last run extends it, which needs counted in ascending order;
        // days 5, 6, 7, 9 give runs 5-7 and 9-9.
        if (!runs.empty() && runs.back().last + 1 == day) {
            runs.back().last = day;
        } else {
            runs.push_back({day, day});
        }
    }
    return runs;
}

std::string DayText(int day) {
    return FormatDate(FromDays(day));
}

std::string DayStart(int day) {
    return "\"" + DayText(day) + " 00:00:00\"";
}

// The filter's conditions on the counts of the runs' days.
std::string CountsClause(const HistoryFilter& filter, const std::vector<DayRun>& runs) {
    std::string clause = " where (";
    for (const DayRun& run : runs) {
        // Runs after the first join with or, all inside one parenthesis, so the and conditions
        // added later apply to every run.
        if (&run != &runs.front()) {
            clause += " or ";
        }
        clause += "day>=\"" + DayText(run.first) + "\" and day<=\"" + DayText(run.last) + "\"";
    }
    clause += ") ";
    // The counts table is matched by day, not time, so the time bounds are dropped; the runs
    // already lie inside them.
    HistoryFilter columns = filter;
    columns.from.clear();
    columns.to.clear();
    const std::string conditions = FilterClause(columns);
    if (!conditions.empty()) {
        // " where ..." continues the runs' condition as " and ...".
        clause += " and" + conditions.substr(std::string_view(" where").size());
    }
    return clause;
}

// The filter's clause, restricted to the times outside the runs' days.
std::string RowsClause(const HistoryFilter& filter, const std::vector<DayRun>& runs) {
    // Needs at least one run, since front and back are read, and callers pass only non-empty runs.
    // It keeps the whole filter and adds the gaps: before the first run, between runs, and from
    // the day after the last; runs 5-7 and 9-9 give before day 5, day 8, and day 10 on.
    std::string clause = FilterClause(filter);
    clause += clause.empty() ? " where (" : " and (";
    clause += "syslog_datetime<" + DayStart(runs.front().first);
    for (std::size_t run = 1; run < runs.size(); ++run) {
        clause += " or syslog_datetime>=" + DayStart(runs[run - 1].last + 1) +
                  " and syslog_datetime<" + DayStart(runs[run].first);
    }
    clause += " or syslog_datetime>=" + DayStart(runs.back().last + 1) + ") ";
    return clause;
}

}  // namespace

std::string FilterClause(const HistoryFilter& filter) {
    std::string clause;
    if (!filter.from.empty()) {
        AppendCondition(clause, "syslog_datetime", ">=", filter.from);
    }
    if (!filter.to.empty()) {
        AppendCondition(clause, "syslog_datetime", "<=", filter.to);
    }
    if (!filter.source.empty()) {
        AppendCondition(clause, "ip", "=", filter.source);
    }
    // The catch-all names the dialog lists first stand for no restriction.
    if (!filter.facility.empty() && filter.facility != kAllFacility) {
        AppendCondition(clause, "facility", "=", filter.facility);
    }
    if (!filter.severity.empty() && filter.severity != kAllSeverity) {
        AppendCondition(clause, "severity", "=", filter.severity);
    }
    return clause;
}

std::string_view ChartColumn(ChartKind kind) {
    switch (kind) {
        case ChartKind::kHost:
            return "ip";
        case ChartKind::kFacility:
            return "facility";
        case ChartKind::kSeverity:
            return "severity";
    }
    // Reached only for a value outside the three enumerators, falling back to the host column.
    return "ip";
}

std::string ChartStatement(ChartKind kind, std::string_view clause, std::int64_t offset) {
    const std::string column(ChartColumn(kind));
    return "select " + column + ", count(*) as total from syslog " + std::string(clause) +
           " group by " + column + " order by min(syslog_datetime) desc" + Limit(offset);
}

std::string PageStatement(std::string_view clause, std::int64_t offset) {
    return "select * from syslog " + std::string(clause) + " order by syslog_datetime desc" +
           Limit(offset);
}

std::string PageTimeStatement(std::string_view clause, std::int64_t position, bool fromNewest) {
    // Reads one time at the position counted from the chosen end; limit position,1 returns one
    // row, or none past the end.
    return "select syslog_datetime from syslog " + std::string(clause) +
           " order by syslog_datetime " + (fromNewest ? "desc" : "asc") + " limit " +
           std::to_string(position) + ",1";
}

std::string CountNewerStatement(std::string_view clause, std::string_view time) {
    std::string newer(clause);
    // AppendCondition opens with where or and as needed, so an empty filter clause still gives a
    // valid statement.
    AppendCondition(newer, "syslog_datetime", ">", time);
    return "select count(*) as total from syslog" + newer;
}

std::string CountNotNewerStatement(std::string_view clause, std::string_view time) {
    std::string older(clause);
    AppendCondition(older, "syslog_datetime", "<=", time);
    return "select count(*) as total from syslog" + older;
}

std::string PageFromTimeStatement(std::string_view clause, std::string_view time,
                                  std::int64_t skipped) {
    std::string from(clause);
    AppendCondition(from, "syslog_datetime", "<=", time);
    return "select * from syslog " + from + " order by syslog_datetime desc" + Limit(skipped);
}

std::string CountStatement(std::string_view clause) {
    return "select count(*) as totalRecord from syslog" + std::string(clause);
}

std::string CountedChartStatement(ChartKind kind, const HistoryFilter& filter,
                                  const CountedDays& counted, std::int64_t offset) {
    const std::vector<DayRun> runs = CountedRuns(filter, counted);
    if (runs.empty()) {
        return ChartStatement(kind, FilterClause(filter), offset);
    }
    const std::string column(ChartColumn(kind));
    // Per group, the inner part gives the day totals with their earliest first_time and the row
    // counts with their earliest time outside the runs; the outer select sums both per group and
    // orders by the earlier of the two, matching ChartStatement.
    return "select " + column + ", sum(total) as total from (select " + column +
           ", sum(total) as total, min(first_time) as first_time from " +
           std::string(kDayCountsTable) + CountsClause(filter, runs) + " group by " + column +
           " union all select " + column +
           ", count(*) as total, min(syslog_datetime) as first_time from syslog" +
           RowsClause(filter, runs) + " group by " + column + ") as counted group by " + column +
           " order by min(first_time) desc" + Limit(offset);
}

std::string CountedCountStatement(const HistoryFilter& filter, const CountedDays& counted) {
    const std::vector<DayRun> runs = CountedRuns(filter, counted);
    if (runs.empty()) {
        return CountStatement(FilterClause(filter));
    }
    // Adds the runs' day totals to the row count of the other times; each inner select yields one
    // row.
    return "select sum(total) as totalRecord from (select sum(total) as total from " +
           std::string(kDayCountsTable) + CountsClause(filter, runs) +
           " union all select count(*) as total from syslog" + RowsClause(filter, runs) +
           ") as counted";
}

}  // namespace trevalon::history_statements
