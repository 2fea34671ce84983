/*
 * Tests the syslog housekeeping: the date arithmetic and the SQL text it builds, and, on a scratch
 * database, which log files and syslog rows a run deletes. It also checks how a run splits the
 * syslog table into daily partitions and counts finished days, and how the background housekeeper
 * starts, refuses a second start and stops. The fixture fixes the clock at 2009-03-14 08:00:04 and
 * seeds files and rows around March 7, so a seven-day retention falls exactly on that day. The
 * last test compares the partitioned table with an unpartitioned copy that only gets the row
 * deletion.
 */
#include "engine/storage/house_keeping.h"

#include "engine/storage/house_keeper.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/syslog_partitions.h"
#include "foundation/engine_settings.h"
#include "tests/engine/database/storage_scratch_database.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

namespace fs = std::filesystem;
using testing::FixedClock;
using testing::SchemaScratchDatabase;
using testing::TempInstallation;
using testing::WriteWholeFile;

constexpr LocalTime kMorning{2009, 3, 14, 8, 0, 4};

std::string Date(const LocalTime& day) {
    return FormatDate(day);
}

TEST(HouseKeeping, DaysBeforeFollowsTheCalendar) {
    EXPECT_EQ(Date(DaysBefore({2009, 3, 14}, 7)), "2009-03-07");
    // These cases cross into a non-leap February, then a leap-year one, then a year boundary.
    EXPECT_EQ(Date(DaysBefore({2009, 3, 1}, 1)), "2009-02-28");
    EXPECT_EQ(Date(DaysBefore({2008, 3, 1}, 1)), "2008-02-29");
    EXPECT_EQ(Date(DaysBefore({2009, 1, 3}, 7)), "2008-12-27");
    // The 365 days span the 28-day February of 2009, so the result lands on the same date a year
    // earlier; the time of day does not appear in the date.
    EXPECT_EQ(Date(DaysBefore({2009, 3, 30, 2, 30, 0}, 365)), "2008-03-30");
}

TEST(HouseKeeping, RowDeletionStatementText) {
    // The cut-off moment is cut back to midnight, so every row of the cut-off day itself is kept.
    EXPECT_EQ(DeleteOldSyslogRowsStatement({2009, 3, 7, 8, 0, 4}),
              "delete from syslog where syslog_datetime<\"2009-03-07 00:00:00\"");
}

TEST(HouseKeeping, PartitionStatementsTextForText) {
    // One partition per day, from the first date to the last inclusive, each bounded by the next
    // day's TO_DAYS, with p_later taking every later row. Adding partitions splits p_later again,
    // here across a year boundary.
    const struct {
        std::string statement;
        std::string text;
    } cases[] = {
        {ListSyslogPartitionsStatement(),
         "select partition_name as name, partition_description as below from "
         "information_schema.partitions where table_schema=database() and table_name=\"syslog\" "
         "order by partition_ordinal_position"},
        {PartitionSyslogStatement({2009, 2, 27}, {2009, 3, 1}),
         "ALTER TABLE syslog PARTITION BY RANGE (TO_DAYS(syslog_datetime)) (PARTITION p20090227 "
         "VALUES LESS THAN (TO_DAYS(\"2009-02-28\")),PARTITION p20090228 VALUES LESS THAN "
         "(TO_DAYS(\"2009-03-01\")),PARTITION p20090301 VALUES LESS THAN "
         "(TO_DAYS(\"2009-03-02\")),PARTITION p_later VALUES LESS THAN MAXVALUE)"},
        {AddSyslogPartitionsStatement({2008, 12, 31}, {2009, 1, 1}),
         "ALTER TABLE syslog REORGANIZE PARTITION p_later INTO (PARTITION p20081231 VALUES LESS "
         "THAN (TO_DAYS(\"2009-01-01\")),PARTITION p20090101 VALUES LESS THAN "
         "(TO_DAYS(\"2009-01-02\")),PARTITION p_later VALUES LESS THAN MAXVALUE)"},
        {DropSyslogPartitionsStatement({"p20090306", "p20090307"}),
         "ALTER TABLE syslog DROP PARTITION p20090306,p20090307"},
    };
    for (const auto& [statement, text] : cases) {
        EXPECT_EQ(statement, text);
    }
    // March 14 plus 18 days is March 32, that is April 1, which checks FromDays against ToDays.
    EXPECT_EQ(ToDays({2009, 3, 14}), 733845);
    EXPECT_EQ(FormatDate(FromDays(733845 + 18)), "2009-04-01");
}

