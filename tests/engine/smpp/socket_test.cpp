/*
 * Exercises the SMPP transport against local peers: the host and port resolvers, and a TcpClient
 * connected to a ScriptedSmsc whose script runs on the peer's side. The client tests follow one
 * order: set host and port, Open, fill the client's receive buffer with WaitForData and ReadData,
 * take bytes out with PeekData or ReceiveData, then Close before peer.Finish. Callbacks record the
 * order of handle and connection events. LastSocketError is read right after each failing call,
 * because that is where the cause of the failure is checked.
 */
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/smpp/socket_address.h"
#include "engine/smpp/tcp_client.h"
#include "tests/engine/smpp/scripted_smsc.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/scripted_line_server.h"

namespace trevalon {
namespace {

using testing::Bytes;
using testing::ScriptedSmsc;
using testing::SmscConnection;
using testing::UnusedPort;

// Connects to the loopback peer, passing the port as decimal text because SetRemotePort takes a
// string. On failure the message carries LastSocketError. ASSERT_TRUE in a helper only returns
// from the helper, so the calling test goes on after a failed connect.
void ConnectTo(TcpClient& client, int port) {
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(std::to_string(port));
    ASSERT_TRUE(client.Open()) << "errno " << LastSocketError();
}

// Reads until `count` bytes are buffered; every read is bounded by the wait before it.
void ReadUntil(TcpClient& client, int count) {
    // The cap of 100 rounds keeps a peer that sends too little from looping forever. If 10 bytes
    // are expected and a read brings 4, the loop goes round again until BytesRead reaches 10.
    for (int reads = 0; reads < 100 && client.BytesRead() < count; ++reads) {
        // Each round waits at most five seconds. A false return from a timeout, close or cancel
        // fails the helper before ReadData runs.
        ASSERT_TRUE(client.WaitForData(5000));
        ASSERT_GT(client.ReadData(), 0);
    }
    // Requires the exact count, so a read that buffered more than `count` bytes also fails here.
    ASSERT_EQ(client.BytesRead(), count);
}

// An empty host gives the any-address, localhost gives loopback, and a dotted quad gives itself. A
// digit-led name that is not a valid address, an octet above 255 and a name that does not resolve
// all give an empty string.
TEST(SocketAddress, HostsThatStartWithADigitAreNeverLookedUp) {
    EXPECT_EQ(ResolveHostAddress(""), "0.0.0.0");
    EXPECT_EQ(ResolveHostAddress("localhost"), "127.0.0.1");
    EXPECT_EQ(ResolveHostAddress("10.0.0.7"), "10.0.0.7");
    EXPECT_EQ(ResolveHostAddress("1gateway"), "");
    EXPECT_EQ(ResolveHostAddress("300.1.2.3"), "");
    EXPECT_EQ(ResolveHostAddress("no-such-host.invalid"), "");
}

// A service name resolves to its port, so smtp gives 25, and decimal text is taken as it is.
// Out-of-range 70000, trailing letters and empty text all give 0, the same value a literal "0"
// gives.
TEST(SocketAddress, PortsAreServiceNamesOrDecimalNumbers) {
    EXPECT_EQ(ResolvePort("smtp"), 25);
    EXPECT_EQ(ResolvePort("2775"), 2775);
    EXPECT_EQ(ResolvePort("0"), 0);
    EXPECT_EQ(ResolvePort("70000"), 0);
    EXPECT_EQ(ResolvePort("12ab"), 0);
    EXPECT_EQ(ResolvePort(""), 0);
}

// Follows one connection through its life. Open fires create and then connect. Each ReadData chunk
// reaches onReceive. PeekData copies without consuming, ReceiveData consumes from the front, and
// Close fires disconnect and then destroy.
TEST(TcpClient, ReceiveBufferCallsAndByteTotals) {
    ScriptedSmsc peer;
    peer.Run([](SmscConnection& connection) {
        connection.Send(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        EXPECT_TRUE(connection.WaitClosed());
    });
    TcpClient client;
    std::vector<std::string> events;
    int received = 0;
    // The callbacks are attached before Open so the events that Open itself fires are recorded.
    client.onCreateHandle = [&](BaseSocket&) { events.push_back("create"); };
    client.onConnect = [&](BaseSocket&) { events.push_back("connect"); };
    client.onReceive = [&](BaseSocket&, const void*, int length) { received += length; };
    ConnectTo(client, peer.Port());
    EXPECT_EQ(events, (std::vector<std::string>{"create", "connect"}));

    ReadUntil(client, 10);
    EXPECT_EQ(client.BytesReceived(), 10);
    EXPECT_EQ(received, 10);

    // The buffer is larger than what is held and is pre-filled with 0xEE. This shows that PeekData
    // returns only the 10 buffered bytes and leaves BytesRead unchanged.
    Bytes peeked(20, 0xEE);
    EXPECT_EQ(client.PeekData(peeked.data(), 20), 10);
    EXPECT_EQ(Bytes(peeked.begin(), peeked.begin() + 10), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(client.BytesRead(), 10);

    Bytes taken(3);
    // Taking 3 bytes leaves 7. The next peek starts at byte 3, which proves that ReceiveData
    // removes bytes from the front.
    EXPECT_EQ(client.ReceiveData(taken.data(), 3), 3);
    EXPECT_EQ(taken, (Bytes{0, 1, 2}));
    Bytes rest(7);
    EXPECT_EQ(client.PeekData(rest.data(), 7), 7);
    EXPECT_EQ(rest, (Bytes{3, 4, 5, 6, 7, 8, 9}));

    const Bytes sent{'a', 'b', 'c'};
    // With flags 0 the three bytes go out and are counted in BytesSent.
    EXPECT_EQ(client.SendBuf(sent.data(), 3, 0), 3);
    EXPECT_EQ(client.BytesSent(), 3);

    // These handlers are attached only now, so the last two entries of events can only come from
    // Close.
    client.onDisconnect = [&](BaseSocket&) { events.push_back("disconnect"); };
    client.onDestroyHandle = [&](BaseSocket&) { events.push_back("destroy"); };
    client.Close();
    EXPECT_FALSE(client.Active());
    EXPECT_FALSE(client.Connected());
    // After Close no descriptor is held, which shows as -1.
    EXPECT_EQ(client.Handle(), -1);
    EXPECT_EQ(events.back(), "destroy");
    EXPECT_EQ(events[events.size() - 2], "disconnect");
    peer.Finish();
}

// The buffer holds 8192 bytes and the peer sends 100 more. ReadUntil stops at exactly 8192, and a
// further ReadData returns 0 without adding anything, because the buffer has no room.
TEST(TcpClient, AFullBufferAsksForNothing) {
    ScriptedSmsc peer;
    peer.Run([](SmscConnection& connection) {
        connection.Send(Bytes(8192 + 100, 0x5A));
        EXPECT_TRUE(connection.WaitClosed());
    });
    TcpClient client;
    ConnectTo(client, peer.Port());
    ReadUntil(client, 8192);
    EXPECT_EQ(client.ReadData(), 0);
    EXPECT_EQ(client.BytesRead(), 8192);
    client.Close();
    peer.Finish();
}

// The peer closes at once. Even an unlimited wait (-1) then returns false, and LastSocketError
// stays 0, unlike the EINTR left by a cancel.
TEST(TcpClient, PeerClosingEndsTheWaitForData) {
    ScriptedSmsc peer;
    peer.Run([](SmscConnection& connection) { connection.Close(); });
    TcpClient client;
    ConnectTo(client, peer.Port());
    // The peer is finished first, so its close comes before the wait starts.
    peer.Finish();
    EXPECT_FALSE(client.WaitForData(-1));
    EXPECT_EQ(LastSocketError(), 0);
}

// SilentListener gives no answer, so Open gives up once the 200 ms connect timeout passes and
// reports ETIMEDOUT. The second client shows that a connect timeout which does not run out still
// lets Open connect.
TEST(TcpClient, ConnectThatGetsNoAnswerEndsAtItsTimeOut) {
    testing::SilentListener silent;
    TcpClient client;
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(std::to_string(silent.Port()));
    client.SetConnectTimeOut(200);
    EXPECT_FALSE(client.Open());
    EXPECT_EQ(LastSocketError(), ETIMEDOUT);
    EXPECT_FALSE(client.Connected());

    ScriptedSmsc peer;
    peer.Run([](SmscConnection& connection) { connection.Close(); });
    TcpClient answered;
    answered.SetConnectTimeOut(5000);
    answered.SetRemoteHost("127.0.0.1");
    answered.SetRemotePort(std::to_string(peer.Port()));
    EXPECT_TRUE(answered.Open());
    EXPECT_TRUE(answered.Connected());
    answered.Close();
    peer.Finish();
}

// A refused connect reports ECONNREFUSED both in LastSocketError and through onError. A host that
// ResolveHostAddress rejects makes Open fail with EADDRNOTAVAIL.
TEST(TcpClient, RefusedAndUnresolvableConnectionsReportTheirError) {
    TcpClient client;
    int reported = 0;
    client.onError = [&](BaseSocket&, int error) { reported = error; };
    client.SetRemoteHost("127.0.0.1");
    const testing::ClosedLoopbackPort closed;
    client.SetRemotePort(std::to_string(closed.Port()));
    EXPECT_FALSE(client.Open());
    EXPECT_EQ(LastSocketError(), ECONNREFUSED);
    EXPECT_EQ(reported, ECONNREFUSED);
    EXPECT_FALSE(client.Connected());

    TcpClient named;
    named.SetRemoteHost("1gateway");
    named.SetRemotePort("2775");
    EXPECT_FALSE(named.Open());
    EXPECT_EQ(LastSocketError(), EADDRNOTAVAIL);
}

// Setting the same host again keeps the connection open, while a different port closes it, so
// Active is false afterwards.
TEST(TcpClient, ChangingAnEndpointClosesTheSocket) {
    ScriptedSmsc peer;
    peer.Run([](SmscConnection& connection) { EXPECT_TRUE(connection.WaitClosed()); });
    TcpClient client;
    ConnectTo(client, peer.Port());
    client.SetRemoteHost("127.0.0.1");
    EXPECT_TRUE(client.Connected());
    client.SetRemotePort("1");
    EXPECT_FALSE(client.Active());
    peer.Finish();
}

// The peer script polls `done` every 100 ms, at most 100 times, which keeps the connection open
// until the end of the test.
TEST(TcpClient, CancelBlockingCallEndsAWaitInAnotherThread) {
    ScriptedSmsc peer;
    std::atomic<bool> done{false};
    peer.Run([&](SmscConnection& connection) {
        for (int waits = 0; waits < 100 && !done.load(); ++waits) {
            connection.WaitClosed(100);
        }
    });
    TcpClient client;
    ConnectTo(client, peer.Port());
    std::atomic<int> waitError{-1};
    std::thread waiter([&] {
        EXPECT_FALSE(client.WaitForData(-1));
        waitError.store(LastSocketError());
    });
    // The cancel stays in place until ClearCancel. It therefore takes effect even if it lands
    // before the waiter thread has started waiting, and the waiter's wait fails with EINTR.
    client.CancelBlockingCall();
    waiter.join();
    EXPECT_EQ(waitError.load(), EINTR);

    // A blocking read is cancelled the same way, and a cancel stays until it is cleared.
    std::thread reader([&] { EXPECT_EQ(client.ReadData(), -1); });
    // The earlier cancel is still set, so ReadData returns -1. ClearCancel then lets later calls
    // block again.
    reader.join();
    client.ClearCancel();

    // Close from this thread ends the other thread's unlimited wait with false.
    std::thread closedWhileWaiting([&] { EXPECT_FALSE(client.WaitForData(-1)); });
    client.Close();
    closedWhileWaiting.join();
    // Ends the peer script's polling loop so that the peer can be finished.
    done.store(true);
    peer.Finish();
}

}  // namespace
}  // namespace trevalon
