/*
 * Runs the built service as a child process against a private MariaDB server. The test stops the
 * server while datagrams arrive, then restarts the service during the outage, and checks that
 * every row reaches the syslog table exactly once when the server answers again. Rows are sent by
 * number, and each send also waits for the day's syslog file to show the row was received. Rows
 * stored before the outage may land in any order, while rows from the outage on must keep their
 * sending order across both runs. The spool file between the runs and log lines in both runs
 * confirm each phase.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "engine/database/database_client.h"
#include "engine/rows/row_spool.h"
#include "foundation/clock.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/private_database_server.h"
#include "tests/support/program_process.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::PrivateDatabaseServer;
using testing::ProgramProcess;
using testing::ReadWholeFile;
using testing::TempInstallation;
using testing::WriteWholeFile;

// Upper bound for every wait here; each wait ends as soon as its condition holds.
constexpr auto kPatience = 60s;

// Zero-padded to five digits so that text order matches number order, which the sort below relies
// on: "row-00009" sorts before "row-00010".
std::string RowText(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "row-%05d", n);
    return text;
}

// Each text is followed by a space, so two lists compare equal only with the same texts in the
// same order, and a failure prints them readably.
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += text + " ";
    }
    return joined;
}

// Whether the text holds `line` at least twice: the diagnostic log keeps both runs' lines.
bool Twice(const std::string& text, const std::string& line) {
    // find and rfind differ only when the line occurs two or more times; when the line is absent,
    // both return npos and the answer is false.
    return text.find(line) != text.rfind(line);
}

// TrevalonService against a server of the test's own, stopped while the service receives,
// with the service stopped and started again during the outage.
TEST(ServiceOutage, RowsOfAnOutageAndOfARestartDuringItAreStoredOnceInOrderWhenTheServerAnswers) {
    if (!PrivateDatabaseServer::Available()) {
        GTEST_SKIP() << "mariadb-install-db and mariadbd are not installed";
    }
    TempInstallation installation;
    installation.InstallDriverLibrary();
    PrivateDatabaseServer server;
    WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                   "[System]\nSysLogPort=0\n" + server.SettingsSection());
    // The test process loads the driver as well, so that storedRows can query the server directly.
    ASSERT_TRUE(LoadDatabaseLibrary(installation.DllFolder() + "libmariadb.so.3"));
    // Opens a new connection on each call, so it still works after the server restarts; it returns
    // the msg column of every row in syslog.
    const auto storedRows = [&server] {
        DatabaseConnection connection;
        connection.Connect(server.Parameters("trevalon"));
        const QueryResult rows = connection.Query("select msg from syslog");
        std::vector<std::string> texts;
        for (std::size_t row = 0; row < rows.RowCount(); ++row) {
            texts.push_back(rows.Text(row, "msg"));
        }
        return texts;
    };
    // The service's file for today's date; it holds each received datagram whether or not the
    // database takes it.
    const std::string syslogFile =
        installation.LogFolder() + "syslog_" + FormatDate(LocalNow()) + ".log";
    std::vector<std::string> sent;
    // Sends rows from to to-1 to the running service's UDP port and appends them to sent in
    // sending order. It returns whether the last one reached the syslog file within kPatience.
    const auto send = [&](ProgramProcess& service, int from, int to) {
        const std::uint16_t port = service.ReceivingPort(SOCK_DGRAM);
        for (int n = from; n < to; ++n) {
            testing::SendLoopbackDatagram(port, "<13>" + RowText(n));
            sent.push_back(RowText(n));
        }
        // Received: in the file.
        return Eventually(
            [&] { return ReadWholeFile(syslogFile).find(RowText(to - 1)) != std::string::npos; },
            kPatience);
    };

    {
        ProgramProcess service(installation, {TREVALON_SERVICE_PROGRAM});
        ASSERT_TRUE(service.StartReceiving(kPatience)) << service.Log();
        // Rows 0 to 9 are stored directly while the server runs.
        ASSERT_TRUE(send(service, 0, 10));
        ASSERT_TRUE(Eventually([&] { return storedRows().size() == 10; }, kPatience));
        server.Stop();
        // The first row finds the outage; the rows after it are held in the order they came.
        ASSERT_TRUE(send(service, 10, 11));
        ASSERT_TRUE(
            service.WaitForLog("MySQL server cannot take rows; received rows are held", kPatience));
        // Rows 11 to 59 join the hold, so the first run ends holding rows 10 to 59 and must still
        // exit with status 0.
        ASSERT_TRUE(send(service, 11, 60));
        EXPECT_EQ(service.Terminate(), 0) << service.Log();
    }
    // A spool longer than its header means the held rows were on disk when the first run ended.
    EXPECT_GT(std::filesystem::file_size(RowSpoolPath(installation.LogFolder())),
              RowSpool::kHeaderSize);

    // Second run on the same installation while the server is still down.
    ProgramProcess service(installation, {TREVALON_SERVICE_PROGRAM});
    service.Start();
    // The diagnostic log holds the first run's lines too.
    ASSERT_TRUE(
        Eventually([&] { return Twice(service.Log(), "[INFO] Trevalon starts."); }, kPatience))
        << service.Log();
    EXPECT_TRUE(
        service.WaitForLog("[WARMING] MySQL server cannot be reached; reception starts "
                           "without it and the database start-up follows when it "
                           "answers.",
                           kPatience))
        << service.Log();
    // Rows 60 to 79 arrive during the same outage, after the rows held by the first run.
    ASSERT_TRUE(send(service, 60, 80));
    server.Start();
    // At least 80 rows means both held and new rows are in; the size check below then rules out
    // duplicates.
    ASSERT_TRUE(Eventually([&] { return storedRows().size() >= 80; }, kPatience)) << service.Log();
    // Rows stored at once go in parallel, in any order; held rows keep theirs.
    std::vector<std::string> stored = storedRows();
    ASSERT_EQ(stored.size(), sent.size());
    // Only the first eleven positions are sorted, because rows 0 to 9 were stored in parallel and
    // row 10, the first held row, sorts after them. From position 11 on, the stored order must
    // already match sending order.
    std::sort(stored.begin(), stored.begin() + 11);
    EXPECT_EQ(Joined(stored), Joined(sent));
    // The 70 held rows are 50 from the first run (rows 10 to 59) and 20 from the second (rows 60
    // to 79).
    EXPECT_TRUE(
        service.WaitForLog("MySQL server takes rows again; 70 held rows were stored", kPatience))
        << service.Log();
    // The start-up finished once the server answered.
    EXPECT_TRUE(
        Eventually([&] { return Twice(service.Log(), "[INFO] Application starts."); }, kPatience))
        << service.Log();
    EXPECT_EQ(service.Terminate(), 0);
    // The shared log must show no backup error from either run.
    EXPECT_EQ(service.Log().find("MySQL Backup Error"), std::string::npos) << service.Log();
}

}  // namespace
}  // namespace trevalon
