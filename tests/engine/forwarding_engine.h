/*
 * A fixture that runs SyslogEngine instances, one after another, against a scratch database that
 * starts out missing, on a fixed clock and one event loop. The calls go in order: SetUp checks the
 * server; Start builds an engine and its tables; Rule and Initialise add rows and start reception;
 * Send waits for each message through an Accepted observer; and NextAlarm reads what reached the
 * UDP receiver. AwaitRows runs the loop until the checker thread's database writes show up.
 */
#pragma once

// Engines on one scratch database, one after the other, receiving over UDP (the sender is the
// message's HOSTNAME) and forwarding their alarms one at a time, in order, to a real receiver, on
// a pinned clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

namespace trevalon::testing {

using namespace std::chrono_literals;

// The fixed clock starts here, and At gives times as offsets from it.
inline const LocalTime kStart{2026, 12, 13, 7, 15, 2, 0};

inline TimePoint At(std::chrono::seconds offset) {
    return FromLocalTime(kStart) + offset;
}

// Counts accepted messages under a mutex, so a test thread can wait for the engine to reach a
// given total.
class Accepted : public EngineObserver {
  public:
    void MessageAccepted(const SyslogRecord&) override {
        const std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool Await(int count) {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns the predicate's value, so a 30 s timeout yields false.
        return changed_.wait_for(lock, 30s, [&] { return count_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

class ForwardingEngine : public ::testing::Test {
  protected:
    explicit ForwardingEngine(std::string databaseName) : databaseName_(std::move(databaseName)) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(::trevalon::testing::RequireServer(installation_));
        // Passing create as false leaves the database missing, for the engine's CreateDatabase to
        // make.
        database_ = std::make_unique<::trevalon::testing::ScratchDatabase>(
            testing::TestDatabaseName(databaseName_), false);
    }

    SyslogEngine& Start() {
        EngineSettings settings = installation_.Settings();
        settings.System.SysLogUDPEnable = true;
        // Port "0" leaves the port choice to the engine; Send reads the actual port back through
        // Reception().UdpPort().
        settings.System.SysLogPort = "0";
        settings.System.SysLogMessageIPType = 1;
        settings.System.SysLogTCPEnable = false;
        settings.DbBackup.Enable = false;
        settings.Alarming.NoConcurrentAlarm = 1;
        EngineTimings timings;
        timings.silenceCheck = 10ms;
        // The last engine's tasks still queued on the loop may tell its observer yet.
        if (accepted_) {
            // The old observer is kept alive because tasks from the previous engine that are still
            // queued may still call it.
            retired_.push_back(std::move(accepted_));
        }
        accepted_ = std::make_unique<Accepted>();
        engine_ = std::make_unique<SyslogEngine>(loop_, settings, PipelineVariant::Service(),
                                                 timings, database_->Name());
        engine_->SetObserver(accepted_.get());
        SharedDatabase& data = EngineTestAccess::Database(*engine_);
        // The second ConnectDatabase call runs only when the first returns false.
        EXPECT_TRUE(data.ConnectDatabase(false) || data.ConnectDatabase(true));
        data.CreateDatabase();
        // The new observer counts from zero, so the number of sent messages restarts to match.
        sent_ = 0;
        return *engine_;
    }

    void Rule(const std::string& columns, const std::string& values) {
        EngineTestAccess::Database(*engine_).Connection().Execute(
            ::trevalon::testing::InsertRuleForEveryMessage("filtering", "alarm_syslog," + columns,
                                                           "\"y\"," + values));
    }

    void Initialise() {
        // The alarm method row points at the fixture's UDP receiver, so the engine's alarms are
        // forwarded there.
        EngineTestAccess::Database(*engine_).Connection().Execute(
            "insert into alarm_method (type,enable,ip,port) values (\"SysLog\",1,\"127.0.0.1\"," +
            std::to_string(forwarded_.Port()) + ")");
        engine_->Initialise();
        ASSERT_TRUE(engine_->Reception().UdpListenerActive());
    }

    // Sends and waits until the engine has taken the message in.
    void Send(const std::string& host, const std::string& text) {
        ::trevalon::testing::SendLoopbackDatagram(engine_->Reception().UdpPort(),
                                                  "<134>Dec 13 07:15:02 " + host + " app: " + text);
        // Await waits for the running total, so the third Send waits until 3 messages have been
        // accepted.
        ASSERT_TRUE(accepted_->Await(++sent_));
    }

    std::string NextAlarm() { return forwarded_.Receive(); }

    // Two alarms raised in no set order, sorted.
    std::vector<std::string> NextTwoAlarms() {
        // Elements of a braced list are evaluated from left to right, and sorting then makes the
        // comparison independent of which alarm came first.
        std::vector<std::string> alarms = {NextAlarm(), NextAlarm()};
        std::sort(alarms.begin(), alarms.end());
        return alarms;
    }

    std::int64_t CountRows(const std::string& table, const std::string& where) {
        // The table name is qualified with the database name, so the query works whatever database
        // the admin connection has selected.
        return database_->Admin()
            .Query("SELECT count(*) AS n FROM " + database_->Name() + "." + table + " WHERE " +
                   where)
            .Integer(0, "n");
    }

    // Until the checker thread has written or deleted what `done` looks for, at most 30 s.
    bool AwaitRows(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // Every 5 ms the timer checks done and stops the loop once done is true or the deadline
        // has passed.
        const TimerId poll = loop_.StartTimer(5ms, TimerMode::kRepeating, [&] {
            if (done() || std::chrono::steady_clock::now() > deadline) {
                loop_.Stop();
            }
        });
        loop_.Run();
        loop_.StopTimer(poll);
        // done is checked once more after the loop ends, so a timeout returns false.
        return done();
    }

    std::string databaseName_;
    // Pinned for the engines' whole lives.
    ::trevalon::testing::FixedClock clock_{kStart};
    ::trevalon::testing::TempInstallation installation_;
    ::trevalon::testing::UdpReceiver forwarded_;
    std::unique_ptr<::trevalon::testing::ScratchDatabase> database_;
    EventLoop loop_;
    std::unique_ptr<Accepted> accepted_;
    std::vector<std::unique_ptr<Accepted>> retired_;
    // Declared last, so it is destroyed first, before the observers, the loop and the database
    // that it uses.
    std::unique_ptr<SyslogEngine> engine_;
    int sent_ = 0;
};

}  // namespace trevalon::testing
