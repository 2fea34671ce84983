#include "engine/reception/message_pipeline.h"

#include <algorithm>
#include <exception>
#include <map>

#include "engine/alarms/alarm_dispatcher.h"
#include "engine/pool/work_item_pool.h"
#include "engine/reception/cut_mark.h"
#include "engine/reception/syslog_reader.h"
#include "engine/rows/syslog_row_job.h"
#include "engine/rules/rule_matching.h"
#include "engine/storage/configuration_cache.h"
#include "engine/text_file/syslog_text_file.h"
#include "foundation/catalogue.h"
#include "foundation/clock.h"
#include "foundation/diagnostic_log.h"
#include "foundation/engine_settings.h"

namespace trevalon {
namespace {

bool IsSet(const std::string& flag) {
    return flag == "y";
}

// What a matched rule asks for, before masking, with the rule's repeat limit.
struct Matched {
    RuleAlarms alarms;
    int repeatSeconds = 0;
    int thresholdCount = 0;
    int thresholdSeconds = 0;
};

std::string_view TrimmedSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Runs one step; what it raises is logged under the step's code, if it has one.
template <typename Step>
void Guarded(std::string_view code, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        if (!code.empty()) {
            WriteDiagnostic(WithErrorText(code, error.what()), kLevelError);
        }
    } catch (...) {
        if (!code.empty()) {
            WriteDiagnostic(WithErrorText(code, "unknown error"), kLevelError);
        }
    }
}

RuleAlarms AlarmsOfRule(const FilterRule& rule);

// The first matching rule's alarms; the watches the message satisfies go to `watching`.
Matched MatchRule(const ConfigurationSnapshot& configuration, const SyslogRecord& record,
                  std::vector<const FilterRule*>& watching) {
    Matched matched;
    watching.clear();
    if (!configuration.RulesExist) {
        return matched;
    }
    const FilterRule* found = MatchingRules(
        configuration,
        MessageFacts{record.Source, record.Facility, record.Severity, record.Content}, watching);
    if (found == nullptr || RuleIgnores(*found)) {
        return matched;
    }
    const FilterRule& rule = *found;
    matched.alarms = AlarmsOfRule(rule);
    matched.repeatSeconds = rule.alarm_repeat_seconds;
    matched.thresholdCount = rule.threshold_count;
    matched.thresholdSeconds = rule.threshold_seconds;
    return matched;
}

RuleAlarms AlarmsOfRule(const FilterRule& rule) {
    RuleAlarms alarms;
    alarms.ruleId = rule.id;
    alarms.email = IsSet(rule.alarm_email);
    alarms.smpp = IsSet(rule.alarm_smpp);
    alarms.httpSms = IsSet(rule.alarm_httpsms);
    alarms.forward = IsSet(rule.alarm_syslog);
    alarms.snmp = IsSet(rule.alarm_snmp);
    alarms.snpp = IsSet(rule.alarm_snpp);
    alarms.webhook = IsSet(rule.alarm_webhook);
    alarms.snmpVersion = rule.alarm_snmp_version;
    alarms.snmpTrapOid = rule.alarm_snmp_trap_oid;
    alarms.snmpCommunity = rule.alarm_snmp_trap_community;
    alarms.snmpEnterprise = rule.alarm_snmp_trap_enterprise;
    alarms.snmpUsername = rule.alarm_snmp_trap_username;
    alarms.snmpPassword = rule.alarm_snmp_trap_password;
    alarms.ruleName = rule.name;
    return alarms;
}

void MaskDisabledMethods(const ConfigurationSnapshot& configuration, RuleAlarms& alarms) {
    const auto enabled = [&](AlarmMethod method) { return configuration.Method(method).enable; };
    alarms.email = alarms.email && enabled(AlarmMethod::Email);
    alarms.smpp = alarms.smpp && enabled(AlarmMethod::Sms);
    alarms.httpSms = alarms.httpSms && enabled(AlarmMethod::SmsByHttp);
    alarms.forward = alarms.forward && enabled(AlarmMethod::SysLog);
    alarms.snmp = alarms.snmp && enabled(AlarmMethod::Snmp);
    alarms.snpp = alarms.snpp && enabled(AlarmMethod::Snpp);
    alarms.webhook = alarms.webhook && enabled(AlarmMethod::Webhook);
}

std::string SourceOf(const EngineSettings& settings, const SyslogReading& reading,
                     const std::string& senderAddress) {
    std::string source =
        settings.System.SysLogMessageIPType == 1 ? reading.HostName : senderAddress;
    if (TrimmedSpaces(source).empty()) {
        source = senderAddress;
    }
    return source;
}

bool ForwardableSource(const std::string& source, const std::string& localIp) {
    return source != "localhost" && source != "127.0.0.1" && source != localIp;
}

// The part of a rule's alarm every method's job carries.
AlarmJob RuleJob(std::string_view method, const RuleAlarms& alarms) {
    AlarmJob job;
    job.Method = method;
    job.TimeStamp = alarms.timeStamp;
    job.Text = alarms.text;
    job.RuleName = alarms.ruleName;
    return job;
}

}  // namespace

