/*
 * Exercises the engine's status endpoint end to end. Each test builds an EngineWithEndpoint, which
 * is a scratch database plus a SyslogEngine on loopback ports the kernel picks, then sends syslog
 * traffic and reads the endpoint over HTTP or HTTPS. Metric values come from a fresh scrape
 * through Get, and Sample picks one sample out of the exposition text, so Received can be polled.
 * Results are also checked against outside witnesses: promtool lints the text format,
 * /proc/net/udp gives the kernel's drop count, and a unix datagram socket collects the
 * notifications the engine sends to the service manager.
 */
#include "engine/engine_status.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/syslog_engine.h"
#include "foundation/clock.h"
#include "foundation/delivery_tally.h"
#include "foundation/event_loop.h"
#include "foundation/progress_beacon.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/program_process.h"
#include "tests/support/status_client.h"
#include "tests/support/temp_installation.h"
#include "tests/support/test_certificates.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;

// Bearer token that every request sent through Get carries; the hostile test also checks that it
// never appears in the system log.
constexpr const char* kToken = "s3cret-token-7f1c";

// An engine receiving UDP and TCP on loopback with its status endpoint on, token asked for.
struct EngineWithEndpoint {
    // Members are initialised in declaration order, so installation exists before serverReady's
    // comma expression calls RequireServer with it, and the server is checked before the database
    // and engine are built.
    explicit EngineWithEndpoint(const std::string& purpose,
                                std::function<void(EngineSettings&)> change = {})
        : serverReady((testing::RequireServer(installation), true)),
          database(testing::TestDatabaseName(purpose), false),
          engine(loop, Settings(installation, change), PipelineVariant::Service(), {},
                 database.Name()) {
        SharedDatabase& data = EngineTestAccess::Database(engine);
        // A failed connection is only recorded here; construction continues and the later
        // assertions fail instead.
        EXPECT_TRUE(data.ConnectDatabase(true));
        data.CreateDatabase();
        // Initialise runs only after the schema exists, so the engine starts against a populated
        // database.
        engine.Initialise();
    }

    // Port "0" for UDP, TCP and status lets the kernel pick free ports, which tests read back
    // through Reception() and Port(). The change callback runs last, so a test can override any
    // default set here.
    static EngineSettings Settings(const testing::TempInstallation& installation,
                                   const std::function<void(EngineSettings&)>& change) {
        EngineSettings settings = installation.Settings();
        settings.System.SysLogPort = "0";
        settings.System.SysLogTCPEnable = true;
        settings.System.SysLogTCPPort = "0";
        settings.DbBackup.Enable = false;
        settings.System.StatusHTTPEnable = true;
        settings.System.StatusHTTPPort = "0";
        settings.System.StatusHTTPToken = kToken;
        // The short timeout lets the server give up on the slow partial request in the hostile
        // test instead of keeping the connection open.
        settings.System.StatusHTTPTimeout = 1;
        if (change) {
            change(settings);
        }
        return settings;
    }

    // Reads the bound port back from the engine because the settings asked for port 0; tests
    // assert it is nonzero before using it.
    std::uint16_t Port() { return engine.Status().EndpointPort(); }

    // Declared first, so it is built before the members that use it and destroyed after them.
    testing::TempInstallation installation;
    bool serverReady;
    EventLoop loop;
    testing::ScratchDatabase database;
    SyslogEngine engine;
};

testing::StatusAnswer Get(std::uint16_t port, const std::string& path) {
    return testing::StatusGet(port, path, kToken);
}

double Sample(const std::string& metrics, const std::string& sample) {
    return testing::MetricSample(metrics, sample);
}

// Each call scrapes /metrics anew, so it can be polled inside Eventually; transport "udp" looks up
// the sample trevalon_messages_received_total{transport="udp"}.
double Received(std::uint16_t port, const std::string& transport) {
    return Sample(Get(port, "/metrics").body,
                  "trevalon_messages_received_total{transport=\"" + transport + "\"}");
}

