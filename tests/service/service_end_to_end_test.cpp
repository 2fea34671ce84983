/*
 * Runs the service program as a child process in a temporary installation backed by a private
 * database server, feeds it syslog messages over loopback UDP and TCP, and checks what comes out:
 * lines in the dated syslog file, rows in the syslog table, forwarded datagrams, webhook requests,
 * the program's own log and its exit status. The fixture writes SysInit.ini with port 0 for both
 * receivers, starts the service, and then reads back the ports it actually bound. Database rows
 * and rules must be in place before StartService so the service finds them when it starts.
 * ConnectDatabase must run before any query.
 */
#include <chrono>
#include <filesystem>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/configuration/configuration_schema.h"
#include "engine/database/database_client.h"
#include "engine/webhook/webhook_presets.h"
#include "foundation/clock.h"
#include "platform/service_control.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/engine/webhook/webhook_test_peer.h"
#include "tests/support/program_process.h"
#include "tests/support/udp_receiver.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::ProgramProcess;
using testing::ReadWholeFile;
using testing::TempInstallation;
using testing::WriteWholeFile;

// Reception waits for the service's four-second start-up timer.
constexpr auto kPatience = 30s;

// Opens one connection and hands the whole payload to a single send, so several line-fed messages
// share a connection; MSG_NOSIGNAL turns a peer that has gone away into a failed send instead of a
// SIGPIPE that would end the test binary.
void SendTcp(std::uint16_t port, const std::string& payload) {
    const int fd = testing::ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, payload.data(), payload.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(payload.size()));
    close(fd);
}

// The service always works on the database "trevalon", here on a server of the test's own;
// each test marks its messages with a text of its own.
class ServiceEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override { testing::CreateSystemDatabase(server_); }

    // The process id and steady-clock count make the marker distinct per test run, so the LIKE
    // queries only match rows this run inserted.
    ServiceEndToEnd()
        : marker_("e2e" + std::to_string(getpid()) + "x" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())) {}

    // `extra` goes between the port settings and the database section, so it must end in a line
    // feed, as "SysLogMessageIPType=2\n" does.
    void WriteSettings(const std::string& extra, const std::string& database) {
        WriteWholeFile(
            installation_.ConfFolder() + "SysInit.ini",
            "[System]\nSysLogPort=0\nSysLogTCPEnable=1\nSysLogTCPPort=0\n" + extra + database);
    }

    // Starts the service on ports of the kernel's choice and learns them.
    void StartService(const std::string& extra) {
        WriteSettings(extra, server_.SettingsSection());
        // Waits up to kPatience for the service to start receiving and prints its log when it does
        // not.
        ASSERT_TRUE(service_.StartReceiving(kPatience)) << service_.Log();
        udpPort_ = service_.ReceivingPort(SOCK_DGRAM);
        tcpPort_ = service_.ReceivingPort(SOCK_STREAM);
        // A zero port would mean that receiver never bound, and every send below would go nowhere.
        ASSERT_NE(udpPort_, 0);
        ASSERT_NE(tcpPort_, 0);
    }

    void ConnectDatabase() {
        // The client library must be loaded from the installation's library folder before Connect
        // can be used.
        ASSERT_TRUE(LoadDatabaseLibrary(installation_.DllFolder() + "libmariadb.so.3"));
        database_.Connect(server_.Parameters("trevalon"));
    }

    std::string SyslogFile() const {
        return ReadWholeFile(installation_.LogFolder() + "syslog_" + FormatDate(LocalNow()) +
                             ".log");
    }

    // Ordering by msg fixes the row indices used below: the UDP text begins with a space, so it
    // sorts before "<marker>-tcp", which sorts before "<marker>-tcp2".
    QueryResult RowsWithMarker() {
        return database_.Query(
            "select syslog_datetime,ip,facility,severity,msg from syslog where msg like \"%" +
            marker_ + "%\" order by msg");
    }

    TempInstallation installation_;
    testing::PrivateDatabaseServer server_;
    ProgramProcess service_{installation_, {TREVALON_SERVICE_PROGRAM}};
    std::uint16_t udpPort_ = 0;
    std::uint16_t tcpPort_ = 0;
    std::string marker_;
    DatabaseConnection database_;
};