PipelineVariant PipelineVariant::Service() {
    PipelineVariant variant;
    variant.udpCodes = {catalogue::kPlaceUdpPipeline1,
                        catalogue::kPlaceUdpPipeline2,
                        {},
                        catalogue::kPlaceUdpPipeline3,
                        catalogue::kPlaceUdpPipeline4,
                        catalogue::kPlaceUdpPipelineWebhook};
    variant.tcpCodes = {catalogue::kPlaceTcpReceiver1,
                        catalogue::kPlaceTcpReceiver2,
                        {},
                        catalogue::kPlaceTcpReceiver3,
                        catalogue::kPlaceTcpReceiver4,
                        catalogue::kPlaceTcpReceiverWebhook};
    return variant;
}

PipelineVariant PipelineVariant::Manager() {
    PipelineVariant variant = Service();
    variant.escaping = ContentEscaping::kManager;
    variant.udpCodes = {catalogue::kPlaceUdpPipeline1, catalogue::kPlaceUdpPipeline2,
                        catalogue::kPlaceUdpPipeline3, catalogue::kPlaceUdpPipeline4,
                        catalogue::kPlaceUdpPipeline5, catalogue::kPlaceUdpPipelineWebhook};
    return variant;
}

std::string AlarmText(const SyslogRecord& record) {
    std::string text = record.Source;
    text.append(" ").append(record.FacilityName);
    text.append(" ").append(record.SeverityName);
    text.append(" ").append(record.Content);
    return text;
}

MessagePipeline::MessagePipeline(PipelineParts parts, PipelineVariant variant)
    : parts_(parts), variant_(std::move(variant)) {}

void MessagePipeline::OnDatagram(std::string_view datagram, const std::string& senderAddress,
                                 bool cut) {
    const SettingsSnapshot settings = parts_.settings.Current();
    std::string_view text = datagram.substr(0, kMaxDatagramText);
    std::string marked;
    if (cut && datagram.size() > kMaxDatagramText) {
        // The listener cut the datagram at its buffer; the shorter text read here keeps the mark.
        marked = std::string(text).append(kCutMark);
        text = marked;
    }
    const SyslogReading reading = ReadSyslogMessage(text, senderAddress);
    std::string source = SourceOf(*settings, reading, senderAddress);
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    ExpectSource(*configuration, source);
    Process(*settings, *configuration, MakeSyslogRecord(reading, std::move(source)),
            variant_.udpCodes);
}

// A relay forwards over TCP what its hosts sent: their names are the sources, as over UDP.
void MessagePipeline::OnStreamMessage(std::string_view message, const std::string& peerAddress) {
    const SettingsSnapshot settings = parts_.settings.Current();
    const SyslogReading reading = ReadSyslogMessage(message, peerAddress);
    std::string source = SourceOf(*settings, reading, peerAddress);
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    ExpectSource(*configuration, source);
    Process(*settings, *configuration, MakeSyslogRecord(reading, std::move(source)),
            variant_.tcpCodes);
}

void MessagePipeline::OnBurst(BurstEvent event) {
    switch (event) {
        case BurstEvent::kBegins:
            parts_.textFile.Hold();
            return;
        case BurstEvent::kBatchDone:
            parts_.textFile.Flush();
            return;
        case BurstEvent::kEnds:
            parts_.textFile.Release();
            return;
    }
}

void MessagePipeline::ExpectSource(const ConfigurationSnapshot& configuration,
                                   std::string_view source) const {
    // The sender's watch entries come from memory while the record, the rules, the file line and
    // the row are worked out; noted after those, they cost a cached look-up.
    if (configuration.Matcher != nullptr && configuration.Matcher->WatchesSources()) {
        silence_.Expect(source);
    }
}

