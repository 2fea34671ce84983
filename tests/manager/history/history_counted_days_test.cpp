// The history's charts and count read from the counts of finished days give what they give read
// from every row: after counting, after late rows through the row writer, after a recount and
// after housekeeping removed the oldest day.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/rows/row_connection_caches.h"
#include "engine/rows/syslog_row_job.h"
#include "engine/storage/syslog_day_counts.h"
#include "engine/storage/syslog_partitions.h"
#include "manager/history/history_statements.h"
#include "tests/engine/database/storage_scratch_database.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using history_statements::ChartKind;
using history_statements::HistoryFilter;

// Sources with a double quote, a backslash, quote-and-comment text and letters outside ASCII, so
// the counted statements must quote each value as the plain statements do to find the same groups.
const std::vector<std::string> kHosts = {"10.0.0.1", "host\"quote", "back\\slash",
                                         "'; drop table syslog; --", "ünïcode"};
// Three facilities and three severities, rotated on steps other than the hosts' in StoreRows, so
// each day holds its own mix of groups.
const std::vector<std::string> kFacilities = {"Kernel", "Mail System", "Local Use Seven"};
const std::vector<std::string> kSeverities = {"Error", "Warning", "Debug"};

class HistoryCountedDaysTest : public ::testing::Test {
  protected:
    // installation_ is declared before database_, so it is built first and can be handed to the
    // scratch database.
    HistoryCountedDaysTest() : database_(installation_, "trevalon_test_counted") {}

    // Counts back from the day number of today_, so every day the test names is relative to the
    // one moment the fixture was made.
    LocalTime DayOf(int back) const { return FromDays(ToDays(today_) - back); }
    // "yyyy-MM-dd" of `back` days before today.
    std::string Day(int back) const { return FormatDate(DayOf(back)); }

    // Every row at a second of its own, so that no two groups begin at the same time; each of
    // the five days up to today from its first second to its last.
    void StoreRows() {
        std::string insert =
            "insert into syslog (syslog_datetime,ip,facility,severity,msg) values ";
        // Oldest day first, four days back down to today: 5 days of 40 rows, 200 rows in one
        // insert.
        for (int back = 4; back >= 0; --back) {
            for (int row = 0; row < 40; ++row) {
                // Rows 0..38 sit 2000 seconds apart, up to 76000 s (21:06:40); row 39 takes 86399
                // s, 23:59:59, the day's last second.
                const int second = row == 39 ? 86399 : row * 2000;
                LocalTime time = DayOf(back);
                time.hour = second / 3600;
                time.minute = second / 60 % 60;
                time.second = second % 60;
                // Only the very first tuple, day 4 row 0, goes without a leading comma.
                insert += back == 4 && row == 0 ? "(" : ",(";
                AppendSqlQuoted(insert, FormatDateTime(time));
                // Host, facility and severity rotate on different steps and shift with the day: on
                // day 4, row 0 gets host 4, facility 1 and severity 0, that is ünïcode, Mail
                // System, Error.
                for (const std::string* value : {&kHosts[(row * 3 + back) % kHosts.size()],
                                                 &kFacilities[(row + back) % kFacilities.size()],
                                                 &kSeverities[(row / 2) % kSeverities.size()]}) {
                    insert += ',';
                    AppendSqlQuoted(insert, *value);
                }
                insert += ",\"m\")";
            }
        }
        // One statement stores all 200 rows.
        database_.Execute(insert);
    }

    // A row stored as a receiver stores it, in the given way of the writer.
    void StoreLateRow(const std::string& time, RowConnectionMode mode) {
        // Always the second host, Kernel and Error, with the text late, at the given time.
        SyslogRecord record;
        record.timeStamp = time;
        record.source = kHosts[1];
        record.facilityName = "Kernel";
        record.severityName = "Error";
        record.content = "late";
        // The job is made and executed right here, through the client library in the
        // installation's folder and the fixture's caches, in the given connection mode.
        MakeSyslogRowJob(testing::LocalServer(database_.Name()),
                         installation_.DllFolder() + "libmariadb.so.3", caches_, record,
                         ContentEscaping::kService, mode)
            ->Execute();
    }

    // Each result row becomes first field=last column as an integer, so results of different
    // statements compare as plain string lists, order included.
    std::vector<std::string> Read(const std::string& statement) {
        const QueryResult result = database_.Connection().Query(statement);
        std::vector<std::string> rows;
        for (std::size_t row = 0; row < result.RowCount(); ++row) {
            rows.push_back(result.FirstField(row) + "=" +
                           std::to_string(result.Integer(row, result.Columns().back())));
        }
        return rows;
    }

    // The days listed by CountedDaysStatement, as ints from its day column; ExpectSameAsRows
    // passes them to every counted statement.
    history_statements::CountedDays Counted() {
        history_statements::CountedDays days;
        const QueryResult counted = database_.Connection().Query(CountedDaysStatement());
        for (std::size_t row = 0; row < counted.RowCount(); ++row) {
            days.push_back(static_cast<int>(counted.Integer(row, "day")));
        }
        return days;
    }