TEST_F(ServiceEndToEnd, StoresUdpAndTcpMessagesInFileAndTableThenStopsOnSigterm) {
    ASSERT_NO_FATAL_FAILURE(StartService("SysLogMessageIPType=2\n"));
    ConnectDatabase();

    // An RFC 3164 timestamp carries no year, so the expected date takes the current one.
    const std::string year = std::to_string(LocalNow().year);
    testing::SendLoopbackDatagram(
        udpPort_, "<134>Mar 14 08:00:04 router1 app: " + marker_ + "-udp \"q\" b\\s;x");
    // PRI values decode as facility·8+severity: 13 is user level/notice and 11 is user
    // level/error, while 134 above is local0/informational.
    SendTcp(tcpPort_, "<13>" + marker_ + "-tcp\n<11>" + marker_ + "-tcp2 'it'\n");

    // Two spaces after [Informational]: the stored content keeps the space that follows "app:".
    const std::string udpLine = year +
                                "-03-14 08:00:04 [127.0.0.1] [Local Use Zero] "
                                "[Informational]  " +
                                marker_ + "-udp \"q\" b\\s;x\r\n";
    ASSERT_TRUE(Eventually(
        [&] {
            const std::string file = SyslogFile();
            return file.find(udpLine) != std::string::npos &&
                   file.find("[127.0.0.1] [User Level] [Error] " + marker_ + "-tcp2 'it'\r\n") !=
                       std::string::npos &&
                   file.find("[127.0.0.1] [User Level] [Notice] " + marker_ + "-tcp\r\n") !=
                       std::string::npos;
        },
        kPatience))
        << SyslogFile();
    // File and table are waited for separately, since one may be written before the other.
    ASSERT_TRUE(Eventually([&] { return RowsWithMarker().RowCount() == 3; }, kPatience));
    const QueryResult rows = RowsWithMarker();
    EXPECT_EQ(rows.Text(0, "syslog_datetime"), year + "-03-14 08:00:04");
    EXPECT_EQ(rows.Text(0, "ip"), "127.0.0.1");
    EXPECT_EQ(rows.Text(0, "facility"), "Local Use Zero");
    EXPECT_EQ(rows.Text(0, "severity"), "Informational");
    // In the row, each of ; ' and " becomes a space, so "\"q\"" is stored as " q " and ";x" as "
    // x", while the backslash survives.
    EXPECT_EQ(rows.Text(0, "msg"), " " + marker_ + "-udp  q  b\\s x");
    EXPECT_EQ(rows.Text(1, "msg"), marker_ + "-tcp");
    EXPECT_EQ(rows.Text(1, "severity"), "Notice");
    EXPECT_EQ(rows.Text(2, "msg"), marker_ + "-tcp2  it ");

    EXPECT_EQ(service_.Terminate(), 0);
    const std::string log = service_.Log();
    EXPECT_EQ(log.substr(log.size() - std::string("Application stops.\r\n").size()),
              "Application stops.\r\n")
        << log;
    EXPECT_NE(log.find("[INFO] Window Service Application stops.\r\n"), std::string::npos);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// A rule for LINK-3-UPDOWN from 127.0.0.0/8 forwards by syslog, and an Ignore rule walked before
// it silences one interface: only the other interfaces' messages are forwarded.
TEST_F(ServiceEndToEnd, PatternRulesForwardOnlyWhatTheyMatch) {
    // The schema and the rules are created before the service starts so that it loads them at
    // start-up.
    ConnectDatabase();
    for (const TableSchema& table : SchemaTables("trevalon")) {
        for (const std::string& statement : table.statements) {
            database_.Execute(statement);
        }
    }
    testing::UdpReceiver forwarded;
    database_.Execute(
        "insert into alarm_method (type,enable,ip,port) values (\"SysLog\",1,\"127.0.0.1\"," +
        std::to_string(forwarded.Port()) + ")");
    database_.Execute(testing::InsertRuleForEveryMessage(
        "filtering", "ip,name,message_pattern,alarm_syslog,rule_order",
        "\"127.0.0.0/8\",\"links\",\"LINK-3-UPDOWN\",\"y\",2"));
    database_.Execute(testing::InsertRuleForEveryMessage(
        "filtering", "ip,name,message_pattern,action,rule_order",
        "\"127.0.0.0/8\",\"quiet\",\"Interface Gi0/1,\",\"Ignore\",1"));
    ASSERT_NO_FATAL_FAILURE(StartService("SysLogMessageIPType=2\n"));

    for (const char* interface : {"Gi0/1", "Gi0/2"}) {
        testing::SendFromSecondLoopback(udpPort_, "<187>ifmgr: %LINK-3-UPDOWN: Interface " +
                                                      std::string(interface) +
                                                      ", changed state to down");
    }
    testing::SendFromSecondLoopback(udpPort_,
                                    "<187>ifmgr: %SYS-5-CONFIG_I: Configured from console");
    // Gi0/1 is ignored and the CONFIG_I message does not match LINK-3-UPDOWN, so the first
    // forwarded datagram should be Gi0/2's; the Gi0/3 check that follows shows CONFIG_I did not
    // arrive in between.
    EXPECT_NE(forwarded.Receive().find("Interface Gi0/2, changed"), std::string::npos);
    testing::SendFromSecondLoopback(
        udpPort_, "<187>ifmgr: %LINK-3-UPDOWN: Interface Gi0/3, changed state to up");
    EXPECT_NE(forwarded.Receive().find("Interface Gi0/3, changed"), std::string::npos);
    EXPECT_EQ(service_.Terminate(), 0);
    EXPECT_EQ(service_.Log().find("[ERROR]"), std::string::npos) << service_.Log();
}

// With IP type 1 the row is filed under the header's host name, which here holds a quote,
// parentheses, a comma and a backslash that must reach the ip column verbatim.
TEST_F(ServiceEndToEnd, HostileHostNameCannotBreakTheRow) {
    ASSERT_NO_FATAL_FAILURE(StartService("SysLogMessageIPType=1\n"));
    ConnectDatabase();
    testing::SendLoopbackDatagram(udpPort_, "<13>Mar 14 08:00:04 h\"),(\"x\\ tag: " + marker_);
    ASSERT_TRUE(Eventually([&] { return RowsWithMarker().RowCount() == 1; }, kPatience));
    EXPECT_EQ(RowsWithMarker().Text(0, "ip"), "h\"),(\"x\\");
    EXPECT_EQ(service_.Terminate(), 0);
}

// A rule with the webhook flag, stored before the service starts: a matching message reaches an
// HTTPS receiver whose certificate the method's CA file vouches for, as the Slack preset's body.
TEST_F(ServiceEndToEnd, WebhookAlarmReachesTheReceiverOverHttps) {
    testing::WebhookTestPeer receiver(true);
    ASSERT_FALSE(receiver.BaseUrl().empty());
    ConnectDatabase();
    for (const TableSchema& table : SchemaTables("trevalon")) {
        for (const std::string& statement : table.statements) {
            database_.Execute(statement);
        }
    }
    // IP "*" with the webhook flag set makes every message match.
    database_.Execute(
        testing::InsertRuleForEveryMessage("filtering", "ip,alarm_webhook", "\"*\",\"y\""));
    // SqlQuoted puts the URL, preset template and CA path into the statement as literals; port 0
    // is stored because the URL carries the address.
    database_.Execute(
        "insert into alarm_method (type,enable,ip,port,webhook_body,webhook_ca_file) values "
        "(\"Webhook\",1," +
        SqlQuoted(receiver.BaseUrl() + "/hook") + ",0," +
        SqlQuoted(WebhookPresetTemplate(WebhookPreset::Slack)) + "," +
        SqlQuoted(receiver.CaFile()) + ")");
    ASSERT_NO_FATAL_FAILURE(StartService("SysLogMessageIPType=2\n"));
    testing::SendLoopbackDatagram(udpPort_,
                                  "<134>Mar 14 08:00:04 router1 app: " + marker_ + " \"down\"");
    const auto request = receiver.NextRequest(kPatience);
    ASSERT_TRUE(request) << service_.Log();
    EXPECT_EQ(request->method, "POST");
    // The quotes in the message are escaped as \" inside the JSON string, and the double space
    // again comes from the content's leading space.
    EXPECT_EQ(request->body,
              R"({"text":"Trevalon alarm: 127.0.0.1 Local Use Zero Informational  )" + marker_ +
                  R"( \"down\""})");
    EXPECT_TRUE(request->validJson);
    // No second request within half a second: the one message raises exactly one alarm.
    EXPECT_FALSE(receiver.NextRequest(500ms));
    EXPECT_EQ(service_.Terminate(), 0);
    EXPECT_EQ(service_.Log().find("[ERROR]"), std::string::npos) << service_.Log();
}