// What `promtool check metrics` says of the text, and its exit status.
std::pair<int, std::string> PromtoolCheck(const std::string& metrics, const std::string& folder) {
    // Both files go in the given folder. promtool reads the text on stdin, and its stdout and
    // stderr share one file, so empty output means it had no findings.
    const std::string input = folder + "/metrics.txt";
    const std::string output = folder + "/promtool.txt";
    testing::WriteWholeFile(input, metrics);
    // std::system returns the shell's wait status, so 0 means promtool exited with status 0.
    const int status =
        std::system(("promtool check metrics < " + input + " > " + output + " 2>&1").c_str());
    return {status, testing::ReadWholeFile(output)};
}

// The drops column of /proc/net/udp for the socket bound to `port`.
std::uint64_t KernelDrops(std::uint16_t port) {
    // Local addresses in /proc/net/udp end in the port as four uppercase hex digits, so port 514
    // gives ":0202 ". The trailing space, matched against the address plus a space, anchors the
    // port at the end of the field.
    char local[16];
    std::snprintf(local, sizeof local, ":%04X ", port);
    // The IPv4 table is searched before the IPv6 one because the socket may be bound in either
    // family.
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream file(table);
        for (std::string line; std::getline(file, line);) {
            std::istringstream fields(line);
            std::string slot, address;
            // The first field is the slot number. The header line's address column holds no ":XXXX
            // " pattern, so that line is skipped as well.
            fields >> slot >> address;
            if ((address + " ").find(local) == std::string::npos) {
                continue;
            }
            std::string field;
            std::vector<std::string> rest;
            while (fields >> field) {
                rest.push_back(field);
            }
            // Drops is the last column of each row.
            return std::stoull(rest.back());
        }
    }
    // A port found in neither table reads as zero drops.
    return 0;
}

TEST(EngineStatus, MetricsCountEveryMessageSentAndPassPromtool) {
    EngineWithEndpoint unit("status_metrics");
    ASSERT_NE(unit.Port(), 0);
    // Counts are compared against these baselines, so anything the counters held before the test
    // does not affect the result.
    const double udpBefore = Received(unit.Port(), "udp");
    const double tcpBefore = Received(unit.Port(), "tcp");
    for (int i = 0; i < 25; ++i) {
        testing::SendLoopbackDatagram(unit.engine.Reception().UdpPort(),
                                      "<13>Dec 13 07:15:02 host app: udp " + std::to_string(i));
    }
    // Three newline-terminated messages go in a single TCP write, and the counter must still grow
    // by three, not one.
    const int peer = testing::ConnectLoopback(unit.engine.Reception().TcpPort());
    const std::string stream =
        "<13>Dec 13 07:15:02 host app: tcp 1\n<13>Dec 13 07:15:02 host "
        "app: tcp 2\n<13>Dec 13 07:15:02 host app: tcp 3\n";
    ASSERT_EQ(send(peer, stream.data(), stream.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(stream.size()));
    close(peer);
    EXPECT_TRUE(Eventually([&] { return Received(unit.Port(), "udp") == udpBefore + 25; }, 30s));
    EXPECT_TRUE(Eventually([&] { return Received(unit.Port(), "tcp") == tcpBefore + 3; }, 30s));
    // Checked again after the TCP wait, so a late extra UDP count would show up as a failure.
    EXPECT_EQ(Received(unit.Port(), "udp"), udpBefore + 25);

    // A method name with the characters a label value escapes.
    Deliveries().Record("Web\"hook\\", true, 0.2);
    const std::string metrics = Get(unit.Port(), "/metrics").body;
    EXPECT_NE(metrics.find("trevalon_alarm_deliveries_total{method=\"Web\\\"hook\\\\\","
                           "outcome=\"sent\"} 1\n"
                           "trevalon_alarm_deliveries_total{method=\"Web\\\"hook\\\\\","
                           "outcome=\"failed\"} 0\n"),
              std::string::npos)
        << metrics;
    // The recorded duration of 0.2 is above the 0.1 bound and within 0.25, so the cumulative
    // buckets read 0 and then 1.
    EXPECT_NE(metrics.find("trevalon_alarm_delivery_seconds_bucket{method=\"Web\\\"hook\\\\\","
                           "le=\"0.1\"} 0\n"
                           "trevalon_alarm_delivery_seconds_bucket{method=\"Web\\\"hook\\\\\","
                           "le=\"0.25\"} 1\n"),
              std::string::npos);
    EXPECT_NE(metrics.find("# TYPE trevalon_messages_received_total counter\n"), std::string::npos);
    EXPECT_GT(Sample(metrics, "process_resident_memory_bytes"), 0);
    EXPECT_NE(
        metrics.find("# TYPE trevalon_table_lag_seconds gauge\ntrevalon_table_lag_seconds 0\n"),
        std::string::npos);
    // Cluster metrics appear only when clustering is enabled.
    EXPECT_EQ(metrics.find("trevalon_cluster_"), std::string::npos) << "not in a cluster";
    // promtool must both exit with status 0 and print nothing.
    const auto [status, said] = PromtoolCheck(metrics, unit.installation.AppPath());
    EXPECT_EQ(status, 0) << said << metrics;
    EXPECT_EQ(said, "") << metrics;
    EXPECT_EQ(Get(unit.Port(), "/health").body, "{\"status\":\"alive\"}\n");
    const testing::StatusAnswer ready = Get(unit.Port(), "/ready");
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body, "{\"status\":\"ready\",\"listeners\":\"bound\",\"database\":\"up\"}\n");
}

