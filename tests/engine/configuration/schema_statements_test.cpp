/*
 * Checks the SQL text the configuration schema module builds. SchemaTables returns one TableSchema
 * per table, each holding a name and an ordered statement list: the create table statement first,
 * then any index statements and seed inserts. The tests compare these texts character for
 * character and check the order of the tables. They also check that a different database name
 * changes only the create statements. The last two tests cover the standalone statements built
 * from a database name: create database, describe, alter, show and index reshaping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/configuration/configuration_schema.h"

namespace trevalon {
namespace {

// Returns the statements of the first table whose name matches exactly. When no table matches, it
// records a non-fatal failure and returns an empty vector, so the comparison that follows also
// fails while the rest of the test still runs.
std::vector<std::string> StatementsOf(const std::vector<TableSchema>& tables,
                                      const std::string& name) {
    for (const TableSchema& table : tables) {
        if (table.name == name) {
            return table.statements;
        }
    }
    // ADD_FAILURE is used instead of FAIL because FAIL returns from the function and so only works
    // in functions returning void; this helper must still return a value.
    ADD_FAILURE() << "no table " << name;
    return {};
}

// The list below is the order SchemaTables returns, which is also the order the bootstrap walks
// when it creates tables. It is not alphabetical, so moving an entry changes both this test and
// the statement order the bootstrap tests expect.
TEST(SchemaStatements, TablesComeInCreationOrder) {
    std::vector<std::string> names;
    for (const TableSchema& table : SchemaTables("trevalon")) {
        names.push_back(table.name);
    }
    // Twenty-two names; the shared database tests count one existence check per entry, so adding a
    // table changes those expectations too.
    EXPECT_EQ(names, (std::vector<std::string>{"alarm_method",
                                               "contact_person",
                                               "contact_group",
                                               "contact_person_group",
                                               "scheduling",
                                               "syslog",
                                               "syslog_day_counts",
                                               "syslog_counted_days",
                                               "filtering",
                                               "filtering_contact",
                                               "alarm_method_extra_fields",
                                               "syslog_batch",
                                               "source_last_seen",
                                               "incident",
                                               "incident_history",
                                               "escalation_policy",
                                               "escalation_step",
                                               "rotation",
                                               "rotation_override",
                                               "maintenance_window",
                                               "self_alarm",
                                               "self_alarm_paging"}));
    const std::vector<TableSchema> tables = SchemaTables("trevalon");
    // The generator puts the PRIMARY KEY clause straight after the key column, inside the column
    // list, and joins columns with a bare comma. For example "PRIMARY KEY (kind),enabled" has no
    // space after the comma, and ENGINE=InnoDB comes before the character set.
    EXPECT_EQ(StatementsOf(tables, "self_alarm"),
              std::vector<std::string>{
                  "create table trevalon.self_alarm (kind VARCHAR(20) NOT NULL, PRIMARY KEY "
                  "(kind),enabled INTEGER NOT NULL DEFAULT 0,threshold INTEGER NOT NULL DEFAULT "
                  "0) ENGINE=InnoDB CHARACTER SET UTF8;"});
    // Text defaults are written as double-quoted empty strings, so the expected text escapes them
    // as \"\".
    EXPECT_EQ(StatementsOf(tables, "self_alarm_paging"),
              std::vector<std::string>{
                  "create table trevalon.self_alarm_paging (id INTEGER NOT NULL, PRIMARY KEY "
                  "(id),methods VARCHAR(100) NOT NULL DEFAULT \"\",contacts VARCHAR(1000) NOT "
                  "NULL DEFAULT \"\",contact_groups VARCHAR(1000) NOT NULL DEFAULT \"\") "
                  "ENGINE=InnoDB CHARACTER SET UTF8;"});
}

// Unlike the InnoDB tables, these create statements end with only the character set clause. The
// mixed spellings "Integer" and "INTEGER" must stay exactly as they are, since every comparison is
// exact.
TEST(SchemaStatements, AlarmMethodAndContactTablesTextForText) {
    const std::vector<TableSchema> tables = SchemaTables("trevalon");
    // Numeric defaults such as sms_version 34 and the 5000 timeouts are part of the text, so
    // changing a default in the schema means changing it here too.
    EXPECT_EQ(
        StatementsOf(tables, "alarm_method"),
        std::vector<std::string>{
            "create table trevalon.alarm_method (id INTEGER NOT NULL AUTO_INCREMENT, PRIMARY KEY "
            "(id),type VARCHAR(20) NOT NULL,enable Integer NOT NULL DEFAULT 0,ip VARCHAR(500) NOT "
            "NULL,port INTEGER NOT NULL,authenticate Integer NOT NULL DEFAULT 0,username "
            "VARCHAR(50),password VARCHAR(50),proxy_ip VARCHAR(500),proxy_port "
            "INTEGER,proxy_username VARCHAR(50),proxy_password VARCHAR(50),field_msisdn "
            "VARCHAR(50),field_message VARCHAR(50),url_method VARCHAR(10),smtp_mail_agent "
            "VARCHAR(100),smtp_from_address VARCHAR(100),sms_oa VARCHAR(50),sms_version INTEGER "
            "NOT NULL DEFAULT 34,sms_system_type VARCHAR(50),sms_ton INTEGER NOT NULL DEFAULT "
            "1,sms_npi INTEGER NOT NULL DEFAULT 1,sms_dest_ton INTEGER NOT NULL DEFAULT "
            "1,sms_dest_npi INTEGER NOT NULL DEFAULT 1,sms_orig_ton INTEGER NOT NULL DEFAULT "
            "1,sms_orig_npi INTEGER NOT NULL DEFAULT 1,snmp_trap_port Integer NOT NULL DEFAULT "
            "0,snmp_local_engine_id VARCHAR(100),snmp_localhost VARCHAR(100),timeout INTEGER NOT "
            "NULL DEFAULT 5000,read_timeout INTEGER NOT NULL DEFAULT 5000,retry INTEGER NOT NULL "
            "DEFAULT 0,webhook_headers TEXT,webhook_body TEXT,webhook_tls_verify INTEGER NOT NULL "
            "DEFAULT 1,webhook_ca_file VARCHAR(500),smpp_receive_replies INTEGER NOT NULL DEFAULT "
            "0) CHARACTER SET UTF8;"});
    EXPECT_EQ(StatementsOf(tables, "contact_person"),
              std::vector<std::string>{
                  "create table trevalon.contact_person (id INTEGER NOT NULL AUTO_INCREMENT, "
                  "PRIMARY KEY (id),name VARCHAR(100),details VARCHAR(150),email "
                  "VARCHAR(100),sms VARCHAR(100),pager_id VARCHAR(100),off_duty_days INTEGER NOT "
                  "NULL DEFAULT 0,off_duty_from INTEGER NOT NULL DEFAULT 0,off_duty_to INTEGER "
                  "NOT NULL DEFAULT 0) CHARACTER SET UTF8;"});
    EXPECT_EQ(StatementsOf(tables, "contact_group"),
              std::vector<std::string>{
                  "create table trevalon.contact_group (id INTEGER NOT NULL AUTO_INCREMENT, "
                  "PRIMARY KEY (id),name VARCHAR(50)) CHARACTER SET UTF8;"});
    // A link table with no primary key. Its two index statements follow the create statement and
    // name the table without the database prefix, which is why the renaming test leaves every
    // statement after the first unchanged.
    EXPECT_EQ(StatementsOf(tables, "contact_person_group"),
              (std::vector<std::string>{
                  "create table trevalon.contact_person_group (contact_person_id INTEGER NOT "
                  "NULL,contact_group_id INTEGER NOT NULL) CHARACTER SET UTF8;",
                  "CREATE INDEX idx_contact_person_group_pid ON "
                  "contact_person_group(contact_person_id);",
                  "CREATE INDEX idx_contact_person_group_gid ON "
                  "contact_person_group(contact_group_id);"}));
    EXPECT_EQ(
        StatementsOf(tables, "alarm_method_extra_fields"),
        std::vector<std::string>{"create table trevalon.alarm_method_extra_fields (field_name "
                                 "VARCHAR(50),field_value VARCHAR(50)) CHARACTER SET UTF8;"});
    // Here the key is written inline after the column ("NOT NULL PRIMARY KEY"), a different form
    // from the clause placed after the key column in the tables above.
    EXPECT_EQ(StatementsOf(tables, "syslog_batch"),
              std::vector<std::string>{
                  "create table trevalon.syslog_batch (writer_id BIGINT UNSIGNED NOT NULL "
                  "PRIMARY KEY,batch_id BIGINT UNSIGNED NOT NULL) ENGINE=InnoDB CHARACTER SET "
                  "UTF8;"});
    // A composite key written at the end of the column list, with a space after its comma, unlike
    // the single-column keys.
    EXPECT_EQ(StatementsOf(tables, "syslog_day_counts"),
              std::vector<std::string>{
                  "create table trevalon.syslog_day_counts (day DATE NOT NULL,ip VARCHAR(100) NOT "
                  "NULL,facility VARCHAR(20) NOT NULL,severity VARCHAR(20) NOT NULL,total BIGINT "
                  "NOT NULL,first_time DATETIME NOT NULL, PRIMARY KEY (day, ip, facility, "
                  "severity)) ENGINE=InnoDB CHARACTER SET UTF8;"});
    EXPECT_EQ(StatementsOf(tables, "syslog_counted_days"),
              std::vector<std::string>{"create table trevalon.syslog_counted_days (day DATE NOT "
                                       "NULL PRIMARY KEY) ENGINE=InnoDB CHARACTER SET UTF8;"});
}

// The scheduling table expands to 26 statements: the create statement, one index, then one insert
// per hour from 0 to 23.
TEST(SchemaStatements, SchedulingWithIndexAndTwentyFourSeedRows) {
    const std::vector<std::string> statements =
        StatementsOf(SchemaTables("trevalon"), "scheduling");
    // ASSERT rather than EXPECT, so the fixed indexes read below can never go past the end of the
    // vector.
    ASSERT_EQ(statements.size(), 2u + 24u);
    EXPECT_EQ(statements[0],
              "create table trevalon.scheduling (schedule_time integer NOT NULL DEFAULT 0,mon "
              "varchar(3) NOT NULL DEFAULT \"yes\",tue varchar(3) NOT NULL DEFAULT \"yes\",wed "
              "varchar(3) NOT NULL DEFAULT \"yes\",thu varchar(3) NOT NULL DEFAULT \"yes\",fri "
              "varchar(3) NOT NULL DEFAULT \"yes\",sat varchar(3) NOT NULL DEFAULT \"yes\",sun "
              "varchar(3) NOT NULL DEFAULT \"yes\") CHARACTER SET UTF8;");
    EXPECT_EQ(statements[1], "CREATE INDEX idx_scheduling_time ON scheduling(schedule_time);");
    // Insert statements[i] holds hour i - 2: index 2 is hour 0, index 12 is hour 10 and index 25
    // is hour 23. The inserts carry neither the database prefix nor a trailing semicolon.
    EXPECT_EQ(statements[2],
              "insert into scheduling (schedule_time,mon,tue,wed,thu,fri,sat,sun) values "
              "(0,\"yes\",\"yes\",\"yes\",\"yes\",\"yes\",\"yes\",\"yes\")");
    EXPECT_EQ(statements[12],
              "insert into scheduling (schedule_time,mon,tue,wed,thu,fri,sat,sun) values "
              "(10,\"yes\",\"yes\",\"yes\",\"yes\",\"yes\",\"yes\",\"yes\")");
    EXPECT_EQ(statements[25],
              "insert into scheduling (schedule_time,mon,tue,wed,thu,fri,sat,sun) values "
              "(23,\"yes\",\"yes\",\"yes\",\"yes\",\"yes\",\"yes\",\"yes\")");
}

TEST(SchemaStatements, SyslogAndFilteringTablesTextForText) {
    const std::vector<TableSchema> tables = SchemaTables("trevalon");
    // Apart from the datetime index, each syslog index pairs its column with syslog_datetime as
    // the second key column. The upgrade tests reshape older single-column indexes to match these
    // four.
    EXPECT_EQ(StatementsOf(tables, "syslog"),
              (std::vector<std::string>{
                  "create table trevalon.syslog (syslog_datetime DATETIME NOT NULL,ip "
                  "VARCHAR(100) NOT NULL,facility VARCHAR(20) NOT NULL,severity VARCHAR(20) NOT "
                  "NULL,msg MEDIUMTEXT) CHARACTER SET UTF8;",
                  "CREATE INDEX idx_syslog_datetime ON syslog(syslog_datetime);",
                  "CREATE INDEX idx_syslog_ip ON syslog(ip, syslog_datetime);",
                  "CREATE INDEX idx_syslog_facility ON syslog(facility, syslog_datetime);",
                  "CREATE INDEX idx_syslog_severity ON syslog(severity, syslog_datetime);"}));
    // Each facility and severity flag is a VARCHAR(1) NOT NULL column without a default, while the
    // alarm flags default to "n". The index uses the prefix ip(50) because ip is VARCHAR(500).
    EXPECT_EQ(
        StatementsOf(tables, "filtering"),
        (std::vector<std::string>{
            "create table trevalon.filtering (id INTEGER NOT NULL AUTO_INCREMENT, PRIMARY KEY "
            "(id),ip VARCHAR(500),facility_sfKernel VARCHAR(1) NOT NULL,facility_sfUserLevel "
            "VARCHAR(1) NOT NULL,facility_sfMailSystem VARCHAR(1) NOT NULL,facility_sfSystemDaemon "
            "VARCHAR(1) NOT NULL,facility_sfSecurityOne VARCHAR(1) NOT "
            "NULL,facility_sfSysLogInternal VARCHAR(1) NOT NULL,facility_sfLPR VARCHAR(1) NOT "
            "NULL,facility_sfNNTP VARCHAR(1) NOT NULL,facility_sfUUCP VARCHAR(1) NOT "
            "NULL,facility_sfClockDaemonOne VARCHAR(1) NOT NULL,facility_sfSecurityTwo VARCHAR(1) "
            "NOT NULL,facility_sfFTPDaemon VARCHAR(1) NOT NULL,facility_sfNTP VARCHAR(1) NOT "
            "NULL,facility_sfLogAudit VARCHAR(1) NOT NULL,facility_sfLogAlert VARCHAR(1) NOT "
            "NULL,facility_sfClockDaemonTwo VARCHAR(1) NOT NULL,facility_sfLocalUseZero "
            "VARCHAR(1) NOT NULL,facility_sfLocalUseOne VARCHAR(1) NOT "
            "NULL,facility_sfLocalUseTwo VARCHAR(1) NOT NULL,facility_sfLocalUseThree VARCHAR(1) "
            "NOT NULL,facility_sfLocalUseFour VARCHAR(1) NOT NULL,facility_sfLocalUseFive "
            "VARCHAR(1) NOT NULL,facility_sfLocalUseSix VARCHAR(1) NOT "
            "NULL,facility_sfLocalUseSeven VARCHAR(1) NOT NULL,severity_slEmergency VARCHAR(1) "
            "NOT NULL,severity_slAlert VARCHAR(1) NOT NULL,severity_slCritical VARCHAR(1) NOT "
            "NULL,severity_slError VARCHAR(1) NOT NULL,severity_slWarning VARCHAR(1) NOT "
            "NULL,severity_slNotice VARCHAR(1) NOT NULL,severity_slInformational VARCHAR(1) NOT "
            "NULL,severity_slDebug VARCHAR(1) NOT NULL,alarm_email VARCHAR(1) NOT NULL DEFAULT "
            "\"n\",alarm_smpp VARCHAR(1) NOT NULL DEFAULT \"n\",alarm_httpsms VARCHAR(1) NOT NULL "
            "DEFAULT \"n\",alarm_syslog VARCHAR(1) NOT NULL DEFAULT \"n\",alarm_snmp VARCHAR(1) "
            "NOT NULL DEFAULT \"n\",alarm_snpp VARCHAR(1) NOT NULL DEFAULT "
            "\"n\",alarm_snmp_version INTEGER NOT NULL DEFAULT 1,alarm_snmp_trap_oid "
            "VARCHAR(150),alarm_snmp_trap_community VARCHAR(150),alarm_snmp_trap_enterprise "
            "VARCHAR(150),alarm_snmp_trap_username VARCHAR(50),alarm_snmp_trap_password "
            "VARCHAR(50),alarm_repeat_seconds INT NOT NULL DEFAULT 0,name VARCHAR(100) NOT NULL "
            "DEFAULT \"\",message_pattern VARCHAR(1000) NOT NULL DEFAULT "
            "\"\",message_pattern_regex VARCHAR(1) NOT NULL DEFAULT \"n\",message_pattern_case "
            "VARCHAR(1) NOT NULL DEFAULT \"n\",unless_pattern VARCHAR(1000) NOT NULL DEFAULT "
            "\"\",action VARCHAR(10) NOT NULL DEFAULT \"Alarm\",rule_order INTEGER NOT NULL "
            "DEFAULT 0,alarm_webhook VARCHAR(1) NOT NULL DEFAULT \"n\",silence_minutes INTEGER "
            "NOT NULL DEFAULT 0,threshold_count INTEGER NOT NULL DEFAULT 0,threshold_seconds "
            "INTEGER NOT NULL DEFAULT 0,opens_incidents VARCHAR(1) NOT NULL DEFAULT "
            "\"n\",recovery_pattern VARCHAR(1000) NOT NULL DEFAULT \"\",auto_resolve_minutes "
            "INTEGER NOT NULL DEFAULT 0,escalation_policy_id INTEGER NOT NULL DEFAULT 0) "
            "CHARACTER SET UTF8;",
            "CREATE INDEX idx_filtering_ip ON filtering(ip(50));"}));
    // The primary key comes last here, after the changed column. That column is TIMESTAMP(6) and
    // the server refreshes it on every update, and idx_incident_changed indexes it.
    EXPECT_EQ(
        StatementsOf(tables, "incident"),
        (std::vector<std::string>{
            "create table trevalon.incident (id BIGINT NOT NULL,filtering_id INTEGER NOT "
            "NULL,source VARCHAR(255) NOT NULL,state VARCHAR(20) NOT NULL,opened BIGINT NOT "
            "NULL,last_seen BIGINT NOT NULL,match_count INTEGER NOT NULL,last_text "
            "BLOB,acknowledged_by VARCHAR(100) NOT NULL DEFAULT \"\",resolved BIGINT NOT "
            "NULL DEFAULT 0,resolved_by VARCHAR(500) NOT NULL DEFAULT \"\",flaps INTEGER "
            "NOT NULL DEFAULT 0,paged_methods VARCHAR(100) NOT NULL DEFAULT "
            "\"\",escalation_policy INTEGER NOT NULL DEFAULT 0,escalation_runs INTEGER NOT "
            "NULL DEFAULT 0,next_escalation BIGINT NOT NULL DEFAULT 0,maintenance INTEGER NOT "
            "NULL DEFAULT 0,paged_on_call VARCHAR(1000) NOT NULL DEFAULT \"\",changed "
            "TIMESTAMP(6) "
            "NOT NULL DEFAULT CURRENT_TIMESTAMP(6) ON UPDATE CURRENT_TIMESTAMP(6), PRIMARY "
            "KEY (id)) "
            "ENGINE=InnoDB CHARACTER SET UTF8;",
            "CREATE INDEX idx_incident_state ON incident(state);",
            "CREATE INDEX idx_incident_changed ON incident(changed);"}));
    // The key is the pair (filtering_id, source), so each rule keeps one row per source.
    EXPECT_EQ(StatementsOf(tables, "source_last_seen"),
              (std::vector<std::string>{
                  "create table trevalon.source_last_seen (filtering_id INTEGER NOT NULL,source "
                  "VARCHAR(255) NOT NULL,last_seen BIGINT NOT NULL,silent VARCHAR(1) NOT NULL "
                  "DEFAULT \"n\", PRIMARY KEY (filtering_id, source)) CHARACTER SET UTF8;"}));
    EXPECT_EQ(StatementsOf(tables, "filtering_contact"),
              (std::vector<std::string>{
                  "create table trevalon.filtering_contact (filtering_id "
                  "INTEGER,contact_person_id INTEGER) CHARACTER SET UTF8;",
                  "CREATE INDEX idx_filtering_contact_fid ON filtering_contact(filtering_id);",
                  "CREATE INDEX idx_filtering_contact_pid ON "
                  "filtering_contact(contact_person_id);"}));
}

// The standalone statements used to inspect and upgrade an existing database. Some end with a
// semicolon and some do not, and the exact text matters because the bootstrap tests compare
// observed statements with these.
TEST(SchemaStatements, DatabaseStatementsTextForText) {
    EXPECT_EQ(CreateDatabaseStatement("trevalon"),
              "CREATE DATABASE IF NOT EXISTS trevalon CHARACTER SET UTF8;");
    EXPECT_EQ(DescribeSyslogStatement("trevalon"), "desc trevalon.syslog");
    EXPECT_EQ(UpgradeSyslogMessageStatement("trevalon"),
              "ALTER TABLE trevalon.syslog MODIFY msg MEDIUMTEXT;");
    EXPECT_EQ(DescribeFilteringStatement("trevalon"), "desc trevalon.filtering");
    EXPECT_EQ(AddRepeatSecondsStatement("trevalon"),
              "ALTER TABLE trevalon.filtering ADD COLUMN alarm_repeat_seconds INT NOT NULL "
              "DEFAULT 0;");
    // The last entry of RulePatternColumns is the rule_order column, so its ADD COLUMN text is
    // shown here.
    EXPECT_EQ(AddFilteringColumnStatement("trevalon", RulePatternColumns().back()),
              "ALTER TABLE trevalon.filtering ADD COLUMN rule_order INTEGER NOT NULL DEFAULT 0;");
    // Copying id into rule_order gives existing rules an order equal to their insertion order. The
    // upgrade test sees rule_order 1 and 2 for the two rules it inserted.
    EXPECT_EQ(FillRuleOrderStatement("trevalon"), "UPDATE trevalon.filtering SET rule_order=id;");
    // A fixed constant, not built from the database name; the bootstrap sends it once per table as
    // the existence check.
    EXPECT_EQ(kShowTablesStatement, "show tables");
    EXPECT_EQ(ShowSyslogIndexesStatement("trevalon"), "show index from trevalon.syslog");
    const std::vector<IndexSchema> indexes = SyslogIndexes();
    // The reshape joins every DROP INDEX for the given names, in the given order, then every ADD
    // INDEX for the given IndexSchema values, into one ALTER TABLE without a semicolon. indexes[0]
    // renders as idx_syslog_datetime and indexes[1] as idx_syslog_ip, so SyslogIndexes follows the
    // order of the syslog create statements.
    EXPECT_EQ(ReshapeSyslogIndexesStatement("trevalon", {"idx_syslog_ip_datetime", "idx_syslog_ip"},
                                            {indexes[1], indexes[0]}),
              "ALTER TABLE trevalon.syslog DROP INDEX idx_syslog_ip_datetime, DROP INDEX "
              "idx_syslog_ip, ADD INDEX idx_syslog_ip (ip, syslog_datetime), ADD INDEX "
              "idx_syslog_datetime (syslog_datetime)");
}

// Builds the schema for two names and requires identical shapes and texts except for the database
// prefix of each create statement.
TEST(SchemaStatements, AnotherDatabaseNameReplacesOnlyTheDatabase) {
    const std::vector<TableSchema> standard = SchemaTables("trevalon");
    const std::vector<TableSchema> other = SchemaTables("trevalon_test_x");
    ASSERT_EQ(standard.size(), other.size());
    for (std::size_t t = 0; t < standard.size(); ++t) {
        ASSERT_EQ(standard[t].statements.size(), other[t].statements.size());
        // "trevalon." is 9 characters and only its first occurrence is replaced. If a create
        // statement lacked it, find would return npos and std::string::replace would throw
        // std::out_of_range, failing the test with an exception.
        std::string expected = standard[t].statements[0];
        expected.replace(expected.find("trevalon."), 9, "trevalon_test_x.");
        EXPECT_EQ(other[t].statements[0], expected);
        // From the second statement on (indexes and seed inserts), the texts name no database and
        // must therefore match exactly.
        for (std::size_t s = 1; s < standard[t].statements.size(); ++s) {
            EXPECT_EQ(other[t].statements[s], standard[t].statements[s]);
        }
    }
    // The standalone statements take the name as given too; "trevalon_test_x" does not contain
    // "trevalon." because an underscore follows the first eight letters.
    EXPECT_EQ(CreateDatabaseStatement("trevalon_test_x"),
              "CREATE DATABASE IF NOT EXISTS trevalon_test_x CHARACTER SET UTF8;");
    EXPECT_EQ(DescribeSyslogStatement("trevalon_test_x"), "desc trevalon_test_x.syslog");
}

}  // namespace
}  // namespace trevalon
