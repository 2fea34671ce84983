#include <filesystem>
#include <string>
#include <vector>

#include "engine/incidents/incident_ledger.h"
#include "tests/engine/forwarding_engine.h"
#include "tests/engine/smpp/node_peer.h"
#include "tests/engine/smtp/smtp_test_peer.h"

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

    // The interface rule paging its contact Ana by `alarmColumn` ("alarm_email", "alarm_smpp").
    void ContactRule(const std::string& alarmColumn) {
        DatabaseConnection& connection = EngineTestAccess::Database(*engine_).Connection();
        connection.Execute(
            "insert into contact_person (name,email,sms) values "
            "(\"Ana\",\"ana@example.test\",\"5550001\")");
        connection.Execute(testing::InsertRuleForEveryMessage(
            "filtering", "ip,message_pattern,opens_incidents,recovery_pattern," + alarmColumn,
            "\"*\",\"changed state to down\",\"y\",\"changed state to up\",\"y\""));
        connection.Execute(
            "insert into filtering_contact (filtering_id,contact_person_id) values (1,1)");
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

// The same story by mail to a real SMTP server: the flapping source pages its contact once, and
// the recovery tells her, each in a message of its own.
TEST_F(IncidentEngine, FlappingSourcePagesOnceByMailAndTheRecoveryIsMailedToo) {
    testing::SmtpTestPeer server;
    Start();
    DatabaseConnection& connection = EngineTestAccess::Database(*engine_).Connection();
    connection.Execute(
        "insert into alarm_method (type,enable,ip,port,smtp_from_address) values "
        "(\"Email\",1,\"127.0.0.1\"," +
        std::to_string(server.Port()) + ",\"alarm@trevalon.test\")");
    ContactRule("alarm_email");
    Initialise();
    for (int down = 0; down < 3; ++down) {
        Send("sw1", "Interface Gi0/1, changed state to down");
    }
    Send("sw1", "Interface Gi0/1, changed state to up");
    // Quoted-printable wraps long lines with "=" at their end.
    const auto body = [&] {
        const testing::SmtpSession session = server.NextSession();
        EXPECT_EQ(session.messages.size(), 1u);
        std::string text = session.messages.empty() ? std::string() : session.messages[0].content;
        for (std::size_t at; (at = text.find("=\r\n")) != std::string::npos;) {
            text.erase(at, 3);
        }
        return text;
    };
    const std::string page = body();
    EXPECT_NE(page.find("changed state to down (incident 1)"), std::string::npos) << page;
    const std::string resolved = body();
    EXPECT_NE(resolved.find("Incident 1 resolved: recovery message from sw1 at 07:15:02"),
              std::string::npos)
        << resolved;
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "match_count=3") == 1; }));
}

// The same story by SMS to the npm smpp SMSC: one short message pages, the next is the recovery
// notice, and the one after is the page of the next incident, so that neither came twice.
TEST_F(IncidentEngine, FlappingSourcePagesOnceBySmsAndTheRecoveryIsTextedToo) {
    testing::NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());
    Start();
    EngineTestAccess::Database(*engine_).Connection().Execute(
        "insert into alarm_method (type,enable,ip,port,authenticate,username,password) values "
        "(\"SMS\",1,\"127.0.0.1\"," +
        std::to_string(smsc.Port()) + ",1,\"trevalon\",\"secret\")");
    ContactRule("alarm_smpp");
    Initialise();
    for (int down = 0; down < 3; ++down) {
        Send("sw1", "Interface Gi0/1, changed state to down");
    }
    Send("sw1", "Interface Gi0/1, changed state to up");
    Send("sw1", "Interface Gi0/1, changed state to down");
    std::vector<std::string> texted;
    while (texted.size() < 3) {
        testing::PeerEvent event = smsc.Next();
        ASSERT_FALSE(event.Name.empty()) << texted.size() << " short messages came";
        if (event.Name == "SUBMIT") {
            EXPECT_EQ(event.Fields["destination_addr"], "5550001");
            texted.push_back(event.Fields["message"]);
        }
    }
    EXPECT_EQ(texted,
              (std::vector<std::string>{
                  "sw1 Local Use Zero Informational  Interface Gi0/1, changed state to down "
                  "(incident 1)",
                  "Incident 1 resolved: recovery message from sw1 at 07:15:02",
                  "sw1 Local Use Zero Informational  Interface Gi0/1, changed state to down "
                  "(incident 2)"}));
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "state=\"Resolved\"") == 1; }));
    EXPECT_EQ(IncidentColumn("match_count", 1), "3");
    EXPECT_EQ(IncidentColumn("paged_methods", 1), "SMS");
}

