/*
 * Tests that rows sent while a private database server is down are held by the connection caches'
 * hold, first in memory up to a byte budget and then in a spool file, and are stored once when the
 * server returns. Each test starts a throwaway server that has only the syslog and batch tables
 * and starts the hold against it. It then sends rows built the receivers' way through
 * SyslogRowJob; each job's detail and success show whether its row was held. Stopping, killing and
 * restarting the server, cutting the spool file and planting batch marks cover outage, restart
 * from the spool, spool limits and batches in doubt.
 */
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/configuration/configuration_schema.h"
#include "engine/rows/row_connection_caches.h"
#include "engine/rows/row_spool.h"
#include "engine/rows/syslog_escaping.h"
#include "engine/rows/syslog_row_job.h"
#include "tests/support/private_database_server.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::PrivateDatabaseServer;
using testing::ReadWholeFile;
using testing::TempInstallation;

// How long Eventually waits for the hold to drain its rows after the server is back.
constexpr auto kPatience = 60s;
// A small memory budget, so that most of the 57 rows held in the first test have to go to the
// spool.
constexpr std::size_t kMemoryBytes = 2048;
constexpr std::chrono::milliseconds kRetry{100};

// Rows held while a server of the test's own is stopped; each row's text tells its place.
class RowOutageHoldTest : public ::testing::Test {
  protected:
    // Skips the test when the server binaries are missing. Otherwise it loads the driver, starts a
    // private server, creates the default database and builds the two tables the hold writes to.
    void SetUp() override {
        if (!PrivateDatabaseServer::Available()) {
            GTEST_SKIP() << "mariadb-install-db and mariadbd are not installed";
        }
        installation_.InstallDriverLibrary();
        // An assert in SetUp ends the test here if the driver library cannot be loaded.
        ASSERT_TRUE(LoadDatabaseLibrary(Driver()));
        server_ = std::make_unique<PrivateDatabaseServer>();
        DatabaseConnection setup;
        // The first connection names no database, because the database does not exist yet.
        setup.Connect(server_->Parameters(""));
        setup.Execute(CreateDatabaseStatement(kDefaultDatabaseName));
        // Reconnects into the new database so that the table statements run inside it.
        setup.Connect(server_->Parameters(std::string(kDefaultDatabaseName)));
        for (const TableSchema& table : SchemaTables(kDefaultDatabaseName)) {
            // Rows go to syslog and batch marks go to kRowBatchTable; the third test writes those
            // marks by hand.
            if (table.name == "syslog" || table.name == kRowBatchTable) {
                for (const std::string& statement : table.statements) {
                    setup.Execute(statement);
                }
            }
        }
    }

    std::string Driver() const { return installation_.DllFolder() + "libmariadb.so.3"; }
    std::string SpoolPath() const { return RowSpoolPath(installation_.LogFolder()); }

    // The default limit is 1 << 20 = 1,048,576 bytes, which is far more than these rows need; the
    // second test passes a tight limit instead.
    void StartHold(RowConnectionCaches& caches, std::uint64_t spoolLimit = 1 << 20) const {
        caches.Hold().Start(server_->Parameters(std::string(kDefaultDatabaseName)), Driver(),
                            SpoolPath(), spoolLimit);
    }

    // Stores row `n` the way the receivers do, and returns the finished job.
    std::unique_ptr<SyslogRowJob> Send(RowConnectionCaches& caches, int n,
                                       const std::string& password) const {
        // The job is built directly with the given password, so a wrong one reaches the live
        // server as a refused login. Execute runs before the job is returned, so results can be
        // read at once.
        const HeldRow row = RowOf(n);
        const ConnectionParameters server = server_->Parameters(std::string(kDefaultDatabaseName));
        auto job = std::make_unique<SyslogRowJob>("Insert", server.hostName, server.port,
                                                  server.database, server.userName, password,
                                                  row.statement, row.time, row.source, row.facility,
                                                  row.severity, row.message, Driver(), caches);
        job->Execute();
        return job;
    }
    std::unique_ptr<SyslogRowJob> Send(RowConnectionCaches& caches, int n) const {
        return Send(caches, n, PrivateDatabaseServer::kPassword);
    }

