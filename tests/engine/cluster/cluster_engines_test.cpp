#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pool/work_item_pool.h"
#include "engine/syslog_engine.h"
#include "foundation/event_loop.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/private_galera_cluster.h"
#include "tests/support/temp_installation.h"
#include "tests/support/udp_receiver.h"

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

class Accepted : public EngineObserver {
  public:
    void MessageAccepted(const SyslogRecord&) override { ++count; }
    std::atomic<int> count = 0;
};

// One engine per installation, on its own node of the cluster, with the cluster on; receiving
// over UDP and storing the rows when asked to.
struct ClusterNode {
    ClusterNode(EventLoop& loop, const testing::PrivateGaleraCluster& cluster, int node)
        : loop(loop), cluster(cluster), node(node) {
        installation.InstallDriverLibrary();
    }

    void Prepare(bool createDatabase, bool receive = false) {
        EngineSettings settings = installation.Settings();
        const ConnectionParameters account = cluster.Parameters(node, kDatabase);
        settings.Database.Host = account.hostName;
        settings.Database.Port = account.port;
        settings.Database.DBUsername = account.userName;
        settings.Database.DBPassword = account.password;
        settings.System.InitStart = receive;
        settings.System.SysLogUDPEnable = receive;
        settings.System.SysLogPort = "0";
        settings.System.SysLogMessageIPType = 1;
        settings.DbBackup.Enable = receive;
        settings.System.ClusterEnable = true;
        settings.System.ClusterNodeName = Name();
        settings.System.ClusterLeaseSeconds = kLeaseSeconds;
        engine = std::make_unique<SyslogEngine>(loop, settings, PipelineVariant::Service(), timings,
                                                kDatabase);
        engine->SetObserver(&accepted);
        SharedDatabase& data = EngineTestAccess::Database(*engine);
        ASSERT_TRUE(data.ConnectDatabase(createDatabase));
        if (createDatabase) {
            data.CreateDatabase();
        }
    }

    void Start(bool createDatabase) {
        ASSERT_NO_FATAL_FAILURE(Prepare(createDatabase));
        engine->Initialise();
    }

    bool Leading() const { return engine && engine->Leading(); }
    bool Idle() const {
        const WorkItemPool* pool = EngineTestAccess::Pool(*engine);
        return pool->QueuedCount() == 0 && pool->ExecutingCount() == 0;
    }
    std::string Name() const { return "node-" + std::to_string(node + 1); }
    void Send(const std::string& message) const {
        testing::SendLoopbackDatagram(engine->Reception().UdpPort(), message);
    }

    EventLoop& loop;
    const testing::PrivateGaleraCluster& cluster;
    int node;
    testing::TempInstallation installation;
    Accepted accepted;
    // Set before Prepare.
    EngineTimings timings;
    std::unique_ptr<SyslogEngine> engine;
};

// Ends the engines before the pinned clock their threads read, however the test ends.
struct EnginesEndFirst {
    ~EnginesEndFirst() {
        for (ClusterNode* node : nodes) {
            node->engine.reset();
        }
    }
    std::array<ClusterNode*, 2> nodes;
};

// How often `text` stands in the diagnostic logs of the nodes' installations.
int LoggedTimes(const std::array<std::unique_ptr<ClusterNode>, 2>& nodes, const std::string& text) {
    int times = 0;
    for (const auto& node : nodes) {
        const std::string log = testing::DiagnosticLogText(node->installation);
        for (std::size_t at = log.find(text); at != std::string::npos;
             at = log.find(text, at + 1)) {
            ++times;
        }
    }
    return times;
}