// The server stops answering: the matches, the acknowledgement and the note of the outage are kept
// in the ledger when the program stops, and stored once when it starts again with the server back.
// The incident goes on under its identifier, and the next one gets a new one.
TEST_F(IncidentEngine, ChangesOfAnOutageAreStoredOnceAfterARestartDuringIt) {
    Start();
    InterfaceRule();
    Initialise();
    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(NextAlarm(),
              "<134>Dec 13 07:15:02  sw1 Local Use Zero Informational  Interface Gi0/1, changed "
              "state to down (incident 1)");
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "id=1") == 1; }));

    testing::ClosedLoopbackPort closed;
    EngineSettings outage = *engine_->Settings();
    outage.Database.Host = "127.0.0.1";
    outage.Database.Port = std::to_string(closed.Port());
    engine_->PublishSettings(outage);
    // The connections the engine holds go too, as in a restart of the server.
    const QueryResult held = database_->Admin().Query(
        "SELECT id FROM information_schema.processlist WHERE id<>CONNECTION_ID() AND db=\"" +
        database_->Name() + "\"");
    for (std::size_t row = 0; row < held.RowCount(); ++row) {
        database_->Admin().Execute("KILL CONNECTION " + held.Text(row, "id"));
    }
    Send("sw1", "Interface Gi0/1, changed state to down");
    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_TRUE(engine_->AcknowledgeIncident(1, "Ana", "manager"));
    EXPECT_EQ(NextAlarm(), "<45>Dec 13 07:15:02  Incident 1 acknowledged by Ana (manager)");
    const std::string note = "on it; \"fan\" \xff";
    EXPECT_TRUE(engine_->AddIncidentNote(1, "Ana", note));
    engine_.reset();
    EXPECT_EQ(CountRows("incident", "match_count=1 AND state=\"Open\""), 1);
    EXPECT_TRUE(std::filesystem::exists(IncidentLedgerPath(installation_.LogFolder())));

    Start();
    Initialise();
    ASSERT_EQ(engine_->OngoingIncidents().size(), 1u);
    EXPECT_EQ(engine_->OngoingIncidents()[0].count, 3);
    ASSERT_TRUE(AwaitRows(
        [&] { return CountRows("incident", "match_count=3 AND state=\"Acknowledged\"") == 1; }));
    EXPECT_EQ(CountRows("incident_history", "incident_id=1"), 3);
    EXPECT_EQ(CountRows("incident_history",
                        "event=\"note\" AND text=0x" + std::string("6f6e2069743b202266616e2220ff")),
              1);
    Send("sw2", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(NextAlarm(),
              "<134>Dec 13 07:15:02  sw2 Local Use Zero Informational  Interface Gi0/1, changed "
              "state to down (incident 2)");
}

