/*
 * Tests the UDP and TCP syslog listeners over loopback. Each listener binds a port, where 0 lets
 * the system choose and BoundPort reads back the choice, then hands each message and its sender
 * address to a callback from its own thread. Inbox collects those calls under a mutex and lets a
 * test block until enough messages and errors have arrived. The UDP tests cover cutting of
 * oversized datagrams, burst and batch events, and reuse of a port. The TCP tests cover framing on
 * newlines, idle time-outs, closing on Deactivate, the connection cap, pausing when accept lacks
 * descriptors, and dual-stack sockets.
 */
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/reception/tcp_syslog_listener.h"
#include "engine/reception/udp_syslog_listener.h"
#include "tests/support/loopback_ports.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// Collects what the listeners hand on and lets the test wait for it with a deadline.
class Inbox {
  public:
    // Copies the message, because the view need not outlive the call, and wakes any WaitFor.
    void Add(std::string_view message, const std::string& sender) {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(message);
        senders_.push_back(sender);
        changed_.notify_all();
    }
    void AddError() {
        std::lock_guard lock(mutex_);
        ++errors_;
        changed_.notify_all();
    }
    // Blocks until at least count messages and at least errors errors have arrived; it gives up
    // after 10 seconds and then returns false, and returns true at once if both counts are already
    // met.
    bool WaitFor(std::size_t count, std::size_t errors = 0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s,
                                 [&] { return messages_.size() >= count && errors_ >= errors; });
    }
    // Returns a copy, so the caller can read it while listener threads keep adding.
    std::vector<std::string> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::string> Senders() {
        std::lock_guard lock(mutex_);
        return senders_;
    }
    std::size_t Errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    std::vector<std::string> senders_;
    std::size_t errors_ = 0;
};

