#include <array>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/syslog_engine.h"
#include "foundation/event_loop.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/private_galera_cluster.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

constexpr int kLeaseSeconds = 5;
constexpr const char* kDatabase = "trevalon_test_cluster";

// Runs the loop until `done` holds or `bound` has passed; whether it holds.
template <typename Condition>
bool RunUntil(EventLoop& loop, std::chrono::milliseconds bound, Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const TimerId check = loop.StartTimer(5ms, TimerMode::kRepeating, [&] {
        if (done() || std::chrono::steady_clock::now() > deadline) {
            loop.Stop();
        }
    });
    loop.Run();
    loop.StopTimer(check);
    return done();
}

// One engine per installation, on its own node of the cluster, with the cluster on.
struct ClusterNode {
    ClusterNode(EventLoop& loop, const testing::PrivateGaleraCluster& cluster, int node)
        : loop(loop), cluster(cluster), node(node) {}

    void Start(bool createDatabase) {
        EngineSettings settings = installation.Settings();
        const ConnectionParameters account = cluster.Parameters(node, kDatabase);
        settings.Database.Host = account.hostName;
        settings.Database.Port = account.port;
        settings.Database.DBUsername = account.userName;
        settings.Database.DBPassword = account.password;
        settings.System.InitStart = false;
        settings.System.SysLogUDPEnable = false;
        settings.DbBackup.Enable = false;
        settings.System.ClusterEnable = true;
        settings.System.ClusterNodeName = Name();
        settings.System.ClusterLeaseSeconds = kLeaseSeconds;
        engine = std::make_unique<SyslogEngine>(loop, settings, PipelineVariant::Service(),
                                                EngineTimings{}, kDatabase);
        SharedDatabase& data = EngineTestAccess::Database(*engine);
        ASSERT_TRUE(data.ConnectDatabase(createDatabase));
        if (createDatabase) {
            data.CreateDatabase();
        }
        engine->Initialise();
    }

    bool Leading() const { return engine && engine->Leading(); }
    std::string Name() const { return "node-" + std::to_string(node + 1); }

    EventLoop& loop;
    const testing::PrivateGaleraCluster& cluster;
    int node;
    testing::TempInstallation installation;
    std::unique_ptr<SyslogEngine> engine;
};

// Two engines on two nodes of one cluster: exactly one leads, and the table says which. When the
// leading engine ends, the other leads within the lease and a renewal; when the leader's database
// node is killed, it stops leading at once, well before its lease ran out, and the other leads.
TEST(ClusterLeadership, OneEngineLeadsAndAnotherFollowsWhenItOrItsDatabaseGoes) {
    if (const std::string missing = testing::PrivateGaleraCluster::Missing(); !missing.empty()) {
        GTEST_SKIP() << "no Galera cluster: " << missing;
    }
    testing::PrivateGaleraCluster cluster;
    EventLoop loop;
    std::array<ClusterNode, 2> nodes{ClusterNode(loop, cluster, 0), ClusterNode(loop, cluster, 1)};
    nodes[0].installation.InstallDriverLibrary();
    ASSERT_TRUE(LoadDatabaseLibrary(nodes[0].installation.DllFolder() + "libmariadb.so.3"));
    DatabaseConnection probe;
    probe.Connect(cluster.Parameters(2, {}));
    ASSERT_EQ(probe.Query("SHOW STATUS LIKE 'wsrep_cluster_size'").Text(0, "Value"), "3");
    // Its reads wait until its node has applied what the others wrote before.
    probe.Execute("SET SESSION wsrep_sync_wait = 1");

    nodes[0].Start(true);
    nodes[1].Start(false);
    const auto oneLeads = [&] { return nodes[0].Leading() != nodes[1].Leading(); };
    const auto failover = std::chrono::seconds(kLeaseSeconds + 2);
    ASSERT_TRUE(RunUntil(loop, failover, oneLeads));
    const auto holder = [&] {
        return probe.Query("SELECT holder FROM " + std::string(kDatabase) + ".cluster_lease")
            .FirstField(0);
    };
    for (int round = 0; round < 2; ++round) {
        ClusterNode& leader = nodes[0].Leading() ? nodes[0] : nodes[1];
        ClusterNode& other = nodes[0].Leading() ? nodes[1] : nodes[0];
        EXPECT_EQ(holder(), leader.Name());
        const auto ended = std::chrono::steady_clock::now();
        leader.engine.reset();
        ASSERT_TRUE(RunUntil(loop, failover, [&] { return other.Leading(); }));
        std::cout << "failover after the leading engine ended: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - ended)
                         .count()
                  << " ms\n";
        leader.Start(false);
        EXPECT_FALSE(leader.Leading());
    }

    ClusterNode& leader = nodes[0].Leading() ? nodes[0] : nodes[1];
    ClusterNode& other = nodes[0].Leading() ? nodes[1] : nodes[0];
    cluster.KillNode(leader.node);
    EXPECT_TRUE(RunUntil(loop, 3s, [&] { return !leader.Leading(); }));
    EXPECT_TRUE(RunUntil(loop, failover, [&] { return other.Leading(); }));
    EXPECT_FALSE(leader.Leading());
    EXPECT_EQ(holder(), other.Name());
}

}  // namespace
}  // namespace trevalon
