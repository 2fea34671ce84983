#include <string>

#include "tests/engine/forwarding_engine.h"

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

}  // namespace
}  // namespace trevalon