class ClusterEngines : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing = testing::PrivateGaleraCluster::Missing();
            !missing.empty()) {
            GTEST_SKIP() << "no Galera cluster: " << missing;
        }
        cluster_ = std::make_unique<testing::PrivateGaleraCluster>();
        nodes_[0] = std::make_unique<ClusterNode>(loop_, *cluster_, 0);
        nodes_[1] = std::make_unique<ClusterNode>(loop_, *cluster_, 1);
        ASSERT_TRUE(LoadDatabaseLibrary(nodes_[0]->installation.DllFolder() + "libmariadb.so.3"));
        probe_.Connect(cluster_->Parameters(2, {}));
        ASSERT_EQ(probe_.Query("SHOW STATUS LIKE 'wsrep_cluster_size'").Text(0, "Value"), "3");
        // Its reads wait until its node has applied what the others wrote before.
        probe_.Execute("SET SESSION wsrep_sync_wait = 1");
    }

    std::string Scalar(const std::string& query) { return probe_.Query(query).FirstField(0); }

    // A rule whose alarms go to `forwarded`, made with the database by the first engine.
    void PrepareWithRule(const std::string& columns, const std::string& values,
                         const testing::UdpReceiver& forwarded) {
        ASSERT_NO_FATAL_FAILURE(nodes_[0]->Prepare(true, true));
        DatabaseConnection& setup = EngineTestAccess::Database(*nodes_[0]->engine).Connection();
        setup.Execute(testing::InsertRuleForEveryMessage("filtering", "alarm_syslog," + columns,
                                                         "\"y\"," + values));
        setup.Execute(
            "insert into alarm_method (type,enable,ip,port) values (\"SysLog\",1,\"127.0.0.1\"," +
            std::to_string(forwarded.Port()) + ")");
        ASSERT_NO_FATAL_FAILURE(nodes_[1]->Prepare(false, true));
    }

    std::unique_ptr<testing::PrivateGaleraCluster> cluster_;
    EventLoop loop_;
    std::array<std::unique_ptr<ClusterNode>, 2> nodes_;
    DatabaseConnection probe_;
};

// Two engines on two nodes of one cluster: exactly one leads, and the table says which. When the
// leading engine ends, the other leads within the lease and a renewal; when the leader's database
// node is killed, it stops leading at once, well before its lease ran out, and the other leads.
TEST_F(ClusterEngines, OneLeadsAndAnotherFollowsWhenItOrItsDatabaseGoes) {
    ClusterNode& first = *nodes_[0];
    ClusterNode& second = *nodes_[1];
    first.Start(true);
    second.Start(false);
    const auto oneLeads = [&] { return first.Leading() != second.Leading(); };
    const auto failover = std::chrono::seconds(kLeaseSeconds + 2);
    ASSERT_TRUE(RunUntil(loop_, failover, oneLeads));
    const std::string holder = "SELECT holder FROM " + std::string(kDatabase) + ".cluster_lease";
    for (int round = 0; round < 2; ++round) {
        ClusterNode& leader = first.Leading() ? first : second;
        ClusterNode& other = first.Leading() ? second : first;
        EXPECT_EQ(Scalar(holder), leader.Name());
        const auto ended = std::chrono::steady_clock::now();
        leader.engine.reset();
        ASSERT_TRUE(RunUntil(loop_, failover, [&] { return other.Leading(); }));
        std::cout << "failover after the leading engine ended: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - ended)
                         .count()
                  << " ms\n";
        leader.Start(false);
        EXPECT_FALSE(leader.Leading());
    }

    ClusterNode& leader = first.Leading() ? first : second;
    ClusterNode& other = first.Leading() ? second : first;
    cluster_->KillNode(leader.node);
    EXPECT_TRUE(RunUntil(loop_, 3s, [&] { return !leader.Leading(); }));
    EXPECT_TRUE(RunUntil(loop_, failover, [&] { return other.Leading(); }));
    EXPECT_FALSE(leader.Leading());
    EXPECT_EQ(Scalar(holder), other.Name());
}

