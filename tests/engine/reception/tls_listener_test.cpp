/*
 * Tests TlsSyslogListener end to end over loopback: messages from TLS senders in either framing
 * arrive once, tagged with the peer address. Client-certificate checks under each ClientAuth and
 * permitted-name list refuse some clients and report one failure, while the listener keeps serving
 * later clients. Silent, plain-text and stalled connections are closed; Reload changes only what
 * new connections get; PeerNameMatches applies its wildcard rules. Outcome collects what the
 * listener's callbacks report under a mutex and lets the test block until enough has arrived. The
 * fixture issues server and client certificates into a temporary installation, and Start wires the
 * message and failure callbacks into Outcome.
 */
#include "engine/reception/tls_syslog_listener.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/reception/tls_peer_names.h"
#include "platform/command_runner.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tls_test_client.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::CertificateFiles;
using testing::TlsTestClient;

// What a listener hands on: messages with their peer, and handshake failures.
class Outcome {
  public:
    void Message(std::string_view message, const std::string& peer) {
        Add(messages_, peer + " " + std::string(message));
    }
    void Failure(const std::string& peer, const std::string& reason) {
        Add(failures_, peer + " " + reason);
    }
    // Both counts are minimums. This returns false when they are still short after 10 s, so
    // callers wrap it in ASSERT and check exact contents afterwards.
    bool WaitFor(std::size_t messages, std::size_t failures = 0) {
        std::unique_lock lock(mutex_);
        // The predicate form also covers counts already reached before the wait and spurious
        // wakeups.
        return changed_.wait_for(lock, 10s, [&] {
            return messages_.size() >= messages && failures_.size() >= failures;
        });
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
        failures_.clear();
    }
    std::vector<std::string> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::string> Failures() {
        std::lock_guard lock(mutex_);
        return failures_;
    }

  private:
    // Notifies while holding the lock, so a waiter sees the new entry as soon as it wakes.
    void Add(std::vector<std::string>& to, std::string line) {
        std::lock_guard lock(mutex_);
        to.push_back(std::move(line));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    std::vector<std::string> failures_;
};

class TlsListenerTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so the installation exists before certificates are
    // issued into its conf folder.
    TlsListenerTest()
        : certificates(installation.ConfFolder()),
          server(certificates.Issue("server", "localhost")),
          client(certificates.Issue("client", "sender.example.com")) {}

    TlsSettings Settings(ClientAuth auth, std::vector<std::string> permitted = {}) const {
        return TlsSettings{server.certificate, server.key, certificates.CaFile(), auth,
                           std::move(permitted)};
    }
    // Only the message and failure callbacks are observed; the other four do nothing.
    std::unique_ptr<TlsSyslogListener> Start(const TlsSettings& tls,
                                             std::chrono::milliseconds handshake = 10s) {
        auto listener = std::make_unique<TlsSyslogListener>(
            [this](std::string_view m, const std::string& p) { outcome.Message(m, p); }, [] {},
            [](std::size_t) {}, [](BurstEvent) {}, [](const std::string&, const StreamLosses&) {},
            [this](const std::string& p, const std::string& r) { outcome.Failure(p, r); });
        // Port 0 lets the system pick a free port, which BoundPort reports; handshake is the time
        // a connection gets to finish its handshake.
        listener->Activate(0, 60s, 64 * 1024, tls, handshake);
        return listener;
    }

    testing::TempInstallation installation;
    testing::TestCertificates certificates;
    CertificateFiles server;
    CertificateFiles client;
    Outcome outcome;
};

// The two sends split frames across writes: the first ends in the middle of nothing but starts
// line one's counterpart, the second completes "line two" and carries "<16>counted", exactly 11
// bytes.
TEST_F(TlsListenerTest, RequiredCertificateDeliversEveryMessageOnceInEitherFraming) {
    auto listener = Start(Settings(ClientAuth::kRequire, {"*.example.com"}));
    {
        TlsTestClient sender(listener->BoundPort(), client.certificate, client.key);
        ASSERT_TRUE(sender.Connected());
        EXPECT_EQ(sender.ServerName(), "localhost");
        ASSERT_TRUE(sender.Send("18 <13>has <14> in it<14>line one\n"));
        ASSERT_TRUE(sender.Send("<15>line two\n11 <16>counted"));
    }
    ASSERT_TRUE(outcome.WaitFor(4));
    listener->Deactivate();
    EXPECT_EQ(outcome.Messages(),
              (std::vector<std::string>{"127.0.0.1 <13>has <14> in it", "127.0.0.1 <14>line one\n",
                                        "127.0.0.1 <15>line two\n", "127.0.0.1 <16>counted"}));
    EXPECT_TRUE(outcome.Failures().empty());
}

