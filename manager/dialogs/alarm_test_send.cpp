/*
 * Runs one test delivery of an alarm message by the method the order names, and reports progress
 * and outcome through the report's status and response callbacks. RunAlarmTest builds a Reporter,
 * which puts the method's test name in front of each line, then hands off to one sender per
 * method: SMTP, SMPP relay, HTTP, syslog datagram, SNMP trap or SNPP. The SMTP, SMPP, HTTP and
 * SNPP senders take the stop token, either in their client or through a stop callback, so a
 * stopped test breaks off; SysLog and SNMP ignore it. Each sender catches and reports its own
 * std::exception, and RunAlarmTest catches whatever still escapes. TestHost and TestUrl shape the
 * configured address before it is used.
 */
#include "manager/dialogs/alarm_test_send.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "engine/configuration/configuration_loaders.h"
#include "engine/http_sms/http_exchange.h"
#include "engine/http_sms/http_sms_request.h"
#include "engine/smpp/smsc_relay_smpp.h"
#include "engine/smpp/thread_sms.h"
#include "engine/smtp/smtp_client.h"
#include "engine/smtp/smtp_message.h"
#include "engine/snmp/thread_snmp.h"
#include "engine/snpp/snpp_client.h"
#include "engine/syslog_forward/syslog_forward_datagram.h"
#include "engine/syslog_forward/thread_syslog.h"
#include "foundation/clock.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

using std::chrono::milliseconds;

constexpr int kDefaultTimeout = 5000;
constexpr std::string_view kHttpScheme = "http://";

// A time-out of 0 or less would wait for ever; the deliveries read it as 5000 ms too.
milliseconds Timeout(int configured) {
    // For example, 0 or -1 gives 5000 ms, and 2500 stays 2500 ms.
    return milliseconds(configured > 0 ? configured : kDefaultTimeout);
}

bool StartsWithHttpScheme(const std::string& text) {
    if (text.size() < kHttpScheme.size()) {
        return false;
    }
    for (std::size_t at = 0; at < kHttpScheme.size(); ++at) {
        if (std::tolower(static_cast<unsigned char>(text[at])) != kHttpScheme[at]) {
            return false;
        }
    }
    return true;
}

// Shows what a test shows: the sending text, its outcome, and the failures in their format.
class Reporter {
  public:
    // Holds a reference to the report, so it must not outlive it. The method's name is worked out
    // once, here.
    Reporter(AlarmMethod method, const AlarmTestReport& report)
        : name_(AlarmTestName(method)), report_(report) {}

    void Say(const std::string& text) const { report_.status(text); }
    void Sending() const { Say(name_ + " Message is sending out..."); }
    void Sent() const { Say(name_ + " Message has been sent already."); }
    void Failed(const std::string& message) const { Say(name_ + " Error : " + message); }
    // Uses its own prefix instead of the method name, for example "SMTP Authentication Error :
    // <message>".
    void FailedAs(const std::string& name, const std::string& message) const {
        Say(name + " Error : " + message);
    }
    void Response(const std::string& body) const { report_.response(body); }

  private:
    std::string name_;
    const AlarmTestReport& report_;
};

// "Sending" is reported only after Connect succeeds. A connect failure is reported under the
// method name, and Quit still runs. The client gets the read time-out, and Connect gets the
// connect time-out.
void TestSmtp(const AlarmTestOrder& order, const std::stop_token& stop, const Reporter& reporter) {
    const AlarmMethodSettings& settings = order.settings;
    SmtpClient client(Timeout(settings.read_timeout), stop);
    try {
        client.Connect(TestHost(settings.ip), settings.port, Timeout(settings.timeout),
                       order.localName.empty() ? "localhost" : order.localName);
    } catch (const std::exception& error) {
        reporter.Failed(error.what());
        client.Quit();
        return;
    }
    reporter.Sending();
    try {
        // LOGIN authentication runs only when it is enabled. Every later failure, including
        // address parsing and sending, is reported under the "SMTP Authentication" prefix.
        if (settings.authenticate) {
            client.AuthenticateLogin(settings.username, settings.password);
        }
        MailMessage message;
        message.from = ParseMailAddress(settings.smtp_from_address);
        message.replyTo = message.from;
        message.to = ParseMailAddressList(order.recipient);
        message.subject = "Testing Alarm Message";
        message.body = order.message;
        // The envelope sender and recipients are the same as the header's. The message is rendered
        // with the engine clock's current time.
        client.Send(message.from, message.to,
                    RenderMailMessage(message, settings.smtp_mail_agent, EngineClock().Now()));
        reporter.Sent();
    } catch (const std::exception& error) {
        reporter.FailedAs("SMTP Authentication", error.what());
    }
    // Reached on both success and failure once the connection was attempted, so the session is
    // always closed.
    client.Quit();
}

