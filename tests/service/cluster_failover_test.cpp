#include <chrono>
#include <iostream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/database/test_database_server.h"
#include "tests/engine/smpp/node_peer.h"
#include "tests/support/cluster_services.h"
#include "tests/support/loopback_ports.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// The next number an SMS was submitted to, or empty when none comes within `patience`.
std::string NextSubmit(testing::NodeSmsc& smsc, std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            return {};
        }
        const testing::PeerEvent event = smsc.Next(static_cast<int>(left.count()));
        if (event.Name == "SUBMIT") {
            return event.Fields.at("destination_addr");
        }
    }
}

// Two services on a cluster receive the same link-down: its incident escalates by SMS to Ana at
// once, to Bo a minute later, then to Cy. The leader is killed after Ana's page; the other
// service leads within the lease and two seconds and pages Bo and Cy, each once, as the SMSC
// counts them. Real time: the test lasts a little over a minute after the cluster is up.
TEST(ClusterServices, TheLeaderKilledMidEscalationTheOtherRunsEachNextStepOnce) {
    if (const std::string missing = testing::PrivateGaleraCluster::Missing(); !missing.empty()) {
        GTEST_SKIP() << "no Galera cluster: " << missing;
    }
    testing::NodeSmsc smsc("trevalon", "secret", 4min);
    ASSERT_TRUE(smsc.Started());
    testing::ClusterServices services(TREVALON_SERVICE_PROGRAM);
    DatabaseConnection& database = services.Database();
    database.Execute(
        "insert into alarm_method (type,enable,ip,port,authenticate,username,password) values "
        "(\"SMS\",1,\"127.0.0.1\"," +
        std::to_string(smsc.Port()) + ",1,\"trevalon\",\"secret\")");
    database.Execute(
        "insert into contact_person (id,name,sms) values (1,\"Ana\",\"5550001\"),"
        "(2,\"Bo\",\"5550002\"),(3,\"Cy\",\"5550003\")");
    // Galera gives identifiers in steps of the cluster's size: these are named.
    database.Execute("insert into escalation_policy (id,name,repeats) values (1,\"Network\",0)");
    database.Execute(
        "insert into escalation_step (policy_id,step_no,contacts,methods,wait_minutes) values "
        "(1,0,\"1\",\"SMS\",1),(1,1,\"2\",\"SMS\",0),(1,2,\"3\",\"SMS\",0)");
    database.Execute(testing::InsertRuleForEveryMessage(
        "filtering", "ip,message_pattern,opens_incidents,escalation_policy_id",
        "\"*\",\"is down\",\"y\",1"));
    for (int service = 0; service < testing::ClusterServices::kServices; ++service) {
        ASSERT_TRUE(services.Start(service, 60s)) << services.Service(service).Log();
    }
    const auto failover = std::chrono::seconds(testing::ClusterServices::kLeaseSeconds + 2);
    const int leader = services.AwaitLeader(failover);
    ASSERT_NE(leader, -1);

    const std::string down = "<134>Dec 14 08:00:00 sw1 app: link is down";
    testing::SendLoopbackDatagram(services.Port(0), down);
    testing::SendLoopbackDatagram(services.Port(1), down);
    std::map<std::string, int> paged;
    const std::string ana = NextSubmit(smsc, 10s);
    ASSERT_EQ(ana, "5550001");
    ++paged[ana];

    const auto killed = std::chrono::steady_clock::now();
    services.Kill(leader);
    const int next = services.AwaitLeader(failover, leader);
    ASSERT_EQ(next, 1 - leader);
    std::cout << "failover after kill -9 of the leader: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - killed)
                     .count()
              << " ms\n";

    // Bo's step is due a minute after Ana's; then a few quiet seconds say that none follows.
    for (std::string number = NextSubmit(smsc, 75s); !number.empty();
         number = NextSubmit(smsc, paged.size() < 3 ? 75s : 5s)) {
        ++paged[number];
    }
    const std::map<std::string, int> once{{"5550001", 1}, {"5550002", 1}, {"5550003", 1}};
    EXPECT_EQ(paged, once) << services.Service(next).Log();
    EXPECT_TRUE(testing::Eventually(
        [&] { return database.Query("SELECT escalation_runs FROM incident").FirstField(0) == "3"; },
        5s));
    EXPECT_EQ(services.Service(next).Log().find("[ERROR]"), std::string::npos)
        << services.Service(next).Log();
}

}  // namespace
}  // namespace trevalon