// Seeds files for March 6, 7, 8, 11 and 14, and rows early in the month, just before, at and just
// after the start of March 7, and on today's morning.
class HouseKeepingDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* day :
             {"2009-03-06", "2009-03-07", "2009-03-08", "2009-03-11", "2009-03-14"}) {
            WriteWholeFile(Log("system_" + std::string(day) + ".log"), "diagnostic\r\n");
            WriteWholeFile(Log("syslog_" + std::string(day) + ".log"), "message\r\n");
        }
        for (const char* time :
             {"2009-03-01 12:00:00", "2009-03-06 23:59:59", "2009-03-07 00:00:00",
              "2009-03-07 00:00:01", "2009-03-14 08:00:00"}) {
            database_.Execute(
                "insert into syslog (syslog_datetime,ip,facility,severity,msg) values (\"" +
                std::string(time) + "\",\"10.0.0.1\",\"Kernel\",\"Notice\",\"m\")");
        }
    }

    std::string Log(const std::string& name) const { return installation_.LogFolder() + name; }

    std::vector<std::string> RemainingRows() {
        const QueryResult rows = database_.Connection().Query(
            "select syslog_datetime from syslog order by syslog_datetime");
        std::vector<std::string> times;
        for (std::size_t i = 0; i < rows.RowCount(); ++i) {
            times.push_back(rows.Text(i, "syslog_datetime"));
        }
        return times;
    }

    TempInstallation installation_;
    // Declared after installation_ because it is built from it; members are initialised in
    // declaration order.
    SchemaScratchDatabase database_{installation_, "trevalon_test_housekeep"};
    // Every test starts at this morning; the partitioned test moves the clock day by day.
    FixedClock clock_{kMorning};
};

TEST_F(HouseKeepingDatabase, DeletesOnlyTheFilesOfTheCutOffDayAndTheOlderRows) {
    EngineSettings settings = installation_.Settings();
    settings.SystemLog.HouseKeepDay = 7;
    settings.FileBackup.HouseKeepDay = 3;
    settings.DbBackup.HouseKeepDay = 7;
    // Old files are removed whether or not storage is enabled.
    settings.FileBackup.Enable = false;
    settings.DbBackup.Enable = false;

    HouseKeep(database_.Connection(), settings);

    // Only the file dated exactly on the cut-off day goes: 7 days before March 14 is March 7, and
    // 3 days before is March 11. system_2009-03-06 is older but stays.
    EXPECT_FALSE(fs::exists(Log("system_2009-03-07.log")));
    EXPECT_FALSE(fs::exists(Log("syslog_2009-03-11.log")));
    for (const char* kept :
         {"system_2009-03-06.log", "system_2009-03-08.log", "system_2009-03-11.log",
          "system_2009-03-14.log", "syslog_2009-03-06.log", "syslog_2009-03-07.log",
          "syslog_2009-03-08.log", "syslog_2009-03-14.log"}) {
        EXPECT_TRUE(fs::exists(Log(kept))) << kept;
    }
    // Rows from before March 7 00:00:00 are gone, and the one at 00:00:00 itself stays.
    EXPECT_EQ(RemainingRows(),
              (std::vector<std::string>{"2009-03-07 00:00:00", "2009-03-07 00:00:01",
                                        "2009-03-14 08:00:00"}));
    // The cut-off day, whole, is counted; today never is.
    EXPECT_EQ(
        database_.Connection().Query("select day, total from syslog_day_counts").Text(0, "day"),
        "2009-03-07");
    EXPECT_EQ(database_.Count("syslog_counted_days"), 1);

    // The next hourly run finds nothing more to do.
    HouseKeep(database_.Connection(), settings);
    EXPECT_EQ(database_.Count("syslog"), 3);
}

