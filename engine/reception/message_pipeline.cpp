/*
 * Takes each syslog message, from a UDP datagram or a TCP stream, reads it into a record and runs
 * it through one pass: rule matching, method masking, maintenance, the text file, the database
 * row, the silence watch, recovery of incidents, and finally the alarm through thresholds,
 * incidents, repeat windows and, in a cluster, a claim. Timer-driven and manual calls share the
 * same state (the threshold counters, repeat windows, silence watch and claimed raises) for due
 * repeat summaries, escalation runs, maintenance ends, quiet incidents and acknowledge or resolve
 * requests. Every alarm ends in the dispatcher, one job per method plus the contacts fan-out.
 */
#include "engine/reception/message_pipeline.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <map>
#include <optional>

#include "engine/alarms/alarm_dispatcher.h"
#include "engine/configuration/configuration_cache.h"
#include "engine/incidents/incident_desk.h"
#include "engine/pool/work_item_pool.h"
#include "engine/reception/cut_mark.h"
#include "engine/reception/incident_notices.h"
#include "engine/reception/syslog_reader.h"
#include "engine/rows/syslog_row_job.h"
#include "engine/rules/rule_matching.h"
#include "engine/text_file/syslog_text_file.h"
#include "foundation/catalogue.h"
#include "foundation/clock.h"
#include "foundation/diagnostic_log.h"
#include "foundation/engine_settings.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

// Truncated to whole seconds since the clock's epoch, the unit the incident desk works in.
std::int64_t SecondsOf(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// What a matched rule asks for, before masking, with the rule's repeat limit and threshold.
struct Matched {
    // Null when none matched or the match raises nothing.
    const Rule* rule = nullptr;
    // Zero means the rule has no repeat window, so every match raises.
    int repeatSeconds = 0;
    // The threshold applies only when both it and `thresholdSeconds` are above zero.
    int thresholdCount = 0;
    int thresholdSeconds = 0;
};

// Strips spaces only, not tabs; a text of spaces only, or an empty one, gives an empty view. "
// sw1 " gives "sw1".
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
    // Swallows every exception, so one failing step never stops the steps after it in the same
    // message; with an empty code the failure goes unlogged.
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

// The methods are the rule's own, unmasked: every caller masks them or replaces them before
// raising.
Alarm AlarmOfRule(const Rule& rule) {
    Alarm alarm;
    alarm.ruleId = rule.id;
    alarm.ruleName = rule.name;
    alarm.methods = rule.methods;
    alarm.trap = rule.trap;
    return alarm;
}

// The first matching rule's alarm; the watches the message satisfies go to `watching`, the
// rules whose incidents it resolves to `recovering`.
Matched MatchRule(const ConfigurationSnapshot& configuration, const SyslogRecord& record,
                  std::vector<const Rule*>& watching, std::vector<const Rule*>& recovering) {
    // Both lists are cleared first because the caller keeps them per thread, and entries left over
    // from the thread's previous message would otherwise be watched or recovered again.
    Matched matched;
    watching.clear();
    recovering.clear();
    // Without rules nothing matches, watches or recovers.
    if (!configuration.rulesExist) {
        return matched;
    }
    // FirstMatch fills both lists as well as returning the first matching rule.
    const Rule* rule = configuration.rules->FirstMatch(
        MessageFacts{record.source, record.facility, record.severity, record.content}, &watching,
        &recovering);
    // A recovery message opens nothing, even when the rule's own pattern takes it too.
    if (rule == nullptr || rule->Ignores() ||
        std::find(recovering.begin(), recovering.end(), rule) != recovering.end()) {
        // An ignoring rule or a recovery match leaves `rule` null, so Process raises nothing but
        // still stores the message.
        return matched;
    }
    matched.rule = rule;
    matched.repeatSeconds = rule->repeatSeconds;
    matched.thresholdCount = rule->thresholdCount;
    matched.thresholdSeconds = rule->thresholdSeconds;
    return matched;
}

// Clears the methods that are disabled, and the forward of a source that is this host.
AlarmMethodSet EnabledOf(const ConfigurationSnapshot& configuration, AlarmMethodSet methods,
                         bool forwardable) {
    // Collects the methods enabled in the configuration, then keeps the forward only for a
    // forwardable source, and intersects with the asked methods. A rule asking for forward and
    // SNMP, with SNMP disabled and a local source, gets an empty set.
    AlarmMethodSet enabled;
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        enabled.Set(method, configuration.Method(method).enable);
    }
    enabled.Set(AlarmMethodKind::kSysLog, enabled.Has(AlarmMethodKind::kSysLog) && forwardable);
    return methods & enabled;
}