// After each case a second client with a log.other.org certificate must still get through. Every
// permitted list here admits that name, so a missing message points at the listener, not at the
// list.
TEST_F(TlsListenerTest, ClientsThatFailTheChecksAreRefusedAndTheListenerGoesOn) {
    const CertificateFiles stranger =
        certificates.Issue("stranger", "sender.example.com", "other-ca");
    const CertificateFiles expired = certificates.Issue("expired", "sender.example.com", "ca", -1);
    const CertificateFiles none;
    const CertificateFiles good = certificates.Issue("good", "log.other.org");
    const struct {
        const char* name;
        CertificateFiles shown;
        ClientAuth auth;
        std::vector<std::string> permitted;
        const char* reason;  // empty: accepted
    } cases[] = {
        {"no certificate, required", none, ClientAuth::kRequire, {}, "certificate"},
        {"no certificate, optional", none, ClientAuth::kOptional, {}, ""},
        {"no certificate, optional, permitted peers",
         none,
         ClientAuth::kOptional,
         {"log.other.org"},
         "no client certificate"},
        {"other CA", stranger, ClientAuth::kRequire, {}, "certificate verify failed"},
        {"expired", expired, ClientAuth::kOptional, {}, "certificate verify failed"},
        {"not permitted", client, ClientAuth::kRequire, {"*.other.org"}, "not a permitted peer"},
        {"permitted", client, ClientAuth::kRequire, {"log.other.org", "SENDER.example.com"}, ""},
        {"off", stranger, ClientAuth::kOff, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome.Clear();
        auto listener = Start(Settings(c.auth, c.permitted));
        {
            TlsTestClient sender(listener->BoundPort(), c.shown.certificate, c.shown.key);
            sender.Send("<13>tried\n");
            // Only refused senders wait for the server to close; accepted ones just disconnect
            // when the scope ends.
            if (*c.reason != '\0') {
                EXPECT_TRUE(sender.ClosedByServer(10s));
            }
        }
        const bool accepted = *c.reason == '\0';
        // An accepted case waits for its message, a refused one for its single failure.
        ASSERT_TRUE(outcome.WaitFor(accepted ? 1 : 0, accepted ? 0 : 1));
        TlsTestClient after(listener->BoundPort(), good.certificate, good.key);
        ASSERT_TRUE(after.Send("<13>good\n"));
        ASSERT_TRUE(outcome.WaitFor(accepted ? 2 : 1));
        listener->Deactivate();
        const std::vector<std::string> failures = outcome.Failures();
        if (accepted) {
            // front, because the good client's message is the second one.
            EXPECT_EQ(outcome.Messages().front(), "127.0.0.1 <13>tried\n");
            EXPECT_TRUE(failures.empty());
        } else {
            EXPECT_EQ(outcome.Messages(), (std::vector<std::string>{"127.0.0.1 <13>good\n"}));
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_NE(failures[0].find(c.reason), std::string::npos) << failures[0];
        }
    }
}

// openssl s_client as a sender: with its certificate every line it sends is received once;
// without one it is refused.
TEST_F(TlsListenerTest, OpensslClientSendsWithItsCertificateAndIsRefusedWithoutOne) {
    auto listener = Start(Settings(ClientAuth::kRequire));
    // -no_ign_eof makes s_client end the session once its input runs out, so each command returns
    // after sending.
    const std::string connect = "openssl s_client -quiet -no_ign_eof -connect 127.0.0.1:" +
                                std::to_string(listener->BoundPort());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // "<15>three counted" is exactly 17 bytes, so the counted frame ends where the input does.
    platform::RunCommand({"sh", "-c",
                          "printf '<13>one\\n<14>two\\n17 <15>three counted' | " + connect +
                              " -cert " + client.certificate + " -key " + client.key},
                         deadline);
    ASSERT_TRUE(outcome.WaitFor(3));
    // No certificate this time: nothing more may arrive, and the one failure carries the TLS
    // library's reason.
    platform::RunCommand({"sh", "-c", connect}, deadline);
    ASSERT_TRUE(outcome.WaitFor(3, 1));
    listener->Deactivate();
    EXPECT_EQ(outcome.Messages(),
              (std::vector<std::string>{"127.0.0.1 <13>one\n", "127.0.0.1 <14>two\n",
                                        "127.0.0.1 <15>three counted"}));
    EXPECT_NE(outcome.Failures()[0].find("peer did not return a certificate"), std::string::npos);
}

// With a 200 ms handshake limit, one silent and three plain-text connections from the same address
// yield a single failure line.
TEST_F(TlsListenerTest, SilentAndPlainTextClientsAreClosedAndLoggedOncePerPeer) {
    auto listener = Start(Settings(ClientAuth::kOff), 200ms);
    const int silent = testing::ConnectLoopback(listener->BoundPort());
    char byte = 0;
    // A return of 0 means the server closed the connection after the handshake time ran out.
    EXPECT_EQ(recv(silent, &byte, 1, 0), 0);
    close(silent);
    for (int i = 0; i < 3; ++i) {
        const int plain = testing::ConnectLoopback(listener->BoundPort());
        // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE that
        // would end the test process.
        ASSERT_EQ(send(plain, "<13>plain text\n", 15, MSG_NOSIGNAL), 15);
        EXPECT_LE(recv(plain, &byte, 1, 0), 0);
        close(plain);
    }
    TlsTestClient good(listener->BoundPort());
    ASSERT_TRUE(good.Send("<13>good\n"));
    ASSERT_TRUE(outcome.WaitFor(1, 1));
    listener->Deactivate();
    EXPECT_EQ(outcome.Messages(), (std::vector<std::string>{"127.0.0.1 <13>good\n"}));
    EXPECT_EQ(outcome.Failures(),
              (std::vector<std::string>{"127.0.0.1 no handshake within 200 ms"}));
}

// An address that opens connections and never starts a handshake holds only so many of them:
// the ones beyond are closed at once, and the line about it comes once.
TEST_F(TlsListenerTest, StalledHandshakesFromOneAddressAreCapped) {
    // A 60 s handshake limit keeps the capped connections from timing out during the test.
    auto listener = Start(Settings(ClientAuth::kOff), 60s);
    constexpr std::size_t kCap = TlsSyslogListener::kPendingHandshakesPerAddress;
    constexpr std::size_t kBeyond = 4;
    std::vector<pollfd> silent;
    for (std::size_t i = 0; i < kCap + kBeyond; ++i) {
        silent.push_back(pollfd{testing::ConnectLoopback(listener->BoundPort()), POLLIN, 0});
    }
    std::size_t closed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls in 100 ms steps until the connections beyond the cap have seen the server close them,
    // or 10 s have passed.
    while (closed < kBeyond && std::chrono::steady_clock::now() < deadline) {
        ASSERT_GE(poll(silent.data(), silent.size(), 100), 0);
        for (pollfd& waiting : silent) {
            char byte = 0;
            // recv returning 0 is an orderly close by the server; fd set to -1 keeps the
            // connection out of later polls and counts.
            if (waiting.fd >= 0 && waiting.revents != 0 && recv(waiting.fd, &byte, 1, 0) == 0) {
                close(waiting.fd);
                waiting.fd = -1;  // poll passes over it from now on
                ++closed;
            }
        }
    }
    EXPECT_EQ(closed, kBeyond);
    // The others still wait for their handshake.
    EXPECT_EQ(poll(silent.data(), silent.size(), 0), 0);
    ASSERT_TRUE(outcome.WaitFor(0, 1));
    listener->Deactivate();
    for (const pollfd& waiting : silent) {
        if (waiting.fd >= 0) {
            close(waiting.fd);
        }
    }
    // A single line, even though four connections were closed.
    EXPECT_EQ(outcome.Failures(),
              std::vector<std::string>{"127.0.0.1 16 handshakes from it under way already, "
                                       "connections closed at once: 1"});
}

// Reissuing under the same name rewrites the files the settings point to, so Reload with unchanged
// settings picks up the new certificate. The failed reload throws and leaves the renewed one in
// use, and the connection opened before both reloads still delivers.
TEST_F(TlsListenerTest, ReloadServesNewCertificatesToNewConnectionsOnly) {
    const TlsSettings tls = Settings(ClientAuth::kOff);
    auto listener = Start(tls);
    TlsTestClient before(listener->BoundPort());
    ASSERT_EQ(before.ServerName(), "localhost");
    certificates.Issue("server", "renewed");
    listener->Reload(tls);
    TlsSettings broken = tls;
    broken.keyFile += ".missing";
    EXPECT_THROW(listener->Reload(broken), std::runtime_error);
    TlsTestClient after(listener->BoundPort());
    EXPECT_EQ(after.ServerName(), "renewed");
    ASSERT_TRUE(before.Send("<13>kept\n"));
    ASSERT_TRUE(after.Send("<13>new\n"));
    ASSERT_TRUE(outcome.WaitFor(2));
    listener->Deactivate();
    EXPECT_EQ(outcome.Messages().size(), 2u);
}

// Matching ignores case, and a wildcard on either side stands for exactly one non-empty leftmost
// label. A wildcard that shares its label with other characters, as in "h*", never matches.
TEST(TlsPeerNames, WildcardsStandForOneLeftMostLabel) {
    const struct {
        const char* permitted;
        const char* certified;
        bool matches;
    } cases[] = {
        {"host.example.com", "HOST.Example.com", true},
        {"*.example.com", "host.example.com", true},
        {"host.example.com", "*.example.com", true},
        {"*.example.com", "a.b.example.com", false},
        {"*.example.com", "example.com", false},
        {"*.example.com", ".example.com", false},
        {"h*.example.com", "host.example.com", false},
        {"other.example.com", "host.example.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeerNameMatches(c.permitted, c.certified), c.matches)
            << c.permitted << " / " << c.certified;
    }
}

}  // namespace
}  // namespace trevalon