    // Row `n` as the receivers make it, with a hostile source.
    static HeldRow RowOf(int n) {
        SyslogRecord record;
        record.timeStamp = "2026-12-10 12:00:00";
        // The quote and backslash test escaping of the source; StoredRows checks that it comes
        // back unchanged.
        record.source = "host \"q\" \\";
        record.facilityName = "Kernel";
        record.severityName = "Notice";
        record.content = RowText(n);
        // The content is escaped once, and the statement, the held row and Expected all use that
        // same escaped text.
        std::string message = EscapeSyslogContent(record.content);
        return HeldRow{BuildSyslogInsertStatement(record, message),
                       record.timeStamp,
                       record.source,
                       record.facilityName,
                       record.severityName,
                       std::move(message)};
    }

    // For example, n = 42 gives "row 00042 it's". The width is fixed, so every RowOf record has
    // the same size, which the second test's spool limit relies on. The apostrophe forces
    // escaping.
    static std::string RowText(int n) {
        char text[32];
        std::snprintf(text, sizeof text, "row %05d it's", n);
        return text;
    }

    // Opens a fresh connection and returns every msg in the order the server gives them, checking
    // along the way that each ip is the hostile source unchanged.
    std::vector<std::string> StoredRows() const {
        DatabaseConnection connection;
        connection.Connect(server_->Parameters(std::string(kDefaultDatabaseName)));
        const QueryResult rows = connection.Query("select ip, msg from syslog");
        std::vector<std::string> texts;
        for (std::size_t row = 0; row < rows.RowCount(); ++row) {
            EXPECT_EQ(rows.Text(row, "ip"), "host \"q\" \\");
            texts.push_back(rows.Text(row, "msg"));
        }
        return texts;
    }

    // Escapes each text the way RowOf does, because syslog keeps the escaped message.
    static std::vector<std::string> Expected(const std::vector<int>& numbers) {
        std::vector<std::string> texts;
        for (const int n : numbers) {
            texts.push_back(EscapeSyslogContent(RowText(n)));
        }
        return texts;
    }

    // Joins every log file whose name starts with "system_", so a line is found whichever of those
    // files holds it.
    std::string Log() const {
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(installation_.LogFolder())) {
            if (entry.path().filename().string().starts_with("system_")) {
                log += ReadWholeFile(entry.path().string());
            }
        }
        return log;
    }

    TempInstallation installation_;
    std::unique_ptr<PrivateDatabaseServer> server_;
};

TEST_F(RowOutageHoldTest, RowsOfAnOutageAreStoredOnceInOrderAfterItAndAStopKeepsThemInTheSpool) {
    std::vector<int> sent;
    {
        RowConnectionCaches caches(2, kMemoryBytes, kRetry);
        StartHold(caches);
        for (int n = 0; n < 3; ++n) {
            // While the server is up, rows 0 to 2 are stored directly and are not held.
            ASSERT_EQ(Send(caches, n)->ResultDetail().find("Row Held"), std::string::npos);
            sent.push_back(n);
        }
        server_->Stop();
        // More than fit in memory: the rest goes to the spool.
        for (int n = 3; n < 60; ++n) {
            const auto job = Send(caches, n);
            ASSERT_TRUE(job->Succeeded()) << job->ResultDetail();
            EXPECT_NE(job->ResultDetail().find("MySQL Row Held]"), std::string::npos);
            sent.push_back(n);
        }
        // Rows 3 to 59 make 60 - 3 = 57 held rows.
        EXPECT_EQ(caches.Hold().HeldRows(), 57U);
        EXPECT_GT(caches.Hold().CurrentFigures().oldestRow.count(), 0);
        EXPECT_NE(Log().find("[WARMING] MySQL server cannot take rows; received rows are held "
                             "until it can : "),
                  std::string::npos)
            << Log();
        // The program stops during the outage, in the engine's order.
        caches.CloseAll();
        caches.Hold().Stop();
    }
    // The stop during the outage left the held rows in the spool beyond its header.
    EXPECT_GT(std::filesystem::file_size(SpoolPath()), RowSpool::kHeaderSize);

    RowConnectionCaches caches(2, kMemoryBytes, kRetry);
    StartHold(caches);
    // The new hold reads the 57 spooled rows back when it starts.
    EXPECT_NE(Log().find("holds 57 rows of a former run"), std::string::npos) << Log();
    for (int n = 60; n < 70; ++n) {
        ASSERT_TRUE(Send(caches, n)->Succeeded());
        sent.push_back(n);
    }
    // The server returns with 57 + 10 = 67 rows waiting, which matches the log line checked below.
    server_->Start();
    ASSERT_TRUE(Eventually([&] { return caches.Hold().HeldRows() == 0; }, kPatience));
    EXPECT_EQ(StoredRows(), Expected(sent));
    EXPECT_NE(Log().find("[INFO] MySQL server takes rows again; 67 held rows were stored after an "
                         "outage of "),
              std::string::npos)
        << Log();
    // Once drained, the spool is cut back to just its header.
    EXPECT_EQ(std::filesystem::file_size(SpoolPath()), RowSpool::kHeaderSize);
    EXPECT_EQ(caches.Hold().CurrentFigures().oldestRow.count(), 0);
    // Rows after the outage go their usual way.
    EXPECT_EQ(Send(caches, 70)->ResultDetail().find("Row Held"), std::string::npos);
}