TEST_F(ServiceEndToEnd, WrongCredentialsEndTheProgram) {
    // An unknown user with a wrong password; the service is started directly, not through
    // StartService, because it must refuse to run.
    WriteSettings("", server_.SettingsSection("nobody_" + marker_, "wrong"));
    service_.Start();
    EXPECT_EQ(service_.WaitForExit(kPatience), platform::ServiceControl::kRefusedStartExitStatus);
    const std::string log = service_.Log();
    const std::string refusal =
        "[ERROR] ERR00101 : Connot make connection to MySQL database. : Access denied";
    std::size_t refusals = 0;
    // Counts non-overlapping occurrences by resuming the search after each match, so exactly two
    // refusals are required, no more and no fewer.
    for (std::size_t at = log.find(refusal); at != std::string::npos;
         at = log.find(refusal, at + refusal.size())) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 2u) << log;
    EXPECT_NE(log.find("[INFO] Please provide valid MySQL Username and Password.\r\n"),
              std::string::npos)
        << log;
    // The service must never have reached its start announcement.
    EXPECT_EQ(log.find("Trevalon starts."), std::string::npos);
}

// The unit sends standard error to the journal: a service whose own log cannot be written says
// so there, once, and runs on.
TEST(ServiceJournal, AnUnwritableLogFileIsToldOnStandardErrorAndTheServiceRunsOn) {
    // A plain test without the fixture: no database server exists, so the service keeps waiting
    // and stays alive.
    TempInstallation installation;
    // No server answers here: the service waits for one.
    WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                   "[System]\nSysLogPort=0\n[Database]\nHost=127.0.0.1\nPort=1\n");
    const std::string logFile =
        installation.LogFolder() + "system_" + FormatDate(LocalNow()) + ".log";
    // A directory sitting at the log file's path makes every attempt to open that file fail.
    std::filesystem::create_directory(logFile);
    ProgramProcess service(installation, {TREVALON_SERVICE_PROGRAM});
    const std::string standardError = installation.AppPath() + "/stderr.txt";
    service.KeepStandardErrorIn(standardError);
    service.Start();
    const std::string told = "ERR00202 : System log file is invalid. : " + logFile +
                             ": Is a directory; its lines are dropped and counted, and it is "
                             "tried again every 10 seconds.\n";
    // The check is equality, not a search, so a second copy of the message written before it
    // matches makes it fail.
    EXPECT_TRUE(Eventually([&] { return ReadWholeFile(standardError) == told; }, kPatience))
        << ReadWholeFile(standardError);
    // A zero exit status shows the service was still running and stopped normally on SIGTERM.
    EXPECT_EQ(service.Terminate(), 0);
}

}  // namespace
}  // namespace trevalon
