/*
 * Runs SmsDeliveryJob, which connects to the configured SMSC, binds as transmitter, submits one
 * message and unbinds, and checks Succeeded, ResultText and ResultDetail. Most tests script the
 * SMSC with ScriptedSmsc and compare raw PDUs. The Peer tests use NodeSmsc, which reports what it
 * received as named events with string fields, and the last one runs the job through
 * AlarmDispatcher, the registered SMS factory and WorkItemPool on an EventLoop. A failure's detail
 * is a catalogue text for the step that failed, connection, binding or sending, followed by the
 * numeric code. A failed bind ends the job without an unbind, while a failed submit is still
 * followed by one.
 */
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alarms/alarm_dispatcher.h"
#include "engine/pool/work_item_pool.h"
#include "engine/smpp/sequence_counter.h"
#include "engine/smpp/sms_delivery.h"
#include "engine/smpp/sms_delivery_job.h"
#include "foundation/catalogue.h"
#include "foundation/event_loop.h"
#include "tests/engine/smpp/node_peer.h"
#include "tests/engine/smpp/scripted_smsc.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::Bytes;
using testing::CString;
using testing::MakePdu;
using testing::NodeSmsc;
using testing::operator+;
using testing::PeerEvent;
using testing::ScriptedSmsc;
using testing::SmppPdu;
using testing::SmscConnection;

constexpr std::uint32_t kBindTransmitter = 0x00000002;
constexpr std::uint32_t kBindTransmitterResp = 0x80000002;
constexpr std::uint32_t kSubmitSm = 0x00000004;
constexpr std::uint32_t kSubmitSmResp = 0x80000004;
constexpr std::uint32_t kUnbind = 0x00000006;
constexpr std::uint32_t kUnbindResp = 0x80000006;
constexpr std::uint32_t kGenericNack = 0x80000000;

// The detail of every successful job; a refused unbind leaves it unchanged.
constexpr const char* kSent = "[SMPP Alarm Sent Succeed]";

// The "SMS" method as configured, with a distinct number in every octet field so that no two
// can be mixed up on the wire.
AlarmMethodSettings SmsMethod(int port) {
    AlarmMethodSettings method;
    method.enable = true;
    method.ip = "127.0.0.1";
    method.port = port;
    method.authenticate = true;
    method.username = "trevalon";
    method.password = "secret";
    method.smpp.oa = "SYSLOG";
    // Version 34 travels as the octet 0x22.
    method.smpp.version = 34;
    method.smpp.systemType = "SYS";
    // ton/npi (2, 3) go into the bind; origTon/origNpi (6, 7) and destTon/destNpi (4, 5) go into
    // the submit, in that order on the wire.
    method.smpp.ton = 2;
    method.smpp.npi = 3;
    method.smpp.destTon = 4;
    method.smpp.destNpi = 5;
    method.smpp.origTon = 6;
    method.smpp.origNpi = 7;
    // Response time-out in milliseconds; tests with unanswered requests lower it to 300, and those
    // that must finish before it raise it to 30000.
    method.timeout = 2000;
    return method;
}

std::string Detail(std::string_view failure, int code) {
    // The catalogue prefix, the code in decimal, then the closing bracket: a code of 14 appends
    // 14].
    return std::string(failure) + std::to_string(code) + "]";
}

std::optional<SmppPdu> Expect(SmscConnection& connection, std::uint32_t commandId) {
    // An empty optional lets callers skip their answer when nothing arrived.
    auto pdu = connection.ReadPdu();
    EXPECT_TRUE(pdu.has_value()) << "no PDU where " << std::hex << commandId << " was expected";
    if (pdu) {
        EXPECT_EQ(pdu->commandId, commandId);
    }
    return pdu;
}

void AcceptBind(SmscConnection& connection) {
    if (const auto bind = Expect(connection, kBindTransmitter)) {
        connection.Send(MakePdu(kBindTransmitterResp, 0, bind->sequenceNumber, CString("SMSC")));
    }
}

// status lets a test refuse the unbind.
void AnswerUnbind(SmscConnection& connection, std::uint32_t status = 0) {
    if (const auto unbind = Expect(connection, kUnbind)) {
        connection.Send(MakePdu(kUnbindResp, status, unbind->sequenceNumber));
    }
}

