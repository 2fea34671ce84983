/*
 * Connects to the configured database server, creates the database and any missing tables, and
 * brings an existing schema up to date at startup. ConnectDatabase reloads the driver library on
 * each attempt and records whether the account was refused or the server could not be reached.
 * CreateMissingTables first runs the statements of each absent table, then adds the columns added
 * over time, reshapes the syslog indexes and partitions an empty syslog table, in that fixed
 * order. A failed creation or column addition is logged and ends the program through ReportFatal,
 * while a failed index rebuild is only logged. Every statement is passed to the optional observer
 * before it runs.
 */
#include "engine/configuration/shared_database.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <mariadb/mysqld_error.h>

#include "engine/database/server_outage.h"
#include "engine/storage/house_keeping.h"
#include "engine/storage/syslog_partitions.h"
#include "foundation/app_paths.h"
#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "foundation/engine_settings.h"
#include "foundation/program_end.h"

namespace trevalon {
namespace {

constexpr std::size_t kMaxDatabaseNameLength = 64;

// The name is placed into statements, so only non-empty names of at most 64 letters, digits, '_'
// or '$' are accepted.
bool PlainIdentifier(std::string_view name) {
    return !name.empty() && name.size() <= kMaxDatabaseNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
           });
}

// Replaces the first "%s" in the catalogue text with the table name.
std::string CannotCreateTableText(std::string_view tableName) {
    const std::string_view pattern = catalogue::kCannotCreateTable;
    const std::size_t placeholder = pattern.find("%s");
    std::string text(pattern.substr(0, placeholder));
    text += tableName;
    text += pattern.substr(placeholder + 2);
    return text;
}

// The server's refusals of an account: ER_DBACCESS_DENIED_ERROR, ER_ACCESS_DENIED_ERROR and
// ER_ACCESS_DENIED_NO_PASSWORD_ERROR.
bool AccountRefused(unsigned int serverCode) {
    return serverCode == 1044 || serverCode == 1045 || serverCode == 1698;
}

// Logs a bootstrap failure that the program cannot continue from.
void ReportFatal(const std::string& line) {
    WriteDiagnostic(line, kLevelError);
    RequestProgramEnd(line);
}

}  // namespace

// A bad name raises before any driver library is loaded.
SharedDatabase::SharedDatabase(const PublishedSettings& settings, std::string databaseName)
    : settings_(settings), databaseName_(std::move(databaseName)) {
    if (!PlainIdentifier(databaseName_)) {
        throw std::invalid_argument("invalid database name '" + databaseName_ + "'");
    }
    const std::string appPath = settings_.Current()->AppPath;
    if (DriverLibraryPresent(appPath)) {
        LoadDatabaseLibrary(DriverLibraryPath(appPath));
    }
}

// Any previous connection is closed first. serverLevel connects to the server-level database,
// which is needed before this program's own database exists.
bool SharedDatabase::ConnectDatabase(bool serverLevel) {
    connection_.Disconnect();
    const SettingsSnapshot current = settings_.Current();
    const EngineSettings::DatabaseSection& settings = current->Database;
    ConnectionParameters parameters;
    parameters.hostName = settings.Host;
    parameters.port = settings.Port;
    parameters.userName = settings.DBUsername;
    parameters.password = settings.DBPassword;
    parameters.database = serverLevel ? std::string(kServerDatabaseName) : databaseName_;
    try {
        std::string loadError;
        // A failure to load the library is raised as a DatabaseError, so the same handler logs it
        // and sets both flags.
        if (!LoadDatabaseLibrary(DriverLibraryPath(current->AppPath), &loadError)) {
            throw DatabaseError(loadError);
        }
        connection_.Connect(parameters);
    } catch (const DatabaseError& error) {
        WriteDiagnostic(WithErrorText(catalogue::kCannotConnectDatabase, error.what()),
                        kLevelError);
        // The two flags record why the last attempt failed, and a successful connect clears both.
        credentialsRefused_ = AccountRefused(error.ServerCode());
        serverUnreachable_ = trevalon::ServerUnreachable(error);
        return false;
    }
    credentialsRefused_ = false;
    serverUnreachable_ = false;
    return connection_.Connected();
}

// After creating the database it reconnects to it by name and creates the tables; a failed
// creation ends the program.
void SharedDatabase::CreateDatabase() {
    const std::string statement = CreateDatabaseStatement(databaseName_);
    Observe(statement);
    try {
        connection_.Execute(statement);
    } catch (const DatabaseError& error) {
        ReportFatal(WithErrorText(catalogue::kCannotCreateDatabase, error.what()));
        return;
    }
    if (ConnectDatabase(false)) {
        CreateMissingTables();
    }
}

