/*
 * Describes the database as TableSchema values, built through DefineTable from a table's column
 * definitions plus statements such as indexes and seed inserts, some with a table option. Also
 * builds the statements that inspect a table or add a column to an existing one. SchemaTables
 * lists every table in a fixed order. AddedColumns is the one list of columns that joined tables
 * after their first definition: AppendAddedColumns puts them into a freshly defined table and
 * AddColumnStatement adds them to an existing one, so both end with the same columns. The
 * filtering table alone is assembled from several column lists, and AddFilteringColumnStatement
 * can add any of their columns to an existing table.
 */
#include "engine/configuration/configuration_schema.h"
#include "engine/configuration/rule_flag_columns.h"

#include <utility>

#include "foundation/syslog_vocabulary.h"

namespace trevalon {
namespace {

// Shared by FilteringColumns and AddRepeatSecondsStatement, so a new filtering table and an
// upgraded one define the repeat column alike.
constexpr std::string_view kRepeatSecondsDefinition = "INT NOT NULL DEFAULT 0";

// Only the original columns: the webhook ones and smpp_receive_replies come from AddedColumns.
// port is NOT NULL with no default, which is why AlarmMethodStore::SaveMethod supplies 0 on insert
// when no port is entered.
std::vector<ColumnSchema> AlarmMethodColumns() {
    return {
        {"id", std::string(kIdColumnDefinition)},
        {"type", "VARCHAR(20) NOT NULL"},
        {"enable", "Integer NOT NULL DEFAULT 0"},
        {"ip", "VARCHAR(500) NOT NULL"},
        {"port", "INTEGER NOT NULL"},
        {"authenticate", "Integer NOT NULL DEFAULT 0"},
        {"username", "VARCHAR(50)"},
        {"password", "VARCHAR(50)"},
        {"proxy_ip", "VARCHAR(500)"},
        {"proxy_port", "INTEGER"},
        {"proxy_username", "VARCHAR(50)"},
        {"proxy_password", "VARCHAR(50)"},
        {"field_msisdn", "VARCHAR(50)"},
        {"field_message", "VARCHAR(50)"},
        {"url_method", "VARCHAR(10)"},
        {"smtp_mail_agent", "VARCHAR(100)"},
        {"smtp_from_address", "VARCHAR(100)"},
        {"sms_oa", "VARCHAR(50)"},
        {"sms_version", "INTEGER NOT NULL DEFAULT 34"},
        {"sms_system_type", "VARCHAR(50)"},
        {"sms_ton", "INTEGER NOT NULL DEFAULT 1"},
        {"sms_npi", "INTEGER NOT NULL DEFAULT 1"},
        {"sms_dest_ton", "INTEGER NOT NULL DEFAULT 1"},
        {"sms_dest_npi", "INTEGER NOT NULL DEFAULT 1"},
        {"sms_orig_ton", "INTEGER NOT NULL DEFAULT 1"},
        {"sms_orig_npi", "INTEGER NOT NULL DEFAULT 1"},
        {"snmp_trap_port", "Integer NOT NULL DEFAULT 0"},
        {"snmp_local_engine_id", "VARCHAR(100)"},
        {"snmp_localhost", "VARCHAR(100)"},
        {"timeout", "INTEGER NOT NULL DEFAULT 5000"},
        {"read_timeout", "INTEGER NOT NULL DEFAULT 5000"},
        {"retry", "INTEGER NOT NULL DEFAULT 0"},
    };
}

// A new table has the columns added later too.
void AppendAddedColumns(std::string_view table, std::vector<ColumnSchema>& columns) {
    // Entries match on the exact table name and keep their order in AddedColumns.
    for (const AddedColumn& added : AddedColumns()) {
        if (added.table == table) {
            columns.push_back({std::string(added.name), std::string(added.definition)});
        }
    }
}

std::vector<ColumnSchema> FilteringColumns() {
    std::vector<ColumnSchema> columns = {{"id", std::string(kIdColumnDefinition)},
                                         {"ip", "VARCHAR(500)"}};
    // One VARCHAR(1) flag column per facility and then per severity, in wire order, named by
    // FacilityRuleColumn and SeverityRuleColumn.
    for (const SyslogFacility facility : kFacilitiesInWireOrder) {
        columns.push_back({FacilityRuleColumn(facility), "VARCHAR(1) NOT NULL"});
    }
    for (const SyslogSeverity severity : kSeveritiesInWireOrder) {
        columns.push_back({SeverityRuleColumn(severity), "VARCHAR(1) NOT NULL"});
    }
    // These six alarm flags default to "n"; alarm_webhook is not among them but comes from
    // AddedColumns.
    for (const char* alarm : {"alarm_email", "alarm_smpp", "alarm_httpsms", "alarm_syslog",
                              "alarm_snmp", "alarm_snpp"}) {
        columns.push_back({alarm, "VARCHAR(1) NOT NULL DEFAULT \"n\""});
    }
    columns.push_back({"alarm_snmp_version", "INTEGER NOT NULL DEFAULT 1"});
    columns.push_back({"alarm_snmp_trap_oid", "VARCHAR(150)"});
    columns.push_back({"alarm_snmp_trap_community", "VARCHAR(150)"});
    columns.push_back({"alarm_snmp_trap_enterprise", "VARCHAR(150)"});
    columns.push_back({"alarm_snmp_trap_username", "VARCHAR(50)"});
    columns.push_back({"alarm_snmp_trap_password", "VARCHAR(50)"});
    columns.push_back({std::string(kRepeatSecondsColumn), std::string(kRepeatSecondsDefinition)});
    // The pattern columns come last here; SchemaTables appends the added, watch and incident
    // columns after them.
    for (ColumnSchema& column : RulePatternColumns()) {
        columns.push_back(std::move(column));
    }
    return columns;
}

TableSchema SchedulingTable(std::string_view database) {
    std::vector<ColumnSchema> columns = {{"schedule_time", "integer NOT NULL DEFAULT 0"}};
    for (const char* day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}) {
        columns.push_back({day, "varchar(3) NOT NULL DEFAULT \"yes\""});
    }
    TableSchema table =
        DefineTable(database, "scheduling", columns,
                    {"CREATE INDEX idx_scheduling_time ON scheduling(schedule_time);"});
    // Reception is on at every hour of every day until the operator changes it.
    for (int hour = 0; hour < 24; ++hour) {
        // For hour 5, the statement is insert into scheduling
        // (schedule_time,mon,tue,wed,thu,fri,sat,sun) values
        // (5,"yes","yes","yes","yes","yes","yes","yes"). The seven values follow the seven day
        // columns in order.
        std::string insert =
            "insert into scheduling (schedule_time,mon,tue,wed,thu,fri,sat,sun) values (";
        insert += std::to_string(hour);
        for (int day = 0; day < 7; ++day) {
            insert += ",\"yes\"";
        }
        insert += ')';
        // Each insert follows whatever statements DefineTable already placed in table.statements.
        table.statements.push_back(std::move(insert));
    }
    return table;
}

}  // namespace