// Two programs on one database: the service pages and counts; a second program on an operator's
// desk, which receives nothing, shows the incident within a second and acknowledges it; the
// service then shows the acknowledgement, its later matches keep it, and its resolve ends the
// incident in the other program too.
TEST_F(IncidentEngine, TwoProgramsOnOneDatabaseFollowEachOthersIncidents) {
    Start();
    InterfaceRule();
    Initialise();
    testing::TempInstallation elsewhere;
    ASSERT_NO_FATAL_FAILURE(testing::RequireServer(elsewhere));
    EngineSettings settings = elsewhere.Settings();
    settings.System.SysLogUDPEnable = false;
    settings.System.SysLogTCPEnable = false;
    settings.System.InitStart = false;
    settings.DbBackup.Enable = false;
    SyslogEngine desk(loop_, settings, PipelineVariant::Manager(), EngineTimings{},
                      database_->Name());
    ASSERT_TRUE(EngineTestAccess::Database(desk).ConnectDatabase(false));
    desk.Initialise();

    Send("sw1", "Interface Gi0/1, changed state to down");
    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(NextAlarm(),
              "<134>Dec 13 07:15:02  sw1 Local Use Zero Informational  Interface Gi0/1, changed "
              "state to down (incident 1)");
    const auto only = [](const SyslogEngine& engine, auto&& holds) {
        const std::vector<Incident> ongoing = engine.OngoingIncidents();
        return ongoing.size() == 1 && holds(ongoing[0]);
    };
    ASSERT_TRUE(AwaitRows([&] { return only(desk, [](auto& i) { return i.count == 2; }); }));
    EXPECT_TRUE(desk.AcknowledgeIncident(1, "Ana", "manager"));
    EXPECT_EQ(NextAlarm(), "<45>Dec 13 07:15:02  Incident 1 acknowledged by Ana (manager)");
    ASSERT_TRUE(AwaitRows([&] {
        return only(*engine_, [](auto& i) { return i.state == IncidentState::kAcknowledged; });
    }));
    EXPECT_FALSE(engine_->AcknowledgeIncident(1, "Bo", "service"));

    Send("sw1", "Interface Gi0/1, changed state to down");
    ASSERT_TRUE(AwaitRows([&] {
        return CountRows("incident",
                         "match_count=3 AND state=\"Acknowledged\" AND acknowledged_by=\"Ana\"") ==
               1;
    }));
    EXPECT_TRUE(engine_->ResolveIncident(1, "Bo", "service"));
    EXPECT_EQ(NextAlarm(), "<45>Dec 13 07:15:02  :Incident 1 resolved: Bo (service)");
    ASSERT_TRUE(AwaitRows([&] { return desk.OngoingIncidents().empty(); }));
}

// A source that keeps recovering and failing again: each new incident counts the openings of its
// rule and source within the hour before it, an engine started afresh goes on counting from the
// store, an opening more than an hour back counts no more, and another source counts its own.
TEST_F(IncidentEngine, FlapsCountTheLastHoursOpeningsAcrossResolvesAndARestart) {
    const auto down = [&](std::chrono::seconds at, const std::string& host) {
        clock_.Set(testing::At(at));
        Send(host, "Interface Gi0/1, changed state to down");
    };
    const auto flap = [&](std::chrono::seconds at, const std::string& host) {
        down(at, host);
        Send(host, "Interface Gi0/1, changed state to up");
    };
    Start();
    InterfaceRule();
    Initialise();
    flap(0s, "sw1");
    flap(600s, "sw1");
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "state=\"Resolved\"") == 2; }));
    engine_.reset();

    Start();
    Initialise();
    flap(3000s, "sw1");
    flap(3900s, "sw1");
    flap(3900s, "sw2");
    down(3900s, "sw1");
    ASSERT_EQ(engine_->OngoingIncidents().size(), 1u);
    EXPECT_EQ(engine_->OngoingIncidents()[0].flaps, 3);
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "1") == 6; }));
    EXPECT_EQ(database_->Admin()
                  .Query("SELECT GROUP_CONCAT(flaps ORDER BY id) AS v FROM " + database_->Name() +
                         ".incident")
                  .Text(0, "v"),
              "0,1,2,2,0,3");
}