// In a cluster the metrics and the status line say whether this node leads and which does: it
// follows while another node's lease runs, and leads again once that expired.
TEST(EngineStatus, ClusterStandingFollowsTheLeaseInMetricsAndStatusLine) {
    EngineWithEndpoint unit("status_cluster", [](EngineSettings& settings) {
        settings.System.ClusterEnable = true;
        settings.System.ClusterNodeName = "node-a";
    });
    // Alone in the lease table, node-a takes the lease itself first.
    ASSERT_TRUE(Eventually([&] { return unit.engine.Leading(); }, 30s));
    // Each row rewrites the lease directly in the database. In the first, node-b holds it for an
    // hour, so node-a must follow and report 0. In the second, the lease expired a second ago, so
    // node-a takes it back and reports 1.
    for (const auto& [lease, leader, leading] :
         {std::tuple{"holder = \"node-b\", expires = NOW(6) + INTERVAL 1 HOUR", "node-b", 0.0},
          std::tuple{"expires = NOW(6) - INTERVAL 1 SECOND", "node-a", 1.0}}) {
        unit.database.Admin().Execute("UPDATE " + unit.database.Name() + ".cluster_lease SET " +
                                      lease);
        const std::string info =
            std::string("trevalon_cluster_info{node=\"node-a\",leader=\"") + leader + "\"} 1\n";
        std::string metrics;
        // Polls until the info line names the expected leader, keeping the last scrape for the
        // checks below and for the failure message.
        EXPECT_TRUE(Eventually(
            [&] {
                metrics = Get(unit.Port(), "/metrics").body;
                return metrics.find(info) != std::string::npos;
            },
            30s))
            << metrics;
        EXPECT_EQ(Sample(metrics, "trevalon_cluster_leader"), leading);
        // The status line must end with the database and cluster standing, naming the same leader
        // as the metrics.
        EXPECT_TRUE(unit.engine.Status().StatusLine().ends_with(
            std::string("; database up; cluster node node-a, leader ") + leader + "."));
        EXPECT_EQ(PromtoolCheck(metrics, unit.installation.AppPath()), std::pair(0, std::string()))
            << metrics;
    }
}

TEST(EngineStatus, KernelDropsOfTheUdpSocketAreTheOnesTheKernelCounts) {
    EngineWithEndpoint unit("status_drops");
    const std::uint16_t udp = unit.engine.Reception().UdpPort();
    // With the receiver held by the frozen beacon, 1400-byte datagrams are sent in batches of 1000
    // until /proc reports a drop for the socket.
    ReceiveBeacon().Freeze();
    const std::string payload(1400, 'x');
    while (KernelDrops(udp) == 0) {
        for (int i = 0; i < 1000; ++i) {
            testing::SendLoopbackDatagram(udp, "<13>" + payload);
        }
    }
    ReceiveBeacon().Thaw();
    // The kernel's count reaches the receiver with the next datagram it takes.
    const double before = Received(unit.Port(), "udp");
    testing::SendLoopbackDatagram(udp, "<13>last");
    // Read after the last datagram is sent; once the receiver takes that datagram, the metric must
    // reach exactly this value.
    const std::uint64_t dropped = KernelDrops(udp);
    ASSERT_TRUE(Eventually(
        [&] {
            return Sample(Get(unit.Port(), "/metrics").body, "trevalon_udp_kernel_drops_total") ==
                   static_cast<double>(dropped);
        },
        60s))
        << dropped << " " << Get(unit.Port(), "/metrics").body;
    // After the thaw the receiver takes datagrams again, so the UDP count rises past the earlier
    // reading.
    EXPECT_GT(Received(unit.Port(), "udp"), before);
}

