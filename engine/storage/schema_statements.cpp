/*
 * Builds the SQL text that creates and upgrades the storage tables. DefineTable turns name and
 * definition pairs into one create statement and appends further statements such as the index
 * creation, and each table function feeds it its columns. The ip, facility and severity
 * definitions are shared strings, so syslog and the day-counts table declare those columns
 * identically. The remaining functions each return one statement for creating the database, or for
 * describing, altering or listing the indexes of table syslog.
 */
#include "engine/storage/schema_statements.h"

#include <utility>

#include "engine/storage/syslog_day_counts.h"
#include "foundation/syslog_columns.h"

namespace trevalon {
namespace {

// The width comes from the column constant: a width of 40 would give "VARCHAR(40) NOT NULL".
const std::string kIpDefinition = "VARCHAR(" + std::to_string(kSyslogSourceWidth) + ") NOT NULL";
const std::string kFacilityDefinition =
    "VARCHAR(" + std::to_string(kSyslogNameWidth) + ") NOT NULL";
// A reference to the same string, so severity and facility are always declared alike.
const std::string& kSeverityDefinition = kFacilityDefinition;

std::string CreateTableStatement(std::string_view database, std::string_view table,
                                 const std::vector<ColumnSchema>& columns,
                                 std::string_view options) {
    std::string statement = "create table ";
    statement += database;
    statement += '.';
    statement += table;
    statement += " (";
    // A comma goes only between columns: {a X, b Y} gives "(a X,b Y)".
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            statement += ',';
        }
        statement += columns[i].name;
        statement += ' ';
        statement += columns[i].definition;
    }
    statement += ") ";
    // Options must carry their own trailing space (callers pass "ENGINE=InnoDB "), because nothing
    // is inserted before CHARACTER SET; empty options give ") CHARACTER SET UTF8;".
    statement += options;
    statement += "CHARACTER SET UTF8;";
    return statement;
}

}  // namespace

TableSchema DefineTable(std::string_view database, std::string name,
                        const std::vector<ColumnSchema>& columns,
                        std::vector<std::string> statements, std::string_view options) {
    // The create statement comes first, and the extra statements follow in the given order, moved
    // out of the by-value vector.
    TableSchema table{std::move(name), {}};
    table.statements.push_back(CreateTableStatement(database, table.name, columns, options));
    for (std::string& statement : statements) {
        table.statements.push_back(std::move(statement));
    }
    return table;
}

TableSchema SyslogTable(std::string_view database) {
    // The index statements follow the create statement and name syslog without the database, so
    // they depend on the connection's current database.
    return DefineTable(database, "syslog",
                       {{"syslog_datetime", "DATETIME NOT NULL"},
                        {"ip", kIpDefinition},
                        {"facility", kFacilityDefinition},
                        {"severity", kSeverityDefinition},
                        {"msg", "MEDIUMTEXT"}},
                       SyslogIndexStatements());
}

// Their engine is named: the counted days are changed in the same transactions as the rows.
// The grouped columns are the rows' own, so that they compare and group as the rows do.
TableSchema SyslogDayCountsTable(std::string_view database) {
    // The last column's definition also carries the primary key clause, because
    // CreateTableStatement only joins name and definition pairs. The key allows one count row per
    // day, source, facility and severity.
    return DefineTable(
        database, std::string(kDayCountsTable),
        {{"day", "DATE NOT NULL"},
         {"ip", kIpDefinition},
         {"facility", kFacilityDefinition},
         {"severity", kSeverityDefinition},
         {"total", "BIGINT NOT NULL"},
         {"first_time", "DATETIME NOT NULL, PRIMARY KEY (day, ip, facility, severity)"}},
        {}, "ENGINE=InnoDB ");
}

TableSchema SyslogCountedDaysTable(std::string_view database) {
    // The day is its own primary key, so a second insert of the same day conflicts; the counting
    // uses insert ignore for that reason.
    return DefineTable(database, std::string(kCountedDaysTable),
                       {{"day", "DATE NOT NULL PRIMARY KEY"}}, {}, "ENGINE=InnoDB ");
}

TableSchema RowBatchTable(std::string_view database) {
    // Its engine is named: the marks only mean something when they are written in the same
    // transaction as the rows, whatever the server's default.
    return DefineTable(database, std::string(kRowBatchTable),
                       {{"writer_id", "BIGINT UNSIGNED NOT NULL PRIMARY KEY"},
                        {"batch_id", "BIGINT UNSIGNED NOT NULL"}},
                       {}, "ENGINE=InnoDB ");
}

std::string CreateDatabaseStatement(std::string_view database) {
    return "CREATE DATABASE IF NOT EXISTS " + std::string(database) + " CHARACTER SET UTF8;";
}

std::string DescribeSyslogStatement(std::string_view database) {
    return "desc " + std::string(database) + ".syslog";
}

std::string UpgradeSyslogMessageStatement(std::string_view database) {
    return "ALTER TABLE " + std::string(database) + ".syslog MODIFY msg MEDIUMTEXT;";
}

std::string AddSyslogNodeStatement(std::string_view database) {
    // DEFAULT "" lets the column be added to a table that already has rows, each of which then
    // names no node.
    return "ALTER TABLE " + std::string(database) + ".syslog ADD COLUMN " +
           std::string(kSyslogNodeColumn) + " VARCHAR(" + std::to_string(kSyslogNodeWidth) +
           ") NOT NULL DEFAULT \"\";";
}

std::vector<IndexSchema> SyslogIndexes() {
    // The time index comes first, then one two-column index per column with the time second: "ip"
    // gives idx_syslog_ip on (ip, syslog_datetime).
    std::vector<IndexSchema> indexes = {{"idx_syslog_datetime", {"syslog_datetime"}}};
    for (const char* column : {"ip", "facility", "severity"}) {
        indexes.push_back({std::string("idx_syslog_") + column, {column, "syslog_datetime"}});
    }
    return indexes;
}

std::string IndexColumns(const IndexSchema& index) {
    std::string columns;
    for (const std::string& column : index.columns) {
        // The separator goes only before the second and later columns: {"ip", "syslog_datetime"}
        // gives "ip, syslog_datetime".
        columns += (columns.empty() ? "" : ", ") + column;
    }
    return columns;
}

std::vector<std::string> SyslogIndexStatements() {
    std::vector<std::string> statements;
    for (const IndexSchema& index : SyslogIndexes()) {
        statements.push_back("CREATE INDEX " + index.name + " ON syslog(" + IndexColumns(index) +
                             ");");
    }
    return statements;
}

std::string ReshapeSyslogIndexesStatement(std::string_view database,
                                          const std::vector<std::string>& dropped,
                                          const std::vector<IndexSchema>& added) {
    std::string statement = "ALTER TABLE " + std::string(database) + ".syslog ";
    // Starts empty, so the first clause gets no leading comma. With dropped {a} and added {b on
    // (x)}, the statement ends in "DROP INDEX a, ADD INDEX b (x)"; with both lists empty, only
    // "ALTER TABLE <database>.syslog " remains.
    std::string_view separator;
    for (const std::string& name : dropped) {
        statement += std::string(separator) + "DROP INDEX " + name;
        separator = ", ";
    }
    for (const IndexSchema& index : added) {
        statement +=
            std::string(separator) + "ADD INDEX " + index.name + " (" + IndexColumns(index) + ")";
        separator = ", ";
    }
    return statement;
}

std::string ShowSyslogIndexesStatement(std::string_view database) {
    return "show index from " + std::string(database) + ".syslog";
}

}  // namespace trevalon