void MaskMethods(const ConfigurationSnapshot& configuration, bool forwardable, Alarm& alarm) {
    alarm.methods = EnabledOf(configuration, alarm.methods, forwardable);
}

// Checked against the local time of the engine clock at the moment of the call, not at the
// message's time.
bool OnDutyNow(const AlarmRecipient& person) {
    return !OffDutyAt(person.offDuty, ToLocalTime(EngineClock().Now()));
}

// The person on call now in the step's rotation, when it names one and someone is, on duty.
std::optional<int> OnCallOf(const ConfigurationSnapshot& configuration,
                            const EscalationStep& step) {
    // No rotation, or an unknown one, gives no one on call.
    const Rotation* rotation = configuration.RotationOf(step.rotation);
    const std::optional<int> onCall =
        rotation != nullptr ? OnCall(*rotation, ToLocalTime(EngineClock().Now())) : std::nullopt;
    const AlarmRecipient* person = onCall ? PersonOf(*rotation, *onCall) : nullptr;
    // An on-call identifier that names no known person is kept; only a known person who is off
    // duty right now drops it.
    return person == nullptr || OnDutyNow(*person) ? onCall : std::nullopt;
}

// A person of the rotations by identifier, when one of them names the person.
const AlarmRecipient* RotationPerson(const ConfigurationSnapshot& configuration, int person) {
    // The first rotation that names the identifier wins.
    for (const Rotation& rotation : configuration.rotations) {
        if (const AlarmRecipient* found = PersonOf(rotation, person)) {
            return found;
        }
    }
    return nullptr;
}

// The desk's runs by the configuration's policies and rotations, none held; a step pages those
// of its people on duty now.
IncidentDesk::EscalationLookups LookupsOf(const ConfigurationSnapshot& configuration) {
    // Every lambda holds `configuration` by reference, so the lookups must not be used after the
    // snapshot is released; the held test stays empty here and RunDueEscalations sets its own. The
    // last lambda counts a step as runnable when someone is on call or any of its listed people is
    // on duty.
    return {[&configuration](int id) { return configuration.Escalation(id); },
            {},
            [&configuration](const EscalationStep& step) { return OnCallOf(configuration, step); },
            [](const EscalationStep& step, std::optional<int> onCall) {
                return onCall.has_value() ||
                       std::any_of(step.people.begin(), step.people.end(), OnDutyNow);
            }};
}

// A linear search by equality, keeping the order in which people were first added.
void AddOnce(std::vector<AlarmRecipient>& people, const AlarmRecipient& person) {
    if (std::find(people.begin(), people.end(), person) == people.end()) {
        people.push_back(person);
    }
}

// The person methods of `alarm` become those of the run's step, to its people and the person
// on call in its rotation that the run took.
void ByStep(const ConfigurationSnapshot& configuration, const EscalationPolicy& policy,
            const IncidentDesk::EscalationRun& run, Alarm& alarm) {
    // Person methods of the alarm are replaced by those of the step; its other methods stay.
    const EscalationStep& step = policy.StepOfRun(run.run);
    alarm.methods = alarm.methods.Without(PersonMethods()) | (step.methods & PersonMethods());
    // Resets the recipients to an empty list, so only the step's on-duty people and the on-call
    // person are paged.
    alarm.recipients.emplace();
    std::copy_if(step.people.begin(), step.people.end(), std::back_inserter(*alarm.recipients),
                 OnDutyNow);
    if (const AlarmRecipient* onCall =
            run.onCall ? RotationPerson(configuration, *run.onCall) : nullptr) {
        AddOnce(*alarm.recipients, *onCall);
    }
    // Passed as forwardable whatever the source; only the enabled settings mask the forward here.
    MaskMethods(configuration, true, alarm);
}