TEST(EngineStatus, HttpsTakesTheTlsListenersCertificateByDefault) {
    // A separate installation that only holds the test CA and the issued certificate files.
    testing::TempInstallation place;
    const testing::TestCertificates certificates(place.AppPath());
    const testing::CertificateFiles server = certificates.Issue("server", "logs.example.com");
    EngineWithEndpoint unit("status_https", [&](EngineSettings& settings) {
        settings.System.SysLogTLSCertFile = server.certificate;
        settings.System.SysLogTLSKeyFile = server.key;
        // No certificate of its own is set for the status endpoint, so HTTPS must serve the syslog
        // TLS listener's pair.
        settings.System.StatusHTTPTLS = true;
    });
    const testing::StatusAnswer health =
        testing::StatusGet(unit.Port(), "/health", kToken, certificates.CaFile());
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "{\"status\":\"alive\"}\n");
    // Status 0 means the plaintext request got no HTTP answer from the TLS port.
    EXPECT_EQ(Get(unit.Port(), "/health").status, 0) << "plain HTTP is not answered";
}

// One crafted raw request, with the status-line prefix expected back.
struct Hostile {
    const char* what;
    std::string request;
    const char* statusLine;  // "" when the server closes without an answer
};

TEST(EngineStatus, HostileRequestsGetErrorsChangeNothingAndTheTokenIsNeverLogged) {
    EngineWithEndpoint unit("status_hostile");
    const std::string authorised = std::string("Authorization: Bearer ") + kToken + "\r\n";
    const std::string close = "Connection: close\r\n\r\n";
    // The wrong token is a prefix of the real one, and the third case sends the real token without
    // the Bearer scheme. The header case pads one header past 40000 bytes, and the last request
    // never sends its closing blank line.
    const std::vector<Hostile> requests = {
        {"no token", "GET /metrics HTTP/1.1\r\nHost: x\r\n" + close, "HTTP/1.1 401"},
        {"wrong token",
         "GET /metrics HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n" + close,
         "HTTP/1.1 401"},
        {"token not as bearer",
         std::string("GET /metrics HTTP/1.1\r\nHost: x\r\nAuthorization: ") + kToken + "\r\n" +
             close,
         "HTTP/1.1 401"},
        {"traversal", "GET /../metrics HTTP/1.1\r\nHost: x\r\n" + authorised + close,
         "HTTP/1.1 404"},
        {"escaped traversal",
         "GET /ready/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n" + authorised + close,
         "HTTP/1.1 404"},
        {"post",
         "POST /ready HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n" + authorised + close + "{}",
         "HTTP/1.1 405"},
        {"oversized header",
         "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Fill: " + std::string(40000, 'a') + "\r\n" +
             authorised + close,
         "HTTP/1.1 431"},
        {"slow partial request", "GET /metrics HTTP/1.1\r\nHost: x\r\n", ""},
    };
    const double received = Received(unit.Port(), "udp");
    for (const Hostile& hostile : requests) {
        const std::string answer = testing::RawExchange(unit.Port(), hostile.request);
        // Only as many characters as the expected line has are compared, so an empty expectation
        // accepts any answer, including none.
        EXPECT_EQ(answer.substr(0, std::string(hostile.statusLine).size()), hostile.statusLine)
            << hostile.what << ": " << answer;
    }
    // No request may count as a received message, and the endpoint must still answer normally
    // afterwards.
    EXPECT_EQ(Received(unit.Port(), "udp"), received);
    EXPECT_EQ(Get(unit.Port(), "/ready").status, 200);
    unit.engine.Shutdown();
    // The system log is one file per day, named after the local date.
    const std::string log = testing::ReadWholeFile(unit.installation.LogFolder() + "system_" +
                                                   FormatDate(LocalNow()) + ".log");
    EXPECT_NE(log.find("Status endpoint listens on http://127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find(kToken), std::string::npos);
}

// A unix datagram socket standing in for systemd's notify socket.
class FakeNotifySocket {
  public:
    // The socket is bound and NOTIFY_SOCKET set before the engine is built, so the engine finds it
    // when it starts. Nonblocking mode lets Take stop once the queue is empty.
    explicit FakeNotifySocket(const std::string& path) : path_(path) {
        socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy leaves the last byte of the zeroed address as the terminator; longer paths are
        // cut short.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        setenv("NOTIFY_SOCKET", path.c_str(), 1);
        // Pings every 50 ms.
        setenv("WATCHDOG_USEC", "100000", 1);
    }
    // Unsets the variables so later tests in the process send no notifications, and unlinks the
    // path so a later bind to it can succeed.
    ~FakeNotifySocket() {
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
        close(socket_);
        unlink(path_.c_str());
    }

    // The notifications that came, each as sent.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        char buffer[4096];
        // Drains datagrams until recv fails on the empty nonblocking queue; each datagram is one
        // notification, and a zero-length one also ends the drain.
        for (ssize_t got; (got = recv(socket_, buffer, sizeof buffer, 0)) > 0;) {
            taken.emplace_back(buffer, static_cast<std::size_t>(got));
        }
        return taken;
    }

  private:
    std::string path_;
    int socket_ = -1;
};

// Counts a notification as a ping when WATCHDOG=1 appears anywhere in it, so a message that also
// carries a status still counts.
bool Pings(const std::string& notification) {
    return notification.find("WATCHDOG=1") != std::string::npos;
}

TEST(EngineStatus, WatchdogPingsWhileTheReceiverProgressesAndStopsWhileItIsFrozen) {
    testing::TempInstallation place;
    // Built before the engine so the environment is in place when the engine starts.
    FakeNotifySocket notify(place.AppPath() + "/notify");
    EngineWithEndpoint unit("status_watchdog");
    std::vector<std::string> told;
    // The owner loop runs, so the dispatching thread shows progress.
    const auto runUntil = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        const TimerId check = unit.loop.StartTimer(5ms, TimerMode::kRepeating, [&] {
            for (std::string& notification : notify.Take()) {
                told.push_back(std::move(notification));
            }
            if (done() || std::chrono::steady_clock::now() > deadline) {
                unit.loop.Stop();
            }
        });
        unit.loop.Run();
        unit.loop.StopTimer(check);
    };
    // Counts the pings from index from to the end of told.
    const auto pingsSince = [&](std::size_t from) {
        return std::count_if(told.begin() + static_cast<long>(from), told.end(), Pings);
    };
    runUntil([&] { return pingsSince(0) >= 3; });
    ASSERT_GE(pingsSince(0), 3);
    // The first notification must be the readiness message, carrying a status that begins with
    // Receiving.
    EXPECT_EQ(told.front().rfind("READY=1\nSTATUS=Receiving; ", 0), 0u) << told.front();

    ReceiveBeacon().Freeze();
    // The datagram gives the frozen receiver work it cannot take, so it makes no progress.
    testing::SendLoopbackDatagram(unit.engine.Reception().UdpPort(), "<13>stuck");
    // The round that saw the receiver's last beat may still ping; after it none does.
    std::size_t frozenFrom = told.size();
    // Waits three notifications to get past that round, then requires five more with no ping among
    // them, although status updates keep arriving.
    runUntil([&] { return told.size() >= frozenFrom + 3; });
    frozenFrom = told.size();
    runUntil([&] { return told.size() >= frozenFrom + 5; });
    EXPECT_EQ(pingsSince(frozenFrom), 0);
    EXPECT_NE(told.back().find("STATUS="), std::string::npos);

    ReceiveBeacon().Thaw();
    const std::size_t thawedFrom = told.size();
    // Once thawed, the receiver progresses again and pings resume.
    runUntil([&] { return pingsSince(thawedFrom) >= 2; });
    EXPECT_GE(pingsSince(thawedFrom), 2);
}

}  // namespace
}  // namespace trevalon