// Tables are created before the column and index changes that follow, since those changes describe
// and alter the tables.
void SharedDatabase::CreateMissingTables() {
    if (!connection_.Connected()) {
        return;
    }
    for (const TableSchema& table : SchemaTables(databaseName_)) {
        // A table that exists is left as it is; a missing one gets all of its statements, in
        // order, and a failed statement does not stop the ones after it.
        if (ObjectExists(table.name)) {
            continue;
        }
        for (const std::string& statement : table.statements) {
            ExecuteStatement(statement, table.name);
        }
    }
    UpgradeSyslogMessage();
    AddSyslogNode();
    AddRepeatSeconds();
    AddLaterColumns();
    ReshapeSyslogIndexes();
    AddRulePatternColumns();
    AddRuleWatchColumns();
    AddIncidentFlaps();

    // The syslog table's daily partitions.
    PartitionEmptySyslogTable();
}

bool SharedDatabase::ObjectExists(std::string_view tableName) {
    Observe(kShowTablesStatement);
    try {
        const QueryResult tables = connection_.Query(kShowTablesStatement);
        for (std::size_t row = 0; row < tables.RowCount(); ++row) {
            // Each table name is compared with the first field of each row returned for
            // kShowTablesStatement.
            if (tables.FirstField(row) == tableName) {
                return true;
            }
        }
    } catch (const DatabaseError&) {
        // A table list that cannot be read counts as a missing table.
    }
    return false;
}

bool SharedDatabase::ExecuteStatement(std::string_view statement, std::string_view tableName) {
    Observe(statement);
    try {
        connection_.Execute(statement);
        return true;
    } catch (const DatabaseError& error) {
        ReportFatal(WithErrorText(CannotCreateTableText(tableName), error.what()));
        return false;
    }
}

// Maps each column name to its type as the describe statement reports them. nullopt means the
// statement failed, and an empty map means it returned no rows; the callers skip both.
std::optional<std::map<std::string, std::string>> SharedDatabase::ColumnTypes(
    const std::string& describe) {
    Observe(describe);
    try {
        const QueryResult columns = connection_.Query(describe);
        std::map<std::string, std::string> types;
        for (std::size_t row = 0; row < columns.RowCount(); ++row) {
            types.emplace(columns.Text(row, "Field"), columns.Text(row, "Type"));
        }
        return types;
    } catch (const DatabaseError&) {
        // Without a readable column list nothing is changed.
        return std::nullopt;
    }
}

void SharedDatabase::UpgradeSyslogMessage() {
    const auto columns = ColumnTypes(DescribeSyslogStatement(databaseName_));
    if (!columns) {
        return;
    }
    const auto msg = columns->find("msg");
    // The type is checked in both lower and upper case; a missing msg column is left alone.
    if (msg != columns->end() && msg->second != "mediumtext" && msg->second != "MEDIUMTEXT") {
        ExecuteStatement(UpgradeSyslogMessageStatement(databaseName_), "syslog");
    }
}

void SharedDatabase::AddSyslogNode() {
    // The node column is added only when clustering is enabled.
    if (!settings_.Current()->System.ClusterEnable) {
        return;
    }
    const auto columns = ColumnTypes(DescribeSyslogStatement(databaseName_));
    if (!columns || columns->empty() || columns->contains(std::string(kSyslogNodeColumn))) {
        return;
    }
    const std::string statement = AddSyslogNodeStatement(databaseName_);
    Observe(statement);
    try {
        connection_.Execute(statement);
    } catch (const DatabaseError& error) {
        // Another node starting at the same moment added it first.
        if (error.ServerCode() != ER_DUP_FIELDNAME) {
            ReportFatal(WithErrorText(CannotCreateTableText("syslog"), error.what()));
        }
    }
}

void SharedDatabase::AddRepeatSeconds() {
    const auto columns = ColumnTypes(DescribeFilteringStatement(databaseName_));
    if (columns && !columns->empty() && !columns->contains(std::string(kRepeatSecondsColumn))) {
        ExecuteStatement(AddRepeatSecondsStatement(databaseName_), "filtering");
    }
}

// Each table is described only once, however many added columns it has: three columns on two
// tables give two describe queries.
void SharedDatabase::AddLaterColumns() {
    std::map<std::string_view, std::optional<std::map<std::string, std::string>>> tables;
    for (const AddedColumn& column : AddedColumns()) {
        auto table = tables.find(column.table);
        if (table == tables.end()) {
            table = tables
                        .emplace(column.table,
                                 ColumnTypes(DescribeTableStatement(databaseName_, column.table)))
                        .first;
        }
        const auto& present = table->second;
        if (present && !present->empty() && !present->contains(std::string(column.name))) {
            ExecuteStatement(AddColumnStatement(databaseName_, column), column.table);
        }
    }
}

void SharedDatabase::AddRulePatternColumns() {
    const auto columns = ColumnTypes(DescribeFilteringStatement(databaseName_));
    if (!columns || columns->empty()) {
        return;
    }
    // rule_order is filled only in the run that has just added it, so existing orders are never
    // overwritten.
    for (const ColumnSchema& column : RulePatternColumns()) {
        if (columns->contains(column.name) ||
            !ExecuteStatement(AddFilteringColumnStatement(databaseName_, column), "filtering")) {
            continue;
        }
        if (column.name == kRuleOrderColumn) {
            ExecuteStatement(FillRuleOrderStatement(databaseName_), "filtering");
        }
    }
}