// The person methods of a notice become those of the steps of the incident's runs so far, to
// each of their people on duty now, once (a step skipped them while off duty), and to those its
// rotation steps paged as on call then.
void ByPagedSteps(const ConfigurationSnapshot& configuration, const EscalationPolicy& policy,
                  const Incident& incident, Alarm& notice) {
    // Runs past the last step are not walked again: with 5 runs and 3 steps only steps 0 to 2 are
    // read.
    AlarmMethodSet methods;
    std::vector<AlarmRecipient> people;
    const int runs = incident.escalationRuns;
    for (int run = 0; run < std::min(runs, static_cast<int>(policy.steps.size())); ++run) {
        const EscalationStep& step = policy.StepOfRun(run);
        methods = methods | (step.methods & PersonMethods());
        for (const AlarmRecipient& person : step.people) {
            if (OnDutyNow(person)) {
                AddOnce(people, person);
            }
        }
        // In the order they were paged, from the first step that names a rotation on.
        if (step.rotation != 0) {
            // Each rotation step adds every person paged on call; AddOnce keeps the second such
            // step from adding them twice.
            for (const int paged : incident.pagedOnCall) {
                if (const AlarmRecipient* person = RotationPerson(configuration, paged)) {
                    AddOnce(people, *person);
                }
            }
        }
    }
    // Non-person methods of the notice stay; its recipients are replaced with those gathered here.
    notice.methods = notice.methods.Without(PersonMethods()) | methods;
    notice.recipients = std::move(people);
}

// With the setting at 1 the host name written in the message is the source, otherwise the sender's
// address; a host name that is empty or all spaces falls back to the address.
std::string SourceOf(const EngineSettings& settings, const SyslogReading& reading,
                     const std::string& senderAddress) {
    std::string source =
        settings.System.SysLogMessageIPType == 1 ? reading.hostName : senderAddress;
    if (TrimmedSpaces(source).empty()) {
        source = senderAddress;
    }
    return source;
}

// Plain string comparison: another spelling of this host, such as an upper-case or alias name,
// counts as forwardable.
bool ForwardableSource(const std::string& source, const std::string& localIp) {
    return source != "localhost" && source != "127.0.0.1" && source != localIp;
}

// The part of an alarm every method's job carries.
AlarmJob JobOf(AlarmMethodKind method, const Alarm& alarm) {
    // Each method adds its own fields on top of these in Raise.
    AlarmJob job;
    job.method = method;
    job.timeStamp = alarm.timeStamp;
    job.text = alarm.text;
    job.ruleName = alarm.ruleName;
    job.openedIncident = alarm.openedIncident;
    return job;
}

}  // namespace

// The third code is empty in both lists, so the step that takes it logs no error in this variant.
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

// Starts from Service, so the TCP codes stay those of the service, while the UDP codes and the
// content escaping differ.
PipelineVariant PipelineVariant::Manager() {
    PipelineVariant variant = Service();
    variant.escaping = ContentEscaping::kManager;
    variant.udpCodes = {catalogue::kPlaceUdpPipeline1, catalogue::kPlaceUdpPipeline2,
                        catalogue::kPlaceUdpPipeline3, catalogue::kPlaceUdpPipeline4,
                        catalogue::kPlaceUdpPipeline5, catalogue::kPlaceUdpPipelineWebhook};
    return variant;
}

// Source, facility, severity and content joined by single spaces, as in "sw1 local0 err link
// down".
std::string AlarmText(const SyslogRecord& record) {
    std::string text = record.source;
    text.append(" ").append(record.facilityName);
    text.append(" ").append(record.severityName);
    text.append(" ").append(record.content);
    return text;
}

MessagePipeline::MessagePipeline(PipelineParts parts, PipelineVariant variant)
    : parts_(parts), variant_(std::move(variant)) {}

// The text is capped at kMaxDatagramText bytes; `marked` lives to the end of the function because
// `text` may point into it.
void MessagePipeline::OnDatagram(std::string_view datagram, const std::string& senderAddress,
                                 bool cut) {
    // One settings snapshot for the whole message, so every step sees the same settings even if
    // they change meanwhile.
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
    // Noted before Process, so the watch entries load while the message is worked out.
    ExpectSource(*configuration, source);
    Process(*settings, *configuration, MakeSyslogRecord(reading, std::move(source)),
            variant_.udpCodes);
}

// A relay forwards over TCP what its hosts sent: their names are the sources, as over UDP.
void MessagePipeline::OnStreamMessage(std::string_view message, const std::string& peerAddress) {
    // Stream messages are taken whole, with no length cap or cut mark.
    const SettingsSnapshot settings = parts_.settings.Current();
    const SyslogReading reading = ReadSyslogMessage(message, peerAddress);
    std::string source = SourceOf(*settings, reading, peerAddress);
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    ExpectSource(*configuration, source);
    Process(*settings, *configuration, MakeSyslogRecord(reading, std::move(source)),
            variant_.tcpCodes);
}

