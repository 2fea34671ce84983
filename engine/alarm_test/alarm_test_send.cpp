#include "engine/alarm_test/alarm_test_send.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <memory>
#include <utility>

#include "engine/http_sms/http_sms_delivery_job.h"
#include "engine/pool/delivery_progress.h"
#include "engine/smpp/sms_delivery_job.h"
#include "engine/smtp/smtp_delivery_job.h"
#include "engine/snmp/snmp_delivery_job.h"
#include "engine/snpp/snpp_delivery_job.h"
#include "engine/syslog_forward/syslog_forward_datagram.h"
#include "engine/syslog_forward/syslog_forward_delivery_job.h"
#include "engine/webhook/webhook_delivery_job.h"
#include "foundation/clock.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

constexpr std::string_view kHttpScheme = "http://";

bool StartsWithHttpScheme(const std::string& text) {
    // A shorter text cannot hold the scheme; this check also keeps the loop's indexing inside the
    // text.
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

std::string SendingText(const std::string& name) {
    return name + " Message is sending out...";
}

// SMS names its connect, bind and send stages; its other stages fall through to the generic form.
// An e-mail failure at login or send with message "535" reads "SMTP Authentication Error : 535".
std::string FailureText(AlarmMethodKind method, const std::string& name, DeliveryStage stage,
                        const std::string& message) {
    if (method == AlarmMethodKind::kSms) {
        switch (stage) {
            case DeliveryStage::kConnect:
                return "Connection Failed : " + message;
            case DeliveryStage::kBind:
                return "Binding Failed : " + message;
            case DeliveryStage::kSend:
                return "Sending Failed : " + message;
            default:
                break;
        }
    }
    // An SNPP peer that never connected gets the bare text, without the message.
    if (method == AlarmMethodKind::kSnpp && stage == DeliveryStage::kNotConnected) {
        return "Connection Failed";
    }
    // Once connected, a refused login and a refused message read alike.
    if (method == AlarmMethodKind::kEmail &&
        (stage == DeliveryStage::kLogin || stage == DeliveryStage::kSend)) {
        return "SMTP Authentication Error : " + message;
    }
    // The generic form, e.g. "Webhook Error : timeout".
    return name + " Error : " + message;
}

// The texts of one method's test at the steps of its delivery.
DeliveryProgress TestProgress(AlarmMethodKind method, const AlarmTestReport& report,
                              std::stop_token stop) {
    const std::string name = AlarmTestName(method);
    DeliveryProgress progress;
    progress.stop = std::move(stop);
    progress.response = report.response;
    // The lambdas capture copies of the method, the name and the status function, so the progress
    // no longer refers to `report`. Steps outside the three cases show nothing. SMS shows
    // "Connected" first and its sending text only at kBound.
    progress.step = [method, name, say = report.status](DeliveryStep step) {
        switch (step) {
            case DeliveryStep::kConnected:
                say(method == AlarmMethodKind::kEmail ? SendingText(name) : "Connected");
                return;
            case DeliveryStep::kBound:
                say(SendingText(name));
                return;
            case DeliveryStep::kSent:
                say(name + " Message has been sent already.");
                return;
        }
    };
    progress.failed = [method, name, say = report.status](DeliveryStage stage,
                                                          const std::string& message) {
        say(FailureText(method, name, stage, message));
    };
    return progress;
}

// The page's settings with the host as the deliveries take it.
AlarmMethodSettings TestSettings(const AlarmTestOrder& order) {
    // Works on a copy, so the order keeps the host as typed.
    AlarmMethodSettings settings = order.settings;
    settings.ip = TestHost(settings.ip);
    return settings;
}

std::unique_ptr<SmtpDeliveryJob> SmtpTest(const AlarmTestOrder& order) {
    auto item = std::make_unique<SmtpDeliveryJob>(TestSettings(order), order.recipient,
                                                  order.message, order.localName);
    item->SetSubject("Testing Alarm Message");
    return item;
}

std::unique_ptr<SmsDeliveryJob> SmsTest(const AlarmTestOrder& order) {
    AlarmMethodSettings settings = TestSettings(order);
    // The test binds with the user name and password as typed, "Authentication" or not.
    settings.authenticate = true;
    return std::make_unique<SmsDeliveryJob>(settings, order.recipient, order.message);
}

// Unlike the other tests, this one keeps the scheme and completes the URL instead. With
// authentication off, the credentials are cleared so that none are sent. Only the exact method
// text "Get" has the recipient and message trimmed of blanks.
std::unique_ptr<HttpSmsDeliveryJob> HttpTest(const AlarmTestOrder& order) {
    AlarmMethodSettings settings = order.settings;
    settings.ip = TestUrl(settings.ip, order.portText);
    if (!settings.authenticate) {
        settings.username.clear();
        settings.password.clear();
    }
    const bool get = settings.urlMethod == "Get";
    return MakeHttpSmsDeliveryJob(settings, order.extraFields,
                                  get ? TrimBlanks(order.recipient) : order.recipient,
                                  get ? TrimBlanks(order.message) : order.message);
}

std::unique_ptr<SyslogForwardDeliveryJob> SysLogTest(const AlarmTestOrder& order) {
    // Takes the host and port straight from the order's settings rather than through TestSettings.
    return std::make_unique<SyslogForwardDeliveryJob>(
        TestHost(order.settings.ip), order.settings.port, order.facility, order.severity,
        SyslogForwardText(order.message), order.localIp);
}

std::unique_ptr<SnmpDeliveryJob> SnmpTest(const AlarmTestOrder& order, SnmpTrapAgent& agent) {
    const AlarmMethodSettings& settings = order.settings;
    // Version 3 sends the user and password with empty community and enterprise; versions 1 and 2
    // send the reverse.
    const bool secure = order.snmpVersion == 3;
    return std::make_unique<SnmpDeliveryJob>(
        agent, TestHost(settings.ip), settings.port, settings.snmpAgent.trapPort, order.trapOid,
        settings.snmpAgent.localEngineId, settings.snmpAgent.localhost, order.snmpVersion,
        secure ? order.snmpUser : "", secure ? order.snmpPassword : "",
        secure ? "" : order.community, secure ? "" : order.enterprise, settings.retry);
}

std::unique_ptr<SnppDeliveryJob> SnppTest(const AlarmTestOrder& order) {
    return std::make_unique<SnppDeliveryJob>(TestSettings(order), order.recipient, order.message);
}

// The test alarm as a received message from this machine would raise it, its text as typed.
std::unique_ptr<WebhookDeliveryJob> WebhookTest(const AlarmTestOrder& order) {
    // The time comes from the engine clock in local time. With source S, facility F, severity V
    // and message M, the text reads "S F V M".
    WebhookFields fields;
    fields.time = FormatDateTime(ToLocalTime(EngineClock().Now()));
    fields.source = order.localIp;
    FacilityToName(order.facility, fields.facility);
    SeverityToName(order.severity, fields.severity);
    fields.message = order.message;
    fields.rule = "Test";
    fields.text =
        fields.source + " " + fields.facility + " " + fields.severity + " " + order.message;
    return MakeWebhookDeliveryJob(order.settings, fields);
}

template <typename Item>
void Run(std::unique_ptr<Item> item, const DeliveryProgress& progress) {
    item->SetProgress(&progress);
    item->Execute();
}

}  // namespace

