#include <string>

#include "tests/engine/forwarding_engine.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::At;

class SourceWatchEngine : public testing::ForwardingEngine {
  protected:
    SourceWatchEngine() : ForwardingEngine("source_watch") {}

    std::int64_t CountRows(const std::string& where) {
        return ForwardingEngine::CountRows("source_last_seen", where);
    }
};

// Three matches of one source within a minute alarm, naming the count; another source's matches
// count for it alone; the repeat limit then holds what the threshold lets through.
TEST_F(SourceWatchEngine, ThresholdCountsPerSourceAndTheRepeatLimitFollows) {
    Start();
    Rule("ip,threshold_count,threshold_seconds,alarm_repeat_seconds,rule_order",
         "\"router1\",3,60,600,1");
    Rule("ip,threshold_count,threshold_seconds,rule_order", "\"router2\",3,60,2");
    Rule("ip,rule_order", "\"marker\",3");
    Initialise();
    for (const auto& [host, text] :
         std::vector<std::pair<std::string, std::string>>{{"router1", "auth failed 1"},
                                                          {"router2", "auth failed A"},
                                                          {"router1", "auth failed 2"},
                                                          {"router2", "auth failed B"},
                                                          {"router1", "auth failed 3"},
                                                          {"router1", "auth failed 4"},
                                                          {"router1", "auth failed 5"},
                                                          {"marker", "end"}}) {
        Send(host, text);
    }
    EXPECT_EQ(NextAlarm(),
              "<134>Dec 13 07:15:02  router1 Local Use Zero Informational  auth failed 3 (3 "
              "within 60 s)");
    EXPECT_EQ(NextAlarm(), "<134>Dec 13 07:15:02  marker Local Use Zero Informational  end");
}

// A source sends, stops and is reported silent once its limit is over; it sends again and a
// notice says so. The watch stands below a rule for every sender, which still alarms. Its
// last-seen time outlives the engine: the next one reports it silent ten minutes after its
// start, naming the time it was last seen.
TEST_F(SourceWatchEngine, SilenceReturnAndRestart) {
    Start();
    Rule("ip,rule_order", "\"*\",1");
    Rule("ip,name,silence_minutes,rule_order", "\"router1\",\"core routers\",10,2");
    Initialise();
    Send("router1", "up");
    EXPECT_EQ(NextAlarm(), "<134>Dec 13 07:15:02  router1 Local Use Zero Informational  up");
    clock_.Set(At(10min));
    EXPECT_EQ(NextAlarm(),
              "<44>Dec 13 07:25:02  :router1 silent since 2026-12-13 07:15:02, no "
              "message for 10 min (rule: core routers)");
    clock_.Set(At(52min));
    Send("router1", "back");
    // The rule above and the checker raise in no set order.
    EXPECT_EQ(NextTwoAlarms(),
              (std::vector<std::string>{
                  "<134>Dec 13 08:07:02  router1 Local Use Zero Informational  back",
                  "<45>Dec 13 08:07:02  router1 sending again after 52 min"}));
    // The checker writes the row right after the notice.
    const std::string lastSeen = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(At(52min).time_since_epoch()).count());
    ASSERT_TRUE(
        AwaitRows([&] { return CountRows("last_seen=" + lastSeen + " AND silent=\"n\"") == 1; }));
    engine_.reset();

    clock_.Set(At(100min));
    Start();
    Initialise();
    clock_.Set(At(110min));
    EXPECT_EQ(NextAlarm(),
              "<44>Dec 13 09:05:02  :router1 silent since 2026-12-13 08:07:02, no "
              "message for 10 min (rule: core routers)");
    ASSERT_TRUE(AwaitRows([&] { return CountRows("silent=\"y\"") == 1; }));

    // Eight days on, the hourly purge forgets a sender of many not seen for a week, but keeps
    // the one sender of router1's rule: the next engine still knows it silent.
    database_->Admin().Execute("INSERT INTO " + database_->Name() +
                               ".source_last_seen (filtering_id,source,last_seen,silent) VALUES "
                               "(999,\"host2\"," +
                               lastSeen + ",\"n\")");
    clock_.Set(At(110min + 8 * 24h));
    ASSERT_TRUE(AwaitRows([&] { return CountRows("filtering_id=999") == 0; }));
    engine_.reset();
    Start();
    Initialise();
    Send("router1", "back again");
    EXPECT_EQ(NextTwoAlarms(),
              (std::vector<std::string>{
                  "<134>Dec 21 09:05:02  router1 Local Use Zero Informational  back again",
                  "<45>Dec 21 09:05:02  router1 sending again after 11578 min"}));
}

}  // namespace
}  // namespace trevalon