    // The charts and the count of every filter read both ways.
    void ExpectSameAsRows(const std::string& when) {
        // Read once per call, so every comparison below uses the same set of counted days.
        const history_statements::CountedDays counted = Counted();
        // With no counted days the counted statements equal the plain ones and prove nothing; this
        // ASSERT leaves only the helper.
        ASSERT_FALSE(counted.empty()) << when;
        // The unfiltered counted count must be another statement than the plain one, so the counts
        // table really takes part.
        EXPECT_NE(history_statements::CountedCountStatement({}, counted),
                  history_statements::CountStatement(""));
        // Fields are from time, to time, source, facility and severity. The filters cut days in
        // the middle, at their edges and whole, use the All entries that filter nothing, pick
        // single groups, and carry quoted text that must stay one value.
        const std::vector<HistoryFilter> filters = {
            {},
            {Day(3) + " 00:00:00", "", "", "", ""},
            {Day(4) + " 12:00:00", "", "", "All Facility", "All Severity"},
            {"", Day(2) + " 23:59:59", "", "", ""},
            {"", Day(2) + " 06:00:00", "", "", ""},
            {Day(2) + " 08:00:00", Day(2) + " 20:00:00", "", "", ""},
            {Day(2) + " 00:00:00", Day(2) + " 23:59:59", "", "", ""},
            {Day(3) + " 00:00:00", Day(0) + " 23:59:59", "", "", ""},
            {"", "", kHosts[1], "", ""},
            {"", "", kHosts[3], "", ""},
            {"", "", "", "Kernel", ""},
            {"", "", "", "", "Error"},
            {Day(4) + " 00:00:00", Day(1) + " 12:00:00", kHosts[2], "Kernel", "All Severity"},
            {"", Day(1) + " 23:59:59", "", "Mail System", "Warning"},
            {"x\" or \"1\"=\"1", "", "", "", ""},
            {Day(3) + " 00:00:00", "", "\" or 1=1 -- ", "Kernel\" or \"1\"=\"1", ""},
        };
        for (const HistoryFilter& filter : filters) {
            const std::string clause = history_statements::FilterClause(filter);
            for (const ChartKind kind :
                 {ChartKind::kHost, ChartKind::kFacility, ChartKind::kSeverity}) {
                // Offset 2 skips the first two groups, so the order of the groups must agree too,
                // not only their totals.
                for (const std::int64_t offset : {0, 2}) {
                    EXPECT_EQ(Read(history_statements::CountedChartStatement(kind, filter, counted,
                                                                             offset)),
                              Read(history_statements::ChartStatement(kind, clause, offset)))
                        << when << ":" << clause << " " << history_statements::ChartColumn(kind)
                        << " " << offset;
                }
            }
            EXPECT_EQ(Read(history_statements::CountedCountStatement(filter, counted)),
                      Read(history_statements::CountStatement(clause)))
                << when << ":" << clause;
        }
    }

    // One line per counted group with its first time, ordered on the key, so two snapshots compare
    // row by row.
    std::vector<std::string> Counts() {
        return Read("select concat(day, ip, facility, severity, first_time), total from " +
                    std::string(kDayCountsTable) + " order by day, ip, facility, severity");
    }

    testing::TempInstallation installation_;
    testing::SchemaScratchDatabase database_;
    RowConnectionCaches caches_;
    // Fixed at construction, so the named days stay the same if the test runs across midnight.
    const LocalTime today_ = LocalNow();
};

TEST_F(HistoryCountedDaysTest, CountsReadLikeTheRowsTheyCount) {
    DatabaseConnection& connection = database_.Connection();
    // Given today and the oldest day of the rows, before any row is stored.
    KeepSyslogPartitions(connection, today_, DayOf(4));
    StoreRows();
    // Without counted days the statements are the plain ones.
    EXPECT_EQ(history_statements::CountedChartStatement(ChartKind::kHost, {}, {}, 0),
              history_statements::ChartStatement(ChartKind::kHost, "", 0));

    // The four days before today are finished; today is not and stays uncounted.
    EXPECT_EQ(CountFinishedDays(connection, today_), 4);
    EXPECT_EQ(Counted().size(), 4u);
    ExpectSameAsRows("counted");
    const std::vector<std::string> counts = Counts();
    // Days already counted are not counted again.
    EXPECT_EQ(CountFinishedDays(connection, today_), 0);
    // Recounting one day gives the very same count rows, first times included.
    CountSyslogDay(connection, DayOf(2));
    EXPECT_EQ(Counts(), counts);

    // Late rows through the writer, alone and combined, reopen their days; today's does not.
    StoreLateRow(Day(2) + " 05:00:00", RowConnectionMode::kOwnConnection);
    StoreLateRow(Day(3) + " 23:59:58", RowConnectionMode::kCombinedInserts);
    StoreLateRow(Day(0) + " 01:00:00", RowConnectionMode::kCombinedInserts);
    // Late rows on days 2 and 3 drop those days from the counted set, leaving days 4 and 1;
    // today's late row changes nothing.
    EXPECT_EQ(Counted().size(), 2u);
    ExpectSameAsRows("late rows");
    // Only the two reopened days are counted again.
    EXPECT_EQ(CountFinishedDays(connection, today_), 2);
    // Each day has its 40 rows; days 3 and 2 gain one late row each, 41.
    EXPECT_EQ(
        Read("select day, sum(total) as total from " + std::string(kDayCountsTable) +
             " group by day order by day"),
        (std::vector<std::string>{Day(4) + "=40", Day(3) + "=41", Day(2) + "=41", Day(1) + "=40"}));
    ExpectSameAsRows("recounted");

    // Housekeeping removed the oldest day; the cut-off day after it stays counted.
    connection.Execute("delete from syslog where syslog_datetime<\"" + Day(3) + " 00:00:00\"");
    // Drops the counts of days before day 3, so days 3, 2 and 1 remain counted.
    ForgetExpiredDayCounts(connection, DayOf(3));
    EXPECT_EQ(Counted().size(), 3u);
    ExpectSameAsRows("expired");
}

}  // namespace
}  // namespace trevalon
