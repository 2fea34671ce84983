/*
 * Drives SmppRelay against ScriptedSmsc, a scripted peer that reads and answers PDUs on its own
 * thread, and checks return codes, state changes and onDisconnected reports. Each test starts the
 * script with Run before the relay connects, and calls Finish once the relay is done so the
 * script's expectations are settled. Return codes seen here are 0 for success, and a positive SMSC
 * status or errno for refusals and socket errors. They are -1 for a time-out, a cancel or a lost
 * link, -2 for an operation the current state refuses, and -3 for a generic_nack. Sequence numbers
 * come from a shared counter that SetSequenceCounter seeds and NextSequenceNumber reads, so tests
 * that compare raw bytes seed it first.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/smpp/sequence_counter.h"
#include "engine/smpp/smsc_relay_smpp.h"
#include "tests/engine/smpp/scripted_smsc.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/scripted_line_server.h"

namespace trevalon {
namespace {

using testing::Bytes;
using testing::CString;
using testing::MakePdu;
using testing::operator+;
using testing::ScriptedSmsc;
using testing::SmppPdu;
using testing::SmscConnection;
using testing::UnusedPort;

// Command ids of the PDUs the scripts read and write; each response id is its request id with the
// top bit set, and generic_nack is that bit alone.
constexpr std::uint32_t kBindTransmitter = 0x00000002;
constexpr std::uint32_t kBindTransmitterResp = 0x80000002;
constexpr std::uint32_t kSubmitSm = 0x00000004;
constexpr std::uint32_t kSubmitSmResp = 0x80000004;
constexpr std::uint32_t kDeliverSm = 0x00000005;
constexpr std::uint32_t kDeliverSmResp = 0x80000005;
constexpr std::uint32_t kUnbind = 0x00000006;
constexpr std::uint32_t kUnbindResp = 0x80000006;
constexpr std::uint32_t kEnquireLink = 0x00000015;
constexpr std::uint32_t kEnquireLinkResp = 0x80000015;
constexpr std::uint32_t kGenericNack = 0x80000000;

// The reasons onDisconnected reported, in order.
class DisconnectLog {
  public:
    // The handler captures this, so the log must outlive every report the relay makes, including
    // any made while it is destroyed; tests that read reports after the relay's scope declare the
    // log before it.
    void Attach(SmscRelay& relay) {
        relay.onDisconnected = [this](SmscRelay&, int reason) {
            std::lock_guard lock(mutex_);
            reasons_.push_back(reason);
            changed_.notify_all();
        };
    }
    // Waits at most 20 seconds for at least count reports and returns whatever has arrived by
    // then, so a missing report fails the caller's comparison instead of hanging the test.
    std::vector<int> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reasons_.size() >= count; });
        return reasons_;
    }
    // A snapshot without waiting, for use once no further report can come.
    std::vector<int> Reasons() {
        std::lock_guard lock(mutex_);
        return reasons_;
    }

  private:
    // Guards reasons_ between the reporting side and the test thread; changed_ wakes WaitFor on
    // each new report.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> reasons_;
};

// Arguments run system_id, password, ton 1, npi 1, system_type, mode, version 34 and
// address_range, but the wire order is system_id, password, system_type, version, ton, npi,
// address_range, so 34 shows up as 0x22 ahead of the two 1s.
std::int32_t BindAsTransmitter(SmppRelay& relay) {
    return relay.Bind("user", "secret", 1, 1, "SYS", bdTransmitter, 34, "SYSLOG");
}

// Submits a fixed two-character 7-bit text with registered delivery requested; the message id is
// copied out whenever messageId is given, whatever the result.
std::int32_t Submit(SmppRelay& relay, std::string* messageId = nullptr) {
    std::string id;
    const std::int32_t result =
        relay.SubmitMessage("5551234", 1, 1, "SYSLOG", 1, 1, u"Hi", SmsEncoding::et7BitText, "",
                            soRegisteredDelivery, id);
    if (messageId != nullptr) {
        *messageId = id;
    }
    return result;
}

// Reads the next PDU and checks its command.
SmppPdu Expect(SmscConnection& connection, std::uint32_t commandId) {
    const auto pdu = connection.ReadPdu();
    EXPECT_TRUE(pdu.has_value()) << "no PDU where " << std::hex << commandId << " was expected";
    // With no PDU a default SmppPdu is returned, so callers that answer with its sequenceNumber
    // still run and the failure is reported once, by the check above.
    if (!pdu) {
        return {};
    }
    EXPECT_EQ(pdu->commandId, commandId);
    return *pdu;
}

void AcceptBind(SmscConnection& connection) {
    const SmppPdu bind = Expect(connection, kBindTransmitter);
    // Status 0 with the SMSC's system_id, echoing the bind's own sequence number.
    connection.Send(MakePdu(kBindTransmitterResp, 0, bind.sequenceNumber, CString("SMSC")));
}

void AcceptUnbind(SmscConnection& connection) {
    const SmppPdu unbind = Expect(connection, kUnbind);
    // Status 0 and no body, echoing the unbind's sequence number.
    connection.Send(MakePdu(kUnbindResp, 0, unbind.sequenceNumber));
}

TEST(SmppSession, OperationsOutOfOrderAreRefusedWithoutSending) {
    SmppRelay relay;
    DisconnectLog log;
    log.Attach(relay);
    SetSequenceCounter(100);
    // With no connection, Bind and Submit are refused with -2 while Unbind reports 0, so unbinding
    // a relay that is not bound is not an error.
    EXPECT_EQ(BindAsTransmitter(relay), -2);
    EXPECT_EQ(Submit(relay), -2);
    EXPECT_EQ(relay.Unbind(), 0);
    EXPECT_EQ(relay.State(), RelayState::rsIdle);
    // Only the refused submit took a sequence number.
    EXPECT_EQ(NextSequenceNumber(), 101u);
    // Disconnect on a relay that never connected also returns 0.
    EXPECT_EQ(relay.Disconnect(), 0);
}

TEST(SmppSession, ConnectFailuresGiveTheSocketError) {
    SmppRelay relay;
    const testing::ClosedLoopbackPort closed;
    // Nothing listens on this port, so Connect returns the socket's ECONNREFUSED and the relay
    // stays idle.
    EXPECT_EQ(relay.Connect("127.0.0.1", closed.Port()), ECONNREFUSED);
    EXPECT_EQ(relay.State(), RelayState::rsIdle);
    // A host that begins with a digit but is no address gives EADDRNOTAVAIL.
    EXPECT_EQ(relay.Connect("1gateway", 2775), EADDRNOTAVAIL);

    ScriptedSmsc smsc;
    // The script only waits for the relay to close its end, which holds the connection open for
    // the checks below.
    smsc.Run([](SmscConnection& connection) { EXPECT_TRUE(connection.WaitClosed()); });
    EXPECT_EQ(relay.Connect("localhost", smsc.Port()), 0);
    EXPECT_EQ(relay.State(), RelayState::rsConnected);
    // A second Connect on a connected relay is refused with -2.
    EXPECT_EQ(relay.Connect("localhost", smsc.Port()), -2);
    relay.Disconnect();
}

TEST(SmppSession, BindSubmitUnbindAndDisconnect) {
    ScriptedSmsc smsc;
    // Seeding 20 fixes the bind at sequence 20 and the submit at 21, which the script checks in
    // the raw bytes.
    SetSequenceCounter(20);
    smsc.Run([](SmscConnection& connection) {
        const SmppPdu bind = Expect(connection, kBindTransmitter);
        EXPECT_EQ(bind.raw, MakePdu(kBindTransmitter, 0, 20,
                                    CString("user") + CString("secret") + CString("SYS") +
                                        Bytes{0x22, 1, 1} + CString("SYSLOG")));
        connection.Send(MakePdu(kBindTransmitterResp, 0, 20, CString("SMSC")));
        const SmppPdu submit = Expect(connection, kSubmitSm);
        // Empty service_type, source ton/npi 1,1 and source, destination ton/npi 1,1 and address,
        // then esm_class, protocol_id, priority, two empty times, registered_delivery 1, replace,
        // data_coding, default id, sm_length 2 and one octet per 7-bit character.
        EXPECT_EQ(submit.raw,
                  MakePdu(kSubmitSm, 0, 21,
                          CString("") + Bytes{1, 1} + CString("SYSLOG") + Bytes{1, 1} +
                              CString("5551234") + Bytes{0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'H', 'i'}));
        // The id in submit_sm_resp reaches both the out parameter and LastMessageId.
        connection.Send(MakePdu(kSubmitSmResp, 0, 21, CString("id-1")));
        AcceptUnbind(connection);
        EXPECT_TRUE(connection.WaitClosed());
    });
    SmppRelay relay;
    DisconnectLog log;
    log.Attach(relay);
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    EXPECT_EQ(BindAsTransmitter(relay), 0);
    EXPECT_EQ(relay.State(), RelayState::rsBound);
    std::string messageId;
    EXPECT_EQ(Submit(relay, &messageId), 0);
    EXPECT_EQ(messageId, "id-1");
    EXPECT_EQ(relay.LastMessageId(), "id-1");
    EXPECT_EQ(relay.State(), RelayState::rsBound);
    // Unbind takes rsBound back to rsConnected and Disconnect takes rsConnected to rsIdle; only
    // the disconnect is reported, with reason 0.
    EXPECT_EQ(relay.Unbind(), 0);
    EXPECT_EQ(relay.State(), RelayState::rsConnected);
    EXPECT_EQ(relay.Disconnect(), 0);
    EXPECT_EQ(relay.State(), RelayState::rsIdle);
    EXPECT_EQ(log.WaitFor(1), std::vector<int>{0});
    smsc.Finish();
}

TEST(SmppSession, RefusedBindLeavesTheSessionOpenedAndMayBeRepeated) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        const SmppPdu refused = Expect(connection, kBindTransmitter);
        // Status 0x0E comes back from Bind as 14, and the relay stays rsOpened rather than
        // dropping to idle.
        connection.Send(MakePdu(kBindTransmitterResp, 0x0E, refused.sequenceNumber));
        // Neither the unbind nor the submit of an unbound session sends anything.
        AcceptBind(connection);
        EXPECT_TRUE(connection.WaitClosed());
    });
    SmppRelay relay;
    DisconnectLog log;
    log.Attach(relay);
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    EXPECT_EQ(BindAsTransmitter(relay), 14);
    EXPECT_EQ(relay.State(), RelayState::rsOpened);
    // On the opened but unbound relay Unbind gives 0 and Submit -2; the script proves neither
    // touched the wire by reading the next bind straight away.
    EXPECT_EQ(relay.Unbind(), 0);
    EXPECT_EQ(Submit(relay), -2);
    EXPECT_EQ(relay.State(), RelayState::rsOpened);
    EXPECT_EQ(BindAsTransmitter(relay), 0);
    EXPECT_EQ(relay.State(), RelayState::rsBound);
    EXPECT_EQ(relay.Disconnect(), 0);
    EXPECT_EQ(relay.State(), RelayState::rsIdle);
    EXPECT_EQ(log.WaitFor(1), std::vector<int>{0});
    smsc.Finish();
}

TEST(SmppSession, RefusedBindThenDisconnectReportsOnce) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        const SmppPdu refused = Expect(connection, kBindTransmitter);
        connection.Send(MakePdu(kBindTransmitterResp, 0x0E, refused.sequenceNumber));
        EXPECT_TRUE(connection.WaitClosed());
    });
    DisconnectLog log;
    {
        SmppRelay relay;
        log.Attach(relay);
        ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
        EXPECT_EQ(BindAsTransmitter(relay), 14);
        // Repeated Disconnect, and the relay's destruction at the end of this scope, add no report
        // after the first.
        EXPECT_EQ(relay.Disconnect(), 0);
        EXPECT_EQ(relay.Disconnect(), 0);
    }
    EXPECT_EQ(log.Reasons(), std::vector<int>{0});
    smsc.Finish();
}

TEST(SmppSession, UnansweredRequestsTimeOut) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        Expect(connection, kBindTransmitter);
        // The retried bind is the second one read and the first answered.
        AcceptBind(connection);
        // The submit is read and left unanswered, so Submit times out while the relay stays bound.
        Expect(connection, kSubmitSm);
        AcceptUnbind(connection);
        EXPECT_TRUE(connection.WaitClosed());
    });
    SmppRelay relay;
    // At 200 ms the first bind, read but never answered, times out with -1 and leaves the relay
    // rsOpened so the bind can be repeated.
    relay.SetResponseTimeOut(200);
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    EXPECT_EQ(BindAsTransmitter(relay), -1);
    EXPECT_EQ(relay.State(), RelayState::rsOpened);
    EXPECT_EQ(BindAsTransmitter(relay), 0);
    EXPECT_EQ(Submit(relay), -1);
    EXPECT_EQ(relay.State(), RelayState::rsBound);
    // Raised before unbinding so the unbind reply is not lost to the short time-out.
    relay.SetResponseTimeOut(5000);
    EXPECT_EQ(relay.Unbind(), 0);
    relay.Disconnect();
    smsc.Finish();
}

// Cancel, from another thread, ends a connect that the peer never completes and a wait for a
// reply that the peer never sends, both with time-outs of a minute; what follows fails at once,
// and unsent.
TEST(SmppSession, CancelEndsAConnectAndAWaitForAReply) {
    {
        const testing::SilentListener silent;
        SmppRelay relay;
        // With a minute of connect time-out, only Cancel can end this connect within the test.
        relay.SetConnectTimeOut(60000);
        std::future<std::int32_t> connecting = std::async(
            std::launch::async, [&] { return relay.Connect("127.0.0.1", silent.Port()); });
        // Confirms the connect is still pending after 200 ms, so Cancel interrupts a blocked call
        // rather than racing its start.
        EXPECT_EQ(connecting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        relay.Cancel();
        // A cancelled connect returns EINTR, and the cancel stays in force for the next Connect,
        // which gives EINTR too.
        EXPECT_EQ(connecting.get(), EINTR);
        EXPECT_EQ(relay.Connect("127.0.0.1", silent.Port()), EINTR);
    }
    std::promise<void> bindSent;
    ScriptedSmsc smsc;
    smsc.Run([&bindSent](SmscConnection& connection) {
        Expect(connection, kBindTransmitter);
        // Signals that the bind is on the wire, so the Cancel below lands while Bind waits for its
        // reply.
        bindSent.set_value();
        // Nothing more may arrive within 20 seconds: the Bind made after Cancel must not reach the
        // peer.
        EXPECT_FALSE(connection.ReadPdu(20000).has_value());
    });
    SmppRelay relay;
    relay.SetResponseTimeOut(60000);
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    std::future<std::int32_t> binding =
        std::async(std::launch::async, [&] { return BindAsTransmitter(relay); });
    bindSent.get_future().wait();
    relay.Cancel();
    // A cancelled wait gives -1, the same code as a time-out.
    EXPECT_EQ(binding.get(), -1);
    EXPECT_EQ(BindAsTransmitter(relay), -1);
    relay.Disconnect();
    smsc.Finish();
}

TEST(SmppSession, RefusalsAndNegativeAcknowledgementsAreResults) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        const SmppPdu refused = Expect(connection, kSubmitSm);
        // The submit_sm_resp status 0x45 comes back from Submit as 69.
        connection.Send(MakePdu(kSubmitSmResp, 0x45, refused.sequenceNumber));
        const SmppPdu nacked = Expect(connection, kSubmitSm);
        // A generic_nack ends the submit with -3, whatever its own status.
        connection.Send(MakePdu(kGenericNack, 0x03, nacked.sequenceNumber));
        const SmppPdu unbind = Expect(connection, kUnbind);
        // The unbind refused with status 5 keeps the relay rsBound, so the AcceptUnbind after it
        // answers the repeated Unbind.
        connection.Send(MakePdu(kUnbindResp, 0x05, unbind.sequenceNumber));
        AcceptUnbind(connection);
        EXPECT_TRUE(connection.WaitClosed());
    });
    SmppRelay relay;
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    ASSERT_EQ(BindAsTransmitter(relay), 0);
    EXPECT_EQ(Submit(relay), 69);
    EXPECT_EQ(Submit(relay), -3);
    EXPECT_EQ(relay.State(), RelayState::rsBound);
    EXPECT_EQ(relay.Unbind(), 5);
    EXPECT_EQ(relay.State(), RelayState::rsBound);
    EXPECT_EQ(relay.Unbind(), 0);
    EXPECT_EQ(relay.State(), RelayState::rsConnected);
    relay.Disconnect();
    smsc.Finish();
}

TEST(SmppSession, SmscProbeIsAnsweredWhileTheCallerWaitsForItsReply) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        const SmppPdu submit = Expect(connection, kSubmitSm);
        // The probe arrives with sequence 555 while Submit still waits; the relay must answer it
        // with an empty enquire_link_resp carrying 555 before the script releases the submit
        // reply.
        connection.Send(MakePdu(kEnquireLink, 0, 555));
        const SmppPdu answer = Expect(connection, kEnquireLinkResp);
        EXPECT_EQ(answer.raw, MakePdu(kEnquireLinkResp, 0, 555));
        connection.Send(MakePdu(kSubmitSmResp, 0, submit.sequenceNumber, CString("id-2")));
        EXPECT_TRUE(connection.WaitClosed());
    });
    SmppRelay relay;
    // Ten seconds leaves the probe's round trip ample room inside the pending submit's wait.
    relay.SetResponseTimeOut(10000);
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    ASSERT_EQ(BindAsTransmitter(relay), 0);
    EXPECT_EQ(Submit(relay), 0);
    relay.Disconnect();
    smsc.Finish();
}

Bytes DeliverBody(const std::string& text) {
    // Empty service_type, source ton/npi 1,1 and source address, destination ton/npi 2,2 and
    // SYSLOG, three zero octets, two empty times, four zero octets, then a one-octet sm_length, so
    // text must stay under 256 bytes.
    return CString("") + Bytes{1, 1} + CString("4915") + Bytes{2, 2} + CString("SYSLOG") +
           Bytes{0, 0, 0} + CString("") + CString("") + Bytes{0, 0, 0, 0} +
           Bytes{static_cast<std::uint8_t>(text.size())} + Bytes(text.begin(), text.end());
}

// An SMSC that, once bound, sends a deliver_sm (sequence 10), an unbind (11) and a probe (12),
// and keeps what came back before the probe's answer.
class DeliveringSmsc {
  public:
    explicit DeliveringSmsc(const Bytes& deliverBody) {
        // Everything read before the enquire_link_resp is kept, which is only the answers given to
        // the deliver_sm (10) and the unbind (11); a read that yields nothing also ends the loop
        // and fails.
        smsc_.Run([this, deliverBody](SmscConnection& connection) {
            AcceptBind(connection);
            connection.Send(MakePdu(kDeliverSm, 0, 10, deliverBody));
            connection.Send(MakePdu(kUnbind, 0, 11));
            connection.Send(MakePdu(kEnquireLink, 0, 12));
            std::vector<SmppPdu> answers;
            for (int reads = 0; reads < 3; ++reads) {
                const auto pdu = connection.ReadPdu();
                if (!pdu || pdu->commandId == kEnquireLinkResp) {
                    EXPECT_TRUE(pdu.has_value());
                    break;
                }
                answers.push_back(*pdu);
            }
            // The answers go through the promise so the test thread can check them after the
            // script thread has gathered them.
            answers_.set_value(answers);
            EXPECT_TRUE(connection.WaitClosed());
        });
    }
    int Port() const { return smsc_.Port(); }
    // Waits up to 20 seconds for the script to publish; a promise hands out its future once, so
    // Answers is called once per instance.
    std::vector<SmppPdu> Answers() {
        auto answers = answers_.get_future();
        EXPECT_EQ(answers.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return answers.get();
    }
    void Finish() { smsc_.Finish(); }

  private:
    // Declared before smsc_, so the promise is destroyed after smsc_.
    std::promise<std::vector<SmppPdu>> answers_;
    ScriptedSmsc smsc_;
};

TEST(SmppSession, DeliverSmIsAnsweredOnlyWhenAHandlerTakesIt) {
    {
        DeliveringSmsc smsc(DeliverBody("hello"));
        SmppRelay relay;
        ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
        ASSERT_EQ(BindAsTransmitter(relay), 0);
        // With no onMessageReceived handler, neither the deliver_sm nor the unbind gets a reply
        // before the probe's answer.
        EXPECT_TRUE(smsc.Answers().empty());
        relay.Disconnect();
        smsc.Finish();
    }
    DeliveringSmsc smsc(DeliverBody("hello"));
    SmppRelay relay;
    std::vector<DeliverSmContent> messages;
    relay.onMessageReceived = [&](SmppRelay&, const DeliverSmContent& message) {
        messages.push_back(message);
    };
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    ASSERT_EQ(BindAsTransmitter(relay), 0);
    const std::vector<SmppPdu> answers = smsc.Answers();
    relay.Disconnect();
    smsc.Finish();
    ASSERT_EQ(answers.size(), 1u);
    // deliver_sm_resp echoes sequence 10 with an empty message_id, a single zero byte; the unbind
    // (11) still gets no reply.
    EXPECT_EQ(answers[0].raw, MakePdu(kDeliverSmResp, 0, 10, Bytes{0}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].originator, "4915");
    EXPECT_EQ(messages[0].smText, u"hello");
    // SequenceNumber gives the deliver_sm's 10, not the later unbind's 11 or probe's 12.
    EXPECT_EQ(relay.SequenceNumber(), 10u);
}

TEST(SmppSession, StatusReportsGoToTheirOwnHandler) {
    // A status-report text: the checks below expect id 77, smStatus 3 for stat:EXPIRED,
    // failureReason 12 from err:012, and a destination equal to the deliver_sm's source address.
    DeliveringSmsc smsc(DeliverBody("id:77 stat:EXPIRED err:012"));
    SmppRelay relay;
    std::vector<DeliverSmContent> reports;
    relay.onStatusReportReceived = [&](SmppRelay&, const DeliverSmContent& report) {
        reports.push_back(report);
    };
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    ASSERT_EQ(BindAsTransmitter(relay), 0);
    const std::vector<SmppPdu> answers = smsc.Answers();
    relay.Disconnect();
    smsc.Finish();
    ASSERT_EQ(answers.size(), 1u);
    // Only onStatusReportReceived is set, yet the report is still answered with a deliver_sm_resp.
    EXPECT_EQ(answers[0].commandId, kDeliverSmResp);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].messageId, "77");
    EXPECT_EQ(reports[0].smStatus, 3);
    EXPECT_EQ(reports[0].failureReason, 12);
    EXPECT_EQ(reports[0].destination, "4915");
}

TEST(SmppSession, KeepAliveProbesAnIdleLinkAndGivesUpWithoutAnAnswer) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        const SmppPdu first = Expect(connection, kEnquireLink);
        // The status of the probe's answer does not matter.
        connection.Send(MakePdu(kEnquireLinkResp, 0x08, first.sequenceNumber));
        // The second probe is read and left unanswered, which makes the relay give the link up.
        Expect(connection, kEnquireLink);
        EXPECT_TRUE(connection.WaitClosed());
    });
    DisconnectLog log;
    {
        SmppRelay relay;
        log.Attach(relay);
        // A 100 ms keep-alive interval and a 300 ms response time-out keep the whole probe cycle
        // within a second.
        relay.SetKeepAliveInterval(100);
        relay.SetResponseTimeOut(300);
        ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
        ASSERT_EQ(BindAsTransmitter(relay), 0);
        EXPECT_EQ(log.WaitFor(1), std::vector<int>{-1});
        // A given-up link is reported with -1 and drops the relay to rsIdle; Unbind and Disconnect
        // on it then both give 0.
        EXPECT_EQ(relay.State(), RelayState::rsIdle);
        EXPECT_EQ(relay.Unbind(), 0);
        EXPECT_EQ(relay.Disconnect(), 0);
        smsc.Finish();

        // The given-up link is not reused: the next connect makes a new one.
        ScriptedSmsc next;
        next.Run([](SmscConnection& connection) {
            AcceptBind(connection);
            EXPECT_TRUE(connection.WaitClosed());
        });
        // Keep-alive is switched off so the second session is not probed before its Disconnect.
        relay.SetKeepAlive(false);
        ASSERT_EQ(relay.Connect("127.0.0.1", next.Port()), 0);
        EXPECT_EQ(BindAsTransmitter(relay), 0);
        relay.Disconnect();
        next.Finish();
    }
    // Two reports in all, across both sessions and the relay's destruction: -1 for the given-up
    // link, then one 0.
    EXPECT_EQ(log.Reasons(), (std::vector<int>{-1, 0}));
}

TEST(SmppSession, PeerClosingWhileBoundReleasesTheWaiterAndIsReportedOnce) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        Expect(connection, kSubmitSm);
        // Closes right after reading the submit, leaving it unanswered.
        connection.Close();
    });
    DisconnectLog log;
    {
        SmppRelay relay;
        log.Attach(relay);
        // A waiter that is not released would hold the test for a minute.
        relay.SetResponseTimeOut(60000);
        ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
        ASSERT_EQ(BindAsTransmitter(relay), 0);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Submit(relay), -1);
        // Finishing well under the 60 s time-out shows that the close released the waiting Submit,
        // not the clock.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        // A peer close is reported with reason 0, not -1, and the relay falls back to rsIdle.
        EXPECT_EQ(log.WaitFor(1), std::vector<int>{0});
        EXPECT_EQ(relay.State(), RelayState::rsIdle);
        EXPECT_EQ(relay.Unbind(), 0);
        relay.Disconnect();
        smsc.Finish();
    }
    // The later Unbind, Disconnect and destruction add no second report.
    EXPECT_EQ(log.Reasons(), std::vector<int>{0});
}

struct BadInput {
    // name labels the test instance; sent replaces the submit_sm_resp.
    const char* name;
    Bytes sent;
    // -1: any reason.
    int reason;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const BadInput& input, std::ostream* out) {
    *out << input.name;
}

class SmppSessionBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(SmppSessionBadInput, EndsTheRequestAndTheLink) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        Expect(connection, kSubmitSm);
        // Sends the bad bytes in place of the submit_sm_resp and then closes, so either parsing
        // them or the close must end the wait.
        connection.Send(GetParam().sent);
        connection.Close();
    });
    SmppRelay relay;
    DisconnectLog log;
    log.Attach(relay);
    relay.SetResponseTimeOut(60000);
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    ASSERT_EQ(BindAsTransmitter(relay), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Submit(relay), -1);
    // Well under the 60 s time-out, so the bad input ended the request rather than the clock.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    const std::vector<int> reasons = log.WaitFor(1);
    ASSERT_EQ(reasons.size(), 1u);
    // Cut-off inputs accept whatever reason the close produces; bad lengths and garbage must
    // report EPROTO.
    if (GetParam().reason >= 0) {
        EXPECT_EQ(reasons[0], GetParam().reason);
    }
    relay.Disconnect();
    smsc.Finish();
}

// Overwrites command_length, the first four bytes, big-endian: 9000 is 0x2328 and becomes 00 00 23
// 28.
Bytes WithLength(Bytes pdu, std::uint32_t length) {
    pdu[0] = static_cast<std::uint8_t>(length >> 24);
    pdu[1] = static_cast<std::uint8_t>(length >> 16);
    pdu[2] = static_cast<std::uint8_t>(length >> 8);
    pdu[3] = static_cast<std::uint8_t>(length);
    return pdu;
}

// Keeps the first count bytes; count must not exceed the PDU's size.
Bytes FirstBytes(const Bytes& pdu, std::size_t count) {
    return Bytes(pdu.begin(), pdu.begin() + static_cast<std::ptrdiff_t>(count));
}

INSTANTIATE_TEST_SUITE_P(
    Smsc, SmppSessionBadInput,
    ::testing::Values(
        BadInput{"LengthBelowTheHeader", WithLength(MakePdu(kSubmitSmResp, 0, 1), 8), EPROTO},
        BadInput{"LengthBeyondTheBuffer", WithLength(MakePdu(kSubmitSmResp, 0, 1), 9000), EPROTO},
        BadInput{"Garbage",
                 Bytes{'G', 'A', 'R', 'B', 'A', 'G', 'E', ' ', 'T', 'E', 'X', 'T', ' ', 'H', 'E',
                       'R', 'E', '!'},
                 EPROTO},
        BadInput{"ClosedInTheMiddleOfAPdu",
                 FirstBytes(MakePdu(kSubmitSmResp, 0, 1, Bytes(32, 'x')), 20), -1},
        BadInput{"ClosedInTheMiddleOfAHeader", Bytes{0, 0, 0, 0x30, 0x80}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmppSession, TruncatedRepliesStillCarryTheirStatus) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        const SmppPdu submit = Expect(connection, kSubmitSm);
        // A message_id without its terminator.
        connection.Send(MakePdu(kSubmitSmResp, 0, submit.sequenceNumber, Bytes{'a', 'b'}));
        const SmppPdu unbind = Expect(connection, kUnbind);
        connection.Send(MakePdu(kUnbindResp, 0, unbind.sequenceNumber));
        EXPECT_TRUE(connection.WaitClosed());
    });
    SmppRelay relay;
    ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
    ASSERT_EQ(BindAsTransmitter(relay), 0);
    std::string messageId;
    EXPECT_EQ(Submit(relay, &messageId), 0);
    // The unterminated message_id is taken up to the end of the body, and status 0 still makes
    // Submit succeed.
    EXPECT_EQ(messageId, "ab");
    EXPECT_EQ(relay.Unbind(), 0);
    relay.Disconnect();
    smsc.Finish();
}

TEST(SmppSession, DestroyingABoundSessionEndsItsThreadsAndItsLink) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        EXPECT_TRUE(connection.WaitClosed());
    });
    {
        SmppRelay relay;
        ASSERT_EQ(relay.Connect("127.0.0.1", smsc.Port()), 0);
        ASSERT_EQ(BindAsTransmitter(relay), 0);
    }
    smsc.Finish();
}

}  // namespace
}  // namespace trevalon
