/*
 * Eight threads write rows into one scratch table at once, each on its own connection, and then a
 * stop token cuts short waits that a connection is still stuck in. InsertRows runs in each thread
 * and reports problems as text, so the main thread can check every slot after the join. The stop
 * test runs two cases through one loop. In each case a worker thread starts a wait, the main
 * thread polls until that wait is under way, and then it requests the stop. Both the interrupted
 * step and a later statement on the same connection must fail with kDatabaseWaitCancelled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/database/database_client.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::LocalServer;
using testing::ScratchDatabase;
using testing::TempInstallation;
using testing::TestDatabaseName;

// kThreads threads each insert kRowsPerThread rows, so the final check expects 8 groups of 40
// rows.
constexpr int kThreads = 8;
constexpr int kRowsPerThread = 40;

// One thread's work: its own connection, its own rows. Failures come back as text.
std::string InsertRows(const std::string& database, int thread) {
    try {
        DatabaseConnection connection;
        connection.Connect(LocalServer(database));
        for (int row = 0; row < kRowsPerThread; ++row) {
            // The message holds double and single quotes, a backslash, a newline and bytes above
            // 0x7F, so SqlQuoted's escaping is tested on every connection at once; the row number
            // keeps all 40 texts distinct.
            const std::string message = "thread " + std::to_string(thread) + " row " +
                                        std::to_string(row) + " \"quoted\" \\ 'x'\n\xE2\x82\xAC";
            connection.Execute("insert into syslog (thread, msg) values (" +
                               std::to_string(thread) + "," + SqlQuoted(message) + ")");
        }
        // The thread counts its own rows on its own connection and returns "" only when it sees
        // exactly 40.
        return connection.Query("SELECT count(*) as numOfRecord FROM syslog WHERE thread = " +
                                std::to_string(thread))
                           .Integer(0, "numOfRecord") == kRowsPerThread
                   ? ""
                   : "thread " + std::to_string(thread) + " does not see its rows";
    } catch (const DatabaseError& error) {
        // The error becomes text because an exception that escapes a std::thread function calls
        // std::terminate.
        return "thread " + std::to_string(thread) + ": " + error.what();
    }
}

TEST(DatabaseConcurrency, EightThreadsWithOwnConnectionsInsertTogether) {
    TempInstallation installation;
    ASSERT_NO_FATAL_FAILURE(testing::RequireServer(installation));
    ScratchDatabase database(TestDatabaseName("threads"), true);
    database.Admin().Execute(
        "create table syslog (thread INTEGER NOT NULL, msg MEDIUMTEXT) CHARACTER SET UTF8");

    // Each thread writes only its own pre-sized slot, so no lock is needed.
    std::vector<std::string> failures(kThreads);
    {
        // The jthreads join in their destructors when the block ends, so the failures are read
        // only after every thread has finished.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&failures, &database, thread] {
                failures[static_cast<std::size_t>(thread)] = InsertRows(database.Name(), thread);
            });
        }
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }

    // Grouping and ordering by thread puts thread n's counts in row n; since each message includes
    // its row number, the distinct count must equal the row count.
    const QueryResult counts = database.Admin().Query(
        "SELECT thread, count(*) as numOfRecord, count(DISTINCT msg) as distinctMessages FROM "
        "syslog GROUP BY thread ORDER BY thread");
    ASSERT_EQ(counts.RowCount(), static_cast<std::size_t>(kThreads));
    for (std::size_t thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(counts.Integer(thread, "thread"), static_cast<std::int64_t>(thread));
        EXPECT_EQ(counts.Integer(thread, "numOfRecord"), kRowsPerThread);
        EXPECT_EQ(counts.Integer(thread, "distinctMessages"), kRowsPerThread);
    }
}

// "done;" or the error's text and ";".
std::string Outcome(const std::function<void()>& step) {
    try {
        step();
        return "done;";
    } catch (const DatabaseError& error) {
        return std::string(error.what()) + ";";
    }
}

// A stop requested from another thread ends what a connection waits for while the server still
// holds it: a statement the server works on, and a connection attempt that the server's socket
// accepted but nobody answers, as with a stopped server. Every later statement is refused.
TEST(DatabaseConcurrency, AStopEndsWhatTheServerStillHolds) {
    TempInstallation installation;
    ASSERT_NO_FATAL_FAILURE(testing::RequireServer(installation));
    std::uint16_t stalledPort = 0;
    const int stalled = testing::BindLoopbackSocket(SOCK_STREAM, stalledPort);
    // The socket listens but nothing calls accept, so the kernel completes a client's connection
    // and the client then waits for a greeting that never comes.
    ASSERT_EQ(listen(stalled, 4), 0);
    ConnectionParameters stalledServer = LocalServer();
    stalledServer.hostName = "127.0.0.1";
    stalledServer.port = std::to_string(stalledPort);
    // The per-process alias makes the statement text unique, so the processlist check matches only
    // this process's query; SLEEP(60) outlasts the 20 s wait.
    const std::string held = "SELECT SLEEP(60) AS " + TestDatabaseName("held");
    DatabaseConnection observer;
    observer.Connect(LocalServer());

    const struct {
        const char* waitingFor;
        std::function<void(DatabaseConnection&)> work;
        std::function<bool()> underWay;
    } cases[] = {
        {"a statement",
         [&](DatabaseConnection& connection) {
             connection.Connect(LocalServer());
             connection.Query(held);
         },
         [&] {
             // The observer's separate connection sees the held statement in the server's
             // processlist once the server has started running it.
             return observer
                        .Query(
                            "SELECT count(*) AS running FROM information_schema.processlist "
                            "WHERE info = " +
                            SqlQuoted(held))
                        .Integer(0, "running") == 1;
         }},
        {"a server's greeting",
         [&](DatabaseConnection& connection) { connection.Connect(stalledServer); },
         [&] {
             // A zero-timeout poll on the listening socket reports POLLIN once a connection is
             // waiting in its backlog, which means the client's connect has reached the stalled
             // server.
             pollfd accepted{stalled, POLLIN, 0};
             return poll(&accepted, 1, 0) == 1;
         }},
    };
    for (const auto& [waitingFor, work, underWay] : cases) {
        SCOPED_TRACE(waitingFor);
        std::stop_source stop;
        std::string outcome;
        // The init-capture copies this case's std::function into the lambda, so the worker has its
        // own copy of the callable.
        std::jthread worker([&, work = work] {
            DatabaseConnection connection(stop.get_token());
            outcome = Outcome([&] { work(connection); });
            outcome += Outcome([&] { connection.Query("SELECT 1"); });
        });
        // Waiting until the case's step is under way makes the stop arrive during the wait that
        // this case names, not before the wait starts.
        EXPECT_TRUE(testing::Eventually(underWay, std::chrono::seconds(20)));
        stop.request_stop();
        worker.join();
        // For example, both steps must produce the cancellation text, so the outcome is that text
        // followed by ";", twice.
        EXPECT_EQ(outcome,
                  std::string(kDatabaseWaitCancelled) + ";" + kDatabaseWaitCancelled + ";");
    }
    close(stalled);
}

}  // namespace
}  // namespace trevalon