// Only flags a failed connect; the descriptor is returned either way, so a failure also shows up
// in the steps after.
int Connect(std::uint16_t port) {
    const int fd = testing::ConnectLoopback(port);
    EXPECT_GE(fd, 0);
    return fd;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE; the whole
// text must go out in one call.
void SendAll(int fd, std::string_view bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

TEST(UdpSyslogListener, HandsOnDatagramsInOrderAndCutsOversizedOnes) {
    Inbox inbox;
    std::vector<std::string> cuts;  // on the listener's thread, read after Deactivate
    UdpSyslogListener listener([&](std::string_view datagram, const std::string& sender,
                                   bool) { inbox.Add(datagram, sender); },
                               {},
                               [&](const std::string& sender, std::size_t length) {
                                   cuts.push_back(sender + " " + std::to_string(length));
                               });
    // 8192 is the longest datagram handed on whole.
    listener.Activate(0, 8192);
    ASSERT_TRUE(listener.Active());
    testing::SendLoopbackDatagram(listener.BoundPort(), "<13>first");
    // At 9000 bytes this is over the limit, so it is cut to 8192 bytes and marked with " [cut]".
    testing::SendLoopbackDatagram(listener.BoundPort(), std::string(9000, 'x'));
    // Exactly at the limit, so it is handed on unchanged.
    testing::SendLoopbackDatagram(listener.BoundPort(), std::string(8192, 'y'));
    // At 8193 bytes, the cut keeps only 8191, dropping both trailing bytes rather than just the
    // one over the limit.
    testing::SendLoopbackDatagram(listener.BoundPort(), std::string(8191, 'z') + "\xC3\xA9");
    // The length is given so the NUL and what follows it stay in the datagram; they are handed on
    // unchanged.
    testing::SendLoopbackDatagram(listener.BoundPort(), std::string("<13>with\0nul", 12));
    // An empty datagram is still handed on, as an empty message.
    testing::SendLoopbackDatagram(listener.BoundPort(), "");
    ASSERT_TRUE(inbox.WaitFor(6));
    listener.Deactivate();
    EXPECT_FALSE(listener.Active());
    EXPECT_EQ(inbox.Messages(),
              (std::vector<std::string>{"<13>first", std::string(8192, 'x') + " [cut]",
                                        std::string(8192, 'y'), std::string(8191, 'z') + " [cut]",
                                        std::string("<13>with\0nul", 12), ""}));
    EXPECT_EQ(inbox.Senders()[0], "127.0.0.1");
    // The cut callback gets the sender and the length before cutting, 9000 and 8193.
    EXPECT_EQ(cuts, (std::vector<std::string>{"127.0.0.1 9000", "127.0.0.1 8193"}));
}

// A burst is announced before its first datagram and closed after its last; in between, each
// batch taken in one call ends with kBatchDone. The file relies on this to write a batch at once.
TEST(UdpSyslogListener, BurstsEncloseTheirDatagramsInBatchesOfBoundedSize) {
    Inbox inbox;
    UdpSyslogListener listener([&](std::string_view datagram, const std::string& sender,
                                   bool) { inbox.Add(datagram, sender); },
                               [&](BurstEvent event) {
                                   inbox.Add(event == BurstEvent::kBegins      ? "<begins>"
                                             : event == BurstEvent::kBatchDone ? "<batch>"
                                                                               : "<ends>",
                                             "");
                               });
    listener.Activate(0, 1024);
    constexpr int kDatagrams = 200;
    for (int number = 0; number < kDatagrams; ++number) {
        testing::SendLoopbackDatagram(listener.BoundPort(),
                                      "<13>message " + std::to_string(number));
    }
    const auto delivered = [&] {
        const auto messages = inbox.Messages();
        return std::count_if(messages.begin(), messages.end(),
                             [](const std::string& m) { return m.starts_with("<13>"); });
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits one entry at a time, because burst events add entries too; the deadline ends the loop
    // if datagrams are missing, and the checks below then fail.
    while (delivered() < kDatagrams && std::chrono::steady_clock::now() < deadline) {
        inbox.WaitFor(inbox.Messages().size() + 1);
    }
    listener.Deactivate();
    int next = 0;
    bool inBurst = false;
    std::size_t inBatch = 0;
    // Checks that bursts never nest, that each datagram lies inside a burst and arrives in sending
    // order, that no batch exceeds kBatch, and that a burst ends only right after a batch was
    // closed.
    for (const std::string& entry : inbox.Messages()) {
        if (entry == "<begins>") {
            EXPECT_FALSE(inBurst);
            inBurst = true;
        } else if (entry == "<batch>") {
            EXPECT_TRUE(inBurst);
            EXPECT_LE(inBatch, UdpSyslogListener::kBatch);
            inBatch = 0;
        } else if (entry == "<ends>") {
            EXPECT_TRUE(inBurst);
            EXPECT_EQ(inBatch, 0u);
            inBurst = false;
        } else {
            EXPECT_TRUE(inBurst);
            EXPECT_EQ(entry, "<13>message " + std::to_string(next++));
            ++inBatch;
        }
    }
    EXPECT_EQ(next, kDatagrams);
    EXPECT_FALSE(inBurst);
}

TEST(UdpSyslogListener, PortInUseRaisesAndRestartWorks) {
    Inbox inbox;
    UdpSyslogListener first(
        [&](std::string_view d, const std::string& s, bool) { inbox.Add(d, s); });
    first.Activate(0, 8192);
    UdpSyslogListener second([](std::string_view, const std::string&, bool) {});
    // The first listener still holds the port, so binding it again throws and leaves the second
    // listener inactive.
    EXPECT_THROW(second.Activate(first.BoundPort(), 8192), std::system_error);
    EXPECT_FALSE(second.Active());
    const std::uint16_t port = first.BoundPort();
    first.Deactivate();
    // After Deactivate, the same port can be bound again at once.
    first.Activate(port, 8192);
    testing::SendLoopbackDatagram(port, "again");
    ASSERT_TRUE(inbox.WaitFor(1));
}

class TcpListenerTest : public ::testing::Test {
  protected:
    // Wires messages to the inbox, errors to AddError and refusals to a counter; the cap defaults
    // to 1000 connections.
    TcpSyslogListener MakeListener(std::size_t maxConnections = 1000) {
        return TcpSyslogListener(
            [this](std::string_view m, const std::string& s) { inbox.Add(m, s); },
            [this] { inbox.AddError(); }, [this](std::size_t) { ++refusals; }, {}, maxConnections);
    }
    Inbox inbox;
    std::atomic<int> refusals{0};
};

TEST_F(TcpListenerTest, FramesTheStreamAndEndsQuietlyOnOrderlyClose) {
    TcpSyslogListener listener = MakeListener();
    // 5000 ms is the idle time-out, long enough not to end the connection during the test.
    listener.Activate(0, 5000ms);
    const int fd = Connect(listener.BoundPort());
    // The second message is split across two sends and must be joined.
    SendAll(fd, "<13>one\n<14>tw");
    // A "<" with a number in mid-line does not start a new message; only a newline ends one, and
    // the newline stays part of the message.
    SendAll(fd, "o\n<38>sshd[4711]: Invalid user <0>Oct 11 22:14:15 core-router1 %BGP-0-DOWN\n");
    // Without a newline, this tail is handed on when the peer closes.
    SendAll(fd, "<15>three");
    close(fd);
    ASSERT_TRUE(inbox.WaitFor(4));
    listener.Deactivate();
    EXPECT_EQ(inbox.Messages(),
              (std::vector<std::string>{
                  "<13>one\n", "<14>two\n",
                  "<38>sshd[4711]: Invalid user <0>Oct 11 22:14:15 core-router1 %BGP-0-DOWN\n",
                  "<15>three"}));
    EXPECT_EQ(inbox.Senders()[3], "127.0.0.1");
    // An orderly close is not counted as an error.
    EXPECT_EQ(inbox.Errors(), 0u);
}

TEST_F(TcpListenerTest, SilentPeerIsDisconnectedAfterTheTimeOut) {
    TcpSyslogListener listener = MakeListener();
    listener.Activate(0, 200ms);
    const int fd = Connect(listener.BoundPort());
    // Nothing is sent, so after 200 ms the listener reports one error and closes its side.
    ASSERT_TRUE(inbox.WaitFor(0, 1));
    char byte = 0;
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0);  // the listener closed its side
    close(fd);
    listener.Deactivate();
    EXPECT_EQ(inbox.Errors(), 1u);
}

TEST_F(TcpListenerTest, DeactivateClosesOpenConnectionsAndFlushesTheirTail) {
    TcpSyslogListener listener = MakeListener();
    // A one-minute time-out means only Deactivate can end the connection here.
    listener.Activate(0, 60000ms);
    const int fd = Connect(listener.BoundPort());
    SendAll(fd, "<13>whole\n<13>unfinished");
    ASSERT_TRUE(inbox.WaitFor(1));
    listener.Deactivate();
    // Deactivate hands on the unfinished tail as a message of its own and reports no error for it.
    EXPECT_EQ(inbox.Messages(), (std::vector<std::string>{"<13>whole\n", "<13>unfinished"}));
    EXPECT_EQ(inbox.Errors(), 0u);
    char byte = 0;
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
    close(fd);
}

TEST_F(TcpListenerTest, FloodBeyondTheCapIsRefusedAndReportedOncePerBurst) {
    TcpSyslogListener listener = MakeListener(2);
    listener.Activate(0, 60000ms);
    std::vector<int> clients;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(Connect(listener.BoundPort()));
        SendAll(clients.back(), "<13>held\n");
    }
    // Both messages arriving shows that both connections were taken and now fill the cap of 2.
    ASSERT_TRUE(inbox.WaitFor(2));
    for (int i = 0; i < 5; ++i) {
        const int refused = Connect(listener.BoundPort());
        char byte = 0;
        // Each connection over the cap is accepted by the system and then closed by the listener,
        // so recv sees end of stream.
        EXPECT_EQ(recv(refused, &byte, 1, 0), 0);
        close(refused);
    }
    // Five refusals in one burst are reported only once.
    EXPECT_EQ(refusals.load(), 1);
    for (int fd : clients) {
        close(fd);
    }
    listener.Deactivate();
}

// Without a descriptor for the connection that waits, accepting pauses for doubling times
// instead of trying again at once, and takes the connection once descriptors are back.
TEST(TcpSyslogListener, AcceptFailuresPauseInsteadOfSpinning) {
    Inbox inbox;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, std::chrono::milliseconds>> failures;
    // The last callback receives each accept error together with the pause that follows it.
    TcpSyslogListener listener([&](std::string_view m, const std::string& s) { inbox.Add(m, s); },
                               {}, {}, {}, 1000, {}, OpenPlainSession,
                               [&](int error, std::chrono::milliseconds pause) {
                                   std::lock_guard lock(mutex);
                                   failures.emplace_back(error, pause);
                                   changed.notify_all();
                               });
    listener.Activate(0, 60000ms);
    // Created before the limit is lowered, so the client already has its descriptor.
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // Caps the limit at 512 descriptors, or keeps it if it is already lower, so filling the table
    // below takes few dup calls.
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers;
    // Calling dup until it fails leaves no free descriptor, so the listener's accept fails with
    // EMFILE.
    for (int fd = dup(client); fd >= 0; fd = dup(client)) {
        fillers.push_back(fd);
    }
    const sockaddr_in address = testing::LoopbackAddress(listener.BoundPort());
    const auto connected = std::chrono::steady_clock::now();
    // The connection completes in the system's backlog even though the listener cannot accept it
    // yet.
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return failures.size() >= 4; }));
    }
    // The fourth failure comes after the first three pauses, so at least 10 + 20 + 40 = 70 ms
    // after the connect.
    const auto fourthFailure = std::chrono::steady_clock::now();
    for (int fd : fillers) {
        close(fd);
    }
    // With descriptors free and the limit restored, the next accept after the pause succeeds.
    setrlimit(RLIMIT_NOFILE, &saved);
    SendAll(client, "<13>after the pause\n");
    ASSERT_TRUE(inbox.WaitFor(1));
    close(client);
    listener.Deactivate();
    std::lock_guard lock(mutex);
    const std::vector<std::pair<int, std::chrono::milliseconds>> expected{
        {EMFILE, 10ms}, {EMFILE, 20ms}, {EMFILE, 40ms}, {EMFILE, 80ms}};
    EXPECT_EQ(std::vector(failures.begin(), failures.begin() + 4), expected);
    // The first three pauses were waited through, not spun through.
    EXPECT_GE(fourthFailure - connected, 70ms);
    EXPECT_EQ(inbox.Messages(), std::vector<std::string>{"<13>after the pause\n"});
}