// Hold, flush and release on the text file follow the burst, so lines of a burst can be written in
// batches.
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

// Skipped when no rule watches sources, so no look-up is started for nothing.
void MessagePipeline::ExpectSource(const ConfigurationSnapshot& configuration,
                                   std::string_view source) const {
    // The sender's watch entries come from memory while the record, the rules, the file line and
    // the row are worked out; noted after those, they cost a cached look-up.
    if (configuration.rules->WatchesSources()) {
        silence_.Expect(source);
    }
}

void MessagePipeline::Process(const EngineSettings& settings,
                              const ConfigurationSnapshot& configuration, SyslogRecord record,
                              const PipelinePlaceCodes& codes) {
    // If matching throws, `matched` stays empty and the message is only stored.
    Matched matched;
    // Kept per thread, so that a message allocates nothing for it once warmed up.
    thread_local std::vector<const Rule*> watching;
    thread_local std::vector<const Rule*> recovering;
    Guarded(codes.rule, [&] { matched = MatchRule(configuration, record, watching, recovering); });
    // Incidents open only for a rule that asks for them, whether or not it asks for methods.
    const bool opensIncidents = matched.rule != nullptr && matched.rule->incidents.open;
    AlarmMethodSet methods;
    if (matched.rule != nullptr && matched.rule->methods.Any()) {
        // The forward survives masking only when the source is not this host, so a forwarded
        // message is not forwarded again.
        const bool forward = matched.rule->methods.Has(AlarmMethodKind::kSysLog);
        methods = EnabledOf(configuration, matched.rule->methods,
                            forward && ForwardableSource(record.source, settings.LocalIP));
    }
    // Maintenance is looked up only when something is asked, which also guarantees `matched.rule`
    // is not null here.
    const bool inMaintenance = (methods.Any() || opensIncidents) &&
                               configuration.maintenance->InMaintenance(
                                   matched.rule->id, record.source, record.receivedAt);
    if (inMaintenance) {
        // Maintenance clears the methods but not `opensIncidents`, so the incident is still
        // matched, marked as in maintenance.
        methods = {};
    }
    // The alarm is made only for a match that asks for something: most matches only store.
    const bool asks = methods.Any() || opensIncidents;

    // Storage does not depend on the match: every message is written to the file and row when
    // those are enabled.
    if (settings.FileBackup.Enable) {
        parts_.textFile.Append(settings, record);
    }
    if (settings.DbBackup.Enable) {
        // The row job failing is logged under the row code and does not stop the alarm.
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
        // Kept per thread, like the rule lists, to avoid an allocation per message.
        thread_local std::vector<int> watchIds;
        watchIds.clear();
        for (const Rule* watch : watching) {
            watchIds.push_back(watch->id);
        }
        silence_.Seen(watchIds, record.source, record.receivedAt);
    }

    if (!recovering.empty()) {
        // Every rule the message recovers resolves its incident for this source, even when another
        // rule raises the message.
        Recover(configuration, recovering, record, codes);
    }
    if (asks) {
        Alarm alarm = AlarmOfRule(*matched.rule);
        alarm.methods = methods;
        alarm.timeStamp = record.timeStamp;
        alarm.facilityName = record.facilityName;
        alarm.severityName = record.severityName;
        alarm.text = AlarmText(record);
        alarm.source = record.source;
        alarm.content = record.content;
        bool raise = true;
        // A zero count from Admit withholds the alarm; the threshold text is appended either way.
        // With 5 in 60 seconds, the first four matches raise nothing.
        if (matched.thresholdCount > 0 && matched.thresholdSeconds > 0) {
            const std::size_t matches =
                thresholds_.Admit(alarm.ruleId, record.source, matched.thresholdCount,
                                  matched.thresholdSeconds, record.receivedAt);
            raise = matches > 0;
            alarm.text += ThresholdText(matches, matched.thresholdSeconds);
        }
        // An incident rule never raises directly: the opening page, if any, replaces the alarm, so
        // repeat windows and claims are skipped.
        if (raise && opensIncidents) {
            Guarded(codes.rule, [&] {
                OpenOrAdd(configuration, *matched.rule, record, inMaintenance, alarm, codes);
            });
            raise = false;
        }
        if (raise && matched.repeatSeconds > 0) {
            Guarded(codes.rule, [&] {
                // Summaries of windows that Admit closes are raised whatever this alarm's own
                // outcome.
                AlarmRepeatWindows::Admission admission =
                    repeats_.Admit(record.source, matched.repeatSeconds, alarm);
                raise = admission.raise;
                Raise(admission.summaries, codes);
            });
        }
        // Standing alone, the alarm is raised on this thread without any claim.
        if (raise && alarm.methods.Any() && parts_.claims == nullptr) {
            Raise(alarm, codes);
        } else if (raise && alarm.methods.Any()) {
            Guarded(codes.rule, [&] {
                // The claim is keyed by rule, source, stamp, text and receive time, so the nodes
                // that all received the same message raise it once.
                claimed_.RaiseOnce(AlarmClaim::Of(alarm.ruleId, record.source, alarm.timeStamp,
                                                  alarm.text, record.receivedAt),
                                   alarm, [this, codes](const Alarm& won) { Raise(won, codes); });
            });
        }
    }
    if (parts_.observer != nullptr) {
        // Called last with an empty code, so a failing observer is never logged and never affects
        // the alarm.
        Guarded({}, [&] { parts_.observer->MessageAccepted(record); });
    }
}