TEST_F(RowOutageHoldTest, AccessDeniedIsNotHeldAFullSpoolFailsTheNewestRowsAndACutTailIsLeftOut) {
    {
        // A memory budget of 0 sends every held row straight to the spool.
        RowConnectionCaches caches(2, 0, kRetry);
        // Since all RowOf records are the same size, exactly three rows fit under this limit.
        StartHold(caches, RowSpool::kHeaderSize + 3 * EncodeSpoolRecord(RowOf(1)).size());

        // A refused login while the server is up is a failure, not an outage, so nothing is held.
        const auto refused = Send(caches, 0, "wrong password");
        EXPECT_FALSE(refused->Succeeded());
        EXPECT_NE(refused->ResultDetail().find("MySQL Connection Error:Access denied"),
                  std::string::npos)
            << refused->ResultDetail();
        EXPECT_EQ(caches.Hold().HeldRows(), 0U);

        server_->Stop();
        std::vector<std::unique_ptr<SyslogRowJob>> jobs;
        // Rows 1 to 3 fill the spool; rows 4 and 5, the newest, are refused.
        for (int n = 1; n <= 5; ++n) {
            jobs.push_back(Send(caches, n));
        }
        EXPECT_EQ(caches.Hold().HeldRows(), 3U);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_TRUE(jobs[n - 1]->Succeeded()) << jobs[n - 1]->ResultDetail();
        }
        for (int n = 4; n <= 5; ++n) {
            EXPECT_FALSE(jobs[n - 1]->Succeeded());
            EXPECT_EQ(jobs[n - 1]->FailureLine(),
                      "MySQL Backup Error : error [127.0.0.1:" + server_->Port() +
                          "@trevalon MySQL Row Spool Full: the row spool reached its limit, "
                          "SpoolLimitMB] " +
                          jobs[n - 1]->StatusMessage());
        }
        caches.CloseAll();
        caches.Hold().Stop();
    }

    // The third row's record was cut short by a crash.
    std::filesystem::resize_file(SpoolPath(), std::filesystem::file_size(SpoolPath()) - 7);
    RowConnectionCaches restarted(2, 0, kRetry);
    StartHold(restarted);
    EXPECT_NE(Log().find("[WARMING] Row spool " + SpoolPath() + " was cut short: "),
              std::string::npos)
        << Log();
    server_->Start();
    ASSERT_TRUE(Eventually([&] { return restarted.Hold().HeldRows() == 0; }, kPatience));
    EXPECT_EQ(StoredRows(), Expected({1, 2}));
}

// A former run stopped with the rows of two batches in doubt in the spool: the first batch was
// stored before the server went, the second not.
TEST_F(RowOutageHoldTest, RowsOfABatchInDoubtAreStoredOnlyWhenItsMarkSaysTheBatchWasNot) {
    // The writer value carries the current seconds in its upper 32 bits. OR-ing in 1 or 2 gives
    // two tickets that differ only in their low bits.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::uint64_t writer =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count())
        << 32;
    const BatchTicket stored{writer | 1, 3};
    const BatchTicket lost{writer | 2, 1};
    {
        // The scope closes the spool before the hold opens the same file.
        RowSpool spool(SpoolPath(), 1 << 20);
        spool.Open();
        for (int n = 0; n < 5; ++n) {
            HeldRow row = RowOf(n);
            // Rows 0 and 1 belong to the stored batch, rows 2 and 3 to the lost batch, and row 4
            // has no ticket.
            row.inDoubt = n < 2 ? stored : n < 4 ? lost : BatchTicket{};
            ASSERT_TRUE(spool.Append(row));
        }
    }
    DatabaseConnection connection;
    connection.Connect(server_->Parameters(std::string(kDefaultDatabaseName)));
    // Rows 0 and 1 are already in syslog, and the mark below (stored's writer with the 3 that
    // stored carries) says their batch went in. So the hold must skip them but store rows 2, 3 and
    // 4.
    connection.Execute(RowOf(0).statement);
    connection.Execute(RowOf(1).statement);
    connection.Execute("REPLACE INTO syslog_batch (writer_id,batch_id) VALUES (" +
                       std::to_string(stored.writer) + ",3)");

    RowConnectionCaches caches(2, kMemoryBytes, kRetry);
    StartHold(caches);
    ASSERT_TRUE(Eventually([&] { return caches.Hold().HeldRows() == 0; }, kPatience));
    EXPECT_EQ(StoredRows(), Expected({0, 1, 2, 3, 4}));
}