// Both engines receive the same messages, each matching a rule that forwards its alarm to a real
// receiver: each alarm arrives there once, paged by whichever engine claimed it, and each message
// is stored twice, once by each node, marked with its name.
TEST_F(ClusterEngines, BothReceiveAndEachAlarmIsPagedOnce) {
    constexpr int kMessages = 1000;
    // Sent in rounds, so that neither the receivers' nor the alarm receiver's socket overflows.
    constexpr int kRound = 100;
    // Both receive each message within the same few seconds, as on one clock.
    testing::FixedClock clock({2026, 12, 14, 8, 0, 0, 0});
    testing::UdpReceiver forwarded;
    ClusterNode& first = *nodes_[0];
    ClusterNode& second = *nodes_[1];
    ASSERT_NO_FATAL_FAILURE(first.Prepare(true, true));
    DatabaseConnection& setup = EngineTestAccess::Database(*first.engine).Connection();
    setup.Execute(testing::InsertRuleForEveryMessage("filtering", "alarm_syslog,ip,rule_order",
                                                     "\"y\",\"*\",1"));
    setup.Execute(
        "insert into alarm_method (type,enable,ip,port) values (\"SysLog\",1,\"127.0.0.1\"," +
        std::to_string(forwarded.Port()) + ")");
    ASSERT_NO_FATAL_FAILURE(second.Prepare(false, true));
    for (ClusterNode* node : {&first, &second}) {
        node->engine->Initialise();
        ASSERT_TRUE(node->engine->Reception().UdpListenerActive());
    }

    const auto started = std::chrono::steady_clock::now();
    std::set<std::string> alarms;
    for (int sent = 0; sent < kMessages; sent += kRound) {
        for (int i = sent; i < sent + kRound; ++i) {
            const std::string message =
                "<134>Dec 14 08:00:00 host app: message " + std::to_string(i);
            testing::SendLoopbackDatagram(first.engine->Reception().UdpPort(), message);
            testing::SendLoopbackDatagram(second.engine->Reception().UdpPort(), message);
        }
        for (int i = 0; i < kRound; ++i) {
            const std::string alarm = forwarded.Receive();
            ASSERT_FALSE(alarm.empty()) << "after " << alarms.size() << " alarms";
            alarms.insert(alarm);
        }
    }
    EXPECT_EQ(alarms.size(), static_cast<std::size_t>(kMessages));
    const std::string database(kDatabase);
    // A row waiting in its cache holds no pool place: the rows are counted where they end up.
    const std::string stored = "SELECT COUNT(*) FROM " + database + ".syslog";
    EXPECT_TRUE(RunUntil(loop_, 60s, [&] {
        return first.accepted.count == kMessages && second.accepted.count == kMessages &&
               first.Idle() && second.Idle() && Scalar(stored) == std::to_string(2 * kMessages);
    }));
    std::cout << kMessages << " messages received, paged and stored by both in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count()
              << " ms\n";
    EXPECT_TRUE(forwarded.Quiet());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + database + ".cluster_alarm_claims"),
              std::to_string(kMessages));
    // Per node its rows and their distinct messages; then the messages not stored exactly once
    // by each node.
    const QueryResult perNode =
        probe_.Query("SELECT node, COUNT(*) AS stored, COUNT(DISTINCT msg) AS messages FROM " +
                     database + ".syslog GROUP BY node ORDER BY node");
    ASSERT_EQ(perNode.RowCount(), 2u);
    for (std::size_t row = 0; row < perNode.RowCount(); ++row) {
        EXPECT_EQ(perNode.Text(row, "node"), nodes_[row]->Name());
        EXPECT_EQ(perNode.Integer(row, "stored"), kMessages);
        EXPECT_EQ(perNode.Integer(row, "messages"), kMessages);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM (SELECT msg FROM " + database +
                     ".syslog GROUP BY msg HAVING COUNT(*) <> 2 OR COUNT(DISTINCT node) <> 2) odd"),
              "0");
    // Their threads read the clock until they end.
    first.engine.reset();
    second.engine.reset();
}

// A source that sends to the first engine only, while the second leads: the leader takes the
// times the first one published, so the source is not silent while it sends there; once it stops,
// one alarm names the time the first engine last saw it, and one notice its return.
TEST_F(ClusterEngines, ASourceSeenByAnyNodeIsNotSilentAndOneAlarmSaysWhenItIs) {
    testing::FixedClock clock({2026, 12, 14, 8, 0, 0, 0});
    const TimePoint start = clock.Now();
    testing::UdpReceiver forwarded;
    ClusterNode& first = *nodes_[0];
    ClusterNode& second = *nodes_[1];
    EnginesEndFirst end{{&first, &second}};
    for (ClusterNode* node : {&first, &second}) {
        node->timings.silenceCheck = 10ms;
    }
    ASSERT_NO_FATAL_FAILURE(PrepareWithRule("ip,name,silence_minutes,rule_order",
                                            "\"router1\",\"core routers\",10,1", forwarded));
    second.engine->Initialise();
    ASSERT_TRUE(RunUntil(loop_, 10s, [&] { return second.Leading(); }));
    first.engine->Initialise();
    DatabaseConnection leaderNode;
    leaderNode.Connect(cluster_->Parameters(second.node, kDatabase));
    leaderNode.Execute("SET SESSION wsrep_sync_wait = 1");
    const auto published = [&](std::chrono::minutes at, const char* silent) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>((start + at).time_since_epoch());
        return RunUntil(loop_, 10s, [&] {
            return leaderNode
                       .Query(
                           "SELECT COUNT(*) FROM source_last_seen WHERE source=\"router1\" "
                           "AND last_seen=" +
                           std::to_string(seconds.count()) + " AND silent=\"" + silent + "\"")
                       .FirstField(0) == "1";
        });
    };

    struct Step {
        std::chrono::minutes at;
        // Sent to the first engine, or none.
        std::string text;
        // The watch pages silences and returns only.
        std::string alarm;
    };
    const std::vector<Step> steps = {
        {0min, "up", ""},
        {9min, "still", ""},
        {19min, "",
         "<44>Dec 14 08:19:00  :router1 silent since 2026-12-14 08:09:00, no message for 10 "
         "min (rule: core routers)"},
        {25min, "back", "<45>Dec 14 08:25:00  router1 sending again after 16 min"},
    };
    for (const Step& step : steps) {
        clock.Set(start + step.at);
        if (!step.text.empty()) {
            first.Send("<134>Dec 14 08:00:00 router1 app: " + step.text);
        }
        if (!step.alarm.empty()) {
            EXPECT_EQ(forwarded.Receive(), step.alarm) << "at " << step.at.count() << " min";
        }
        // The leader has what the first engine saw, or the state it set, before the clock moves.
        if (step.text.empty()) {
            ASSERT_TRUE(published(9min, "y"));
        } else {
            ASSERT_TRUE(published(step.at, "n"));
        }
    }
    ASSERT_TRUE(RunUntil(loop_, 10s, [&] { return first.Idle() && second.Idle(); }));
    EXPECT_TRUE(forwarded.Quiet());
}