std::vector<TableSchema> SchemaTables(std::string_view database) {
    // The id definition is built once and shared by the tables declared inline.
    const std::string id(kIdColumnDefinition);
    std::vector<TableSchema> tables;
    // Tables are pushed in a fixed order, starting with alarm_method, whose added columns are
    // appended before DefineTable sees the list.
    std::vector<ColumnSchema> methodColumns = AlarmMethodColumns();
    AppendAddedColumns("alarm_method", methodColumns);
    tables.push_back(DefineTable(database, "alarm_method", methodColumns));
    std::vector<ColumnSchema> personColumns = {{"id", id},
                                               {"name", "VARCHAR(100)"},
                                               {"details", "VARCHAR(150)"},
                                               {"email", "VARCHAR(100)"},
                                               {"sms", "VARCHAR(100)"},
                                               {"pager_id", "VARCHAR(100)"}};
    // The off-duty columns reach contact_person this way.
    AppendAddedColumns("contact_person", personColumns);
    tables.push_back(DefineTable(database, "contact_person", personColumns));
    tables.push_back(DefineTable(database, "contact_group", {{"id", id}, {"name", "VARCHAR(50)"}}));
    // The membership table indexes both of its columns, so lookups by person and lookups by group
    // each have an index.
    tables.push_back(DefineTable(
        database, "contact_person_group",
        {{"contact_person_id", "INTEGER NOT NULL"}, {"contact_group_id", "INTEGER NOT NULL"}},
        {"CREATE INDEX idx_contact_person_group_pid ON contact_person_group(contact_person_id);",
         "CREATE INDEX idx_contact_person_group_gid ON contact_person_group(contact_group_id);"}));
    tables.push_back(SchedulingTable(database));
    tables.push_back(SyslogTable(database));
    tables.push_back(SyslogDayCountsTable(database));
    tables.push_back(SyslogCountedDaysTable(database));
    std::vector<ColumnSchema> filteringColumns = FilteringColumns();
    // The column order is the base filtering columns, then the AddedColumns entries for filtering,
    // then the watch and incident columns.
    AppendAddedColumns("filtering", filteringColumns);
    for (ColumnSchema& column : RuleWatchColumns()) {
        filteringColumns.push_back(std::move(column));
    }
    for (ColumnSchema& column : RuleIncidentColumns()) {
        filteringColumns.push_back(std::move(column));
    }
    // ip(50) indexes only the first 50 characters of the VARCHAR(500) column.
    tables.push_back(DefineTable(database, "filtering", filteringColumns,
                                 {"CREATE INDEX idx_filtering_ip ON filtering(ip(50));"}));
    tables.push_back(DefineTable(
        database, "filtering_contact",
        {{"filtering_id", "INTEGER"}, {"contact_person_id", "INTEGER"}},
        {"CREATE INDEX idx_filtering_contact_fid ON filtering_contact(filtering_id);",
         "CREATE INDEX idx_filtering_contact_pid ON filtering_contact(contact_person_id);"}));
    // No id column: the rows carry only a name and a value, and AlarmMethodStore reads them in the
    // server's order and replaces them all at once.
    tables.push_back(DefineTable(database, "alarm_method_extra_fields",
                                 {{"field_name", "VARCHAR(50)"}, {"field_value", "VARCHAR(50)"}}));
    tables.push_back(RowBatchTable(database));
    tables.push_back(LastSeenTable(database));
    tables.push_back(IncidentTable(database));
    tables.push_back(IncidentHistoryTable(database));
    // From escalation_policy on, every table listed here passes "ENGINE=InnoDB " as its table
    // option.
    tables.push_back(DefineTable(database, "escalation_policy",
                                 {{"id", id},
                                  {"name", "VARCHAR(100) NOT NULL DEFAULT \"\""},
                                  {"repeats", "INTEGER NOT NULL DEFAULT 0"}},
                                 {}, "ENGINE=InnoDB "));
    // A step's contacts, groups and methods as comma-separated identifiers and method types.
    tables.push_back(
        DefineTable(database, "escalation_step",
                    {{"id", id},
                     {"policy_id", "INTEGER NOT NULL"},
                     {"step_no", "INTEGER NOT NULL"},
                     {"contacts", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
                     {"contact_groups", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
                     {"rotation_id", "INTEGER NOT NULL DEFAULT 0"},
                     {"methods", "VARCHAR(100) NOT NULL DEFAULT \"\""},
                     {"wait_minutes", "INTEGER NOT NULL DEFAULT 0"}},
                    {"CREATE INDEX idx_escalation_step_policy ON escalation_step(policy_id);"},
                    "ENGINE=InnoDB "));
    // The members as comma-separated contact person identifiers, in their turns' order.
    tables.push_back(DefineTable(database, "rotation",
                                 {{"id", id},
                                  {"name", "VARCHAR(100) NOT NULL DEFAULT \"\""},
                                  {"members", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
                                  {"start", "DATETIME NOT NULL"},
                                  {"period_days", "INTEGER NOT NULL DEFAULT 7"}},
                                 {}, "ENGINE=InnoDB "));
    // Indexed by rotation_id, as escalation_step is by policy_id.
    tables.push_back(DefineTable(
        database, "rotation_override",
        {{"id", id},
         {"rotation_id", "INTEGER NOT NULL"},
         {"person_id", "INTEGER NOT NULL"},
         {"from_time", "DATETIME NOT NULL"},
         {"to_time", "DATETIME NOT NULL"}},
        {"CREATE INDEX idx_rotation_override_rotation ON rotation_override(rotation_id);"},
        "ENGINE=InnoDB "));
    // These last three tables are defined by the functions below.
    tables.push_back(MaintenanceWindowTable(database));
    tables.push_back(SelfAlarmTable(database));
    tables.push_back(SelfAlarmPagingTable(database));
    return tables;
}

std::string DescribeFilteringStatement(std::string_view database) {
    // Database "db" gives "desc db.filtering".
    return "desc " + std::string(database) + ".filtering";
}

std::string AddRepeatSecondsStatement(std::string_view database) {
    // For database "db", this is "ALTER TABLE db.filtering ADD COLUMN " followed by
    // kRepeatSecondsColumn and "INT NOT NULL DEFAULT 0;".
    return "ALTER TABLE " + std::string(database) + ".filtering ADD COLUMN " +
           std::string(kRepeatSecondsColumn) + " " + std::string(kRepeatSecondsDefinition) + ";";
}

const std::vector<AddedColumn>& AddedColumns() {
    // Built once, on the first call, and returned by reference for the rest of the program. The
    // incident entries are the same constants IncidentTable names directly; SchemaTables appends
    // no added columns to incident, so a new incident table lists each one once.
    static const std::vector<AddedColumn> columns = {
        {"alarm_method", "webhook_headers", "TEXT"},
        {"alarm_method", "webhook_body", "TEXT"},
        {"alarm_method", "webhook_tls_verify", "INTEGER NOT NULL DEFAULT 1"},
        {"alarm_method", "webhook_ca_file", "VARCHAR(500)"},
        {"alarm_method", "smpp_receive_replies", "INTEGER NOT NULL DEFAULT 0"},
        // A person's weekly off-duty hours; none chosen: always on duty.
        {"contact_person", "off_duty_days", "INTEGER NOT NULL DEFAULT 0"},
        {"contact_person", "off_duty_from", "INTEGER NOT NULL DEFAULT 0"},
        {"contact_person", "off_duty_to", "INTEGER NOT NULL DEFAULT 0"},
        {"filtering", "alarm_webhook", "VARCHAR(1) NOT NULL DEFAULT \"n\""},
        kIncidentMaintenanceColumn,
        kIncidentPagedOnCallColumn,
    };
    return columns;
}

std::string DescribeTableStatement(std::string_view database, std::string_view table) {
    // The same shape as DescribeFilteringStatement for any table: "db" and "rotation" give "desc
    // db.rotation".
    return "desc " + std::string(database) + "." + std::string(table);
}

std::string AddColumnStatement(std::string_view database, const AddedColumn& column) {
    // The off_duty_days entry with database "db" gives "ALTER TABLE db.contact_person ADD COLUMN
    // off_duty_days INTEGER NOT NULL DEFAULT 0;".
    return "ALTER TABLE " + std::string(database) + "." + std::string(column.table) +
           " ADD COLUMN " + std::string(column.name) + " " + std::string(column.definition) + ";";
}

std::vector<ColumnSchema> RulePatternColumns() {
    // Also ends FilteringColumns, so new and upgraded filtering tables get the same definitions.
    // The order column defaults to 0, and FillRuleOrderStatement gives existing rows a value.
    return {
        {"name", "VARCHAR(100) NOT NULL DEFAULT \"\""},
        {"message_pattern", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
        {"message_pattern_regex", "VARCHAR(1) NOT NULL DEFAULT \"n\""},
        {"message_pattern_case", "VARCHAR(1) NOT NULL DEFAULT \"n\""},
        {"unless_pattern", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
        {"action", "VARCHAR(10) NOT NULL DEFAULT \"Alarm\""},
        {std::string(kRuleOrderColumn), "INTEGER NOT NULL DEFAULT 0"},
    };
}

std::string AddFilteringColumnStatement(std::string_view database, const ColumnSchema& column) {
    // Takes any ColumnSchema, such as one from RulePatternColumns, RuleWatchColumns or
    // RuleIncidentColumns.
    return "ALTER TABLE " + std::string(database) + ".filtering ADD COLUMN " + column.name + " " +
           column.definition + ";";
}

std::string FillRuleOrderStatement(std::string_view database) {
    // No WHERE clause, so every filtering row takes its own id as its order value; the rule with
    // id 7 gets 7.
    return "UPDATE " + std::string(database) + ".filtering SET " + std::string(kRuleOrderColumn) +
           "=id;";
}

std::vector<ColumnSchema> RuleWatchColumns() {
    // Appended in SchemaTables after the added filtering columns. Each column is NOT NULL with a
    // default, so adding it to a table that already has rows needs no value.
    return {
        {"silence_minutes", "INTEGER NOT NULL DEFAULT 0"},
        {"threshold_count", "INTEGER NOT NULL DEFAULT 0"},
        {"threshold_seconds", "INTEGER NOT NULL DEFAULT 0"},
    };
}

std::vector<ColumnSchema> RuleIncidentColumns() {
    // Each column is NOT NULL with a default of "n", "" or 0.
    return {
        {"opens_incidents", "VARCHAR(1) NOT NULL DEFAULT \"n\""},
        {"recovery_pattern", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
        {"auto_resolve_minutes", "INTEGER NOT NULL DEFAULT 0"},
        {"escalation_policy_id", "INTEGER NOT NULL DEFAULT 0"},
    };
}

// Identifiers are given by the engine, so that a page can name its incident before the row is
// written.
TableSchema IncidentTable(std::string_view database) {
    // id has no auto-increment, so every insert carries it. The PRIMARY KEY clause is carried in
    // the definition text of the last column, changed, and flaps takes its name and definition
    // from kIncidentFlapsColumn.
    const ColumnSchema flaps{std::string(kIncidentFlapsColumn.name),
                             std::string(kIncidentFlapsColumn.definition)};
    return DefineTable(database, "incident",
                       {{"id", "BIGINT NOT NULL"},
                        {"filtering_id", "INTEGER NOT NULL"},
                        {"source", "VARCHAR(255) NOT NULL"},
                        {"state", "VARCHAR(20) NOT NULL"},
                        {"opened", "BIGINT NOT NULL"},
                        {"last_seen", "BIGINT NOT NULL"},
                        {"match_count", "INTEGER NOT NULL"},
                        // As received or typed: bytes that are no UTF-8 are kept too.
                        {"last_text", "BLOB"},
                        {"acknowledged_by", "VARCHAR(100) NOT NULL DEFAULT \"\""},
                        {"resolved", "BIGINT NOT NULL DEFAULT 0"},
                        {"resolved_by", "VARCHAR(500) NOT NULL DEFAULT \"\""},
                        flaps,
                        {"paged_methods", "VARCHAR(100) NOT NULL DEFAULT \"\""},
                        {"escalation_policy", "INTEGER NOT NULL DEFAULT 0"},
                        {"escalation_runs", "INTEGER NOT NULL DEFAULT 0"},
                        {"next_escalation", "BIGINT NOT NULL DEFAULT 0"},
                        {std::string(kIncidentMaintenanceColumn.name),
                         std::string(kIncidentMaintenanceColumn.definition)},
                        {std::string(kIncidentPagedOnCallColumn.name),
                         std::string(kIncidentPagedOnCallColumn.definition)},
                        // What the programs on the database look at to follow each other.
                        {"changed",
                         "TIMESTAMP(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6) ON UPDATE "
                         "CURRENT_TIMESTAMP(6), PRIMARY KEY (id)"}},
                       {"CREATE INDEX idx_incident_state ON incident(state);",
                        "CREATE INDEX idx_incident_changed ON incident(changed);"},
                       "ENGINE=InnoDB ");
}

// A window's rules as comma-separated identifiers; its one-off span in local time, as typed.
TableSchema MaintenanceWindowTable(std::string_view database) {
    // Unlike the other columns with spelled-out definitions, starts and ends allow NULL;
    // recurrence defaults to "Once".
    return DefineTable(database, "maintenance_window",
                       {{"id", std::string(kIdColumnDefinition)},
                        {"name", "VARCHAR(100) NOT NULL DEFAULT \"\""},
                        {"sources", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
                        {"rules", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
                        {"recurrence", "VARCHAR(10) NOT NULL DEFAULT \"Once\""},
                        {"starts", "DATETIME"},
                        {"ends", "DATETIME"},
                        {"week_days", "INTEGER NOT NULL DEFAULT 0"},
                        {"start_minute", "INTEGER NOT NULL DEFAULT 0"},
                        {"duration_minutes", "INTEGER NOT NULL DEFAULT 0"}},
                       {}, "ENGINE=InnoDB ");
}

// One row per condition of "Trevalon itself" the operator has set; a missing row is off.
TableSchema SelfAlarmTable(std::string_view database) {
    // The primary key on kind, written inside kind's own definition text, allows one row per kind.
    return DefineTable(database, "self_alarm",
                       {{"kind", "VARCHAR(20) NOT NULL, PRIMARY KEY (kind)"},
                        {"enabled", "INTEGER NOT NULL DEFAULT 0"},
                        {"threshold", "INTEGER NOT NULL DEFAULT 0"}},
                       {}, "ENGINE=InnoDB ");
}

// Whom the conditions page, in one row: contacts and groups as comma-separated identifiers, the
// methods by their types.
TableSchema SelfAlarmPagingTable(std::string_view database) {
    // id is a primary key that carries no auto-increment.
    return DefineTable(database, "self_alarm_paging",
                       {{"id", "INTEGER NOT NULL, PRIMARY KEY (id)"},
                        {"methods", "VARCHAR(100) NOT NULL DEFAULT \"\""},
                        {"contacts", "VARCHAR(1000) NOT NULL DEFAULT \"\""},
                        {"contact_groups", "VARCHAR(1000) NOT NULL DEFAULT \"\""}},
                       {}, "ENGINE=InnoDB ");
}

TableSchema IncidentHistoryTable(std::string_view database) {
    // The unique index on (incident_id, line_key) lets each incident hold one history line per
    // key; the server refuses a second insert with the same pair.
    return DefineTable(database, "incident_history",
                       {{"id", std::string(kIdColumnDefinition)},
                        {"incident_id", "BIGINT NOT NULL"},
                        {"line_key", "BIGINT UNSIGNED NOT NULL"},
                        {"at", "BIGINT NOT NULL"},
                        {"event", "VARCHAR(20) NOT NULL"},
                        {"actor", "VARCHAR(100) NOT NULL DEFAULT \"\""},
                        {"text", "BLOB"}},
                       {"CREATE UNIQUE INDEX idx_incident_history_line ON "
                        "incident_history(incident_id,line_key);"},
                       "ENGINE=InnoDB ");
}

TableSchema LastSeenTable(std::string_view database) {
    // The composite primary key, written into the silent column's definition, keeps one row per
    // rule and source.
    return DefineTable(
        database, std::string(kLastSeenTable),
        {{"filtering_id", "INTEGER NOT NULL"},
         {"source", "VARCHAR(255) NOT NULL"},
         {"last_seen", "BIGINT NOT NULL"},
         {"silent", "VARCHAR(1) NOT NULL DEFAULT \"n\", PRIMARY KEY (filtering_id, source)"}});
}

}  // namespace trevalon
