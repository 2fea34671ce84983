#pragma once

// The database's names and the schema of the tables the syslog rows go to.

#include <string>
#include <string_view>
#include <vector>

namespace trevalon {

inline constexpr std::string_view kDefaultDatabaseName = "trevalon";
// The database a server-level connection opens, to create the system's own database.
inline constexpr std::string_view kServerDatabaseName = "mysql";
inline constexpr std::string_view kShowTablesStatement = "show tables";

// One table of the schema with everything that creates it: the create statement, then its
// indexes, then its seed rows.
struct TableSchema {
    std::string name;
    std::vector<std::string> statements;
};

struct ColumnSchema {
    std::string name;
    std::string definition;
};

inline constexpr std::string_view kIdColumnDefinition =
    "INTEGER NOT NULL AUTO_INCREMENT, PRIMARY KEY (id)";

// "create table <database>.<name> (<column> <definition>,...) <options>CHARACTER SET UTF8;",
// then `statements`.
TableSchema DefineTable(std::string_view database, std::string name,
                        const std::vector<ColumnSchema>& columns,
                        std::vector<std::string> statements = {}, std::string_view options = {});

// The tables the syslog rows go to: the rows themselves with their indexes, and the marks of
// stored row batches (row_batch_marks.h). The configuration tables are the configuration
// store's.
TableSchema SyslogTable(std::string_view database);
TableSchema RowBatchTable(std::string_view database);
// The table of the marks: per writer the last batch it stored.
inline constexpr std::string_view kRowBatchTable = "syslog_batch";
// The message counts per finished day and the days they are whole for (syslog_day_counts.h).
TableSchema SyslogDayCountsTable(std::string_view database);
TableSchema SyslogCountedDaysTable(std::string_view database);

std::string CreateDatabaseStatement(std::string_view database);
std::string DescribeSyslogStatement(std::string_view database);
// Older schemas kept messages in a TEXT column, too small for long messages.
std::string UpgradeSyslogMessageStatement(std::string_view database);
// The node that received each row, for programs on one clustered database. Added only when the
// cluster is on; a row stored by a program outside a cluster names none.
inline constexpr std::string_view kSyslogNodeColumn = "node";
std::string AddSyslogNodeStatement(std::string_view database);

// The indexes of table syslog: the time, and the rows of one source, facility or severity in time
// order, which both the history filter and its charts read instead of every row. Each column's
// own index of older schemas kept its name and gained the time column; a further index of each
// column alone would only slow down every insert.
struct IndexSchema {
    std::string name;
    std::vector<std::string> columns;
};
std::vector<IndexSchema> SyslogIndexes();
// "a, b" of the index's columns.
std::string IndexColumns(const IndexSchema& index);
// "CREATE INDEX <name> ON syslog(<columns>);" of each index, in the order above.
std::vector<std::string> SyslogIndexStatements();
// One statement that drops the `dropped` indexes and adds the `added` ones; the server builds
// them in one pass while the inserts go on.
std::string ReshapeSyslogIndexesStatement(std::string_view database,
                                          const std::vector<std::string>& dropped,
                                          const std::vector<IndexSchema>& added);
// Lists the syslog table's indexes, one row per indexed column, the name in Key_name.
std::string ShowSyslogIndexesStatement(std::string_view database);

}  // namespace trevalon