// Compares the syslog indexes that are present with SyslogIndexes(), by name and column list, and
// drops or adds indexes in a single statement.
void SharedDatabase::ReshapeSyslogIndexes() {
    const std::string show = ShowSyslogIndexesStatement(databaseName_);
    Observe(show);
    std::map<std::string, std::vector<std::string>> present;
    try {
        const QueryResult indexes = connection_.Query(show);
        for (std::size_t row = 0; row < indexes.RowCount(); ++row) {
            // Listed column by column, in the index's order.
            present[indexes.Text(row, "Key_name")].push_back(indexes.Text(row, "Column_name"));
        }
    } catch (const DatabaseError&) {
        // Without a readable index list nothing is changed.
        return;
    }
    std::vector<std::string> dropped;
    std::vector<IndexSchema> added;
    for (const IndexSchema& index : SyslogIndexes()) {
        const auto found = present.find(index.name);
        // The history's own index of the column and the time, from before the column's own
        // index had the time too.
        const std::string history = index.name + "_datetime";
        // For a two-column index named "x", an index "x_datetime" that is present is dropped.
        if (index.columns.size() == 2 && present.contains(history)) {
            dropped.push_back(history);
        }
        // An index with the same columns in the same order is kept; one with different columns is
        // dropped and added again; a missing one is only added.
        if (found != present.end() && found->second == index.columns) {
            continue;
        }
        if (found != present.end()) {
            dropped.push_back(index.name);
        }
        added.push_back(index);
    }
    if (added.empty() && dropped.empty()) {
        return;
    }
    const std::string statement = ReshapeSyslogIndexesStatement(databaseName_, dropped, added);
    WriteDiagnostic("Table syslog: rebuilding its indexes; on a large table this takes a while ...",
                    kLevelInfo);
    Observe(statement);
    try {
        connection_.Execute(statement);
        WriteDiagnostic("Table syslog: indexes rebuilt", kLevelInfo);
    } catch (const DatabaseError& error) {
        // Only the history is slower without them: logged, and the program goes on.
        WriteDiagnostic(WithErrorText(CannotCreateTableText("syslog"), error.what()), kLevelError);
    }
}

void SharedDatabase::PartitionEmptySyslogTable() {
    // Cleared first, so the flag reflects only this run.
    syslogPartitionsPending_ = false;
    const std::string list = ListSyslogPartitionsStatement();
    Observe(list);
    try {
        const QueryResult partitions = connection_.Query(list);
        // The check requires exactly one row with a NULL name; anything else returns without
        // changes.
        if (partitions.RowCount() != 1 || !partitions.IsNull(0, "name")) {
            // Partitioned already, or no table.
            return;
        }
        const std::string probe = "select 1 from syslog limit 1";
        Observe(probe);
        // A table with rows is not partitioned here; the flag marks it as pending.
        if (connection_.Query(probe).RowCount() > 0) {
            // Its rows are moved while reception runs (SyslogPartitionsPending).
            syslogPartitionsPending_ = true;
            return;
        }
    } catch (const DatabaseError&) {
        // Without a readable partition list nothing is changed.
        return;
    }
    const LocalTime today = LocalNow();
    // An empty table is partitioned right away, from the cut-off day set by the settings up to the
    // last partition day counted from today.
    ExecuteStatement(PartitionSyslogStatement(SyslogCutOffDay(*settings_.Current(), today),
                                              LastPartitionDay(today)),
                     "syslog");
}

void SharedDatabase::AddRuleWatchColumns() {
    const auto columns = ColumnTypes(DescribeFilteringStatement(databaseName_));
    if (!columns || columns->empty()) {
        return;
    }
    // The watch and incident columns are both added to filtering, in that order.
    std::vector<ColumnSchema> later = RuleWatchColumns();
    for (ColumnSchema& column : RuleIncidentColumns()) {
        later.push_back(std::move(column));
    }
    for (const ColumnSchema& column : later) {
        if (!columns->contains(column.name)) {
            ExecuteStatement(AddFilteringColumnStatement(databaseName_, column), "filtering");
        }
    }
}

void SharedDatabase::AddIncidentFlaps() {
    const auto columns =
        ColumnTypes(DescribeTableStatement(databaseName_, kIncidentFlapsColumn.table));
    if (columns && !columns->empty() &&
        !columns->contains(std::string(kIncidentFlapsColumn.name))) {
        ExecuteStatement(AddColumnStatement(databaseName_, kIncidentFlapsColumn),
                         kIncidentFlapsColumn.table);
    }
}

// With no observer set, the statement is not reported anywhere.
void SharedDatabase::Observe(std::string_view statement) const {
    if (observer_) {
        observer_(statement);
    }
}

}  // namespace trevalon