// Nobody answers: the incident pages Ana, its policy's first step; after the step's wait Bo, on
// call in the rotation since his turn began at 07:20:02, and after a restart of the program and
// the next wait the night group's Cy, each once. Bo's
// acknowledgement stops the chain and tells all three, and the resolve tells them too.
TEST_F(IncidentEngine, UnansweredIncidentEscalatesStepByStepAcrossARestart) {
    testing::NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());
    Start();
    DatabaseConnection& connection = EngineTestAccess::Database(*engine_).Connection();
    connection.Execute(
        "insert into alarm_method (type,enable,ip,port,authenticate,username,password) values "
        "(\"SMS\",1,\"127.0.0.1\"," +
        std::to_string(smsc.Port()) + ",1,\"trevalon\",\"secret\")");
    connection.Execute(
        "insert into contact_person (name,sms) values (\"Ana\",\"5550001\"),(\"Bo\","
        "\"5550002\"),(\"Cy\",\"5550003\")");
    connection.Execute("insert into contact_group (name) values (\"night\")");
    connection.Execute(
        "insert into contact_person_group (contact_person_id,contact_group_id) values (3,1)");
    connection.Execute("insert into escalation_policy (name,repeats) values (\"Network\",0)");
    connection.Execute(
        "insert into rotation (name,members,start,period_days) values (\"on call\",\"3,2\","
        "\"2026-12-12 07:20:02\",1)");
    connection.Execute(
        "insert into escalation_step (policy_id,step_no,contacts,contact_groups,rotation_id,"
        "methods,wait_minutes) values (1,0,\"1\",\"\",0,\"SMS\",5),(1,1,\"\",\"\",1,"
        "\"SMS\",5),(1,2,\"\",\"1\",0,\"SMS\",5)");
    Rule("ip,message_pattern,opens_incidents,escalation_policy_id",
         "\"*\",\"changed state to down\",\"y\",1");
    Initialise();
    std::vector<std::string> texted;
    const auto text = [&] {
        for (;;) {
            testing::PeerEvent event = smsc.Next();
            if (event.Name.empty()) {
                return std::string("none");
            }
            if (event.Name == "SUBMIT") {
                return event.Fields["destination_addr"] + ": " + event.Fields["message"];
            }
        }
    };
    const auto escalatedTo = [&](int runs) {
        return AwaitRows(
            [&] { return CountRows("incident", "escalation_runs=" + std::to_string(runs)) == 1; });
    };
    Send("sw1", "Interface Gi0/1, changed state to down");
    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(text(),
              "5550001: sw1 Local Use Zero Informational  Interface Gi0/1, changed state to down "
              "(incident 1)");
    clock_.Set(testing::At(5min));
    ASSERT_TRUE(escalatedTo(2));
    EXPECT_EQ(text(),
              "5550002: Incident 1 from sw1 not acknowledged: Interface Gi0/1, changed state to "
              "down");

    engine_.reset();
    Start();
    Initialise();
    clock_.Set(testing::At(10min));
    ASSERT_TRUE(escalatedTo(3));
    EXPECT_EQ(text(),
              "5550003: Incident 1 from sw1 not acknowledged: Interface Gi0/1, changed state to "
              "down");
    EXPECT_TRUE(engine_->AcknowledgeIncident(1, "Bo", "SMS"));
    for (const char* number : {"5550001", "5550002", "5550003"}) {
        EXPECT_EQ(text(), std::string(number) + ": Incident 1 acknowledged by Bo (SMS)");
    }
    clock_.Set(testing::At(60min));
    EXPECT_TRUE(engine_->ResolveIncident(1, "Bo", "SMS"));
    for (const char* number : {"5550001", "5550002", "5550003"}) {
        EXPECT_EQ(text(), std::string(number) + ": Incident 1 resolved: Bo (SMS)");
    }
    EXPECT_EQ(IncidentColumn("escalation_runs", 1), "3");
}

