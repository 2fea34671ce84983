#pragma once

// The schema of the configuration tables and its upgrade, with the order in which the bootstrap
// creates every table of the database.

#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/schema_statements.h"

namespace trevalon {

// The tables in the order they are created, for the named database: the nine of the system's
// data, then the marks of stored row batches (row_batch_marks.h), then the last-seen times of
// watched sources.
std::vector<TableSchema> SchemaTables(std::string_view database);

// Rules made before repeat limits existed get the column, every rule alarming each match.
inline constexpr std::string_view kRepeatSecondsColumn = "alarm_repeat_seconds";
std::string DescribeFilteringStatement(std::string_view database);
std::string AddRepeatSecondsStatement(std::string_view database);

// The columns tables made before them lack (the webhook's, the SMS method's flag for receiving
// replies): the bootstrap adds each one missing, so older configurations keep every row and
// value.
struct AddedColumn {
    std::string_view table;
    std::string_view name;
    std::string_view definition;
};
const std::vector<AddedColumn>& AddedColumns();
std::string DescribeTableStatement(std::string_view database, std::string_view table);
std::string AddColumnStatement(std::string_view database, const AddedColumn& column);
// Rules made before message patterns existed get the columns of a rule that has no pattern, no
// name and alarms; their walk order is filled from the order the server has returned them in,
// which is the order of their identifiers.
inline constexpr std::string_view kRuleOrderColumn = "rule_order";
std::vector<ColumnSchema> RulePatternColumns();
std::string AddFilteringColumnStatement(std::string_view database, const ColumnSchema& column);
std::string FillRuleOrderStatement(std::string_view database);

// Watching a rule's sources: how long one may stay silent, and how many matches within how many
// seconds it takes to alarm. Rules made before them get the columns of a rule that watches
// neither. The last time each watched source was seen is kept in a table of its own, so that a
// restart neither forgets a silent source nor calls every source silent at once.
inline constexpr std::string_view kLastSeenTable = "source_last_seen";
std::vector<ColumnSchema> RuleWatchColumns();
// A rule's incidents: whether it opens them, its recovery pattern and its quiet time.
std::vector<ColumnSchema> RuleIncidentColumns();
// The incidents and what happened to each, in transactions with each other.
TableSchema IncidentTable(std::string_view database);
// Incidents stored before flaps were counted count none.
inline constexpr AddedColumn kIncidentFlapsColumn{"incident", "flaps",
                                                  "INTEGER NOT NULL DEFAULT 0"};
// Whether an incident opened in a maintenance window and has not paged yet; older tables gain it.
inline constexpr AddedColumn kIncidentMaintenanceColumn{"incident", "maintenance",
                                                        "INTEGER NOT NULL DEFAULT 0"};
// Whom an incident's rotation steps paged, by contact person identifier; older tables gain it.
inline constexpr AddedColumn kIncidentPagedOnCallColumn{"incident", "paged_on_call",
                                                        "VARCHAR(1000) NOT NULL DEFAULT \"\""};
TableSchema IncidentHistoryTable(std::string_view database);
TableSchema MaintenanceWindowTable(std::string_view database);
// The conditions of "Trevalon itself" and whom they page; older databases gain both at start.
TableSchema SelfAlarmTable(std::string_view database);
TableSchema SelfAlarmPagingTable(std::string_view database);
TableSchema LastSeenTable(std::string_view database);

}  // namespace trevalon
