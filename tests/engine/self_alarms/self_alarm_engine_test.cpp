/*
 * Runs a whole SyslogEngine against a private MariaDB server and an SMTP test peer, with a fixed
 * clock and self-checks triggered by hand. It stores an Email method and a contact, then saves
 * self-alarm settings that enable the database condition. It then stops and restarts the database,
 * running checks at chosen clock offsets. The event loop only runs inside the `until` helper,
 * which polls a condition every 5 ms for up to 60 s. The expected outcome is one outage mail and
 * one recovery mail, each also seen by an observer.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/syslog_engine.h"
#include "foundation/event_loop.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/engine/smtp/smtp_test_peer.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/private_database_server.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::PrivateDatabaseServer;

// Matches the timestamp in the syslog datagram sent during the outage.
const LocalTime kStart{2026, 12, 13, 7, 15, 2, 0};

// The alarm deliveries as the alarm list hears of them.
class AlarmList : public EngineObserver {
  public:
    void AlarmQueued(std::int32_t, const std::string&, const std::string& text,
                     const std::string& method, const std::string&,
                     const std::string& ruleName) override {
        const std::lock_guard lock(mutex_);
        // Joined with '|' so the final comparison can check rule name, method and text in one
        // string.
        queued_.push_back(ruleName + "|" + method + "|" + text);
    }
    void AlarmFinished(std::int32_t, const std::string&) override {
        const std::lock_guard lock(mutex_);
        ++finished_;
    }
    std::vector<std::string> Queued() {
        const std::lock_guard lock(mutex_);
        return queued_;
    }
    int Finished() {
        const std::lock_guard lock(mutex_);
        return finished_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> queued_;
    int finished_ = 0;
};

// The mail's text, quoted-printable's soft line ends undone.
std::string Body(testing::SmtpTestPeer& server) {
    const testing::SmtpSession session = server.NextSession();
    EXPECT_EQ(session.messages.size(), 1u);
    std::string text = session.messages.empty() ? std::string() : session.messages[0].content;
    // Each pass searches again from the start and removes the three characters of one soft line
    // end, so a phrase wrapped across lines can be found whole.
    for (std::size_t at; (at = text.find("=\r\n")) != std::string::npos;) {
        text.erase(at, 3);
    }
    return text;
}

// The database server stops for longer than the limit of "Trevalon itself": one alarm goes by
// mail to the contact chosen, and one notice when the server is back, each once however many
// checks see it; both in the alarm list under the family's name.
TEST(SelfAlarmEngine, DatabaseStoppedBeyondItsLimitMailsOneAlarmAndOneRecovery) {
    if (!PrivateDatabaseServer::Available()) {
        GTEST_SKIP() << "mariadb-install-db and mariadbd are not installed";
    }
    testing::FixedClock clock(kStart);
    testing::TempInstallation installation;
    installation.InstallDriverLibrary();
    PrivateDatabaseServer database;
    testing::SmtpTestPeer mail;
    EngineSettings settings = installation.Settings();
    settings.Database.Host = database.Host();
    settings.Database.Port = database.Port();
    settings.Database.DBUsername = PrivateDatabaseServer::kUser;
    settings.Database.DBPassword = PrivateDatabaseServer::kPassword;
    settings.System.SysLogUDPEnable = true;
    // Port "0" lets the system pick a free UDP port, which is read back later through
    // Reception().UdpPort().
    settings.System.SysLogPort = "0";
    settings.System.SysLogTCPEnable = false;
    settings.DbBackup.Enable = true;
    EngineTimings timings;
    // The test checks by itself, at the clock it sets.
    timings.selfCheck = 1h;
    EventLoop loop;
    AlarmList list;
    SyslogEngine engine(loop, settings, PipelineVariant::Service(), timings,
                        testing::TestDatabaseName("self_alarms"));
    engine.SetObserver(&list);
    SharedDatabase& shared = EngineTestAccess::Database(engine);
    // The schema has to exist before the method and contact rows are inserted and before
    // Initialise reads them.
    ASSERT_TRUE(shared.ConnectDatabase(true));
    shared.CreateDatabase();
    DatabaseConnection& table = shared.Connection();
    // An Email method pointing at the test peer on loopback, so alarm mail reaches the peer.
    table.Execute(
        "insert into alarm_method (type,enable,ip,port,smtp_from_address) values "
        "(\"Email\",1,\"127.0.0.1\"," +
        std::to_string(mail.Port()) + ",\"alarm@trevalon.test\")");
    table.Execute("insert into contact_person (name,email) values (\"Ana\",\"ana@example.test\")");
    engine.Initialise();
    ASSERT_TRUE(engine.Reception().UdpListenerActive());

    SelfAlarms alarms;
    alarms.Condition(SelfAlarmKind::kDatabase).enabled = true;
    alarms.methods = {AlarmMethodKind::kEmail};
    alarms.contacts = {1};
    bool saved = false;
    // Save completes through the event loop. Its callback records the outcome and stops the loop
    // that the next line runs.
    engine.SelfAlarmSettings().Save(alarms, [&](ConfigurationOutcome<Stored> outcome) {
        saved = outcome.value.has_value();
        loop.Stop();
    });
    loop.Run();
    ASSERT_TRUE(saved);
    // Contact id 1 has to resolve to the row inserted above for the alarm to have a recipient.
    ASSERT_EQ(engine.Configuration().Snapshot()->selfAlarms.people.size(), 1u);

    // When it returns, done() is checked again, so reaching the 60 s deadline gives false and
    // fails the ASSERT that wraps it. The timer is stopped before returning, so the next call
    // starts afresh.
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        const TimerId poll = loop.StartTimer(5ms, TimerMode::kRepeating, [&] {
            if (done() || std::chrono::steady_clock::now() > deadline) {
                loop.Stop();
            }
        });
        loop.Run();
        loop.StopTimer(poll);
        return done();
    };
    // Moves the fixed clock to kStart plus the offset, then runs one self-check.
    const auto checkAt = [&](std::chrono::seconds after) {
        clock.Set(FromLocalTime(kStart) + after);
        EngineTestAccess::CheckItself(engine);
    };
    // The surrounding newlines tie the search to the whole metrics line with value 1, not to a
    // longer name.
    const auto databaseUp = [&] {
        return engine.Status().Metrics().find("\ntrevalon_database_up 1\n") != std::string::npos;
    };

    checkAt(0s);
    database.Stop();
    testing::SendLoopbackDatagram(engine.Reception().UdpPort(),
                                  "<134>Dec 13 07:15:02 sw1 app: held while the server is down");
    ASSERT_TRUE(until([&] { return !databaseUp(); }));
    // The outage is first seen at 1 s. At 61 s it has lasted 60 s and is not yet beyond the limit.
    // At 65 s it has lasted 64 s, which is the figure in the mail. The checks at 66 and 67 s must
    // not send a second alarm.
    for (const auto after : {1s, 31s, 61s, 65s, 66s, 67s}) {
        checkAt(after);
    }
    // Finished counts completed deliveries, so 1 means the outage mail has gone through.
    ASSERT_TRUE(until([&] { return list.Finished() == 1; }));
    EXPECT_NE(Body(mail).find("Trevalon itself: database unreachable for 64 s"), std::string::npos);

    database.Start();
    ASSERT_TRUE(until(databaseUp));
    // Seen back at 71 s, 70 s after the outage began at 1 s. The later checks must not send the
    // notice again.
    for (const auto after : {71s, 72s, 73s}) {
        checkAt(after);
    }
    ASSERT_TRUE(until([&] { return list.Finished() == 2; }));
    EXPECT_NE(Body(mail).find("Trevalon itself: database recovered after 70 s"), std::string::npos);
    // Both deliveries reach the observer under the name "Trevalon itself" with method "Email".
    EXPECT_EQ(list.Queued(),
              (std::vector<std::string>{
                  "Trevalon itself|Email|Trevalon itself: database unreachable for 64 s",
                  "Trevalon itself|Email|Trevalon itself: database recovered after 70 s"}));
}

}  // namespace
}  // namespace trevalon