// A rotation step pages Ana, on call; Bo's turn begins before anyone answers. Bo's
// acknowledgement and the resolve are told to Ana, whom the step paged, and not to Bo.
TEST_F(IncidentEngine, RotationNoticesGoToThePersonPagedAcrossAHandOver) {
    testing::NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());
    Start();
    DatabaseConnection& connection = EngineTestAccess::Database(*engine_).Connection();
    connection.Execute(
        "insert into alarm_method (type,enable,ip,port,authenticate,username,password) values "
        "(\"SMS\",1,\"127.0.0.1\"," +
        std::to_string(smsc.Port()) + ",1,\"trevalon\",\"secret\")");
    connection.Execute(
        "insert into contact_person (name,sms) values (\"Ana\",\"5550001\"),(\"Bo\","
        "\"5550002\")");
    connection.Execute("insert into escalation_policy (name,repeats) values (\"Network\",0)");
    // Daily turns at 07:20:02: Ana's until then, Bo's from then on.
    connection.Execute(
        "insert into rotation (name,members,start,period_days) values (\"on call\",\"2,1\","
        "\"2026-12-11 07:20:02\",1)");
    connection.Execute(
        "insert into escalation_step (policy_id,step_no,rotation_id,methods,wait_minutes) "
        "values (1,0,1,\"SMS\",60)");
    Rule("ip,message_pattern,opens_incidents,escalation_policy_id",
         "\"*\",\"changed state to down\",\"y\",1");
    Initialise();
    const auto text = [&] {
        for (testing::PeerEvent event = smsc.Next(); !event.Name.empty(); event = smsc.Next()) {
            if (event.Name == "SUBMIT") {
                return event.Fields["destination_addr"] + ": " + event.Fields["message"];
            }
        }
        return std::string("none");
    };
    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(text(),
              "5550001: sw1 Local Use Zero Informational  Interface Gi0/1, changed state to down "
              "(incident 1)");
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "paged_on_call=\"1\"") == 1; }));

    clock_.Set(testing::At(10min));
    EXPECT_TRUE(engine_->AcknowledgeIncident(1, "Bo", "SMS"));
    EXPECT_EQ(text(), "5550001: Incident 1 acknowledged by Bo (SMS)");
    EXPECT_TRUE(engine_->ResolveIncident(1, "Bo", "SMS"));
    EXPECT_EQ(text(), "5550001: Incident 1 resolved: Bo (SMS)");
}

// Ana is off duty from Saturday 22:00 to Sunday 08:00: the first step, hers alone, pages nobody
// at Sunday 07:15 and Bo's follows at once; Bo's acknowledgement is told to Bo alone. A new
// incident after 08:00 pages Ana.
TEST_F(IncidentEngine, StepWithNobodyOnDutyGoesOnToTheNextAtOnce) {
    testing::NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());
    Start();
    DatabaseConnection& connection = EngineTestAccess::Database(*engine_).Connection();
    connection.Execute(
        "insert into alarm_method (type,enable,ip,port,authenticate,username,password) values "
        "(\"SMS\",1,\"127.0.0.1\"," +
        std::to_string(smsc.Port()) + ",1,\"trevalon\",\"secret\")");
    connection.Execute(
        "insert into contact_person (name,sms,off_duty_days,off_duty_from,off_duty_to) values "
        "(\"Ana\",\"5550001\",64,1320,480),(\"Bo\",\"5550002\",0,0,0)");
    connection.Execute("insert into escalation_policy (name,repeats) values (\"Network\",0)");
    connection.Execute(
        "insert into escalation_step (policy_id,step_no,contacts,methods,wait_minutes) values "
        "(1,0,\"1\",\"SMS\",5),(1,1,\"2\",\"SMS\",5)");
    Rule("ip,message_pattern,opens_incidents,escalation_policy_id",
         "\"*\",\"changed state to down\",\"y\",1");
    Initialise();
    const auto text = [&] {
        for (testing::PeerEvent event = smsc.Next(); !event.Name.empty(); event = smsc.Next()) {
            if (event.Name == "SUBMIT") {
                return event.Fields["destination_addr"] + ": " + event.Fields["message"];
            }
        }
        return std::string("none");
    };
    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(text(),
              "5550002: sw1 Local Use Zero Informational  Interface Gi0/1, changed state to down "
              "(incident 1)");
    ASSERT_TRUE(AwaitRows([&] { return CountRows("incident", "escalation_runs=2") == 1; }));
    // Ana, whom the skipped step names, is off duty still and not told.
    EXPECT_TRUE(engine_->AcknowledgeIncident(1, "Bo", "SMS"));
    EXPECT_EQ(text(), "5550002: Incident 1 acknowledged by Bo (SMS)");

    clock_.Set(testing::At(60min));
    Send("sw2", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(text(),
              "5550001: sw2 Local Use Zero Informational  Interface Gi0/1, changed state to down "
              "(incident 2)");
}

}  // namespace
}  // namespace trevalon
