#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "engine/configuration/configuration_schema.h"
#include "engine/database/database_client.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// A syslog server on loopback that the service forwards its alarms to.
class ForwardReceiver {
  public:
    ForwardReceiver() : socket_(testing::BindLoopbackSocket(SOCK_DGRAM, port_)) {}
    ~ForwardReceiver() { close(socket_); }
    ForwardReceiver(const ForwardReceiver&) = delete;
    ForwardReceiver& operator=(const ForwardReceiver&) = delete;

    std::uint16_t Port() const { return port_; }

    // The next datagram, or empty when none comes within `patience`.
    std::string Receive(std::chrono::seconds patience) const {
        pollfd ready{socket_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(patience / 1ms)) != 1) {
            return {};
        }
        char buffer[2048];
        const ssize_t size = recv(socket_, buffer, sizeof buffer, 0);
        return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
    }

  private:
    std::uint16_t port_ = 0;
    int socket_;
};

// The built service against a MariaDB server of the test's own, with a rule that watches
// 127.0.0.2 for one minute of silence: the sender sends, stops and is reported silent within the
// minute and one check period of 30 s; it sends again, and a notice says so at the next check.
// Real time, without a setting for tests only: the test lasts about two minutes.
TEST(ServiceSourceWatch, ASilentSenderIsReportedAndItsReturnToo) {
    testing::TempInstallation installation;
    testing::PrivateDatabaseServer server;
    testing::CreateSystemDatabase(server);
    installation.InstallDriverLibrary();
    ASSERT_TRUE(LoadDatabaseLibrary(installation.DllFolder() + "libmariadb.so.3"));
    DatabaseConnection database;
    database.Connect(server.Parameters("trevalon"));
    for (const TableSchema& table : SchemaTables("trevalon")) {
        for (const std::string& statement : table.statements) {
            database.Execute(statement);
        }
    }
    ForwardReceiver forwarded;
    database.Execute(
        "insert into alarm_method (type,enable,ip,port) values (\"SysLog\",1,\"127.0.0.1\"," +
        std::to_string(forwarded.Port()) + ")");
    database.Execute(testing::InsertRuleForEveryMessage("filtering",
                                                        "ip,name,alarm_syslog,silence_minutes",
                                                        "\"127.0.0.2\",\"e2e router\",\"y\",1"));
    testing::WriteWholeFile(
        installation.ConfFolder() + "SysInit.ini",
        "[System]\nSysLogPort=0\nSysLogMessageIPType=2\n" + server.SettingsSection());
    testing::ProgramProcess service(installation, {TREVALON_SERVICE_PROGRAM});
    ASSERT_TRUE(service.StartReceiving(30s)) << service.Log();
    const std::uint16_t port = service.ReceivingPort(SOCK_DGRAM);

    testing::SendFromSecondLoopback(port, "<134>router: up");
    const std::string silent = forwarded.Receive(1min + 30s + 15s);
    EXPECT_NE(silent.find(" :127.0.0.2 silent since "), std::string::npos) << silent;
    EXPECT_TRUE(silent.ends_with(", no message for 1 min (rule: e2e router)")) << silent;
    EXPECT_TRUE(silent.starts_with("<44>")) << silent;

    testing::SendFromSecondLoopback(port, "<134>router: back");
    const std::string back = forwarded.Receive(30s + 15s);
    EXPECT_TRUE(back.starts_with("<45>")) << back;
    EXPECT_TRUE(back.ends_with(" 127.0.0.2 sending again after 1 min")) << back;
    EXPECT_EQ(service.Terminate(), 0);
    EXPECT_EQ(service.Log().find("[ERROR]"), std::string::npos) << service.Log();
}

}  // namespace
}  // namespace trevalon