// The first engine's database node stops for maintenance: both engines go on receiving, the
// second storing, the first holding its rows; the node starts again and rejoins the cluster, and
// the held rows are stored, none lost and none twice.
TEST_F(ClusterEngines, BothGoOnWhileADatabaseNodeStopsAndNothingIsLostWhenItRejoins) {
    constexpr int kMessages = 100;
    ClusterNode& first = *nodes_[0];
    ClusterNode& second = *nodes_[1];
    ASSERT_NO_FATAL_FAILURE(first.Prepare(true, true));
    ASSERT_NO_FATAL_FAILURE(second.Prepare(false, true));
    first.engine->Initialise();
    second.engine->Initialise();
    const std::string rows = "SELECT COUNT(*) FROM " + std::string(kDatabase) + ".syslog";
    const auto stored = [&](int count) {
        return RunUntil(loop_, 60s, [&] { return Scalar(rows) == std::to_string(count); });
    };
    // One engine after the other, so that their inserts do not meet.
    const auto send = [&](ClusterNode& node, const std::string& phase) {
        for (int i = 0; i < kMessages; ++i) {
            node.Send("<134>Dec 14 08:00:00 host app: " + phase + " " + std::to_string(i));
        }
    };
    send(first, "before");
    ASSERT_TRUE(stored(kMessages));
    send(second, "before");
    ASSERT_TRUE(stored(2 * kMessages));

    cluster_->StopNode(first.node);
    send(first, "during");
    send(second, "during");
    ASSERT_TRUE(stored(3 * kMessages));
    ASSERT_TRUE(RunUntil(
        loop_, 30s, [&] { return EngineTestAccess::Hold(*first.engine).HeldRows() == kMessages; }));

    cluster_->StartNode(first.node);
    EXPECT_EQ(probe_.Query("SHOW STATUS LIKE 'wsrep_cluster_size'").Text(0, "Value"), "3");
    ASSERT_TRUE(stored(4 * kMessages));
    EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT msg) FROM " + std::string(kDatabase) + ".syslog"),
              std::to_string(2 * kMessages));
    EXPECT_EQ(first.accepted.count, 2 * kMessages);
    EXPECT_EQ(second.accepted.count, 2 * kMessages);
}