// The client sends nothing more and closes its end.
void ExpectClosedWithoutMore(SmscConnection& connection) {
    // gtest streams the message only when the check fails, so more is dereferenced only when it
    // holds a PDU.
    const auto more = connection.ReadPdu();
    EXPECT_FALSE(more.has_value()) << "unexpected PDU " << std::hex << more->commandId;
    EXPECT_TRUE(connection.WaitClosed());
}

struct Outcome {
    bool succeeded;
    std::string text;
    std::string detail;
};

Outcome RunJob(const AlarmMethodSettings& method, const std::string& destination = "5551234",
               const std::string& message = "10.0.0.7 Kernel Alert disk full") {
    SmsDeliveryJob job(method, destination, message);
    // Execute returns only once the exchange is over, so the results can be read straight after
    // it.
    job.Execute();
    return {job.Succeeded(), job.ResultText(), job.ResultDetail()};
}

TEST(SmsDeliveryJob, SendsBindSubmitAndUnbindByteForByte) {
    // '{', '}' and the euro sign take the escape; é arrives once as UTF-8 and once as a lone
    // Latin-1 byte.
    const std::string message = "10.0.0.7 Kernel Alert {disk} $5 caf\xC3\xA9 \xE2\x82\xAC \xE9!";
    // 44 octets, one per character except where escaped: {, } and the euro sign become 0x1B plus a
    // second byte, $ becomes 0x02, and both forms of é become 0x05.
    const Bytes gsm =
        Bytes{'1', '0',  '.', '0', '.', '0', '.', '7',  ' ',  'K',  'e',  'r', 'n',  'e',  'l',
              ' ', 'A',  'l', 'e', 'r', 't', ' ', 0x1B, 0x28, 'd',  'i',  's', 'k',  0x1B, 0x29,
              ' ', 0x02, '5', ' ', 'c', 'a', 'f', 0x05, ' ',  0x1B, 0x65, ' ', 0x05, '!'};
    ScriptedSmsc smsc;
    smsc.Run([&](SmscConnection& connection) {
        const auto bind = Expect(connection, kBindTransmitter);
        ASSERT_TRUE(bind);
        // Credentials first, then system_type, version 0x22, ton 2 and npi 3, and SYSLOG as
        // address_range.
        EXPECT_EQ(bind->raw, MakePdu(kBindTransmitter, 0, 500,
                                     CString("trevalon") + CString("secret") + CString("SYS") +
                                         Bytes{0x22, 2, 3} + CString("SYSLOG")));
        connection.Send(MakePdu(kBindTransmitterResp, 0, 500, CString("SMSC")));
        const auto submit = Expect(connection, kSubmitSm);
        ASSERT_TRUE(submit);
        // After the addresses come esm_class, protocol_id and priority 0, empty schedule and
        // validity times, registered_delivery 1, replace 0, data_coding 0, default id 0, and
        // sm_length as one octet.
        EXPECT_EQ(submit->raw,
                  MakePdu(kSubmitSm, 0, 501,
                          CString("") + Bytes{6, 7} + CString("SYSLOG") + Bytes{4, 5} +
                              CString("5551234") + Bytes{0, 0, 0} + CString("") + CString("") +
                              Bytes{1, 0, 0, 0, static_cast<std::uint8_t>(gsm.size())} + gsm));
        connection.Send(MakePdu(kSubmitSmResp, 0, 501, CString("id-1")));
        const auto unbind = Expect(connection, kUnbind);
        ASSERT_TRUE(unbind);
        EXPECT_EQ(unbind->raw, MakePdu(kUnbind, 0, 502));
        connection.Send(MakePdu(kUnbindResp, 0, 502));
        EXPECT_TRUE(connection.WaitClosed());
    });
    // The job takes 500, 501 and 502 from the shared counter for the bind, the submit and the
    // unbind.
    SetSequenceCounter(500);
    const Outcome outcome = RunJob(SmsMethod(smsc.Port()), "5551234", message);
    smsc.Finish();
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "Sent");
    EXPECT_EQ(outcome.detail, kSent);
}