// Rows stream in from many threads and go in combined statements while the server is killed
// again and again, each time with statements in flight: every row ends up stored once.
TEST_F(RowOutageHoldTest, ServerKilledAgainAndAgainInAStreamOfRowsStoresEveryRowOnce) {
    // Eight kills of 600 rows each make 4800 rows, sent by 12 threads.
    constexpr int kKills = 8;
    constexpr int kRowsPerKill = 600;
    constexpr int kRows = kKills * kRowsPerKill;
    constexpr int kSenders = 12;
    // Uses the hold's own memory budget rather than the small test value.
    RowConnectionCaches caches(2, RowOutageHold::kMemoryBytes, kRetry);
    StartHold(caches);
    // Each kill lets a share of the rows go; the kill comes once half of that share is done.
    std::counting_semaphore<kRows> shares(0);
    std::mutex mutex;
    std::condition_variable progress;
    int next = 0;
    int done = 0;
    std::vector<std::string> failures;
    {
        std::vector<std::jthread> senders;
        for (int sender = 0; sender < kSenders; ++sender) {
            senders.emplace_back([&] {
                for (;;) {
                    shares.acquire();
                    int n = 0;
                    {
                        std::lock_guard lock(mutex);
                        // Under the mutex each row number is handed out exactly once.
                        n = next++;
                    }
                    // Numbers beyond kRows come from the extra permits released at the end; each
                    // sender needs one of them to wake and return.
                    if (n >= kRows) {
                        return;
                    }
                    // Sending outside the lock lets the senders run at the same time.
                    const auto job = Send(caches, n);
                    std::lock_guard lock(mutex);
                    if (!job->Succeeded()) {
                        failures.push_back(job->ResultDetail());
                    }
                    ++done;
                    progress.notify_all();
                }
            });
        }
        try {
            for (int kill = 0; kill < kKills; ++kill) {
                shares.release(kRowsPerKill);
                {
                    std::unique_lock lock(mutex);
                    // For example, kill 0 waits for done >= 300 and kill 1 for done >= 900, so
                    // about half of each share is still in flight when the server dies.
                    progress.wait(lock,
                                  [&] { return done >= kill * kRowsPerKill + kRowsPerKill / 2; });
                }
                server_->Kill();
                server_->Start();
            }
        } catch (...) {
            // The senders end without the rows left.
            {
                std::lock_guard lock(mutex);
                next = kRows;
            }
            shares.release(kSenders);
            throw;
        }
        // The same closing permits for the normal path; the jthreads join when the block ends.
        shares.release(kSenders);
    }
    // Held rows count as successes, so no job may fail even across the kills.
    EXPECT_EQ(failures, std::vector<std::string>{});
    ASSERT_TRUE(Eventually(
        [&] { return !caches.Hold().Holding() && caches.Hold().HeldRows() == 0; }, kPatience));
    DatabaseConnection connection;
    connection.Connect(server_->Parameters(std::string(kDefaultDatabaseName)));
    const QueryResult counts = connection.Query(
        "SELECT count(*) AS total, count(DISTINCT msg) AS distinct_rows FROM syslog");
    // Since total and distinct counts both equal kRows, no row was lost and none was stored twice.
    EXPECT_EQ(counts.Integer(0, "distinct_rows"), kRows);
    EXPECT_EQ(counts.Integer(0, "total"), kRows);
}

}  // namespace
}  // namespace trevalon