void MessagePipeline::RaiseDueSummaries() {
    // Summaries due by time are claimed like any other, under the UDP codes.
    Raise(repeats_.TakeDue(), variant_.udpCodes);
}

void MessagePipeline::KeepRepeatWindows(const ConfigurationSnapshot& configuration) {
    // Maps every rule id to its repeat limit; windows of rules that are gone or changed give back
    // their summaries to raise.
    std::map<int, int> limitByRule;
    for (const Rule& rule : configuration.rules->Rules()) {
        limitByRule.emplace(rule.id, rule.repeatSeconds);
    }
    Raise(repeats_.KeepRules(limitByRule), variant_.udpCodes);
}

// A silence event of a rule no longer configured raises nothing.
void MessagePipeline::RaiseSilenceEvent(const SilenceEvent& event) {
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    const Rule* rule = configuration->rules->Find(event.ruleId);
    if (rule == nullptr) {
        return;
    }
    Alarm alarm = AlarmOfRule(*rule);
    MaskMethods(*configuration, ForwardableSource(event.source, parts_.settings.Current()->LocalIP),
                alarm);
    // Maintenance clears the methods but the event is still raised and can still resolve an
    // incident.
    if (configuration->maintenance->InMaintenance(rule->id, event.source, EngineClock().Now())) {
        alarm.methods = {};
    }
    alarm.timeStamp = FormatDateTime(ToLocalTime(EngineClock().Now()));
    FacilityToName(sfSysLogInternal, alarm.facilityName);
    // Warning when the source fell silent, notice when it is sending again.
    SeverityToName(event.sendingAgain ? slNotice : slWarning, alarm.severityName);
    alarm.text = event.text;
    alarm.source = event.source;
    alarm.content = event.text;
    Raise(alarm, variant_.udpCodes);
    // Only a source sending again resolves the rule's incident, with "source sending again" as its
    // cause.
    if (event.sendingAgain && rule->incidents.open) {
        const std::optional<Incident> resolved = parts_.incidents.Recover(
            rule->id, event.source, SecondsOf(EngineClock().Now()), "source sending again");
        if (resolved) {
            Announce(*configuration, *resolved, "resolved", ResolvedText(*resolved),
                     variant_.udpCodes);
        }
    }
}

// --- Incidents
void MessagePipeline::OpenOrAdd(const ConfigurationSnapshot& configuration, const Rule& rule,
                                const SyslogRecord& record, bool inMaintenance, Alarm& alarm,
                                const PipelinePlaceCodes& codes) {
    // The desk decides: in a cluster it may need a claim before opening; standing alone it may
    // have opened a new incident at once.
    const std::int64_t now = SecondsOf(record.receivedAt);
    const IncidentDesk::Matched matched = parts_.incidents.Match(
        rule, record.source, now, record.content, alarm.methods, inMaintenance);
    // Pages after the claim is settled; an incident already open only adds the match, paging
    // nothing.
    if (matched.claims) {
        ClaimOpening(rule, matched.closed, now, inMaintenance, alarm, codes);
    } else if (matched.opened && !inMaintenance) {
        PageOpening(configuration, rule, matched.id, now, alarm, codes);
    }
}

