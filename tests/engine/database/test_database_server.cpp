/*
 * Helpers that every database test shares: connection parameters for the local server with the
 * tests' account, database names unique to the process, and a check that the library and server
 * are usable. ScratchDatabase drops its database when made and again when destroyed, optionally
 * creating it in between. DiagnosticLogText joins the log folder's files, and
 * InsertRuleForEveryMessage builds a filtering rule row with every facility and severity flag set.
 */
#include "tests/engine/database/test_database_server.h"
#include "engine/configuration/rule_flag_columns.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/storage/schema_statements.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon::testing {

ConnectionParameters LocalServer(std::string database) {
    const TestDatabaseAccount& account = TheTestDatabaseAccount();
    // The server is always "localhost" on port 3306; an empty database name connects without
    // selecting one.
    return ConnectionParameters{"localhost", "3306", account.user, account.password,
                                std::move(database)};
}

std::string TestDatabaseName(std::string_view purpose) {
    // The process id keeps test processes that run at the same time out of each other's databases.
    return "trevalon_test_" + std::string(purpose) + "_" + std::to_string(getpid());
}

void RequireServer(const TempInstallation& installation) {
    installation.InstallDriverLibrary();
    std::string error;
    // A failing ASSERT returns only from this void function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_TRUE(LoadDatabaseLibrary(installation.DllFolder() + "libmariadb.so.3", &error)) << error;
    DatabaseConnection probe;
    try {
        probe.Connect(LocalServer());
    } catch (const DatabaseError& e) {
        FAIL() << "The local MariaDB server cannot be reached with the tests' account of "
               << TestDatabaseAccountFile()
               << " (scripts/test.sh starts the server and sets the account up): " << e.what();
    }
}

void CreateSystemDatabase(const PrivateDatabaseServer& server) {
    server.RunAsRoot(CreateDatabaseStatement(kDefaultDatabaseName));
}

ScratchDatabase::ScratchDatabase(std::string name, bool create) : name_(std::move(name)) {
    // The connection selects no database, so the drop and create work whether or not the database
    // exists.
    admin_.Connect(LocalServer());
    // Dropping first clears anything left by an earlier process that had the same pid.
    admin_.Execute("DROP DATABASE IF EXISTS " + name_);
    if (create) {
        admin_.Execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4");
        admin_.Execute("USE " + name_);
    }
}

ScratchDatabase::~ScratchDatabase() {
    try {
        // The destructor connects again before dropping, so the database is removed at the end of
        // every test.
        admin_.Connect(LocalServer());
        admin_.Execute("DROP DATABASE IF EXISTS " + name_);
    } catch (const DatabaseError& e) {
        ADD_FAILURE() << "cannot drop " << name_ << ": " << e.what();
    }
}

std::string DiagnosticLogText(const TempInstallation& installation) {
    std::string text;
    // The files are joined in directory order, which is unspecified, so callers only search the
    // text.
    for (const auto& entry : std::filesystem::directory_iterator(installation.LogFolder())) {
        text += ReadWholeFile(entry.path().string());
    }
    return text;
}

std::string InsertRuleForEveryMessage(std::string_view table, std::string_view columns,
                                      std::string_view values) {
    std::string names(columns);
    std::string flags(values);
    // One column and one "y" are added for each facility and then for each severity, so the
    // caller's columns and values must have equal counts; for example, columns "a" and values "1"
    // become "a,<flags>" and "1,"y",...".
    for (const SyslogFacility facility : kFacilitiesInWireOrder) {
        names += "," + FacilityRuleColumn(facility);
        flags += ",\"y\"";
    }
    for (const SyslogSeverity severity : kSeveritiesInWireOrder) {
        names += "," + SeverityRuleColumn(severity);
        flags += ",\"y\"";
    }
    return "insert into " + std::string(table) + " (" + names + ") values (" + flags + ")";
}

}  // namespace trevalon::testing
