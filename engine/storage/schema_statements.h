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
    std::string Name;
    std::vector<std::string> Statements;
};

struct ColumnSchema {
    std::string Name;
    std::string Definition;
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

std::string CreateDatabaseStatement(std::string_view database);
std::string DescribeSyslogStatement(std::string_view database);
// Older schemas kept messages in a TEXT column, too small for long messages.
std::string UpgradeSyslogMessageStatement(std::string_view database);

// The indexes the history charts read instead of every row: the rows of one source, facility
// or severity in time order. Added to new and existing syslog tables alike, each when missing.
struct IndexSchema {
    std::string Name;
    std::string Statement;
};
std::vector<IndexSchema> SyslogHistoryIndexes();
// Lists the syslog table's indexes, one row per indexed column, the name in Key_name.
std::string ShowSyslogIndexesStatement(std::string_view database);

}  // namespace trevalon