void MessagePipeline::ClaimOpening(const Rule& rule, std::int64_t closed, std::int64_t now,
                                   bool inMaintenance, const Alarm& alarm,
                                   const PipelinePlaceCodes& codes) {
    // Everything is captured by value, including the alarm and the desk's last id at queue time,
    // since the claim runs later on a worker.
    claimed_.Queue([this, ruleId = rule.id, source = alarm.source, closed,
                    lastId = parts_.incidents.LastId(), now, inMaintenance, alarm,
                    codes](AlarmClaims& claims) -> std::function<void()> {
        // On the worker: the shared database decides whether this node opens and under which id.
        const ClaimedOpening opening = claims.ClaimOpening(ruleId, source, lastId, closed);
        return [this, ruleId, source, opening, now, inMaintenance, alarm, codes] {
            // Back on the owner: the desk takes the outcome; an incident opened elsewhere, or one
            // in maintenance, pages nothing here.
            const IncidentDesk::Matched settled =
                parts_.incidents.Settle(ruleId, source, opening.opens, opening.id);
            if (!settled.opened || inMaintenance) {
                return;
            }
            // A fresh snapshot, since the configuration can change between queueing and settling;
            // a rule removed since then pages nothing.
            const std::shared_ptr<const ConfigurationSnapshot> configuration =
                parts_.configuration.Snapshot();
            if (const Rule* rule = configuration->rules->Find(ruleId)) {
                // A copy, because PageOpening changes the alarm it is given.
                Alarm page = alarm;
                Guarded(codes.rule,
                        [&] { PageOpening(*configuration, *rule, settled.id, now, page, codes); });
            }
        };
    });
}

void MessagePipeline::PageOpening(const ConfigurationSnapshot& configuration, const Rule& rule,
                                  std::int64_t id, std::int64_t now, Alarm& alarm,
                                  const PipelinePlaceCodes& codes) {
    std::optional<AlarmClaim> run;
    // Keeps the alarm without person methods, for the node that loses the step's claim and for the
    // case where no step pages.
    Alarm withoutStep = alarm;
    withoutStep.methods = alarm.methods.Without(PersonMethods());
    if (rule.incidents.escalationPolicy != 0) {
        // The first due run of just this incident decides who of the policy pages at opening.
        const auto runs = parts_.incidents.TakeDueEscalations(now, LookupsOf(configuration), id);
        const EscalationPolicy* policy = configuration.Escalation(rule.incidents.escalationPolicy);
        if (!runs.empty()) {
            ByStep(configuration, *configuration.Escalation(runs[0].incident.escalationPolicy),
                   runs[0], alarm);
            run = AlarmClaim::OfEscalationRun(rule.id, runs[0].incident.source, id, runs[0].run);
        } else if (policy != nullptr && policy->Runs() > 0) {
            // Every step had nobody on duty: the rule's own contacts are not paged instead.
            alarm.methods = withoutStep.methods;
        }
    }
    // Both pages name the incident in their text and carry its id.
    for (Alarm* page : {&alarm, &withoutStep}) {
        page->text = OpeningText(page->text, id);
        page->openedIncident = id;
    }
    // Without a step run or standing alone, the alarm is raised as is, if any method is left.
    if (!run || parts_.claims == nullptr) {
        if (alarm.methods.Any()) {
            Raise(alarm, codes);
        }
        return;
    }
    // The leader may run the same step of its copy of the incident at once.
    claimed_.Queue([this, run = std::move(*run), alarm, withoutStep,
                    codes](AlarmClaims& claims) -> std::function<void()> {
        // Only the node winning the run pages the step's people; the others still send the
        // non-person methods.
        const Alarm& page = claims.Claim(run) ? alarm : withoutStep;
        if (!page.methods.Any()) {
            // An empty function means nothing follows on the owner's side.
            return {};
        }
        return [this, page, codes] { Raise(page, codes); };
    });
}

void MessagePipeline::PageEndedMaintenance() {
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    const TimePoint now = EngineClock().Now();
    const std::string localIp = parts_.settings.Current()->LocalIP;
    // Tells the desk which methods the incident may page now: none while its rule is in
    // maintenance again, an empty set for a rule no longer configured.
    const auto pagingOf = [&](const Incident& incident) -> std::optional<AlarmMethodSet> {
        const Rule* rule = configuration->rules->Find(incident.ruleId);
        if (rule != nullptr &&
            configuration->maintenance->InMaintenance(rule->id, incident.source, now)) {
            return std::nullopt;
        }
        Alarm alarm = rule != nullptr ? AlarmOfRule(*rule) : Alarm{};
        MaskMethods(*configuration, ForwardableSource(incident.source, localIp), alarm);
        return alarm.methods;
    };
    // Each incident whose maintenance ended is paged as an opening, its text the source and last
    // matched text.
    for (const Incident& incident : parts_.incidents.EndMaintenance(SecondsOf(now), pagingOf)) {
        Guarded(variant_.udpCodes.rule, [&] {
            const Rule* rule = configuration->rules->Find(incident.ruleId);
            if (rule == nullptr) {
                return;
            }
            Alarm alarm = IncidentNotice(*rule, incident,
                                         incident.source + " " + TrimBlanks(incident.lastText),
                                         FormatDateTime(ToLocalTime(now)));
            PageOpening(*configuration, *rule, incident.id, SecondsOf(now), alarm,
                        variant_.udpCodes);
        });
    }
}

