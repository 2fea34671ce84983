/*
 * Covers how the database client library is loaded and what happens without it. A load from a
 * missing path fails with the loader's message, and a connection attempt with no library throws a
 * fixed message. A SharedDatabase logs ERR00101 with the loader text instead of ending the
 * program. Once a load has succeeded, it holds for the rest of the process.
 */
#include <gtest/gtest.h>

#include "engine/configuration/shared_database.h"
#include "engine/database/database_client.h"
#include "foundation/program_end.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/temp_installation.h"

// These cases need a process in which the client library has not been loaded; the last case
// loads it, so it must stay last.
namespace trevalon {
namespace {

using testing::DiagnosticLogText;
using testing::TempInstallation;

TEST(DatabaseLibrary, MissingLibraryIsReportedWithTheLoaderText) {
    TempInstallation installation;
    std::string error;
    // No driver is installed here, so the path does not exist and the loader's error text must
    // name the file.
    EXPECT_FALSE(LoadDatabaseLibrary(installation.DllFolder() + "libmariadb.so.3", &error));
    EXPECT_NE(error.find("libmariadb.so.3"), std::string::npos) << error;
    // A failed load leaves no library loaded.
    EXPECT_FALSE(DatabaseLibraryLoaded());
}

TEST(DatabaseLibrary, ConnectWithoutTheLibraryRaises) {
    DatabaseConnection connection;
    try {
        connection.Connect(testing::LocalServer());
        FAIL() << "connected without a client library";
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "The database client library is not loaded");
    }
    // After a failed Connect the object stays unconnected, and both Execute and Query throw.
    EXPECT_FALSE(connection.Connected());
    EXPECT_THROW(connection.Execute("SELECT 1"), DatabaseError);
    EXPECT_THROW(connection.Query("SELECT 1"), DatabaseError);
}

TEST(DatabaseLibrary, DataModuleWithoutDriverLogsConnectionError) {
    TempInstallation installation;
    const PublishedSettings settings(installation.Settings());
    SharedDatabase module(settings, "trevalon_test_nodriver");
    // With no library, ConnectDatabase returns false instead of throwing.
    EXPECT_FALSE(module.ConnectDatabase(false));
    EXPECT_FALSE(module.Connection().Connected());
    const std::string log = DiagnosticLogText(installation);
    EXPECT_NE(log.find("[ERROR] ERR00101 : Connot make connection to MySQL database. : "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("libmariadb.so.3"), std::string::npos) << log;
    // A failed connection is logged, but it does not request that the program end.
    EXPECT_FALSE(ProgramEndRequested());
}

TEST(DatabaseLibrary, FirstSuccessfulLoadStaysForTheProcess) {
    TempInstallation installation;
    installation.InstallDriverLibrary();
    ASSERT_TRUE(LoadDatabaseLibrary(installation.DllFolder() + "libmariadb.so.3"));
    EXPECT_TRUE(DatabaseLibraryLoaded());
    // A second call with a path that does not exist still returns true, because the first
    // successful load stays.
    EXPECT_TRUE(LoadDatabaseLibrary("/nonexistent/libmariadb.so.3"));
}

}  // namespace
}  // namespace trevalon
