#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/syslog_engine.h"
#include "foundation/event_loop.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"
#include "tests/support/udp_receiver.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

const LocalTime kStart{2026, 12, 13, 7, 15, 2, 0};

TimePoint At(std::chrono::seconds offset) {
    return FromLocalTime(kStart) + offset;
}

class Accepted : public EngineObserver {
  public:
    void MessageAccepted(const SyslogRecord&) override {
        const std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool Await(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return count_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Engines on one scratch database, one after the other, receiving over UDP (the sender is the
// message's HOSTNAME) and forwarding their alarms one at a time, in order, to a real receiver.
class SourceWatchEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testing::RequireServer(installation_));
        database_ = std::make_unique<testing::ScratchDatabase>(
            testing::TestDatabaseName("source_watch"), false);
    }

    SyslogEngine& Start() {
        EngineSettings settings = installation_.Settings();
        settings.System.SysLogUDPEnable = true;
        settings.System.SysLogPort = "0";
        settings.System.SysLogMessageIPType = 1;
        settings.System.SysLogTCPEnable = false;
        settings.DbBackup.Enable = false;
        settings.Alarming.NoConcurrentAlarm = 1;
        EngineTimings timings;
        timings.silenceCheck = 10ms;
        accepted_ = std::make_unique<Accepted>();
        engine_ = std::make_unique<SyslogEngine>(loop_, settings, PipelineVariant::Service(),
                                                 timings, database_->Name());
        engine_->SetObserver(accepted_.get());
        SharedDatabase& data = EngineTestAccess::Database(*engine_);
        EXPECT_TRUE(data.ConnectDatabase(false) || data.ConnectDatabase(true));
        data.CreateDatabase();
        sent_ = 0;
        return *engine_;
    }

    void Rule(const std::string& columns, const std::string& values) {
        EngineTestAccess::Database(*engine_).Connection().Execute(
            testing::InsertRuleForEveryMessage("filtering", "alarm_syslog," + columns,
                                               "\"y\"," + values));
    }

    void Initialise() {
        EngineTestAccess::Database(*engine_).Connection().Execute(
            "insert into alarm_method (type,enable,ip,port) values (\"SysLog\",1,\"127.0.0.1\"," +
            std::to_string(forwarded_.Port()) + ")");
        engine_->Initialise();
        ASSERT_TRUE(engine_->Reception().UdpListenerActive());
    }

    // Sends and waits until the engine has taken the message in.
    void Send(const std::string& host, const std::string& text) {
        testing::SendLoopbackDatagram(engine_->Reception().UdpPort(),
                                      "<134>Dec 13 07:15:02 " + host + " app: " + text);
        ASSERT_TRUE(accepted_->Await(++sent_));
    }

    std::string NextAlarm() { return forwarded_.Receive(); }

    // Two alarms raised in no set order, sorted.
    std::vector<std::string> NextTwoAlarms() {
        std::vector<std::string> alarms = {NextAlarm(), NextAlarm()};
        std::sort(alarms.begin(), alarms.end());
        return alarms;
    }

    std::int64_t CountRows(const std::string& where) {
        return database_->Admin()
            .Query("SELECT count(*) AS n FROM " + database_->Name() + ".source_last_seen WHERE " +
                   where)
            .Integer(0, "n");
    }

    // Until the checker thread has written or deleted what `done` looks for, at most 30 s.
    bool AwaitRows(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        const TimerId poll = loop_.StartTimer(5ms, TimerMode::kRepeating, [&] {
            if (done() || std::chrono::steady_clock::now() > deadline) {
                loop_.Stop();
            }
        });
        loop_.Run();
        loop_.StopTimer(poll);
        return done();
    }

    // Pinned for the engines' whole lives.
    testing::FixedClock clock_{kStart};
    testing::TempInstallation installation_;
    testing::UdpReceiver forwarded_;
    std::unique_ptr<testing::ScratchDatabase> database_;
    EventLoop loop_;
    std::unique_ptr<Accepted> accepted_;
    std::unique_ptr<SyslogEngine> engine_;
    int sent_ = 0;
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
