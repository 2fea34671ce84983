/*
 * Runs SyslogReception on loopback sockets. StartReceivers opens UDP, TCP and TLS listeners from
 * the published settings, each listener delivering to a SyslogMessageSink from its own thread, and
 * StopReceivers closes them. A locked sink collects what arrives and lets a test wait for a count.
 * With the clock fixed, every log line lands in one day file whose exact text the tests compare:
 * start and stop lines, failed starts, cut messages, refused connections and certificate reloads.
 */
#include "engine/reception/syslog_reception.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/fixed_clock.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tls_test_client.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// Records each delivery as one line of transport, peer and bytes, under a mutex, because listeners
// call in from their own threads.
class CountingSink final : public SyslogMessageSink {
  public:
    void OnDatagram(std::string_view datagram, const std::string& sender, bool) override {
        Add("udp " + sender + " " + std::string(datagram));
    }
    void OnStreamMessage(std::string_view message, const std::string& peer) override {
        Add("tcp " + peer + " " + std::string(message));
    }
    void OnBurst(BurstEvent) override {}
    // Waits until count lines are in or ten seconds pass. The predicate is checked again after
    // every wake, and false on time-out lets an ASSERT fail instead of hanging.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return received_.size() >= count; });
    }
    // Returns a copy, so the caller reads it without holding the lock.
    std::vector<std::string> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(line));
        // Notifies while still locked, after the line is in, so a waiter sees the new size.
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> received_;
};

class SyslogReceptionTest : public ::testing::Test {
  protected:
    SyslogReceptionTest() {
        // Port "0" lets the system choose a free port, which tests read back from UdpPort or
        // TcpPort.
        settings.System.SysLogPort = "0";
        settings.System.SysLogTCPPort = "0";
        settings.System.SysLogTCPEnable = true;
        // A short idle time-out; tests that must keep a connection open raise it to 60000.
        settings.System.SysLogTCPTimeout = 100;
    }
    std::string Log() {
        // The file name follows the fixed clock's date, so every line a test causes lands in it.
        return testing::ReadWholeFile(installation.LogFolder() + "system_2026-12-09.log");
    }

    testing::TempInstallation installation;
    testing::FixedClock clock{LocalTime{2026, 12, 9, 8, 0, 0}};
    EngineSettings settings;
    CountingSink sink;
};

TEST_F(SyslogReceptionTest, StartsBothListenersAndStopsThem) {
    const PublishedSettings published(settings);
    SyslogReception reception(sink, published);
    reception.StartReceivers();
    ASSERT_TRUE(reception.UdpListenerActive());
    ASSERT_TRUE(reception.TcpListenerActive());

    testing::SendLoopbackDatagram(reception.UdpPort(), "<13>u");
    const int tcp = testing::ConnectLoopback(reception.TcpPort());
    ASSERT_GE(tcp, 0);
    ASSERT_EQ(send(tcp, "<13>t\n", 6, 0), 6);
    // Waits for both deliveries; they come from two listener threads in either order, hence the
    // sort below.
    ASSERT_TRUE(sink.WaitFor(2));
    // The silent peer is closed after the time-out with one line.
    char byte = 0;
    // recv returning 0 is an orderly close by the server.
    EXPECT_EQ(recv(tcp, &byte, 1, 0), 0);
    close(tcp);

    const std::uint16_t udpPort = reception.UdpPort();
    // Starting again keeps the running port, yet writes a second start line to the log.
    reception.StartReceivers();
    EXPECT_EQ(reception.UdpPort(), udpPort) << "a running listener is left as it is";
    reception.StopReceivers();
    EXPECT_FALSE(reception.UdpListenerActive());
    EXPECT_FALSE(reception.TcpListenerActive());
    auto received = sink.Received();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{"tcp 127.0.0.1 <13>t\n", "udp 127.0.0.1 <13>u"}));
    EXPECT_EQ(Log(),
              "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n"
              "2026-12-09 08:00:00 [ERROR] ERR90036 : TCP SysLog connection is closed, while "
              "receiving SysLog.\r\n"
              "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n"
              "2026-12-09 08:00:00 [INFO] Trevalon stops.\r\n");
}