TEST(SmsDeliveryJob, WithoutAuthenticationTheBindCarriesNoCredentials) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        const auto bind = Expect(connection, kBindTransmitter);
        ASSERT_TRUE(bind);
        // With authentication off, system_id and password go as two empty C-strings, one zero byte
        // each.
        EXPECT_EQ(bind->raw, MakePdu(kBindTransmitter, 0, bind->sequenceNumber,
                                     Bytes{0x00, 0x00} + CString("SYS") + Bytes{0x22, 2, 3} +
                                         CString("SYSLOG")));
        connection.Send(MakePdu(kBindTransmitterResp, 0x0E, bind->sequenceNumber));
        // A refused bind is not followed by an unbind.
        ExpectClosedWithoutMore(connection);
    });
    AlarmMethodSettings method = SmsMethod(smsc.Port());
    method.authenticate = false;
    const Outcome outcome = RunJob(method);
    smsc.Finish();
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "Error");
    // A refused bind ends the job with the binding-failed text and the SMSC status, 14 for 0x0E.
    EXPECT_EQ(outcome.detail, Detail(catalogue::kSmppBindingFailed, 14));
}

TEST(SmsDeliveryJob, ResponseTimeOutFallsBackToFiveSeconds) {
    AlarmMethodSettings method = SmsMethod(1);
    // Port 1 is never contacted because only the constructor runs; a positive timeout is kept,
    // while zero and negative values give 5000.
    EXPECT_EQ(SmsDeliveryJob(method, "1", "x").ResponseTimeOut(), 2000);
    method.timeout = 0;
    EXPECT_EQ(SmsDeliveryJob(method, "1", "x").ResponseTimeOut(), 5000);
    method.timeout = -7;
    EXPECT_EQ(SmsDeliveryJob(method, "1", "x").ResponseTimeOut(), 5000);
}

TEST(SmsDeliveryJob, ConnectFailuresGiveTheSocketErrorInDecimal) {
    const testing::ClosedLoopbackPort closed;
    AlarmMethodSettings method = SmsMethod(closed.Port());
    const Outcome refused = RunJob(method);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.text, "Error");
    // The errno from connect, here ECONNREFUSED, is written in decimal after the connection-failed
    // text.
    EXPECT_EQ(refused.detail, Detail(catalogue::kSmppConnectionFailed, ECONNREFUSED));

    // A name beginning with a digit is never looked up; an empty host is not this machine.
    for (const char* host : {"1gateway", ""}) {
        method.ip = host;
        EXPECT_EQ(RunJob(method).detail, Detail(catalogue::kSmppConnectionFailed, EADDRNOTAVAIL))
            << "host '" << host << "'";
    }
}

// What the SMSC does after reading the bind, and the code the job then reports.
struct BindCase {
    const char* name;
    // answer gets the PDU just read; EverySubmitFailure reuses the type with the submit in that
    // place.
    std::function<void(SmscConnection&, const SmppPdu& bind)> answer;
    int code;
};

TEST(SmsDeliveryJob, EveryBindFailureEndsTheJobWithItsCode) {
    const std::vector<BindCase> cases = {
        {"refused",
         [](SmscConnection& c, const SmppPdu& bind) {
             c.Send(MakePdu(kBindTransmitterResp, 0x0E, bind.sequenceNumber));
         },
         14},
        {"generic_nack",
         [](SmscConnection& c, const SmppPdu& bind) {
             c.Send(MakePdu(kGenericNack, 0x03, bind.sequenceNumber));
         },
         -3},
        {"never answers", [](SmscConnection&, const SmppPdu&) {}, -1},
    };
    for (const BindCase& bindCase : cases) {
        SCOPED_TRACE(bindCase.name);
        ScriptedSmsc smsc;
        smsc.Run([&](SmscConnection& connection) {
            if (const auto bind = Expect(connection, kBindTransmitter)) {
                bindCase.answer(connection, *bind);
            }
            // Each failed bind must be followed by the client's close, with no unbind before it.
            ExpectClosedWithoutMore(connection);
        });
        AlarmMethodSettings method = SmsMethod(smsc.Port());
        // Short, so the unanswered case ends quickly.
        method.timeout = 300;
        const Outcome outcome = RunJob(method);
        smsc.Finish();
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.text, "Error");
        EXPECT_EQ(outcome.detail, Detail(catalogue::kSmppBindingFailed, bindCase.code));
    }
}

