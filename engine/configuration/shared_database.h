#pragma once

// The shared database: the program's one shared database connection and the start-up bootstrap.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/configuration/configuration_schema.h"
#include "engine/database/database_client.h"
#include "foundation/engine_settings.h"

namespace trevalon {

// The one shared database connection of the program and the bootstrap that creates the
// database and its tables. Used from the main thread only.
class SharedDatabase {
  public:
    // Sees the text of every statement this connection sends, just before it is sent.
    using StatementObserver = std::function<void(std::string_view statement)>;

    // Connects with the account and server of the current `settings`, which must outlive the
    // connection. `databaseName` must be a plain identifier (letters, digits, '_', '$'); anything
    // else raises std::invalid_argument, since it is placed unquoted into the statements.
    explicit SharedDatabase(const PublishedSettings& settings,
                            std::string databaseName = std::string(kDefaultDatabaseName));
    SharedDatabase(const SharedDatabase&) = delete;
    SharedDatabase& operator=(const SharedDatabase&) = delete;

    // Connects the shared connection to the system's database, or to the server's own
    // database when `serverLevel` is set. Logs ERR00101 and returns false on failure.
    bool ConnectDatabase(bool serverLevel);
    // Whether the last failed connection was refused for the account (its name, password or
    // rights) rather than for an unreachable server: only a person can mend that.
    bool CredentialsRefused() const { return credentialsRefused_; }
    // Whether the last failed connection found no server to answer (ServerUnreachable).
    bool ServerUnreachable() const { return serverUnreachable_; }
    // On the server-level connection: creates the database, reconnects to it and creates
    // its tables. Logs ERR00104 and asks the program to end when the database cannot be made.
    void CreateDatabase();
    // Creates every missing table with its indexes and seed rows, then upgrades syslog.msg, gives
    // syslog its node column when the cluster is on, gives filtering its repeat limit column when
    // it lacks one, and gives the syslog table the
    // indexes it lacks in their present form. Then gives filtering the pattern columns it lacks
    // and the columns that watch a rule's sources. Last, puts an empty unpartitioned syslog table
    // into daily partitions; one with rows is left to SyslogPartitionsPending.
    void CreateMissingTables();
    // Whether the connected database has a table of exactly this name; false on any error.
    bool ObjectExists(std::string_view tableName);
    // Runs one bootstrap statement for `tableName`. On failure logs ERR00105 naming the table,
    // asks the program to end and returns false; later statements may still run.
    bool ExecuteStatement(std::string_view statement, std::string_view tableName);

    // Whether the last CreateMissingTables found a syslog table with rows and no partitions,
    // which the housekeeping's thread then moves into partitions (PrepareSyslogTable).
    bool SyslogPartitionsPending() const { return syslogPartitionsPending_; }

    DatabaseConnection& Connection() { return connection_; }
    const std::string& DatabaseName() const { return databaseName_; }
    void SetStatementObserver(StatementObserver observer) { observer_ = std::move(observer); }

  private:
    // The Type of each column of a table, by Field; nullopt when the list cannot be read.
    std::optional<std::map<std::string, std::string>> ColumnTypes(const std::string& describe);
    void UpgradeSyslogMessage();
    void AddSyslogNode();
    void AddRepeatSeconds();
    void AddLaterColumns();
    void AddRulePatternColumns();
    void ReshapeSyslogIndexes();
    void AddRuleWatchColumns();
    void AddIncidentFlaps();
    void PartitionEmptySyslogTable();
    void Observe(std::string_view statement) const;

    const PublishedSettings& settings_;
    std::string databaseName_;
    DatabaseConnection connection_;
    StatementObserver observer_;
    bool credentialsRefused_ = false;
    bool serverUnreachable_ = false;
    bool syslogPartitionsPending_ = false;
};

}  // namespace trevalon
