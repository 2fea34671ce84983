/*
 * Runs SharedDatabase's start-up bootstrap against a live test server and checks two things: the
 * exact statements the module sends, captured through SetStatementObserver, and the resulting
 * server state, read through a separate admin connection. Bootstrap mimics one program start. It
 * tries to connect to the named database and create the missing tables, and otherwise connects
 * again and creates the database together with its tables. The cases cover a fresh server, a
 * second start that sends only checks, older layouts that gain columns and indexes while keeping
 * their rows, connection and statement failures with their log lines and end requests, name
 * validation, and the cluster node column.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/configuration/configuration_schema.h"
#include "engine/configuration/shared_database.h"
#include "engine/storage/syslog_partitions.h"
#include "foundation/engine_settings.h"
#include "foundation/program_end.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::DiagnosticLogText;
using testing::ScratchDatabase;
using testing::TempInstallation;
using testing::TestDatabaseName;

// Each test gets its own installation, published settings and scratch database. The database does
// not exist after SetUp: tests that need it issue CREATE DATABASE themselves, and the empty-server
// test expects Bootstrap to create it.
class SharedDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here, raised when no server is available, stops SetUp, and gtest then
        // skips the test body.
        ASSERT_NO_FATAL_FAILURE(testing::RequireServer(installation_));
        database_ = std::make_unique<ScratchDatabase>(TestDatabaseName("bootstrap"), false);
    }

    // Runs the start-up bootstrap and returns every statement text the module sent.
    std::vector<std::string> Bootstrap() {
        // A new module per call, so every call acts as a separate program start against whatever
        // the previous one left behind.
        SharedDatabase module(settings_, database_->Name());
        std::vector<std::string> statements;
        // Each statement text is copied into a std::string in the order the module sends it; the
        // comparisons below depend on that order.
        module.SetStatementObserver(
            [&statements](std::string_view text) { statements.emplace_back(text); });
        // The first attempt fails when the database is missing; in that case the second attempt,
        // with true, is what allows CreateDatabase to run. The empty-server expectations start
        // with the create database statement, which follows this path.
        if (module.ConnectDatabase(false)) {
            module.CreateMissingTables();
        } else if (module.ConnectDatabase(true)) {
            module.CreateDatabase();
        }
        return statements;
    }

    // Runs through the scratch database's admin connection, independent of any module, so checks
    // see the server state rather than the module's view.
    QueryResult AdminQuery(const std::string& statement) {
        return database_->Admin().Query(statement);
    }

    void AdminExecute(const std::string& statement) { database_->Admin().Execute(statement); }

    // Reads information_schema, which reports lowercase type names such as "mediumtext" and "int".
    // The table and column names are pasted between double quotes as given, so only plain names
    // from the tests belong here.
    std::string ColumnType(const std::string& table, const std::string& column) {
        return AdminQuery(
                   "SELECT DATA_TYPE AS type FROM information_schema.COLUMNS WHERE "
                   "TABLE_SCHEMA = \"" +
                   database_->Name() + "\" AND TABLE_NAME = \"" + table +
                   "\" AND COLUMN_NAME = \"" + column + "\"")
            .Text(0, "type");
    }

    std::int64_t RowCount(const std::string& table) {
        return AdminQuery("SELECT count(*) as numOfRecord FROM " + database_->Name() + "." + table)
            .Integer(0, "numOfRecord");
    }

    // What every start runs, the last two only on a syslog table that is not in partitions.
    std::vector<std::string> ChecksOnly(bool unpartitioned = false) const {
        // One "show tables" check per schema table (22 at present), followed by the fixed sequence
        // of describe, index and partition queries that every start sends even when nothing needs
        // changing.
        std::vector<std::string> checks(SchemaTables(database_->Name()).size(),
                                        std::string(kShowTablesStatement));
        checks.push_back("desc " + database_->Name() + ".syslog");
        checks.push_back("desc " + database_->Name() + ".filtering");
        checks.push_back("desc " + database_->Name() + ".alarm_method");
        checks.push_back("desc " + database_->Name() + ".contact_person");
        checks.push_back("desc " + database_->Name() + ".filtering");
        checks.push_back("desc " + database_->Name() + ".incident");
        checks.push_back("show index from " + database_->Name() + ".syslog");
        checks.push_back("desc " + database_->Name() + ".filtering");
        checks.push_back("desc " + database_->Name() + ".filtering");
        checks.push_back("desc " + database_->Name() + ".incident");
        checks.push_back(ListSyslogPartitionsStatement());
        if (unpartitioned) {
            // The row probe appears only when syslog was left unpartitioned; the empty-server test
            // shows that on a new empty table it is followed by the partitioning statement
            // instead.
            checks.push_back("select 1 from syslog limit 1");
        }
        return checks;
    }

    // Members are initialised in declaration order, so installation_ must stay above settings_,
    // which is built from installation_.Settings().
    TempInstallation installation_;
    PublishedSettings settings_{installation_.Settings()};
    // Held through a pointer so the database is only constructed in SetUp, after RequireServer has
    // confirmed a server.
    std::unique_ptr<ScratchDatabase> database_;
};

// The clock is fixed at 2026-12-13, and the expected partition range runs from 2026-12-06 to
// 2026-12-20: seven days either side of that day.
TEST_F(SharedDatabaseTest, EmptyServerGetsDatabaseTablesIndexesAndSchedule) {
    const testing::FixedClock clock({2026, 12, 13, 10});
    const std::vector<std::string> statements = Bootstrap();
    // No statement failed; a failed statement would have requested the program end.
    EXPECT_FALSE(ProgramEndRequested());

    // Every statement, in order: the database, then per table the check and its statements.
    std::vector<std::string> expected = {CreateDatabaseStatement(database_->Name())};
    // For a new database, every table check is followed by all of that table's statements,
    // including indexes and the 24 schedule inserts.
    for (const TableSchema& table : SchemaTables(database_->Name())) {
        expected.emplace_back(kShowTablesStatement);
        expected.insert(expected.end(), table.statements.begin(), table.statements.end());
    }
    expected.push_back("desc " + database_->Name() + ".syslog");
    expected.push_back("desc " + database_->Name() + ".filtering");
    expected.push_back("desc " + database_->Name() + ".alarm_method");
    expected.push_back("desc " + database_->Name() + ".contact_person");
    expected.push_back("desc " + database_->Name() + ".filtering");
    expected.push_back("desc " + database_->Name() + ".incident");
    expected.push_back("show index from " + database_->Name() + ".syslog");
    expected.push_back("desc " + database_->Name() + ".filtering");
    expected.push_back("desc " + database_->Name() + ".filtering");
    expected.push_back("desc " + database_->Name() + ".incident");
    expected.push_back(ListSyslogPartitionsStatement());
    // On the new, empty syslog table the probe is followed by partitioning; tests whose syslog
    // holds rows see no partitioning statement after it.
    expected.push_back("select 1 from syslog limit 1");
    expected.push_back(PartitionSyslogStatement({2026, 12, 6}, {2026, 12, 20}));
    EXPECT_EQ(statements, expected);

    // Every one of the 22 schema tables must exist on the server afterwards.
    std::set<std::string> tables;
    const QueryResult shown = AdminQuery("show tables from " + database_->Name());
    for (std::size_t row = 0; row < shown.RowCount(); ++row) {
        tables.insert(shown.FirstField(row));
    }
    EXPECT_EQ(tables, (std::set<std::string>{"alarm_method",
                                             "alarm_method_extra_fields",
                                             "contact_group",
                                             "contact_person",
                                             "contact_person_group",
                                             "escalation_policy",
                                             "escalation_step",
                                             "filtering",
                                             "filtering_contact",
                                             "incident",
                                             "incident_history",
                                             "maintenance_window",
                                             "rotation",
                                             "rotation_override",
                                             "scheduling",
                                             "self_alarm",
                                             "self_alarm_paging",
                                             "source_last_seen",
                                             "syslog",
                                             "syslog_batch",
                                             "syslog_counted_days",
                                             "syslog_day_counts"}));

    // Maps each non-primary index to its table. The expected 15 entries also cover tables whose
    // statements the schema text tests do not spell out, such as escalation_step and
    // incident_history.
    std::map<std::string, std::string> indexes;
    const QueryResult statistics = AdminQuery(
        "SELECT DISTINCT INDEX_NAME AS name, TABLE_NAME AS tab FROM information_schema.STATISTICS "
        "WHERE TABLE_SCHEMA = \"" +
        database_->Name() + "\" AND INDEX_NAME <> \"PRIMARY\"");
    for (std::size_t row = 0; row < statistics.RowCount(); ++row) {
        indexes[statistics.Text(row, "name")] = statistics.Text(row, "tab");
    }
    EXPECT_EQ(indexes, (std::map<std::string, std::string>{
                           {"idx_contact_person_group_pid", "contact_person_group"},
                           {"idx_contact_person_group_gid", "contact_person_group"},
                           {"idx_scheduling_time", "scheduling"},
                           {"idx_syslog_datetime", "syslog"},
                           {"idx_syslog_ip", "syslog"},
                           {"idx_syslog_facility", "syslog"},
                           {"idx_syslog_severity", "syslog"},
                           {"idx_filtering_ip", "filtering"},
                           {"idx_filtering_contact_fid", "filtering_contact"},
                           {"idx_filtering_contact_pid", "filtering_contact"},
                           {"idx_incident_state", "incident"},
                           {"idx_incident_changed", "incident"},
                           {"idx_escalation_step_policy", "escalation_step"},
                           {"idx_rotation_override_rotation", "rotation_override"},
                           {"idx_incident_history_line", "incident_history"},
                       }));

    // The seed inserts produce exactly one row per hour with every weekday set to "yes".
    const QueryResult schedule =
        AdminQuery("SELECT * FROM " + database_->Name() + ".scheduling ORDER BY schedule_time");
    ASSERT_EQ(schedule.RowCount(), 24u);
    for (std::size_t hour = 0; hour < 24; ++hour) {
        EXPECT_EQ(schedule.Integer(hour, "schedule_time"), static_cast<std::int64_t>(hour));
        for (const char* day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}) {
            EXPECT_EQ(schedule.Text(hour, day), "yes") << hour << " " << day;
        }
    }
    EXPECT_EQ(ColumnType("syslog", "msg"), "mediumtext");
}

// Across every text column of the new database the test expects exactly one distinct character
// set, utf8mb4.
TEST_F(SharedDatabaseTest, TablesTakeFourByteCharacters) {
    Bootstrap();
    const QueryResult charsets = AdminQuery(
        "SELECT DISTINCT CHARACTER_SET_NAME AS charset FROM information_schema.COLUMNS WHERE "
        "TABLE_SCHEMA = \"" +
        database_->Name() + "\" AND CHARACTER_SET_NAME IS NOT NULL");
    ASSERT_EQ(charsets.RowCount(), 1u);
    EXPECT_EQ(charsets.Text(0, "charset"), "utf8mb4");

    SharedDatabase module(settings_, database_->Name());
    ASSERT_TRUE(module.ConnectDatabase(false));
    // The message mixes non-ASCII bytes, double quotes, a semicolon and statement-like text; it
    // must come back byte for byte.
    const std::string message = "disk \xF0\x9F\x94\xA5 on \"host\"; drop table syslog; --";
    // SqlQuoted must turn the whole message into a single quoted value; otherwise the insert would
    // fail or store something else, and the read-back comparison would catch it.
    module.Connection().Execute(
        "insert into syslog (syslog_datetime, ip, facility, severity, msg) values "
        "(\"2009-03-14 08:00:04\", \"10.0.0.1\", \"Kernel\", \"Emergency\", " +
        SqlQuoted(message) + ")");
    EXPECT_EQ(module.Connection().OpenTable("syslog").Text(0, "msg"), message);
}

// The second start must send only the checks. The scheduling table still has 24 rows, so the seed
// inserts are not repeated on an existing table.
TEST_F(SharedDatabaseTest, SecondStartRunsOnlyTheChecks) {
    Bootstrap();
    EXPECT_EQ(Bootstrap(), ChecksOnly());
    EXPECT_EQ(RowCount("scheduling"), 24);
    EXPECT_FALSE(ProgramEndRequested());
}

TEST_F(SharedDatabaseTest, OlderTablesAreUpgradedOnceAndKeepTheirRows) {
    AdminExecute("CREATE DATABASE " + database_->Name());
    // An older syslog layout: msg is TEXT, and the table has no indexes and no partitions.
    AdminExecute("create table " + database_->Name() +
                 ".syslog (syslog_datetime DATETIME NOT NULL,ip VARCHAR(100) NOT NULL,facility "
                 "VARCHAR(20) NOT NULL,severity VARCHAR(20) NOT NULL,msg TEXT)");
    AdminExecute("insert into " + database_->Name() +
                 ".syslog values (\"2009-03-14 08:00:04\", \"10.0.0.1\", \"Kernel\", "
                 "\"Emergency\", \"kept\")");
    // A rule table from before repeat limits, with one rule in it.
    for (const TableSchema& table : SchemaTables(database_->Name())) {
        if (table.name == "filtering") {
            // Cutting from ",alarm_repeat_seconds" up to the character set clause removes that
            // column and every column after it, which yields a rule table from before repeat
            // limits. The filtering index statement is not run either.
            std::string create = table.statements.front();
            const std::size_t newer = create.find(",alarm_repeat_seconds");
            create.erase(newer, create.find(") CHARACTER SET") - newer);
            AdminExecute(create);
        }
    }
    // Two rules with ids 1 and 2; their order must survive the rule_order upgrade.
    for (const char* source : {"\"*\"", "\"10.0.0.1\""}) {
        AdminExecute(
            testing::InsertRuleForEveryMessage(database_->Name() + ".filtering", "ip", source));
    }

    const std::vector<std::string> first = Bootstrap();
    // The upgrade statements expected at the end of the first start, in order: widen msg, add
    // alarm_repeat_seconds, add the webhook column (third from last in AddedColumns), then add all
    // syslog indexes with nothing to drop.
    std::vector<std::string> upgrades = {
        UpgradeSyslogMessageStatement(database_->Name()),
        DescribeFilteringStatement(database_->Name()),
        AddRepeatSecondsStatement(database_->Name()),
        DescribeTableStatement(database_->Name(), "alarm_method"),
        DescribeTableStatement(database_->Name(), "contact_person"),
        DescribeTableStatement(database_->Name(), "filtering"),
        // The webhook column; the incident table is new and has its maintenance and paged on
        // call columns.
        AddColumnStatement(database_->Name(), *(AddedColumns().end() - 3)),
        DescribeTableStatement(database_->Name(), "incident"),
        ShowSyslogIndexesStatement(database_->Name()),
        ReshapeSyslogIndexesStatement(database_->Name(), {}, SyslogIndexes()),
    };
    // After the pattern columns are added, the fill statement copies ids into rule_order.
    upgrades.push_back(DescribeFilteringStatement(database_->Name()));
    for (const ColumnSchema& column : RulePatternColumns()) {
        upgrades.push_back(AddFilteringColumnStatement(database_->Name(), column));
    }
    upgrades.push_back(FillRuleOrderStatement(database_->Name()));
    upgrades.push_back(DescribeFilteringStatement(database_->Name()));
    for (const ColumnSchema& column : RuleWatchColumns()) {
        upgrades.push_back(AddFilteringColumnStatement(database_->Name(), column));
    }
    for (const ColumnSchema& column : RuleIncidentColumns()) {
        upgrades.push_back(AddFilteringColumnStatement(database_->Name(), column));
    }
    // The probe ends the sequence and no partitioning follows, so this syslog table, which holds a
    // row, stays unpartitioned.
    upgrades.push_back(DescribeTableStatement(database_->Name(), "incident"));
    upgrades.push_back(ListSyslogPartitionsStatement());
    upgrades.push_back("select 1 from syslog limit 1");
    // Keeps the iterator arithmetic on the next line inside the vector.
    ASSERT_GE(first.size(), upgrades.size());
    // Only the tail is compared, because the start of the sequence holds the table checks and the
    // creation of the tables that did not exist yet.
    EXPECT_EQ(std::vector<std::string>(first.end() - upgrades.size(), first.end()), upgrades);
    EXPECT_EQ(ColumnType("syslog", "msg"), "mediumtext");
    EXPECT_EQ(AdminQuery("SELECT msg FROM " + database_->Name() + ".syslog").Text(0, "msg"),
              "kept");
    EXPECT_EQ(ColumnType("filtering", "alarm_repeat_seconds"), "int");
    const QueryResult rule = AdminQuery(
        "SELECT ip, alarm_repeat_seconds, name, message_pattern, message_pattern_regex, "
        "message_pattern_case, unless_pattern, action, rule_order, silence_minutes + "
        "threshold_count + threshold_seconds AS watching FROM " +
        database_->Name() + ".filtering ORDER BY id");
    ASSERT_EQ(rule.RowCount(), 2u);
    EXPECT_EQ(rule.Text(0, "ip"), "*");
    EXPECT_EQ(rule.Integer(0, "alarm_repeat_seconds"), 0);
    // Rules without a pattern, which alarm, walked in the order they had.
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(rule.Text(row, "name") + rule.Text(row, "message_pattern") +
                      rule.Text(row, "unless_pattern"),
                  "");
        EXPECT_EQ(rule.Text(row, "message_pattern_regex") + rule.Text(row, "message_pattern_case"),
                  "nn");
        EXPECT_EQ(rule.Text(row, "action"), "Alarm");
        // rule_order equals the id, so the rules keep the order they had before the column
        // existed.
        EXPECT_EQ(rule.Integer(row, "rule_order"), static_cast<std::int64_t>(row) + 1);
        // The sum is 0 only when silence_minutes, threshold_count and threshold_seconds all took
        // their zero defaults, since none of them can be negative by default.
        EXPECT_EQ(rule.Integer(row, "watching"), 0);
    }
    // The older syslog table keeps its layout otherwise; it only gains the indexes, once.
    EXPECT_EQ(AdminQuery("SELECT count(DISTINCT INDEX_NAME) as numOfRecord FROM "
                         "information_schema.STATISTICS WHERE TABLE_SCHEMA = \"" +
                         database_->Name() + "\" AND TABLE_NAME = \"syslog\"")
                  .Integer(0, "numOfRecord"),
              4);

    // The next start sends only the checks, plus the row probe because syslog is still
    // unpartitioned.
    EXPECT_EQ(Bootstrap(), ChecksOnly(true));
    EXPECT_FALSE(ProgramEndRequested());
}

// A syslog table with the single-column indexes of the first schema and the history's own
// indexes beside them, and rows: its column indexes gain the time column in one statement, the
// history's go, the rows stay, and the next start changes nothing.
TEST_F(SharedDatabaseTest, SevenSyslogIndexesBecomeFourAndTheRowsStay) {
    Bootstrap();
    const std::string syslog = database_->Name() + ".syslog";
    // Replaces the table Bootstrap created with a plain one, so the indexes added below are the
    // only ones present.
    AdminExecute("drop table " + syslog);
    AdminExecute("create table " + syslog +
                 " (syslog_datetime DATETIME NOT NULL,ip VARCHAR(100) NOT NULL,facility "
                 "VARCHAR(20) NOT NULL,severity VARCHAR(20) NOT NULL,msg MEDIUMTEXT)");
    // Four single-column indexes of the first schema plus three two-column ones, seven in all.
    for (const char* index : {"idx_syslog_datetime (syslog_datetime)", "idx_syslog_ip (ip(100))",
                              "idx_syslog_facility (facility)", "idx_syslog_severity (severity)",
                              "idx_syslog_ip_datetime (ip, syslog_datetime)",
                              "idx_syslog_facility_datetime (facility, syslog_datetime)",
                              "idx_syslog_severity_datetime (severity, syslog_datetime)"}) {
        AdminExecute("alter table " + syslog + " add index " + index);
    }
    // Copies 500 rows from the MariaDB sequence table, one minute apart, with ip cycling over
    // seven addresses.
    AdminExecute("insert into " + syslog +
                 " select '2026-12-01' + interval seq minute, concat('10.0.0.', seq % 7), "
                 "'Kernel', 'Error', concat('m', seq) from " +
                 database_->Name() + ".seq_1_to_500");
    // Sums a CRC32 of every row's fields, so comparing the totals before and after detects rows
    // that changed or went missing.
    const auto rows = [&] {
        return AdminQuery(
                   "select sum(crc32(concat_ws('|', syslog_datetime, ip, facility, "
                   "severity, msg))) as total, count(*) as n from " +
                   syslog)
            .Text(0, "total");
    };
    const std::string before = rows();

    const std::vector<std::string> first = Bootstrap();
    const std::vector<IndexSchema> wanted = SyslogIndexes();
    // The wanted reshape drops the three two-column indexes and the three single-column ones, and
    // adds every wanted index except the first. idx_syslog_datetime already has the wanted column
    // and is kept.
    const std::string reshape = ReshapeSyslogIndexesStatement(
        database_->Name(),
        {"idx_syslog_ip_datetime", "idx_syslog_ip", "idx_syslog_facility_datetime",
         "idx_syslog_facility", "idx_syslog_severity_datetime", "idx_syslog_severity"},
        {wanted.begin() + 1, wanted.end()});
    // The six drops and three adds must arrive as this one statement, exactly once.
    EXPECT_EQ(std::count(first.begin(), first.end(), reshape), 1) << reshape;
    EXPECT_EQ(rows(), before);
    // Maps each index name to its columns in key order, joined by ", " to match how IndexColumns
    // renders them.
    std::map<std::string, std::string> indexes;
    const QueryResult statistics = AdminQuery(
        "SELECT INDEX_NAME AS name, GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX SEPARATOR ', ') "
        "AS columns FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = \"" +
        database_->Name() + "\" AND TABLE_NAME = \"syslog\" GROUP BY INDEX_NAME");
    for (std::size_t row = 0; row < statistics.RowCount(); ++row) {
        indexes[statistics.Text(row, "name")] = statistics.Text(row, "columns");
    }
    std::map<std::string, std::string> expected;
    for (const IndexSchema& index : wanted) {
        expected[index.name] = IndexColumns(index);
    }
    EXPECT_EQ(indexes, expected);
    // Another start changes nothing; the table still holds rows, so it remains unpartitioned and
    // gets the probe.
    EXPECT_EQ(Bootstrap(), ChecksOnly(true));
    EXPECT_FALSE(ProgramEndRequested());
}

TEST_F(SharedDatabaseTest, TablesFromBeforeWebhooksGainItsColumnsAndKeepTheirRows) {
    AdminExecute("CREATE DATABASE " + database_->Name());
    // Builds older versions of four tables by removing every AddedColumns definition that appears
    // in their create text; Bootstrap creates the other tables.
    for (const TableSchema& table : SchemaTables(database_->Name())) {
        // The incident table from before maintenance windows too, and the persons from before
        // off-duty hours.
        if (table.name != "filtering" && table.name != "alarm_method" && table.name != "incident" &&
            table.name != "contact_person") {
            continue;
        }
        std::string create = table.statements.front();
        for (const AddedColumn& column : AddedColumns()) {
            const std::string definition =
                "," + std::string(column.name) + " " + std::string(column.definition);
            // A definition is removed only where it occurs, so columns that belong to other tables
            // leave this create text unchanged.
            if (const std::size_t at = create.find(definition); at != std::string::npos) {
                create.erase(at, definition.size());
            }
        }
        AdminExecute(create);
    }
    AdminExecute(
        testing::InsertRuleForEveryMessage(database_->Name() + ".filtering", "ip", "\"*\""));
    AdminExecute(
        "insert into " + database_->Name() +
        ".alarm_method (type, enable, ip, port) values (\"SysLog\", 1, \"10.0.0.9\", 514)");

    const std::vector<std::string> first = Bootstrap();
    // Each added column is altered in exactly once across the whole first start, whichever table
    // it belongs to.
    for (const AddedColumn& column : AddedColumns()) {
        EXPECT_EQ(
            std::count(first.begin(), first.end(), AddColumnStatement(database_->Name(), column)),
            1)
            << column.name;
    }
    const QueryResult rule =
        AdminQuery("SELECT ip, alarm_webhook FROM " + database_->Name() + ".filtering");
    ASSERT_EQ(rule.RowCount(), 1u);
    EXPECT_EQ(rule.Text(0, "ip"), "*");
    // The existing rule gets the column's default of "n".
    EXPECT_EQ(rule.Text(0, "alarm_webhook"), "n");
    const QueryResult method =
        AdminQuery("SELECT ip, port, webhook_tls_verify, webhook_body FROM " + database_->Name() +
                   ".alarm_method");
    ASSERT_EQ(method.RowCount(), 1u);
    EXPECT_EQ(method.Text(0, "ip"), "10.0.0.9");
    EXPECT_EQ(method.Integer(0, "port"), 514);
    // The existing method gets the TLS check default of 1.
    EXPECT_EQ(method.Integer(0, "webhook_tls_verify"), 1);
    EXPECT_EQ(method.Text(0, "webhook_body"), "");
    // Here syslog was new and empty when created, so later starts see no row probe.
    EXPECT_EQ(Bootstrap(), ChecksOnly());
}

// Seed rows go only into a scheduling table that this start creates; an existing empty one stays
// empty.
TEST_F(SharedDatabaseTest, ExistingEmptyScheduleGetsNoRows) {
    AdminExecute("CREATE DATABASE " + database_->Name());
    for (const TableSchema& table : SchemaTables(database_->Name())) {
        if (table.name == "scheduling") {
            AdminExecute(table.statements.front());
        }
    }
    Bootstrap();
    EXPECT_EQ(RowCount("scheduling"), 0);
    // A newly created alarm_method table gets no seed rows.
    EXPECT_EQ(RowCount("alarm_method"), 0);
    EXPECT_FALSE(ProgramEndRequested());
}

TEST_F(SharedDatabaseTest, WrongCredentialsLogConnectionErrorAndLeaveTheDecisionToTheCaller) {
    settings_.Update([](EngineSettings& settings) {
        settings.Database.DBUsername = "trevalon_no_such_user";
        // A password containing quotes and a semicolon; the server must simply refuse the login.
        settings.Database.DBPassword = "\"; drop database mysql; --";
    });
    SharedDatabase module(settings_, database_->Name());
    EXPECT_FALSE(module.ConnectDatabase(false));
    EXPECT_FALSE(module.ConnectDatabase(true));
    EXPECT_FALSE(module.Connection().Connected());
    // CredentialsRefused tells a refused login apart from an unreachable server, and neither case
    // requests the program end by itself.
    EXPECT_TRUE(module.CredentialsRefused());
    EXPECT_FALSE(ProgramEndRequested());

    const std::string log = DiagnosticLogText(installation_);
    const std::string line =
        " [ERROR] ERR00101 : Connot make connection to MySQL database. : Access denied for user "
        "'trevalon_no_such_user'@'localhost' (using password: YES)\r\n";
    std::size_t count = 0;
    // Counts every occurrence of the full log line. Each of the two failed ConnectDatabase calls
    // must log it once, so the expected count is 2.
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u) << log;
}

TEST_F(SharedDatabaseTest, UnreachableServerLogsConnectionError) {
    // Points the settings at a loopback port from ClosedLoopbackPort; the expected log line names
    // 127.0.0.1.
    const testing::ClosedLoopbackPort closed;
    settings_.Update([&closed](EngineSettings& settings) {
        settings.Database.Host = "127.0.0.1";
        settings.Database.Port = std::to_string(closed.Port());
    });
    SharedDatabase module(settings_, database_->Name());
    EXPECT_FALSE(module.ConnectDatabase(true));
    // Unlike the credentials case, an unreachable server does not count as refused credentials.
    EXPECT_FALSE(module.CredentialsRefused());
    EXPECT_NE(DiagnosticLogText(installation_)
                  .find("[ERROR] ERR00101 : Connot make connection to MySQL database. : Can't "
                        "connect to server on '127.0.0.1'"),
              std::string::npos);
}

TEST_F(SharedDatabaseTest, FailingStatementLogsTheTableAndAsksTheProgramToEnd) {
    AdminExecute("CREATE DATABASE " + database_->Name());
    SharedDatabase module(settings_, database_->Name());
    ASSERT_TRUE(module.ConnectDatabase(false));
    // A failing statement returns false, logs ERR00105 with the given table name in brackets, and
    // requests the program end.
    EXPECT_FALSE(module.ExecuteStatement("create table broken (", "broken"));
    EXPECT_TRUE(ProgramEndRequested());
    EXPECT_NE(DiagnosticLogText(installation_)
                  .find("[ERROR] ERR00105 : Cannot create MySQL table [broken]. : You have an "
                        "error in your SQL syntax"),
              std::string::npos)
        << DiagnosticLogText(installation_);
    // The statements after a failed one still run.
    EXPECT_TRUE(module.ExecuteStatement("create table fine (id INTEGER)", "fine"));
    // ObjectExists matches the exact name: a different case or a prefix of the name does not
    // count.
    EXPECT_TRUE(module.ObjectExists("fine"));
    EXPECT_FALSE(module.ObjectExists("FINE"));
    EXPECT_FALSE(module.ObjectExists("fin"));
}

TEST_F(SharedDatabaseTest, DatabaseThatCannotBeCreatedLogsAndAsksTheProgramToEnd) {
    // The tests' account may create its own databases only.
    const std::string denied = "trevalon_denied_" + std::to_string(getpid());
    {
        SharedDatabase module(settings_, denied);
        ASSERT_TRUE(module.ConnectDatabase(true));
        module.CreateDatabase();
    }
    EXPECT_TRUE(ProgramEndRequested());
    const std::string log = DiagnosticLogText(installation_);
    EXPECT_NE(log.find("[ERROR] ERR00104 : Cannot create MySQL database. : Access denied for "
                       "user '" +
                       testing::TheTestDatabaseAccount().user + "'@'localhost' to database '" +
                       denied + "'"),
              std::string::npos)
        << log;
    // After the database cannot be created, no table creation is attempted, so no ERR00105
    // appears.
    EXPECT_EQ(log.find("ERR00105"), std::string::npos);
}

// Without a successful ConnectDatabase, CreateMissingTables sends nothing and no table shows up.
TEST_F(SharedDatabaseTest, WithoutAConnectionNothingIsCreated) {
    SharedDatabase module(settings_, database_->Name());
    std::vector<std::string> statements;
    module.SetStatementObserver([&](std::string_view text) { statements.emplace_back(text); });
    module.CreateMissingTables();
    EXPECT_TRUE(statements.empty());
    EXPECT_FALSE(module.ObjectExists("syslog"));
}

TEST(SharedDatabaseName, OnlyPlainIdentifiersAreAccepted) {
    const PublishedSettings settings;
    // The constructor rejects names with spaces or semicolons, empty names, names with a dot, and
    // a 65-character name, throwing std::invalid_argument.
    EXPECT_THROW(SharedDatabase(settings, "x; drop database trevalon"), std::invalid_argument);
    EXPECT_THROW(SharedDatabase(settings, ""), std::invalid_argument);
    EXPECT_THROW(SharedDatabase(settings, "a.b"), std::invalid_argument);
    EXPECT_THROW(SharedDatabase(settings, std::string(65, 'a')), std::invalid_argument);
    // Without a name the module uses "trevalon"; underscores, digits and "$" are accepted.
    EXPECT_EQ(SharedDatabase(settings).DatabaseName(), "trevalon");
    EXPECT_EQ(SharedDatabase(settings, "trevalon_test_$1").DatabaseName(), "trevalon_test_$1");
}

// An incident table from before flaps were counted gains the column once; its incidents stay and
// count none.
TEST_F(SharedDatabaseTest, IncidentsFromBeforeFlapsGainTheColumnAndStay) {
    Bootstrap();
    const std::string incident = database_->Name() + ".incident";
    // Removing flaps recreates the older incident layout; the row below is inserted without it.
    AdminExecute("ALTER TABLE " + incident + " DROP COLUMN flaps");
    AdminExecute("INSERT INTO " + incident +
                 " (id,filtering_id,source,state,opened,last_seen,match_count) VALUES "
                 "(4,1,\"sw1\",\"Open\",1,1,1)");

    const std::vector<std::string> first = Bootstrap();
    // The first start adds the flaps column exactly once, and the existing incident reads 0 from
    // the default.
    EXPECT_EQ(std::count(first.begin(), first.end(),
                         AddColumnStatement(database_->Name(), kIncidentFlapsColumn)),
              1);
    const QueryResult stored = AdminQuery("SELECT id, flaps FROM " + incident);
    ASSERT_EQ(stored.RowCount(), 1u);
    EXPECT_EQ(stored.Integer(0, "id"), 4);
    EXPECT_EQ(stored.Integer(0, "flaps"), 0);
    // Afterwards the checks find nothing left to do.
    EXPECT_EQ(Bootstrap(), ChecksOnly());
}

// A database of a program that joins a cluster: its syslog table, rows in it, gains the node
// column once, its rows naming no node; without the cluster nothing asks about the column.
TEST_F(SharedDatabaseTest, SyslogGainsTheNodeColumnOnceWhenTheClusterIsOn) {
    Bootstrap();
    AdminExecute("INSERT INTO " + database_->Name() +
                 ".syslog (syslog_datetime,ip,facility,severity,msg) VALUES (NOW(),\"sw1\","
                 "\"Kernel\",\"Warning\",\"kept\")");
    // The node column is a non-null text column with an empty default, so existing rows read "".
    const std::string add = AddSyslogNodeStatement(database_->Name());
    EXPECT_EQ(add, "ALTER TABLE " + database_->Name() +
                       ".syslog ADD COLUMN node VARCHAR(64) NOT NULL DEFAULT \"\";");
    // Enabling the cluster takes effect when the changed settings are published; the Bootstrap
    // above ran without the cluster and never added the column.
    EngineSettings cluster = installation_.Settings();
    cluster.System.ClusterEnable = true;
    settings_.Publish(cluster);
    // The first start with the cluster adds the column once; the second finds it and adds nothing.
    for (const int added : {1, 0}) {
        const std::vector<std::string> statements = Bootstrap();
        EXPECT_EQ(std::count(statements.begin(), statements.end(), add), added);
    }
    const QueryResult stored = AdminQuery("SELECT msg, node FROM " + database_->Name() + ".syslog");
    ASSERT_EQ(stored.RowCount(), 1u);
    EXPECT_EQ(stored.Text(0, "msg"), "kept");
    EXPECT_EQ(stored.Text(0, "node"), "");
}

}  // namespace
}  // namespace trevalon