// A leader that ends cleanly gives its lease up at once. When a split cuts the leader's database
// node off from the cluster's quorum, it stops leading and says so once, the other side leads,
// and a message both receive is paged once, by the side with the quorum; the node rejoins.
TEST_F(ClusterEngines, ALeaderGivesItsLeaseUpAndTheSideWithoutQuorumNeitherLeadsNorPages) {
    testing::FixedClock clock({2026, 12, 14, 8, 0, 0, 0});
    testing::UdpReceiver forwarded;
    ClusterNode& first = *nodes_[0];
    ClusterNode& second = *nodes_[1];
    EnginesEndFirst end{{&first, &second}};
    ASSERT_NO_FATAL_FAILURE(PrepareWithRule("ip,rule_order", "\"*\",1", forwarded));
    first.engine->Initialise();
    ASSERT_TRUE(RunUntil(loop_, 10s, [&] { return first.Leading(); }));
    second.engine->Initialise();

    const std::string lease =
        "SELECT expires < NOW(6) FROM " + std::string(kDatabase) + ".cluster_lease";
    EXPECT_EQ(Scalar(lease), "0");
    first.engine.reset();
    EXPECT_EQ(Scalar(lease), "1");
    ASSERT_TRUE(RunUntil(loop_, 5s, [&] { return second.Leading(); }));
    ASSERT_NO_FATAL_FAILURE(first.Prepare(false, true));
    first.engine->Initialise();

    const std::string cutOff =
        "Cluster node " + second.Name() + " is cut off from the cluster's quorum";
    cluster_->RunAsRoot(second.node, "SET GLOBAL wsrep_provider_options='gmcast.isolate=1'");
    ASSERT_TRUE(RunUntil(loop_, 30s, [&] {
        return LoggedTimes(nodes_, cutOff) > 0 && !second.Leading() && first.Leading();
    }));
    const std::string message = "<134>Dec 14 08:00:00 host app: split";
    first.Send(message);
    second.Send(message);
    EXPECT_EQ(forwarded.Receive(),
              "<134>Dec 14 08:00:00  host Local Use Zero Informational  split");
    ASSERT_TRUE(RunUntil(loop_, 10s, [&] {
        return first.accepted.count == 1 && second.accepted.count == 1 && first.Idle() &&
               second.Idle();
    }));
    EXPECT_TRUE(forwarded.Quiet());
    EXPECT_EQ(LoggedTimes(nodes_, cutOff), 1);

    cluster_->RunAsRoot(second.node, "SET GLOBAL wsrep_provider_options='gmcast.isolate=0'");
    EXPECT_TRUE(RunUntil(loop_, 30s, [&] {
        return probe_.Query("SHOW STATUS LIKE 'wsrep_cluster_size'").Text(0, "Value") == "3" &&
               LoggedTimes(nodes_, "Cluster node " + second.Name() +
                                       " is part of the cluster's quorum again.") == 1;
    }));
}

// An incident opened by the engine that received its message is listed by the other, which
// receives nothing, and an acknowledgement there shows in the first; both name themselves and the
// same leader, as their managers' status bars do, and no leader once their database has no quorum.
TEST_F(ClusterEngines, EachListsTheIncidentsOfTheOtherAndBothNameTheLeader) {
    ClusterNode& first = *nodes_[0];
    ClusterNode& second = *nodes_[1];
    ASSERT_NO_FATAL_FAILURE(first.Prepare(true, true));
    EngineTestAccess::Database(*first.engine)
        .Connection()
        .Execute(testing::InsertRuleForEveryMessage(
            "filtering", "ip,message_pattern,opens_incidents", "\"*\",\"state to down\",\"y\""));
    ASSERT_NO_FATAL_FAILURE(second.Prepare(false));
    first.engine->Initialise();
    second.engine->Initialise();
    testing::SendLoopbackDatagram(first.engine->Reception().UdpPort(),
                                  "<134>Dec 14 08:00:00 sw1 ifmgr: Gi0/1 changed state to down");
    const auto incidentOf = [](const ClusterNode& node) {
        const std::vector<Incident> ongoing = node.engine->OngoingIncidents();
        return ongoing.empty() ? Incident{} : ongoing.front();
    };
    ASSERT_TRUE(RunUntil(loop_, 30s, [&] { return incidentOf(second).source == "sw1"; }));
    EXPECT_EQ(incidentOf(second).id, incidentOf(first).id);
    ASSERT_TRUE(second.engine->AcknowledgeIncident(incidentOf(second).id, "Bo", "manager"));
    EXPECT_TRUE(RunUntil(loop_, 30s,
                         [&] { return incidentOf(first).state == IncidentState::kAcknowledged; }));

    const auto standing = [](const ClusterNode& node) {
        return node.engine->Status().Cluster().value_or(ClusterStanding{});
    };
    ASSERT_TRUE(RunUntil(loop_, std::chrono::seconds(kLeaseSeconds + 2), [&] {
        return !standing(first).leader.empty() && standing(first).leader == standing(second).leader;
    }));
    EXPECT_EQ(standing(first).node, first.Name());
    EXPECT_EQ(standing(second).node, second.Name());
    EXPECT_EQ(standing(first).leader, first.Leading() ? first.Name() : second.Name());

    // The first engine's database node left alone of three has no quorum and refuses work: the
    // side without it names no leader, nor does the engine whose database node is gone.
    cluster_->KillNode(second.node);
    cluster_->KillNode(2);
    EXPECT_TRUE(RunUntil(loop_, 20s, [&] {
        return standing(first).leader.empty() && standing(second).leader.empty();
    }));
    EXPECT_FALSE(first.Leading());
    EXPECT_EQ(standing(first).node, first.Name());
}

