#include "engine/storage/schema_statements.h"

#include <utility>

#include "engine/storage/row_batch_marks.h"

namespace trevalon {
namespace {

std::string CreateTableStatement(std::string_view database, std::string_view table,
                                 const std::vector<ColumnSchema>& columns,
                                 std::string_view options) {
    std::string statement = "create table ";
    statement += database;
    statement += '.';
    statement += table;
    statement += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            statement += ',';
        }
        statement += columns[i].Name;
        statement += ' ';
        statement += columns[i].Definition;
    }
    statement += ") ";
    statement += options;
    statement += "CHARACTER SET UTF8;";
    return statement;
}

}  // namespace

TableSchema DefineTable(std::string_view database, std::string name,
                        const std::vector<ColumnSchema>& columns,
                        std::vector<std::string> statements, std::string_view options) {
    TableSchema table{std::move(name), {}};
    table.Statements.push_back(CreateTableStatement(database, table.Name, columns, options));
    for (std::string& statement : statements) {
        table.Statements.push_back(std::move(statement));
    }
    return table;
}

TableSchema SyslogTable(std::string_view database) {
    return DefineTable(database, "syslog",
                       {{"syslog_datetime", "DATETIME NOT NULL"},
                        {"ip", "VARCHAR(100) NOT NULL"},
                        {"facility", "VARCHAR(20) NOT NULL"},
                        {"severity", "VARCHAR(20) NOT NULL"},
                        {"msg", "MEDIUMTEXT"}},
                       {"CREATE INDEX idx_syslog_datetime ON syslog(syslog_datetime);",
                        "CREATE INDEX idx_syslog_ip ON syslog(ip(100));",
                        "CREATE INDEX idx_syslog_facility ON syslog(facility);",
                        "CREATE INDEX idx_syslog_severity ON syslog(severity);"});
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

std::vector<IndexSchema> SyslogHistoryIndexes() {
    std::vector<IndexSchema> indexes;
    for (const char* column : {"ip", "facility", "severity"}) {
        const std::string name = std::string("idx_syslog_") + column + "_datetime";
        indexes.push_back(
            {name, "CREATE INDEX " + name + " ON syslog(" + column + ", syslog_datetime);"});
    }
    return indexes;
}

std::string ShowSyslogIndexesStatement(std::string_view database) {
    return "show index from " + std::string(database) + ".syslog";
}

}  // namespace trevalon