// Bytes that are no PDU, or a PDU cut off by the SMSC's close, end the job at once: the
// response time-out is long, and the job must finish well before it.
TEST(SmsDeliveryJob, GarbageOrACloseMidPduEndsTheJobBeforeTheTimeOut) {
    const std::vector<std::pair<const char*, Bytes>> answers = {
        {"text instead of a PDU",
         Bytes{'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '4', '0', '0', '\r', '\n', '\r', '\n'}},
        {"command_length below 16", Bytes{0, 0, 0, 8, 0x80, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"command_length above the buffer",
         Bytes{0, 0, 0x20, 0x01, 0x80, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"closed mid-PDU", Bytes{0, 0, 0, 22, 0x80, 0, 0, 2, 0, 0}},
    };
    constexpr int kTimeOut = 30000;
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        ScriptedSmsc smsc;
        smsc.Run([&answer](SmscConnection& connection) {
            if (Expect(connection, kBindTransmitter)) {
                connection.Send(answer);
            }
            // Closing after the answer means the job must end either on the bad bytes or on the
            // close, never by waiting out the time-out.
            connection.Close();
        });
        AlarmMethodSettings method = SmsMethod(smsc.Port());
        method.timeout = kTimeOut;
        const auto started = std::chrono::steady_clock::now();
        const Outcome outcome = RunJob(method);
        const auto took = std::chrono::steady_clock::now() - started;
        smsc.Finish();
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.text, "Error");
        // All four end in the binding failure with -1, the same code as a time-out.
        EXPECT_EQ(outcome.detail, Detail(catalogue::kSmppBindingFailed, -1));
        EXPECT_LT(took, std::chrono::milliseconds(kTimeOut));
    }
}

TEST(SmsDeliveryJob, EverySubmitFailureStillUnbinds) {
    const std::vector<BindCase> cases = {
        {"refused",
         [](SmscConnection& c, const SmppPdu& submit) {
             c.Send(MakePdu(kSubmitSmResp, 0x45, submit.sequenceNumber));
         },
         69},
        {"generic_nack",
         [](SmscConnection& c, const SmppPdu& submit) {
             c.Send(MakePdu(kGenericNack, 0x03, submit.sequenceNumber));
         },
         -3},
        {"never answers", [](SmscConnection&, const SmppPdu&) {}, -1},
    };
    for (const BindCase& submitCase : cases) {
        SCOPED_TRACE(submitCase.name);
        ScriptedSmsc smsc;
        smsc.Run([&](SmscConnection& connection) {
            AcceptBind(connection);
            if (const auto submit = Expect(connection, kSubmitSm)) {
                submitCase.answer(connection, *submit);
            }
            // The unbind is answered in every case, so the script also checks that the job still
            // sends it after a failed submit.
            AnswerUnbind(connection);
            EXPECT_TRUE(connection.WaitClosed());
        });
        AlarmMethodSettings method = SmsMethod(smsc.Port());
        method.timeout = 300;
        const Outcome outcome = RunJob(method);
        smsc.Finish();
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.text, "Error");
        // Codes: 69 from status 0x45, -3 for the nack, -1 for no reply.
        EXPECT_EQ(outcome.detail, Detail(catalogue::kSmppSendingFailed, submitCase.code));
    }
}

TEST(SmsDeliveryJob, SmscClosingWhileBoundFailsTheSubmit) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        Expect(connection, kSubmitSm);
        connection.Close();
    });
    AlarmMethodSettings method = SmsMethod(smsc.Port());
    method.timeout = 30000;
    const Outcome outcome = RunJob(method);
    smsc.Finish();
    // The close after the submit gives -1 under the sending-failed text.
    EXPECT_EQ(outcome.detail, Detail(catalogue::kSmppSendingFailed, -1));
}