// With IPv6 on, one socket of each listener takes both families; an IPv4 sender keeps its
// dotted quad.
TEST(DualStackListeners, TakeIpv6AndIpv4SendersAlike) {
    // Binding a socket to the IPv6 loopback tells whether this machine has one; without it, the
    // test is skipped.
    const int probe = socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 loopback6{};
    loopback6.sin6_family = AF_INET6;
    loopback6.sin6_addr = in6addr_loopback;
    const bool hasIpv6 = probe >= 0 && bind(probe, reinterpret_cast<const sockaddr*>(&loopback6),
                                            sizeof loopback6) == 0;
    close(probe);
    if (!hasIpv6) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    Inbox inbox;
    const auto add = [&](std::string_view m, const std::string& s) { inbox.Add(m, s); };
    UdpSyslogListener udp([&](std::string_view m, const std::string& s, bool) { add(m, s); });
    TcpSyslogListener tcp(add, {}, {});
    // The last argument asks for one socket that takes both IPv6 and IPv4; DualStack confirms that
    // it was granted.
    udp.Activate(0, 8192, true);
    tcp.Activate(0, 60000ms, 64 * 1024, true);
    ASSERT_TRUE(udp.DualStack());
    ASSERT_TRUE(tcp.DualStack());
    // Each case's text names the protocol and then the sender address that the listener should
    // report.
    const struct {
        int type;
        int family;
        const char* text;
    } cases[] = {
        {SOCK_DGRAM, AF_INET6, "udp ::1"},
        {SOCK_DGRAM, AF_INET, "udp 127.0.0.1"},
        {SOCK_STREAM, AF_INET6, "tcp ::1"},
        {SOCK_STREAM, AF_INET, "tcp 127.0.0.1"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const std::uint16_t port = c.type == SOCK_DGRAM ? udp.BoundPort() : tcp.BoundPort();
        sockaddr_in6 to6 = loopback6;
        to6.sin6_port = htons(port);
        const sockaddr_in to4 = testing::LoopbackAddress(port);
        const int fd = socket(c.family, c.type, 0);
        const bool six = c.family == AF_INET6;
        ASSERT_EQ(connect(fd,
                          six ? reinterpret_cast<const sockaddr*>(&to6)
                              : reinterpret_cast<const sockaddr*>(&to4),
                          six ? sizeof to6 : sizeof to4),
                  0);
        SendAll(fd, std::string(c.text) + "\n");
        close(fd);
        // Waiting for each message before sending the next keeps the inbox order equal to the case
        // order across both listeners.
        ASSERT_TRUE(inbox.WaitFor(expected.size() + 1)) << c.text;
        expected.push_back(std::string(c.text) + "\n");
    }
    udp.Deactivate();
    tcp.Deactivate();
    EXPECT_EQ(inbox.Messages(), expected);
    std::vector<std::string> senders;
    for (const std::string& message : expected) {
        // Drops the 4-character protocol prefix and the trailing newline: "udp ::1" plus its
        // newline is 8 bytes, so substr(4, 3) gives "::1".
        senders.push_back(message.substr(4, message.size() - 5));
    }
    EXPECT_EQ(inbox.Senders(), senders);
}

}  // namespace
}  // namespace trevalon