// Runs every due escalation step across incidents, each claimed so that only one node pages it.
void MessagePipeline::RunDueEscalations() {
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    const TimePoint now = EngineClock().Now();
    // An incident whose window began since it opened pages nobody until the window ends.
    IncidentDesk::EscalationLookups lookups = LookupsOf(*configuration);
    // Holds runs whose rule and source are in maintenance now, even for incidents opened before
    // the window.
    lookups.held = [&](const Incident& incident) {
        return configuration->maintenance->InMaintenance(incident.ruleId, incident.source, now);
    };
    const auto runs = parts_.incidents.TakeDueEscalations(SecondsOf(now), lookups);
    for (const IncidentDesk::EscalationRun& run : runs) {
        Guarded(variant_.udpCodes.rule, [&] {
            const Rule* rule = configuration->rules->Find(run.incident.ruleId);
            if (rule == nullptr) {
                return;
            }
            Alarm alarm = IncidentNotice(*rule, run.incident, EscalationText(run.incident),
                                         FormatDateTime(ToLocalTime(EngineClock().Now())));
            // Cleared so that only the step's person methods are paged.
            alarm.methods = {};
            ByStep(*configuration, *configuration->Escalation(run.incident.escalationPolicy), run,
                   alarm);
            // A new leader whose copy of the incident was behind finds the run claimed by the
            // one before: the desk has moved on to the next run all the same.
            if (alarm.methods.Any()) {
                RaiseClaimed(AlarmClaim::OfEscalationRun(run.incident.ruleId, run.incident.source,
                                                         run.incident.id, run.run),
                             alarm, variant_.udpCodes);
            }
        });
    }
}

// Each rule is guarded alone, so one failing resolve does not stop the others.
void MessagePipeline::Recover(const ConfigurationSnapshot& configuration,
                              const std::vector<const Rule*>& rules, const SyslogRecord& record,
                              const PipelinePlaceCodes& codes) {
    for (const Rule* rule : rules) {
        Guarded(codes.rule, [&] {
            const std::optional<Incident> resolved =
                parts_.incidents.Recover(rule->id, record.source, SecondsOf(record.receivedAt),
                                         RecoveryCause(record.source, record.timeStamp));
            if (resolved) {
                Announce(configuration, *resolved, "resolved", ResolvedText(*resolved), codes);
            }
        });
    }
}

void MessagePipeline::ResolveQuietIncidents() {
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    // Only rules that open incidents and have a positive quiet time enter, keyed by rule id.
    std::map<int, int> quietMinutes;
    for (const Rule& rule : configuration->rules->Rules()) {
        if (rule.incidents.open && rule.incidents.autoResolveMinutes > 0) {
            quietMinutes.emplace(rule.id, rule.incidents.autoResolveMinutes);
        }
    }
    if (!quietMinutes.empty()) {
        for (const Incident& incident :
             parts_.incidents.ResolveQuiet(SecondsOf(EngineClock().Now()), quietMinutes)) {
            Announce(*configuration, incident, "resolved", ResolvedText(incident),
                     variant_.udpCodes);
        }
    }
    // The desk is flushed on every call, even when no rule resolves quietly.
    parts_.incidents.Flush();
}

// True when the desk acknowledged the incident; the notice is keyed "acknowledged" so each node
// announces it once.
bool MessagePipeline::AcknowledgeIncident(std::int64_t id, const std::string& who,
                                          const std::string& how) {
    const std::optional<Incident> acknowledged =
        parts_.incidents.Acknowledge(id, SecondsOf(EngineClock().Now()), who, how);
    if (acknowledged) {
        Announce(*parts_.configuration.Snapshot(), *acknowledged, "acknowledged",
                 AcknowledgedText(*acknowledged, who, how), variant_.udpCodes);
    }
    return acknowledged.has_value();
}