TEST(SmsDeliveryJob, RefusedUnbindLeavesTheMessageSent) {
    ScriptedSmsc smsc;
    smsc.Run([](SmscConnection& connection) {
        AcceptBind(connection);
        if (const auto submit = Expect(connection, kSubmitSm)) {
            connection.Send(MakePdu(kSubmitSmResp, 0, submit->sequenceNumber, CString("id-9")));
        }
        // The unbind is refused with status 8, yet the job still counts as sent because the submit
        // succeeded.
        AnswerUnbind(connection, 0x08);
        EXPECT_TRUE(connection.WaitClosed());
    });
    const Outcome outcome = RunJob(SmsMethod(smsc.Port()));
    smsc.Finish();
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.detail, kSent);
}

// Against the npm smpp package as the SMSC.
TEST(SmsDeliveryJobPeer, WrongPasswordGivesTheBindingErrorWithItsCode) {
    // The peer accepts only this system_id and password.
    NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());
    AlarmMethodSettings method = SmsMethod(smsc.Port());
    method.password = "wrong";
    const Outcome outcome = RunJob(method);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "Error");
    // The full detail: the binding-failed text and the peer's status, 14.
    EXPECT_EQ(outcome.detail,
              "[ERR00802 : SMPP Binding Failed, please make sure username, password, "
              "TON/NPI/System Type/Version/OA are correct. : 14]");

    // Next yields the peer's events in order; after a refusal the next event is the close, with no
    // unbind between them.
    PeerEvent refused = smsc.Next();
    EXPECT_EQ(refused.Name, "BIND_REFUSED");
    EXPECT_EQ(refused.Fields["system_id"], "trevalon");
    EXPECT_EQ(refused.Fields["password"], "wrong");
    EXPECT_EQ(smsc.Next().Name, "CLOSED");
}

TEST(SmsDeliveryJobPeer, SuccessfulJobSubmitsTheExpectedFieldsAndUnbinds) {
    NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());
    // Seeded so the bind, submit and unbind carry 40, 41 and 42.
    SetSequenceCounter(40);
    const Outcome outcome =
        RunJob(SmsMethod(smsc.Port()), "5551234", "10.0.0.7 Kernel Alert [disk] caf\xC3\xA9");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "Sent");
    EXPECT_EQ(outcome.detail, kSent);

    const PeerEvent bind = smsc.Next();
    ASSERT_EQ(bind.Name, "BIND");
    // Fields as the peer decoded them, each as a string.
    EXPECT_EQ(bind.Fields, (std::map<std::string, std::string>{{"command_id", "2"},
                                                               {"sequence_number", "40"},
                                                               {"system_id", "trevalon"},
                                                               {"password", "secret"},
                                                               {"system_type", "SYS"},
                                                               {"interface_version", "34"},
                                                               {"addr_ton", "2"},
                                                               {"addr_npi", "3"},
                                                               {"address_range", "SYSLOG"}}));
    const PeerEvent submit = smsc.Next();
    ASSERT_EQ(submit.Name, "SUBMIT");
    // The peer reports the message as the same UTF-8 text the job was given, brackets and é
    // included, with data_coding 0 and registered_delivery 1.
    EXPECT_EQ(submit.Fields, (std::map<std::string, std::string>{
                                 {"sequence_number", "41"},
                                 {"service_type", ""},
                                 {"source_addr_ton", "6"},
                                 {"source_addr_npi", "7"},
                                 {"source_addr", "SYSLOG"},
                                 {"dest_addr_ton", "4"},
                                 {"dest_addr_npi", "5"},
                                 {"destination_addr", "5551234"},
                                 {"esm_class", "0"},
                                 {"protocol_id", "0"},
                                 {"priority_flag", "0"},
                                 {"schedule_delivery_time", ""},
                                 {"validity_period", ""},
                                 {"registered_delivery", "1"},
                                 {"replace_if_present_flag", "0"},
                                 {"data_coding", "0"},
                                 {"sm_default_msg_id", "0"},
                                 {"message", "10.0.0.7 Kernel Alert [disk] caf\xC3\xA9"}}));
    PeerEvent unbind = smsc.Next();
    EXPECT_EQ(unbind.Name, "UNBIND");
    EXPECT_EQ(unbind.Fields["sequence_number"], "42");
    EXPECT_EQ(smsc.Next().Name, "CLOSED");
}