std::string AlarmTestName(AlarmMethodKind method) {
    // In the methods' order.
    static constexpr std::array<std::string_view, kAlarmMethodCount> kNames = {
        "SMTP", "SMS", "HTTP-SMS", "SysLog", "SNMP", "SNPP Pager", "Webhook"};
    return std::string(kNames[static_cast<std::size_t>(method)]);
}

std::string TestHost(const std::string& host) {
    return StartsWithHttpScheme(host) ? host.substr(kHttpScheme.size()) : host;
}

std::string TestUrl(const std::string& url, const std::string& portText) {
    // An empty URL stays empty, and it is returned before any port is added.
    std::string full =
        url.empty() || StartsWithHttpScheme(url) ? url : std::string(kHttpScheme) + url;
    if (portText.empty() || full.empty()) {
        return full;
    }
    const std::size_t start = full.find("://") + 3;
    const std::size_t end = std::min(full.find_first_of("/?#", start), full.size());
    const std::string_view authority = std::string_view(full).substr(start, end - start);
    // The host starts after the last '@', so a colon in the user information is not read as a
    // port.
    const std::size_t hostStart =
        authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1;
    // For a bracketed host, the colon search starts at ']', so the address's own colons are not
    // taken for a port.
    const std::size_t afterBracket = authority.find(']', hostStart) == std::string_view::npos
                                         ? hostStart
                                         : authority.find(']', hostStart);
    if (authority.find(':', afterBracket) != std::string_view::npos) {
        return full;
    }
    return full.insert(end, ":" + portText);
}

void RunAlarmTest(const AlarmTestOrder& order, SnmpTrapAgent& agent, const AlarmTestReport& report,
                  const std::stop_token& stop) {
    const std::string name = AlarmTestName(order.method);
    // One progress record serves the whole test and lives until the job has finished.
    const DeliveryProgress progress = TestProgress(order.method, report, stop);
    try {
        // SMTP tells its sending once connected, SMPP once bound; the others before they start.
        if (order.method != AlarmMethodKind::kEmail && order.method != AlarmMethodKind::kSms) {
            report.status(SendingText(name));
        }
        switch (order.method) {
            case AlarmMethodKind::kEmail:
                Run(SmtpTest(order), progress);
                break;
            case AlarmMethodKind::kSms:
                Run(SmsTest(order), progress);
                break;
            case AlarmMethodKind::kSmsByHttp:
                Run(HttpTest(order), progress);
                break;
            case AlarmMethodKind::kSysLog:
                Run(SysLogTest(order), progress);
                break;
            case AlarmMethodKind::kSnmp:
                Run(SnmpTest(order, agent), progress);
                break;
            case AlarmMethodKind::kSnpp:
                Run(SnppTest(order), progress);
                break;
            case AlarmMethodKind::kWebhook:
                Run(WebhookTest(order), progress);
                break;
        }
    } catch (const std::exception& error) {
        // Failures the job reports itself go through the progress's failure callback; only thrown
        // errors arrive here.
        report.status(name + " Error : " + error.what());
    }
}

}  // namespace trevalon