bool MessagePipeline::ResolveIncident(std::int64_t id, const std::string& who,
                                      const std::string& how) {
    // The cause records who resolved and how, as "who (how)".
    const std::optional<Incident> resolved =
        parts_.incidents.Resolve(id, SecondsOf(EngineClock().Now()), who + " (" + how + ")");
    if (resolved) {
        Announce(*parts_.configuration.Snapshot(), *resolved, "resolved", ResolvedText(*resolved),
                 variant_.udpCodes);
    }
    return resolved.has_value();
}

void MessagePipeline::Announce(const ConfigurationSnapshot& configuration, const Incident& incident,
                               std::string_view what, std::string text,
                               const PipelinePlaceCodes& codes) {
    // An incident whose rule is gone is not announced.
    const Rule* rule = configuration.rules->Find(incident.ruleId);
    if (rule == nullptr) {
        return;
    }
    Alarm notice = IncidentNotice(*rule, incident, std::move(text),
                                  FormatDateTime(ToLocalTime(EngineClock().Now())));
    // With a policy, the notice goes to the people its steps paged so far; without one, to the
    // rule's methods the incident paged.
    if (const EscalationPolicy* policy = configuration.Escalation(incident.escalationPolicy)) {
        ByPagedSteps(configuration, *policy, incident, notice);
    }
    // Masking comes after the steps so their methods are masked too.
    MaskMethods(configuration,
                ForwardableSource(incident.source, parts_.settings.Current()->LocalIP), notice);
    if (notice.methods.Any()) {
        // Keyed by incident and `what`, so the acknowledge and the resolve of the same incident
        // are claimed separately.
        RaiseClaimed(AlarmClaim::OfNotice(incident.ruleId, incident.source, incident.id, what),
                     notice, codes);
    }
}
// --- end of incidents

void MessagePipeline::Raise(const std::vector<Alarm>& summaries, const PipelinePlaceCodes& codes) {
    // Each summary is claimed by its rule, source and window, so only one node sends it.
    for (const Alarm& summary : summaries) {
        RaiseClaimed(AlarmClaim::OfSummary(summary.ruleId, summary.source, summary.window), summary,
                     codes);
    }
}

void MessagePipeline::RaiseClaimed(AlarmClaim claim, const Alarm& alarm,
                                   const PipelinePlaceCodes& codes) {
    // Standing alone, no claim is needed and the alarm is raised now.
    if (parts_.claims == nullptr) {
        Raise(alarm, codes);
        return;
    }
    claimed_.RaiseOnce(std::move(claim), alarm,
                       [this, codes](const Alarm& won) { Raise(won, codes); });
}

void MessagePipeline::Raise(const Alarm& alarm, const PipelinePlaceCodes& codes) {
    // Each method is guarded alone under its own code, so one failing dispatch does not stop the
    // others.
    if (alarm.methods.Has(AlarmMethodKind::kSysLog)) {
        Guarded(codes.forward, [&] {
            AlarmJob job = JobOf(AlarmMethodKind::kSysLog, alarm);
            job.severityName = alarm.severityName;
            job.facilityName = alarm.facilityName;
            // The forward's target comes from the current snapshot at raise time, not the one the
            // alarm was built from.
            job.recipient = parts_.configuration.Snapshot()->Method(AlarmMethodKind::kSysLog).ip;
            parts_.dispatcher.DispatchAlarm(job);
        });
    }
    if (alarm.methods.Has(AlarmMethodKind::kSnmp)) {
        Guarded(codes.snmp, [&] {
            AlarmJob job = JobOf(AlarmMethodKind::kSnmp, alarm);
            job.trap = alarm.trap;
            parts_.dispatcher.DispatchAlarm(job);
        });
    }
    if (alarm.methods.Has(AlarmMethodKind::kWebhook)) {
        Guarded(codes.webhook, [&] {
            AlarmJob job = JobOf(AlarmMethodKind::kWebhook, alarm);
            job.facilityName = alarm.facilityName;
            job.severityName = alarm.severityName;
            job.source = alarm.source;
            job.content = alarm.content;
            parts_.dispatcher.DispatchAlarm(job);
        });
    }
    // Called for every alarm, whatever its methods.
    Guarded(codes.contacts, [&] { parts_.dispatcher.FanOutContacts(alarm); });
}

}  // namespace trevalon