// Each relay step returns a result code. Any code other than kSuccess is reported with its number
// and ends the sequence; for example, a failed bind shows "Binding Failed : <code>" and nothing is
// submitted. Unbinding and disconnecting are left to TestSms.
void SubmitSms(const AlarmTestOrder& order, TtcSMSCRelaySMPP& relay, const Reporter& reporter) {
    const AlarmMethodSettings& settings = order.settings;
    // The same time-out, defaulted to 5000 ms when not positive, is used both for the connection
    // and for each response.
    const std::int32_t timeout = static_cast<std::int32_t>(Timeout(settings.timeout).count());
    relay.SetResponseTimeOut(timeout);
    relay.SetConnectTimeOut(timeout);
    const std::string host = TestHost(settings.ip);
    // An empty host would resolve to 0.0.0.0, which Linux connects to this machine.
    const std::int32_t connected =
        host.empty() ? EADDRNOTAVAIL : relay.Connect(host, settings.port);
    if (connected != relay_result::kSuccess) {
        reporter.Say("Connection Failed : " + std::to_string(connected));
        return;
    }
    reporter.Say("Connected");
    // The cast keeps only the low 8 bits of each setting, so 257 becomes 1.
    const auto octet = [](int value) { return static_cast<std::uint8_t>(value); };
    // Binds as a transmitter only; the originator address is passed both here and at submission.
    const std::int32_t bound = relay.Bind(
        settings.username, settings.password, octet(settings.sms_ton), octet(settings.sms_npi),
        settings.sms_system_type, bdTransmitter, octet(settings.sms_version), settings.sms_oa);
    if (bound != relay_result::kSuccess) {
        reporter.Say("Binding Failed : " + std::to_string(bound));
        return;
    }
    reporter.Sending();
    std::string messageId;
    // The message is converted from UTF-8 and sent as 7-bit text with registered delivery
    // requested.
    const std::int32_t submitted = relay.SubmitMessage(
        order.recipient, octet(settings.sms_dest_ton), octet(settings.sms_dest_npi),
        settings.sms_oa, octet(settings.sms_orig_ton), octet(settings.sms_orig_npi),
        SmsTextFromUtf8(order.message), TtcEncodingType::et7BitText, "", soRegisteredDelivery,
        messageId);
    if (submitted != relay_result::kSuccess) {
        reporter.Say("Sending Failed : " + std::to_string(submitted));
        return;
    }
    reporter.Sent();
}

// The relay is held by pointer so the stop callback can be registered only once the relay exists.
// The callback cancels the relay when a stop is requested.
void TestSms(const AlarmTestOrder& order, const std::stop_token& stop, const Reporter& reporter) {
    std::unique_ptr<TtcSMSCRelaySMPP> relay;
    const auto cancelRelay = [&relay] { relay->Cancel(); };
    // Declared after the relay: unregistered before it goes.
    std::optional<std::stop_callback<decltype(cancelRelay)>> cancel;
    try {
        relay = std::make_unique<TtcSMSCRelaySMPP>();
        // If a stop was already requested, std::stop_callback runs cancelRelay immediately during
        // emplace, which is why the relay is created first.
        cancel.emplace(stop, cancelRelay);
        SubmitSms(order, *relay, reporter);
    } catch (const std::exception& error) {
        reporter.Failed(error.what());
    }
    // Unbind and Disconnect run whatever SubmitSms returned, even after a failed connection. They
    // only run if the relay was created. Their own try block lets their failure be reported next
    // to an earlier one.
    try {
        if (relay) {
            relay->Unbind();
            relay->Disconnect();
        }
    } catch (const std::exception& error) {
        reporter.Failed(error.what());
    }
}

void TestHttp(const AlarmTestOrder& order, const std::stop_token& stop, const Reporter& reporter) {
    // Works on a copy, so the test's changes to the address and credentials never reach the order.
    AlarmMethodSettings settings = order.settings;
    settings.ip = TestUrl(settings.ip, order.portText);
    // With authentication off, the request carries no user name or password.
    if (!settings.authenticate) {
        settings.username.clear();
        settings.password.clear();
    }
    // Only an exact "Get" gets the recipient and message trimmed of blanks; any other method sends
    // them as typed.
    const bool get = settings.url_method == "Get";
    HttpSmsRequest request = BuildHttpSmsRequest(
        settings, order.extraFields, get ? TrimBlanks(order.recipient) : order.recipient,
        get ? TrimBlanks(order.message) : order.message);
    request.readTimeoutMs = static_cast<int>(Timeout(settings.read_timeout).count());
    reporter.Sending();
    const HttpExchangeResult result = ExchangeHttpSms(request, 0, stop);
    // A positive status means a response arrived, and its body is shown even when the status is an
    // error.
    if (result.status > 0) {
        reporter.Response(result.body);
    }
    // A transport failure takes precedence. After that, any status outside 200–299, such as 404,
    // reports the status line, and only a 2xx status counts as sent.
    if (result.failure != HttpExchangeFailure::None) {
        reporter.Failed(result.message);
    } else if (result.status < 200 || result.status > 299) {
        reporter.Failed(result.statusLine);
    } else {
        reporter.Sent();
    }
}

