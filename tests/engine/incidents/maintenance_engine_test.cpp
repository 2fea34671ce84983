#include <string>

#include "tests/engine/forwarding_engine.h"
#include "tests/engine/smpp/node_peer.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

class MaintenanceEngine : public testing::ForwardingEngine {
  protected:
    MaintenanceEngine() : ForwardingEngine("maintenance") {}
};

// In a window over the switches, a down opens its incident silently and a full disk is taken in
// but pages nobody, while the router outside the window pages as usual. Once the window ended,
// the incident still open pages as if it had just opened, once.
TEST_F(MaintenanceEngine, MatchesInAWindowPageNobodyAndAnOpenIncidentPagesWhenItEnds) {
    Start();
    Rule("ip,message_pattern,opens_incidents", "\"*\",\"changed state to down\",\"y\"");
    Rule("ip,message_pattern", "\"*\",\"disk full\"");
    EngineTestAccess::Database(*engine_).Connection().Execute(
        "insert into maintenance_window (name,sources,rules,recurrence,starts,ends) values "
        "(\"switches\",\"sw*\",\"\",\"Once\",\"2026-12-13 07:00:00\",\"2026-12-13 07:45:00\")");
    Initialise();
    Send("sw1", "Interface Gi0/1, changed state to down");
    Send("sw1", "Interface Gi0/1, changed state to down");
    Send("sw1", "disk full");
    Send("rt1", "disk full");
    EXPECT_EQ(NextAlarm(), "<134>Dec 13 07:15:02  rt1 Local Use Zero Informational  disk full");
    ASSERT_TRUE(
        AwaitRows([&] { return CountRows("incident", "maintenance=1 AND match_count=2") == 1; }));
    EXPECT_EQ(CountRows("incident", "paged_methods=\"\""), 1);

    clock_.Set(testing::At(31min));
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "maintenance=0") == 1; }));
    EXPECT_EQ(NextAlarm(),
              "<45>Dec 13 07:46:02  sw1 Interface Gi0/1, changed state to down (incident 1)");
    EXPECT_EQ(CountRows("incident", "paged_methods=\"SysLog\""), 1);
    Send("sw1", "Interface Gi0/1, changed state to down");
    Send("rt1", "disk full");
    EXPECT_EQ(NextAlarm(), "<134>Dec 13 07:46:02  rt1 Local Use Zero Informational  disk full");
}

// Two incidents escalating by SMS, Ana first and Bo five minutes later; a window over the
// switches begins after they opened. Bo's step for the switch waits while the window lasts, as
// the router's runs at its time, and runs once when the window has ended.
TEST_F(MaintenanceEngine, AWindowBegunOverAnOpenIncidentHoldsItsStepsUntilItEnds) {
    testing::NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());
    Start();
    DatabaseConnection& connection = EngineTestAccess::Database(*engine_).Connection();
    for (const std::string& statement :
         {"insert into alarm_method (type,enable,ip,port,authenticate,username,password) values "
          "(\"SMS\",1,\"127.0.0.1\"," +
              std::to_string(smsc.Port()) + ",1,\"trevalon\",\"secret\")",
          std::string("insert into contact_person (name,sms) values (\"Ana\",\"5550001\"),"
                      "(\"Bo\",\"5550002\")"),
          std::string("insert into escalation_policy (name,repeats) values (\"Network\",0)"),
          std::string("insert into escalation_step (policy_id,step_no,contacts,methods,"
                      "wait_minutes) values (1,0,\"1\",\"SMS\",5),(1,1,\"2\",\"SMS\",5)"),
          std::string("insert into maintenance_window (name,sources,rules,recurrence,starts,ends) "
                      "values (\"switches\",\"sw*\",\"\",\"Once\",\"2026-12-13 07:17:00\","
                      "\"2026-12-13 07:45:00\")")}) {
        connection.Execute(statement);
    }
    Rule("ip,message_pattern,opens_incidents,escalation_policy_id", "\"*\",\"is down\",\"y\",1");
    Initialise();
    const auto text = [&] {
        for (testing::PeerEvent event = smsc.Next(); !event.Name.empty(); event = smsc.Next()) {
            if (event.Name == "SUBMIT") {
                return event.Fields["destination_addr"] + ": " + event.Fields["message"];
            }
        }
        return std::string("none");
    };
    Send("sw1", "uplink is down");
    Send("rt1", "uplink is down");
    EXPECT_EQ(text().substr(0, 12), "5550001: sw1");
    EXPECT_EQ(text().substr(0, 12), "5550001: rt1");

    const auto runsOf = [&](const std::string& source) {
        for (const Incident& incident : engine_->OngoingIncidents()) {
            if (incident.source == source) {
                return incident.escalationRuns;
            }
        }
        return -1;
    };
    // The router's second step was taken with the switch's, which stayed due.
    clock_.Set(testing::At(5min));
    ASSERT_TRUE(AwaitRows([&] { return runsOf("rt1") == 2; }));
    EXPECT_EQ(runsOf("sw1"), 1);
    EXPECT_EQ(text(), "5550002: Incident 2 from rt1 not acknowledged: uplink is down");

    clock_.Set(testing::At(31min));
    ASSERT_TRUE(AwaitRows([&] { return runsOf("sw1") == 2; }));
    EXPECT_EQ(text(), "5550002: Incident 1 from sw1 not acknowledged: uplink is down");
    ASSERT_TRUE(AwaitRows(
        [&] { return CountRows("incident", "escalation_runs=2 AND next_escalation=0") == 2; }));
}

}  // namespace
}  // namespace trevalon