TEST_F(SyslogReceptionTest, BothDisabledStillLogsTheStart) {
    settings.System.SysLogUDPEnable = false;
    settings.System.SysLogTCPEnable = false;
    const PublishedSettings published(settings);
    SyslogReception reception(sink, published);
    reception.StartReceivers();
    EXPECT_FALSE(reception.UdpListenerActive());
    EXPECT_FALSE(reception.TcpListenerActive());
    EXPECT_EQ(Log(), "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n");
}

// A listener that cannot start leaves the other running and says why in one line, logged once
// while the same reason holds, however often reception is started again.
TEST_F(SyslogReceptionTest, AListenerThatCannotStartIsOneLineAndTheOtherRuns) {
    // Held on loopback: the listener's bind to every interface meets it.
    std::uint16_t held = 0;
    // Fills held with the port chosen for the socket, which stays bound until close(holder).
    const int holder = testing::BindLoopbackSocket(SOCK_DGRAM, held);
    const std::string busy = std::to_string(held);
    const struct {
        std::string udpPort;
        std::string tcpPort;
        std::vector<std::string> problems;
        bool udp;
        bool tcp;
    } cases[] = {
        {busy, "0", {"UDP port " + busy + ": address already in use"}, false, true},
        {"syslog", "0", {"UDP port 'syslog': not a port number"}, false, true},
        {"0", "70000", {"TCP port '70000': not a port number"}, true, false},
        {"syslog",
         "",
         {"UDP port 'syslog': not a port number", "TCP port '': not a port number"},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.udpPort + " " + c.tcpPort);
        // The log file is removed for each case, so each comparison sees only that case's lines.
        std::filesystem::remove(installation.LogFolder() + "system_2026-12-09.log");
        settings.System.SysLogPort = c.udpPort;
        settings.System.SysLogTCPPort = c.tcpPort;
        const PublishedSettings published(settings);
        SyslogReception reception(sink, published);
        reception.StartReceivers();
        // The second start adds no second error line while the reason holds, though it does add a
        // start line when a listener runs.
        reception.StartReceivers();
        EXPECT_EQ(reception.StartProblems(), c.problems);
        EXPECT_EQ(reception.UdpListenerActive(), c.udp);
        EXPECT_EQ(reception.TcpListenerActive(), c.tcp);
        std::string expected;
        for (const std::string& problem : c.problems) {
            expected += "2026-12-09 08:00:00 [ERROR] " + problem + "\r\n";
        }
        // Start lines are written only when at least one listener runs.
        if (c.udp || c.tcp) {
            expected +=
                "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n"
                "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n";
        }
        EXPECT_EQ(Log(), expected);
    }
    close(holder);
    // 70000 lies above 65535, the largest port number.
    EXPECT_THROW(PortSetting("70000"), std::invalid_argument);
    EXPECT_EQ(PortSetting("514"), 514);
}