void TestSysLog(const AlarmTestOrder& order, const Reporter& reporter) {
    reporter.Sending();
    try {
        const std::string datagram =
            SyslogForwardDatagram(order.facility, order.severity, ToLocalTime(EngineClock().Now()),
                                  order.localIp, SyslogForwardText(order.message));
        SendSyslogDatagram(TestHost(order.settings.ip), order.settings.port, datagram);
        reporter.Sent();
    } catch (const std::exception& error) {
        reporter.Failed(error.what());
    }
}

// Version 3 sends the user name and password and leaves community and enterprise blank; any other
// version, such as 2, does the opposite. The trap goes through the agent passed in, not the
// engine's.
void TestSnmp(const AlarmTestOrder& order, SnmpTrapAgent& agent, const Reporter& reporter) {
    const AlarmMethodSettings& settings = order.settings;
    const bool secure = order.snmpVersion == 3;
    reporter.Sending();
    try {
        SendTrapOrder(
            agent,
            TrapOrder{TestHost(settings.ip), settings.port, settings.snmp_trap_port, order.trapOid,
                      settings.snmp_local_engine_id, settings.snmp_localhost, order.snmpVersion,
                      secure ? order.snmpUser : "", secure ? order.snmpPassword : "",
                      secure ? "" : order.community, secure ? "" : order.enterprise});
        reporter.Sent();
    } catch (const std::exception& error) {
        reporter.Failed(error.what());
    }
}

void TestSnpp(const AlarmTestOrder& order, const std::stop_token& stop, const Reporter& reporter) {
    const AlarmMethodSettings& settings = order.settings;
    SnppClient client(Timeout(settings.read_timeout), stop);
    reporter.Sending();
    try {
        client.Connect(TestHost(settings.ip), settings.port, Timeout(settings.timeout));
        // If Connect returns without a connection, "Connection Failed" is reported and no page is
        // sent. Disconnect runs in every case.
        if (client.Connected()) {
            reporter.Say("Connected");
            client.SendPage(order.recipient, order.message);
            reporter.Sent();
        } else {
            reporter.Say("Connection Failed");
        }
    } catch (const std::exception& error) {
        reporter.Failed(error.what());
    }
    client.Disconnect();
}

}  // namespace

std::string AlarmTestName(AlarmMethod method) {
    switch (method) {
        case AlarmMethod::Email:
            return "SMTP";
        case AlarmMethod::Sms:
            return "SMS";
        case AlarmMethod::SmsByHttp:
            return "HTTP-SMS";
        case AlarmMethod::SysLog:
            return "SysLog";
        case AlarmMethod::Snmp:
            return "SNMP";
        case AlarmMethod::Snpp:
            return "SNPP Pager";
    }
    // Reached only for a value outside the six listed methods.
    return {};
}

std::string TestHost(const std::string& host) {
    return StartsWithHttpScheme(host) ? host.substr(kHttpScheme.size()) : host;
}

std::string TestUrl(const std::string& url, const std::string& portText) {
    std::string full = UrlWithScheme(url);
    if (portText.empty() || full.empty()) {
        return full;
    }
    const std::size_t start = full.find("://") + 3;
    // The authority runs from just after "://" to the first '/', '?' or '#', or to the end of the
    // URL.
    const std::size_t end = std::min(full.find_first_of("/?#", start), full.size());
    const std::string_view authority = std::string_view(full).substr(start, end - start);
    // User information is skipped by starting after the last '@'. For a bracketed IPv6 host, the
    // colon search starts at ']'. In "user@[::1]" that is position 9, so the colons inside the
    // brackets are not taken for a port.
    const std::size_t hostStart =
        authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1;
    const std::size_t afterBracket = authority.find(']', hostStart) == std::string_view::npos
                                         ? hostStart
                                         : authority.find(']', hostStart);
    if (authority.find(':', afterBracket) != std::string_view::npos) {
        return full;
    }
    return full.insert(end, ":" + portText);
}

// Catches std::exception that a sender let escape and reports it under the method name. Of all the
// senders, only TestSnmp uses the agent.
void RunAlarmTest(const AlarmTestOrder& order, SnmpTrapAgent& agent, const AlarmTestReport& report,
                  const std::stop_token& stop) {
    const Reporter reporter(order.method, report);
    try {
        switch (order.method) {
            case AlarmMethod::Email:
                TestSmtp(order, stop, reporter);
                break;
            case AlarmMethod::Sms:
                TestSms(order, stop, reporter);
                break;
            case AlarmMethod::SmsByHttp:
                TestHttp(order, stop, reporter);
                break;
            case AlarmMethod::SysLog:
                TestSysLog(order, reporter);
                break;
            case AlarmMethod::Snmp:
                TestSnmp(order, agent, reporter);
                break;
            case AlarmMethod::Snpp:
                TestSnpp(order, stop, reporter);
                break;
        }
    } catch (const std::exception& error) {
        reporter.Failed(error.what());
    }
}

}  // namespace trevalon
