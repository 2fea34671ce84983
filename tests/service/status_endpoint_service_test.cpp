/*
 * Runs the built service as a child process with its HTTP status endpoint on a free loopback port,
 * and reads /health, /ready and /metrics as the database and the listeners change. In the first
 * run the private MariaDB server stops and starts again while the service receives. Readiness
 * stays at 200 throughout, with the database reported as holding during the outage. The second run
 * points the TCP listener at a port another socket already listens on. The service then reports
 * not ready with 503, while health still answers 200.
 */
#include <chrono>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/loopback_ports.h"
#include "tests/support/private_database_server.h"
#include "tests/support/program_process.h"
#include "tests/support/status_client.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::PrivateDatabaseServer;
using testing::ProgramProcess;
using testing::StatusGet;
using testing::TempInstallation;
using testing::WriteWholeFile;

// Upper bound for every wait; each wait ends as soon as its condition holds.
constexpr auto kPatience = 60s;

// Builds the exact /ready body; the status is "ready" only when the listeners are "bound". For
// example, Ready("bound", "holding") gives
// {"status":"ready","listeners":"bound","database":"holding"} followed by a newline.
std::string Ready(const std::string& listeners, const std::string& database) {
    return std::string(R"({"status":")") + (listeners == "bound" ? "ready" : "not ready") +
           R"(","listeners":")" + listeners + R"(","database":")" + database + "\"}\n";
}

// TrevalonService with its status endpoint on, against a server of the test's own that stops
// while the service receives; then started again with a TCP port another socket holds.
TEST(StatusEndpointService, HealthAndReadinessFollowTheDatabaseAndTheListeners) {
    if (!PrivateDatabaseServer::Available()) {
        GTEST_SKIP() << "mariadb-install-db and mariadbd are not installed";
    }
    TempInstallation installation;
    installation.InstallDriverLibrary();
    PrivateDatabaseServer server;
    // FreeLoopbackPorts closes its sockets before returning, so the service can bind this port;
    // both runs use it.
    const std::uint16_t status = testing::FreeLoopbackPorts(SOCK_STREAM, 1).front();
    const std::string section =
        "[System]\nSysLogPort=0\nStatusHTTPEnable=1\nStatusHTTPPort=" + std::to_string(status) +
        "\n";
    WriteWholeFile(installation.ConfFolder() + "SysInit.ini", section + server.SettingsSection());
    {
        ProgramProcess service(installation, {TREVALON_SERVICE_PROGRAM});
        ASSERT_TRUE(service.StartReceiving(kPatience)) << service.Log();
        // Health answers as soon as the service receives, while readiness waits for the database
        // start-up, hence the Eventually below.
        EXPECT_EQ(StatusGet(status, "/health").body, "{\"status\":\"alive\"}\n");
        ASSERT_TRUE(
            Eventually([&] { return StatusGet(status, "/ready").status == 200; }, kPatience));
        EXPECT_EQ(StatusGet(status, "/ready").body, Ready("bound", "up"));

        server.Stop();
        // One datagram makes the service try to store a row while the server is down, which starts
        // the hold.
        testing::SendLoopbackDatagram(service.ReceivingPort(SOCK_DGRAM), "<13>held");
        ASSERT_TRUE(
            service.WaitForLog("MySQL server cannot take rows; received rows are held", kPatience));
        // Rows wait within the spool's limit: still ready.
        const testing::StatusAnswer holding = StatusGet(status, "/ready");
        EXPECT_EQ(holding.status, 200);
        EXPECT_EQ(holding.body, Ready("bound", "holding"));
        const std::string metrics = StatusGet(status, "/metrics").body;
        EXPECT_EQ(testing::MetricSample(metrics, "trevalon_database_up"), 0) << metrics;
        // The held count is the single datagram sent during the outage.
        EXPECT_EQ(testing::MetricSample(metrics, "trevalon_held_rows"), 1) << metrics;

        server.Start();
        ASSERT_TRUE(service.WaitForLog("MySQL server takes rows again", kPatience))
            << service.Log();
        EXPECT_EQ(StatusGet(status, "/ready").body, Ready("bound", "up"));
        EXPECT_EQ(service.Terminate(), 0);
    }

    // BindLoopbackSocket fills in the port the kernel chose; listening on it keeps the port taken
    // from the service's TCP listener.
    std::uint16_t taken = 0;
    const int holder = testing::BindLoopbackSocket(SOCK_STREAM, taken);
    ASSERT_EQ(listen(holder, 1), 0);
    // The configuration is rewritten for the second run: the same status port, plus TCP reception
    // on the held port.
    WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                   section + "SysLogTCPEnable=1\nSysLogTCPPort=" + std::to_string(taken) + "\n" +
                       server.SettingsSection());
    ProgramProcess service(installation, {TREVALON_SERVICE_PROGRAM});
    service.Start();
    // The diagnostic log holds the first run's lines too.
    const auto starts = [&service] {
        const std::string log = service.Log();
        const std::string line = "[INFO] Trevalon starts.";
        return log.find(line) != log.rfind(line);
    };
    ASSERT_TRUE(Eventually(starts, kPatience)) << service.Log();
    // Health stays at 200 while readiness fails.
    EXPECT_EQ(StatusGet(status, "/health").status, 200) << service.Log();
    const testing::StatusAnswer unbound = StatusGet(status, "/ready");
    EXPECT_EQ(unbound.status, 503);
    EXPECT_EQ(unbound.body, Ready("not bound", "up"));
    EXPECT_EQ(service.Terminate(), 0);
    // The holder is closed only after the service has ended, so the port stays taken for the
    // service's whole run.
    close(holder);
}

}  // namespace
}  // namespace trevalon