TEST_F(SyslogReceptionTest, OversizedStreamMessagesAreCutAndLoggedOncePerConnection) {
    settings.System.SysLogUDPEnable = false;
    settings.System.SysLogTCPTimeout = 60000;
    settings.System.SysLogMaxMessageSize = 2048;
    const PublishedSettings published(settings);
    SyslogReception reception(sink, published);
    reception.StartReceivers();
    const int tcp = testing::ConnectLoopback(reception.TcpPort());
    // The leading "3000 " is an octet count: 4 bytes of PRI plus 2996 of text make 3000. The
    // endless message has no line end and runs past the limit on its own.
    const std::string framed = "3000 <13>" + std::string(2996, 'a');
    const std::string endless = "<14>" + std::string(1 << 20, 'b');
    for (const std::string& bytes : {framed, framed, endless}) {
        // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE in the test process.
        ASSERT_EQ(send(tcp, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    ASSERT_TRUE(sink.WaitFor(3));
    close(tcp);
    reception.StopReceivers();
    // Each cut message keeps its first 2048 bytes, 4 of PRI and 2044 of text, followed by "
    // [cut]".
    const std::string cutA = "tcp 127.0.0.1 <13>" + std::string(2044, 'a') + " [cut]";
    EXPECT_EQ(sink.Received(),
              (std::vector<std::string>{cutA, cutA,
                                        "tcp 127.0.0.1 <14>" + std::string(2044, 'b') + " [cut]"}));
    // Each framed message loses 952 bytes and the endless one 1048580 - 2048, so 1904 + 1046532 =
    // 1048436 in all.
    const std::size_t dropped = 2 * (3000 - 2048) + endless.size() - 2048;
    // The connection may end before the stop or by it: the line comes either way, once.
    std::string log = Log();
    const std::string cutLine =
        "2026-12-09 08:00:00 [WARMING] TCP SysLog connection from 127.0.0.1: 3 messages longer "
        "than 2048 bytes cut, " +
        std::to_string(dropped) + " bytes dropped.\r\n";
    const std::size_t at = log.find(cutLine);
    ASSERT_NE(at, std::string::npos) << log;
    log.erase(at, cutLine.size());
    EXPECT_EQ(log,
              "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n"
              "2026-12-09 08:00:00 [INFO] Trevalon stops.\r\n");
}

// A datagram longer than the buffer arrives cut; its sender is named once a minute with a count.
TEST_F(SyslogReceptionTest, OversizedDatagramsAreCutAndLoggedOncePerSender) {
    settings.System.SysLogTCPEnable = false;
    const PublishedSettings published(settings);
    SyslogReception reception(sink, published);
    reception.StartReceivers();
    // 65000 still fits one UDP datagram on loopback; 9000 and 65000 exceed the 8192-byte buffer,
    // while 100 does not.
    for (const std::size_t length : {9000, 65000, 100}) {
        testing::SendLoopbackDatagram(reception.UdpPort(), std::string(length, 'x'));
    }
    ASSERT_TRUE(sink.WaitFor(3));
    reception.StopReceivers();
    const std::string cut = "udp 127.0.0.1 " + std::string(8192, 'x') + " [cut]";
    EXPECT_EQ(sink.Received(),
              (std::vector<std::string>{cut, cut, "udp 127.0.0.1 " + std::string(100, 'x')}));
    // With the clock fixed, both cuts fall in the same minute, so only the line written for the
    // first cut datagram appears.
    EXPECT_EQ(Log(),
              "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n"
              "2026-12-09 08:00:00 [WARMING] UDP SysLog datagrams from 127.0.0.1: 1 longer than "
              "8192 bytes cut, the last 9000 bytes long.\r\n"
              "2026-12-09 08:00:00 [INFO] Trevalon stops.\r\n");
}

TEST_F(SyslogReceptionTest, TheConnectionCapComesFromTheSettings) {
    settings.System.SysLogUDPEnable = false;
    settings.System.SysLogTCPTimeout = 60000;
    settings.System.SysLogTCPMaxConnections = 1;
    const PublishedSettings published(settings);
    SyslogReception reception(sink, published);
    reception.StartReceivers();
    const int first = testing::ConnectLoopback(reception.TcpPort());
    ASSERT_EQ(send(first, "<13>in\n", 7, MSG_NOSIGNAL), 7);
    // The first message shows the first connection was accepted and counted before the second one
    // arrives.
    ASSERT_TRUE(sink.WaitFor(1));
    const int second = testing::ConnectLoopback(reception.TcpPort());
    char byte = 0;
    // The capped listener closes the second connection at once, which recv sees as 0.
    EXPECT_EQ(recv(second, &byte, 1, 0), 0) << "the second connection is closed at once";
    close(second);
    close(first);
    reception.StopReceivers();
    EXPECT_NE(Log().find("[WARMING] TCP SysLog connections refused: 1 connections are open "
                         "already.\r\n"),
              std::string::npos)
        << Log();
}

TEST_F(SyslogReceptionTest, TlsListenerReceivesAndReloadsItsCertificates) {
    const testing::TestCertificates certificates(installation.ConfFolder());
    const testing::CertificateFiles server = certificates.Issue("server", "localhost");
    settings.System.SysLogUDPEnable = false;
    settings.System.SysLogTCPEnable = false;
    settings.System.SysLogTLSEnable = true;
    settings.System.SysLogTLSPort = "0";
    settings.System.SysLogTLSCertFile = server.certificate;
    settings.System.SysLogTLSKeyFile = server.key;
    PublishedSettings published(settings);
    SyslogReception reception(sink, published);
    reception.StartReceivers();
    ASSERT_TRUE(reception.TlsListenerActive());
    {
        // Scoped so the client's connection ends before the certificates are reloaded.
        testing::TlsTestClient sender(reception.TlsPort());
        ASSERT_TRUE(sender.Send("<13>secret\n"));
        ASSERT_TRUE(sink.WaitFor(1));
    }
    // An empty string means the reload succeeded.
    EXPECT_EQ(reception.ReloadCertificates(), "");
    settings.System.SysLogTLSKeyFile = "/nonexistent.key";
    // Publishing the changed settings lets the running reception meet the missing key file on its
    // next reload.
    published.Publish(settings);
    // rfind at position 0 checks that the error text starts with the key file description.
    EXPECT_EQ(reception.ReloadCertificates().rfind("key file '/nonexistent.key'", 0), 0u);
    reception.StopReceivers();
    EXPECT_EQ(sink.Received(), (std::vector<std::string>{"tcp 127.0.0.1 <13>secret\n"}));
    const std::string log = Log();
    // Only the text up to "key file" is compared exactly; the file name is looked for separately
    // below.
    EXPECT_EQ(log.substr(0, log.find("key file")),
              "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n"
              "2026-12-09 08:00:00 [INFO] TLS SysLog certificates reloaded.\r\n"
              "2026-12-09 08:00:00 [ERROR] TLS SysLog certificates not reloaded: ");
    EXPECT_NE(log.find("'/nonexistent.key'"), std::string::npos) << log;
}

// Permitted peers without client certificates would let anyone in: the TLS listener stays down.
TEST_F(SyslogReceptionTest, PermittedPeersWithClientAuthOffKeepTheTlsListenerDown) {
    const testing::TestCertificates certificates(installation.ConfFolder());
    const testing::CertificateFiles server = certificates.Issue("server", "localhost");
    settings.System.SysLogTLSEnable = true;
    settings.System.SysLogTLSPort = "0";
    settings.System.SysLogTLSCertFile = server.certificate;
    settings.System.SysLogTLSKeyFile = server.key;
    settings.System.SysLogTLSPermittedPeers = "sender.example.com";
    const PublishedSettings published(settings);
    SyslogReception reception(sink, published);
    reception.StartReceivers();
    // TLS stays down, while UDP and TCP, enabled by the fixture, start as usual.
    EXPECT_FALSE(reception.TlsListenerActive());
    EXPECT_TRUE(reception.UdpListenerActive());
    EXPECT_TRUE(reception.TcpListenerActive());
    reception.StopReceivers();
    EXPECT_EQ(Log(),
              "2026-12-09 08:00:00 [ERROR] TLS port 0: permitted peers need client certificates, "
              "but SysLogTLSClientAuth is off\r\n"
              "2026-12-09 08:00:00 [INFO] Trevalon starts.\r\n"
              "2026-12-09 08:00:00 [INFO] Trevalon stops.\r\n");
}

}  // namespace
}  // namespace trevalon