void MessagePipeline::Process(const EngineSettings& settings,
                              const ConfigurationSnapshot& configuration, SyslogRecord record,
                              const PipelinePlaceCodes& codes) {
    Matched matched;
    // Kept per thread, so that a message allocates nothing for it once warmed up.
    thread_local std::vector<const FilterRule*> watching;
    Guarded(codes.rule, [&] { matched = MatchRule(configuration, record, watching); });
    RuleAlarms& alarms = matched.alarms;
    MaskDisabledMethods(configuration, alarms);
    alarms.forward = alarms.forward && ForwardableSource(record.Source, settings.LocalIP);

    if (settings.FileBackup.Enable) {
        parts_.textFile.Append(settings, record);
    }
    if (settings.DbBackup.Enable) {
        Guarded(codes.row, [&] {
            auto job = MakeSyslogRowJob(settings, parts_.rowConnections, record, variant_.escaping);
            // While rows are held, this thread adds the row to them, so that they keep the order
            // of arrival that parallel workers would not.
            if (!job->JoinedHeldRowsOnArrival()) {
                parts_.pool.QueueWorkItem(std::move(job));
            }
        });
    }
    if (!watching.empty()) {
        thread_local std::vector<int> watchIds;
        watchIds.clear();
        for (const FilterRule* watch : watching) {
            watchIds.push_back(watch->id);
        }
        silence_.Seen(watchIds, record.Source, record.ReceivedAt);
    }

    if (alarms.Any()) {
        alarms.timeStamp = record.TimeStamp;
        alarms.facilityName = record.FacilityName;
        alarms.severityName = record.SeverityName;
        alarms.text = AlarmText(record);
        alarms.source = record.Source;
        alarms.content = record.Content;
        bool raise = true;
        if (matched.thresholdCount > 0 && matched.thresholdSeconds > 0) {
            const std::size_t matches =
                thresholds_.Admit(alarms.ruleId, record.Source, matched.thresholdCount,
                                  matched.thresholdSeconds, record.ReceivedAt);
            raise = matches > 0;
            alarms.text += ThresholdText(matches, matched.thresholdSeconds);
        }
        if (raise && matched.repeatSeconds > 0) {
            Guarded(codes.rule, [&] {
                AlarmRepeatWindows::Admission admission =
                    repeats_.Admit(record.Source, matched.repeatSeconds, alarms);
                raise = admission.raise;
                Raise(admission.summaries, codes);
            });
        }
        if (raise) {
            Raise(alarms, codes);
        }
    }
    if (parts_.observer != nullptr) {
        Guarded({}, [&] { parts_.observer->MessageAccepted(record); });
    }
}

void MessagePipeline::RaiseDueSummaries() {
    Raise(repeats_.TakeDue(), variant_.udpCodes);
}

void MessagePipeline::KeepRepeatWindows(const ConfigurationSnapshot& configuration) {
    std::map<int, int> limitByRule;
    for (const FilterRule& rule : configuration.Rules) {
        limitByRule.emplace(rule.id, rule.alarm_repeat_seconds);
    }
    Raise(repeats_.KeepRules(limitByRule), variant_.udpCodes);
}

void MessagePipeline::RaiseSilenceEvent(const SilenceEvent& event) {
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    const auto rule =
        std::find_if(configuration->Rules.begin(), configuration->Rules.end(),
                     [&event](const FilterRule& rule) { return rule.id == event.ruleId; });
    if (rule == configuration->Rules.end()) {
        return;
    }
    RuleAlarms alarms = AlarmsOfRule(*rule);
    MaskDisabledMethods(*configuration, alarms);
    alarms.forward =
        alarms.forward && ForwardableSource(event.source, parts_.settings.Current()->LocalIP);
    alarms.timeStamp = FormatDateTime(ToLocalTime(EngineClock().Now()));
    FacilityToName(sfSysLogInternal, alarms.facilityName);
    SeverityToName(event.sendingAgain ? slNotice : slWarning, alarms.severityName);
    alarms.text = event.text;
    alarms.source = event.source;
    alarms.content = event.text;
    Raise(alarms, variant_.udpCodes);
}

void MessagePipeline::Raise(const std::vector<RuleAlarms>& summaries,
                            const PipelinePlaceCodes& codes) {
    for (const RuleAlarms& summary : summaries) {
        Raise(summary, codes);
    }
}

void MessagePipeline::Raise(const RuleAlarms& alarms, const PipelinePlaceCodes& codes) {
    if (alarms.forward) {
        Guarded(codes.forward, [&] {
            AlarmJob job = RuleJob("SysLog", alarms);
            job.SeverityName = alarms.severityName;
            job.FacilityName = alarms.facilityName;
            job.Recipient = parts_.configuration.Snapshot()->Method(AlarmMethod::SysLog).ip;
            parts_.dispatcher.DispatchAlarm(job);
        });
    }
    if (alarms.snmp) {
        Guarded(codes.snmp, [&] {
            AlarmJob job = RuleJob("SNMP", alarms);
            job.SnmpVersion = alarms.snmpVersion;
            job.SnmpTrapOid = alarms.snmpTrapOid;
            job.SnmpCommunity = alarms.snmpCommunity;
            job.SnmpEnterprise = alarms.snmpEnterprise;
            job.SnmpUsername = alarms.snmpUsername;
            job.SnmpPassword = alarms.snmpPassword;
            parts_.dispatcher.DispatchAlarm(job);
        });
    }
    if (alarms.webhook) {
        Guarded(codes.webhook, [&] {
            AlarmJob job = RuleJob("Webhook", alarms);
            job.FacilityName = alarms.facilityName;
            job.SeverityName = alarms.severityName;
            job.Source = alarms.source;
            job.Content = alarms.content;
            parts_.dispatcher.DispatchAlarm(job);
        });
    }
    Guarded(codes.contacts, [&] {
        parts_.dispatcher.FanOutContacts(alarms.ruleId, alarms.timeStamp, alarms.snpp,
                                         alarms.httpSms, alarms.smpp, alarms.email, alarms.text);
    });
}

}  // namespace trevalon