// Through the dispatcher, the engine's "SMS" factory and the real pool: two jobs are two
// connections and two binds; only the failed one is logged, with the line of its method.
TEST(SmsDeliveryJobPeer, DispatchedJobsRunOnThePoolAndTheFailureIsLogged) {
    testing::TempInstallation installation;
    // The fixed clock sets the day in the log file's name read below.
    testing::FixedClock clock(LocalTime{2025, 6, 7, 8, 9, 10, 6});
    NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());

    auto wrongPassword = std::make_shared<ConfigurationSnapshot>();
    wrongPassword->Method(AlarmMethodKind::kSms) = SmsMethod(smsc.Port());
    wrongPassword->Method(AlarmMethodKind::kSms).password = "wrong";
    auto rightPassword = std::make_shared<ConfigurationSnapshot>();
    rightPassword->Method(AlarmMethodKind::kSms) = SmsMethod(smsc.Port());
    // The dispatcher's getter captures this variable by reference, and the test expects each
    // DispatchAlarm to use the snapshot assigned just before it: the wrong password for the first
    // job, the right one for the second.
    std::shared_ptr<const ConfigurationSnapshot> configuration = wrongPassword;

    DeliveryFactories factories;
    RegisterSmsDelivery(factories);
    EventLoop loop;
    WorkItemPool pool(loop);
    AlarmDispatcher dispatcher(loop, pool, factories, [&configuration] { return configuration; });
    dispatcher.InstallHandlers();
    int done = 0;
    // Each finished item must be an SmsDeliveryJob and is handed on to the dispatcher; the second
    // one stops the loop.
    pool.SetOnWorkItemDone([&](WorkItemPool& from, WorkItem& item) {
        EXPECT_NE(dynamic_cast<const SmsDeliveryJob*>(&item), nullptr);
        dispatcher.OnWorkItemDone(from, item);
        if (++done == 2) {
            loop.Stop();
        }
    });

    AlarmJob job;
    job.method = AlarmMethodKind::kSms;
    job.text = "10.1.2.3 Kernel Alert x";
    job.recipient = "5550001";
    dispatcher.DispatchAlarm(job);
    configuration = rightPassword;
    job.recipient = "5550002";
    dispatcher.DispatchAlarm(job);
    // A one-minute watchdog stops the loop if the jobs never finish, which leaves done short of 2.
    const TimerId watchdog =
        loop.StartTimer(std::chrono::minutes(1), TimerMode::kOneShot, [&] { loop.Stop(); });
    loop.Run();
    loop.StopTimer(watchdog);
    EXPECT_EQ(done, 2);

    std::multiset<std::string> events;
    std::string submittedTo;
    // Collects events until both connections have closed, with an event that has no name ending it
    // early; a multiset is used because the two connections' events may interleave.
    for (int closed = 0; closed < 2;) {
        PeerEvent event = smsc.Next();
        if (event.Name.empty()) {
            break;
        }
        events.insert(event.Name);
        closed += event.Name == "CLOSED" ? 1 : 0;
        if (event.Name == "SUBMIT") {
            submittedTo = event.Fields["destination_addr"];
        }
    }
    // One refused bind, and one full bind, submit and unbind, with each connection closing once.
    EXPECT_EQ(events, (std::multiset<std::string>{"BIND_REFUSED", "BIND", "SUBMIT", "UNBIND",
                                                  "CLOSED", "CLOSED"}));
    // Only the job with the right password submitted, and it went to the second recipient.
    EXPECT_EQ(submittedTo, "5550002");

    const std::string log =
        testing::ReadWholeFile(installation.LogFolder() + "system_2025-06-07.log");
    const std::string line =
        " Alarming Message - SMS : error [ERR00802 : SMPP Binding Failed, please make sure "
        "username, password, TON/NPI/System Type/Version/OA are correct. : 14] \r\n";
    const auto found = log.find(line);
    EXPECT_NE(found, std::string::npos) << log;
    EXPECT_EQ(log.find("Alarming Message - SMS", found + line.size()), std::string::npos) << log;
    // The line must be present, no SMS entry may follow it, and the first SMS entry must start one
    // character into it after its leading space, so the failed job is the only one logged.
    EXPECT_EQ(log.find("Alarming Message - SMS"), found + 1) << log;
}

}  // namespace
}  // namespace trevalon