// The housekeeper returns while its deletion waits for a table another session holds and takes
// no second run meanwhile; the program's end cuts the waiting run short without an error, and the
// next run deletes the old rows.
TEST_F(HouseKeepingDatabase, TheHouseKeeperDeletesOnAThreadOfItsOwnAndEndsWithTheProgram) {
    DatabaseConnection holder;
    holder.Connect(testing::LocalServer(database_.Name()));
    // A write lock held by another session makes the housekeeper's deletion wait on the table.
    holder.Execute("lock tables syslog write");
    HouseKeeper keeper;
    ASSERT_TRUE(keeper.Start(installation_.Settings(), testing::LocalServer(database_.Name())));
    EXPECT_TRUE(keeper.Running());
    // A second Start while the first run is still waiting is refused.
    EXPECT_FALSE(keeper.Start(installation_.Settings(), testing::LocalServer(database_.Name())));
    keeper.Stop();
    EXPECT_FALSE(keeper.Running());
    holder.Execute("unlock tables");
    // Stop ended the waiting run before it deleted anything, so all five rows remain once the lock
    // is released.
    EXPECT_EQ(database_.Count("syslog"), 5);
    EXPECT_EQ(testing::DiagnosticLogText(installation_).find("[ERROR]"), std::string::npos);

    // With the lock gone, a new run can finish; the loop waits up to 30 s for it to stop running
    // by itself.
    ASSERT_TRUE(keeper.Start(installation_.Settings(), testing::LocalServer(database_.Name())));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (keeper.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(database_.Count("syslog"), 3);
}

// At start-up the housekeeper puts the table into partitions and deletes nothing.
TEST_F(HouseKeepingDatabase, TheStartUpRunMakesPartitionsAndKeepsEveryRow) {
    const std::vector<std::string> before = RemainingRows();
    HouseKeeper keeper;
    ASSERT_TRUE(
        keeper.StartPreparing(installation_.Settings(), testing::LocalServer(database_.Name())));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (keeper.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Sixteen partitions is the count the partitioned test below expects for this same morning:
    // fifteen daily ones plus p_later.
    EXPECT_EQ(database_.Connection().Query(ListSyslogPartitionsStatement()).RowCount(), 16u);
    EXPECT_EQ(RemainingRows(), before);
    EXPECT_TRUE(fs::exists(Log("system_2009-03-07.log")));
    EXPECT_NE(testing::DiagnosticLogText(installation_)
                  .find("Table syslog: 5 rows in daily partitions after "),
              std::string::npos);
    // Three finished days hold rows: March 1, 6 and 7. Today's rows are not counted.
    EXPECT_NE(testing::DiagnosticLogText(installation_)
                  .find("Table syslog: messages of 3 finished days counted for the history charts"),
              std::string::npos);
}

TEST_F(HouseKeepingDatabase, HouseKeepDayBelowOneNeverReachesTodayOrTheWholeTable) {
    EngineSettings settings = installation_.Settings();
    settings.SystemLog.HouseKeepDay = 0;
    settings.FileBackup.HouseKeepDay = 0;
    // Three rows remain below, as a seven-day cut-off leaves, so neither zero nor a negative count
    // reaches today's rows or empties the table.
    settings.DbBackup.HouseKeepDay = -30;

    HouseKeep(database_.Connection(), settings);

    EXPECT_TRUE(fs::exists(Log("system_2009-03-14.log")));
    EXPECT_TRUE(fs::exists(Log("syslog_2009-03-14.log")));
    EXPECT_FALSE(fs::exists(Log("syslog_2009-03-07.log")));  // the default of 7 days applies
    EXPECT_EQ(database_.Count("syslog"), 3);
}

// Retentions beyond ten years that bypassed loading keep every file and row, and the table gets
// no more partitions than the server allows.
TEST_F(HouseKeepingDatabase, HugeHouseKeepDaysKeepEveryRowWithinThePartitionLimit) {
    // The largest int and a count just over ten years run one after the other on the same fixture,
    // and each must keep every file and row.
    for (const int days : {std::numeric_limits<int>::max(), 10000}) {
        EngineSettings settings = installation_.Settings();
        settings.SystemLog.HouseKeepDay = days;
        settings.FileBackup.HouseKeepDay = days;
        settings.DbBackup.HouseKeepDay = days;
        ASSERT_NO_THROW(HouseKeep(database_.Connection(), settings)) << days;
        EXPECT_TRUE(fs::exists(Log("system_2009-03-06.log")));
        EXPECT_TRUE(fs::exists(Log("syslog_2009-03-14.log")));
        EXPECT_EQ(database_.Count("syslog"), 5) << days;
        // kMostSyslogPartitions caps the partition count however far back the retention reaches.
        EXPECT_EQ(database_.Connection().Query(ListSyslogPartitionsStatement()).RowCount(),
                  static_cast<std::size_t>(kMostSyslogPartitions));
    }
}

TEST_F(HouseKeepingDatabase, RowDeletionErrorReachesTheCallerAfterTheFiles) {
    // With the connection gone the row deletion fails, but the checks below show that the cut-off
    // day's files were already deleted by then.
    database_.Connection().Disconnect();
    EXPECT_THROW(HouseKeep(database_.Connection(), installation_.Settings()), DatabaseError);
    EXPECT_FALSE(fs::exists(Log("system_2009-03-07.log")));
    EXPECT_FALSE(fs::exists(Log("syslog_2009-03-07.log")));
}

TEST_F(HouseKeepingDatabase, MissingOrUndeletableFilesAreIgnored) {
    fs::remove(Log("system_2009-03-07.log"));
    // A non-empty folder under the file's name cannot be deleted.
    fs::remove(Log("syslog_2009-03-07.log"));
    fs::create_directories(Log("syslog_2009-03-07.log/inside"));
    EXPECT_NO_THROW(HouseKeep(database_.Connection(), installation_.Settings()));
    EXPECT_TRUE(fs::exists(Log("syslog_2009-03-07.log/inside")));
    // The rows are still deleted although one file could not be.
    EXPECT_EQ(database_.Count("syslog"), 3);
}

// Day after day, housekeeping keeps the table in daily partitions and leaves exactly the rows that
// the deletion alone leaves in a table without partitions, hostile texts included; a partition
// whose drop waits for a long read is left for later and its rows deleted meanwhile.
TEST_F(HouseKeepingDatabase, PartitionsGiveWhatTheDeletionAloneGives) {
    // plain has the same schema but is never housekept; it only gets the row deletion, which gives
    // the expected rows.
    testing::SchemaScratchDatabase plain{installation_, "trevalon_test_housekeep_plain"};
    // Quotes, backslashes and an SQL-like tail must be kept as plain text, and the dates far ahead
    // of and behind the clock test the ends of the partition range.
    const std::string hostile =
        "values (\"2009-03-08 10:00:00\",\"a\\\"b\\\\\",\"Kernel\",\"Notice\",\"x\\\"); drop "
        "table syslog; --\"), (\"2009-03-30 00:00:00\",\"ahead\",\"Kernel\",\"Notice\",\"clock "
        "ahead\"), (\"1999-01-01 00:00:00\",\"behind\",\"Kernel\",\"Notice\",\"clock behind\")";
    // Copies the fixture's five rows across databases so both tables start equal.
    plain.Execute("insert into syslog select * from " + database_.Name() + ".syslog");
    for (DatabaseConnection* table : {&database_.Connection(), &plain.Connection()}) {
        table->Execute("insert into syslog (syslog_datetime,ip,facility,severity,msg) " + hostile);
        // seq_1_to_300 yields 1 to 300, giving hourly rows from March 5 01:00 to March 17 12:00
        // that span several partitions.
        table->Execute(
            "insert into syslog select '2009-03-05' + interval seq hour, 'h', 'NTP', "
            "'Debug', concat('m', seq) from seq_1_to_300");
    }
    const auto rows = [](DatabaseConnection& table) {
        const QueryResult result = table.Query(
            "select concat_ws('|', syslog_datetime, ip, facility, severity, msg) as r from "
            "syslog order by 1");
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < result.RowCount(); ++i) {
            texts.push_back(result.Text(i, "r"));
        }
        return texts;
    };
    // Prints the first partition, the second-to-last partition and the total; the last one listed,
    // which the statements above name p_later, is skipped.
    const auto partitions = [this] {
        const QueryResult result = database_.Connection().Query(ListSyslogPartitionsStatement());
        return result.Text(0, "name") + ".." + result.Text(result.RowCount() - 2, "name") + " " +
               std::to_string(result.RowCount());
    };
    // On March 14 the daily range runs from the cut-off, March 7, to March 21, seven days ahead:
    // 15 days plus p_later gives 16.
    const struct {
        LocalTime today;
        std::string partitions;
    } days[] = {
        {{2009, 3, 14, 8}, "p20090307..p20090321 16"},
        {{2009, 3, 14, 9}, "p20090307..p20090321 16"},
        {{2009, 3, 16, 0}, "p20090309..p20090323 16"},
        // After three weeks without housekeeping the days between are made and dropped again.
        {{2009, 4, 6, 23}, "p20090330..p20090413 16"},
    };
    EngineSettings settings = installation_.Settings();
    settings.DbBackup.HouseKeepDay = 7;
    for (const auto& [today, made] : days) {
        clock_.Set(today);
        HouseKeep(database_.Connection(), settings);
        // The unpartitioned copy gets the same seven-day cut-off as the settings give.
        plain.Execute(DeleteOldSyslogRowsStatement(DaysBefore(today, 7)));
        EXPECT_EQ(partitions(), made) << FormatDateTime(today);
        EXPECT_EQ(rows(database_.Connection()), rows(plain.Connection())) << FormatDateTime(today);
    }
    // Only the row at 2009-03-30 00:00:00 is at or after the last cut-off of March 30; the hourly
    // rows ended on March 17.
    EXPECT_EQ(rows(database_.Connection()).size(), 1u);

    DatabaseConnection reader;
    reader.Connect(testing::LocalServer(database_.Name()));
    // An open transaction that has read syslog makes the next run's partition drop wait.
    reader.Execute("begin");
    reader.Query("select count(*) as total from syslog");
    for (DatabaseConnection* table : {&database_.Connection(), &plain.Connection()}) {
        // 48 hourly rows from April 7 01:00 to April 9 00:00, so the April 8 cut-off below removes
        // some and keeps others.
        table->Execute(
            "insert into syslog select '2009-04-07' + interval seq hour, 'h', 'NTP', "
            "'Debug', 'm' from seq_1_to_48");
    }
    clock_.Set({2009, 4, 15});
    HouseKeep(database_.Connection(), settings);
    plain.Execute(DeleteOldSyslogRowsStatement({2009, 4, 8}));
    // The partitions are unchanged because the drop could not proceed, yet the rows match the
    // plain copy, so the deletion ran anyway.
    EXPECT_EQ(partitions(), "p20090330..p20090413 16");
    EXPECT_EQ(rows(database_.Connection()), rows(plain.Connection()));
    reader.Execute("commit");
    // Once the reader commits, the next run drops the old partitions, and the range starts at the
    // April 8 cut-off.
    HouseKeep(database_.Connection(), settings);
    EXPECT_EQ(partitions(), "p20090408..p20090422 16");
    EXPECT_EQ(rows(database_.Connection()), rows(plain.Connection()));
}

}  // namespace
}  // namespace trevalon