// Both engines receive the same messages: links going down on four switches, each five times,
// open four incidents, each opened and paged once, with identifiers no two share, and each
// engine's matches counted into it once; a firewall's flapping port pages its first alarm and
// its repeat window's summary once.
TEST_F(ClusterEngines, BothReceiveAndEachIncidentAndSummaryIsPagedOnce) {
    testing::FixedClock clock({2026, 12, 14, 8, 0, 0, 0});
    testing::UdpReceiver forwarded;
    ClusterNode& first = *nodes_[0];
    ClusterNode& second = *nodes_[1];
    ASSERT_NO_FATAL_FAILURE(first.Prepare(true, true));
    DatabaseConnection& setup = EngineTestAccess::Database(*first.engine).Connection();
    setup.Execute(testing::InsertRuleForEveryMessage(
        "filtering", "ip,message_pattern,opens_incidents,alarm_syslog,rule_order",
        "\"*\",\"is down\",\"y\",\"y\",1"));
    setup.Execute(testing::InsertRuleForEveryMessage(
        "filtering", "ip,message_pattern,alarm_syslog,alarm_repeat_seconds,rule_order",
        "\"*\",\"flaps\",\"y\",60,2"));
    setup.Execute(
        "insert into alarm_method (type,enable,ip,port) values (\"SysLog\",1,\"127.0.0.1\"," +
        std::to_string(forwarded.Port()) + ")");
    ASSERT_NO_FATAL_FAILURE(second.Prepare(false, true));
    for (ClusterNode* node : {&first, &second}) {
        node->engine->Initialise();
        ASSERT_TRUE(node->engine->Reception().UdpListenerActive());
    }
    const auto sendBoth = [&](const std::string& message) {
        testing::SendLoopbackDatagram(first.engine->Reception().UdpPort(), message);
        testing::SendLoopbackDatagram(second.engine->Reception().UdpPort(), message);
    };
    for (int repeat = 0; repeat < 5; ++repeat) {
        for (const char* host : {"sw1", "sw2", "sw3", "sw4"}) {
            sendBoth("<134>Dec 14 08:00:00 " + std::string(host) + " app: link is down");
        }
        sendBoth("<134>Dec 14 08:00:0" + std::to_string(repeat) + " fw1 app: port flaps");
    }
    const auto sameIncidents = [&] {
        std::set<std::pair<std::int64_t, std::string>> seen[2];
        for (int node = 0; node < 2; ++node) {
            for (const Incident& incident : nodes_[node]->engine->OngoingIncidents()) {
                seen[node].emplace(incident.id, incident.source);
            }
        }
        return seen[0].size() == 4 && seen[0] == seen[1];
    };
    const auto settled = [&] {
        return sameIncidents() && first.accepted.count == 25 && second.accepted.count == 25 &&
               first.Idle() && second.Idle();
    };
    std::multiset<std::string> pages;
    const auto receiveAll = [&] {
        while (!forwarded.Quiet()) {
            pages.insert(forwarded.Receive());
        }
    };
    ASSERT_TRUE(RunUntil(loop_, 30s, settled));
    receiveAll();
    clock.Set(LocalTime{2026, 12, 14, 8, 1, 1, 0});
    EngineTestAccess::RaiseDueSummaries(*first.engine);
    EngineTestAccess::RaiseDueSummaries(*second.engine);
    ASSERT_TRUE(RunUntil(loop_, 10s, settled));
    receiveAll();
    std::set<std::string> opened;
    for (const std::string& page : pages) {
        const std::size_t at = page.find(" (incident ");
        if (at != std::string::npos) {
            opened.insert(page.substr(at));
        }
    }
    const auto paged = [&](const std::string& text) {
        return std::count_if(pages.begin(), pages.end(), [&](const std::string& page) {
            return page.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(opened.size(), 4u);
    EXPECT_EQ(paged(" (incident "), 4);
    EXPECT_EQ(paged("port flaps"), 2);
    EXPECT_EQ(paged("port flaps (+4 more since 08:00:00)"), 1);
    const std::string incidents = std::string(kDatabase) + ".incident";
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + incidents + " WHERE match_count = 5"), "4");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + std::string(kDatabase) +
                     ".incident_history WHERE event = \"opened\""),
              "4");
    first.engine.reset();
    second.engine.reset();
}

}  // namespace
}  // namespace trevalon
