// The time from a message's arrival to its page, with the claim that makes two nodes page once
// and without it: two engines on two nodes of a private Galera cluster of three on loopback both
// receive each numbered message over UDP, and the rule that takes every message forwards its
// alarm to a UDP receiver. One message is under way at a time; its latency runs from the send to
// the first page of its number. Claimed: the cluster is on, the node whose claim goes in first
// pages. Unclaimed: the cluster is off, both nodes page and the second page is dropped. Prints
// p50, p90 and p99 per way. Needs what the cluster tests need: root, the account mysql, galera-4
// and rsync.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/syslog_engine.h"
#include "foundation/event_loop.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/private_galera_cluster.h"
#include "tests/support/temp_installation.h"
#include "tests/support/udp_receiver.h"

namespace trevalon {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 100;
constexpr int kMessages = 2000;

std::unique_ptr<SyslogEngine> StartEngine(EventLoop& loop, testing::TempInstallation& installation,
                                          const ConnectionParameters& account, bool claimed,
                                          int node, const std::string& database) {
    EngineSettings settings = installation.Settings();
    settings.Database.Host = account.hostName;
    settings.Database.Port = account.port;
    settings.Database.DBUsername = account.userName;
    settings.Database.DBPassword = account.password;
    settings.System.SysLogUDPEnable = true;
    settings.System.SysLogPort = "0";
    settings.System.SysLogMessageIPType = 1;
    settings.DbBackup.Enable = false;
    settings.System.ClusterEnable = claimed;
    settings.System.ClusterNodeName = "node-" + std::to_string(node + 1);
    auto engine = std::make_unique<SyslogEngine>(loop, settings, PipelineVariant::Service(),
                                                 EngineTimings{}, database);
    SharedDatabase& data = EngineTestAccess::Database(*engine);
    if (!data.ConnectDatabase(false)) {
        data.ConnectDatabase(true);
        data.CreateDatabase();
    }
    return engine;
}

// The number of a page's message: the digits after "bench ".
int NumberOf(const std::string& page) {
    const std::size_t at = page.rfind("bench ");
    return at == std::string::npos ? -1 : std::atoi(page.c_str() + at + 6);
}

std::vector<double> Measure(const testing::PrivateGaleraCluster& cluster, bool claimed) {
    const std::string database = claimed ? "trevalon_test_bench_claimed" : "trevalon_test_bench";
    EventLoop loop;
    testing::UdpReceiver pages;
    std::array<testing::TempInstallation, 2> installations;
    std::array<std::unique_ptr<SyslogEngine>, 2> engines;
    for (int node = 0; node < 2; ++node) {
        installations[node].InstallDriverLibrary();
        engines[node] = StartEngine(loop, installations[node], cluster.Parameters(node, database),
                                    claimed, node, database);
        if (node == 0) {
            DatabaseConnection& setup = EngineTestAccess::Database(*engines[0]).Connection();
            setup.Execute(testing::InsertRuleForEveryMessage(
                "filtering", "alarm_syslog,ip,rule_order", "\"y\",\"*\",1"));
            setup.Execute(
                "insert into alarm_method (type,enable,ip,port) values "
                "(\"SysLog\",1,\"127.0.0.1\"," +
                std::to_string(pages.Port()) + ")");
        }
    }
    for (auto& engine : engines) {
        engine->Initialise();
    }
    std::vector<double> latencies;
    for (int number = 0; number < kWarmUp + kMessages; ++number) {
        const std::string message =
            "<134>Dec 14 08:00:00 host app: bench " + std::to_string(number);
        const Clock::time_point sent = Clock::now();
        for (auto& engine : engines) {
            testing::SendLoopbackDatagram(engine->Reception().UdpPort(), message);
        }
        // The other node's late page of an earlier message is passed over.
        std::string page;
        while (NumberOf(page = pages.Receive()) != number) {
            if (page.empty()) {
                std::fprintf(stderr, "no page for message %d\n", number);
                return {};
            }
        }
        if (number >= kWarmUp) {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
    }
    return latencies;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

}  // namespace
}  // namespace trevalon

int main() {
    using namespace trevalon;
    if (const std::string missing = testing::PrivateGaleraCluster::Missing(); !missing.empty()) {
        std::fprintf(stderr, "no Galera cluster: %s\n", missing.c_str());
        return 1;
    }
    if (!LoadDatabaseLibrary(TREVALON_SYSTEM_MARIADB_LIBRARY)) {
        std::fprintf(stderr, "cannot load the client library\n");
        return 1;
    }
    const testing::PrivateGaleraCluster cluster;
    std::printf("%d messages, each received by two nodes, one under way at a time\n", kMessages);
    for (const bool claimed : {false, true}) {
        const std::vector<double> latencies = Measure(cluster, claimed);
        if (latencies.empty()) {
            return 1;
        }
        std::printf("%-9s receive -> page  p50 %.2f ms  p90 %.2f ms  p99 %.2f ms\n",
                    claimed ? "claimed" : "unclaimed", Percentile(latencies, 0.50),
                    Percentile(latencies, 0.90), Percentile(latencies, 0.99));
    }
    return 0;
}
