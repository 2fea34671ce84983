#include <string>

#include "tests/engine/forwarding_engine.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

class IncidentEngine : public testing::ForwardingEngine {
  protected:
    IncidentEngine() : ForwardingEngine("incidents") {}

    // The incident rule for interfaces going down on any sender, and their recovery.
    void InterfaceRule() {
        Rule("ip,name,message_pattern,opens_incidents,recovery_pattern",
             "\"*\",\"links\",\"changed state to down\",\"y\",\"changed state to up\"");
    }

    std::string IncidentColumn(const std::string& column, std::int64_t id) {
        return database_->Admin()
            .Query("SELECT " + column + " AS v FROM " + database_->Name() +
                   ".incident WHERE id=" + std::to_string(id))
            .Text(0, "v");
    }
};

// A flapping interface: three downs page once and make one incident of three matches; the up
// resolves it and tells those paged; a further down opens a new one. An acknowledgement is told
// too, and an engine started afresh takes the acknowledged incident over instead of paging again.
TEST_F(IncidentEngine, OnePagePerIncidentResolvedByRecoveryAcknowledgedAndKeptOverARestart) {
    Start();
    InterfaceRule();
    Initialise();
    for (int down = 0; down < 3; ++down) {
        Send("sw1", "Interface Gi0/1, changed state to down");
    }
    Send("sw1", "Interface Gi0/1, changed state to up");
    EXPECT_EQ(NextAlarm(),
              "<134>Dec 13 07:15:02  sw1 Local Use Zero Informational  Interface Gi0/1, changed "
              "state to down (incident 1)");
    EXPECT_EQ(NextAlarm(),
              "<45>Dec 13 07:15:02  :Incident 1 resolved: recovery message from sw1 at 07:15:02");
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "state=\"Resolved\"") == 1; }));
    EXPECT_EQ(IncidentColumn("match_count", 1), "3");
    EXPECT_EQ(IncidentColumn("paged_methods", 1), "SysLog");

    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(NextAlarm(),
              "<134>Dec 13 07:15:02  sw1 Local Use Zero Informational  Interface Gi0/1, changed "
              "state to down (incident 2)");
    EXPECT_TRUE(engine_->AcknowledgeIncident(2, "Ana", "manager"));
    EXPECT_FALSE(engine_->AcknowledgeIncident(2, "Ana", "manager"));
    EXPECT_FALSE(engine_->AcknowledgeIncident(1, "Ana", "manager"));
    EXPECT_EQ(NextAlarm(), "<45>Dec 13 07:15:02  Incident 2 acknowledged by Ana (manager)");
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident_history", "incident_id=2") == 2; }));
    engine_.reset();

    Start();
    Initialise();
    ASSERT_EQ(engine_->OngoingIncidents().size(), 1u);
    EXPECT_EQ(engine_->OngoingIncidents()[0].state, IncidentState::kAcknowledged);
    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_TRUE(engine_->ResolveIncident(2, "Ana", "manager"));
    EXPECT_EQ(NextAlarm(), "<45>Dec 13 07:15:02  :Incident 2 resolved: Ana (manager)");
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "state=\"Resolved\"") == 2; }));
    EXPECT_EQ(IncidentColumn("match_count", 2), "2");
}

}  // namespace
}  // namespace trevalon
