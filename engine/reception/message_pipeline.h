#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/alarms/alarm_repeat_windows.h"
#include "engine/model/alarm.h"
#include "engine/model/incident.h"
#include "engine/reception/claimed_raise.h"

#include "engine/reception/syslog_reception.h"
#include "engine/rows/syslog_escaping.h"
#include "engine/watch/rate_thresholds.h"
#include "engine/watch/silence_tracker.h"
#include "foundation/engine_observer.h"
#include "foundation/engine_settings.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {

class AlarmDispatcher;
class IncidentDesk;
class ConfigurationCache;
struct ConfigurationSnapshot;
class RowConnectionCaches;
class SyslogTextFile;
class WorkItemPool;

// The engine's parts a pipeline works with; each must outlive it.
struct PipelineParts {
    const PublishedSettings& settings;
    ConfigurationCache& configuration;
    WorkItemPool& pool;
    AlarmDispatcher& dispatcher;
    SyslogTextFile& textFile;
    RowConnectionCaches& rowConnections;
    IncidentDesk& incidents;
    // Hears of every message; may be null.
    EngineObserver* observer;
    // With a cluster: the alarms of matched messages are claimed there first; null without.
    AlarmClaims* claims = nullptr;
};

// The place codes a pipeline logs its caught errors under; an empty code means the step logs
// nothing of its own.
struct PipelinePlaceCodes {
    std::string_view rule;
    std::string_view row;
    std::string_view forward;
    std::string_view snmp;
    std::string_view contacts;
    std::string_view webhook;
};

// How the two programs differ in running the pipeline.
struct PipelineVariant {
    ContentEscaping escaping = ContentEscaping::kService;
    PipelinePlaceCodes udpCodes;
    PipelinePlaceCodes tcpCodes;

    static PipelineVariant Service();
    // The manager's escaping, and a code of its own for the forward step of UDP messages.
    static PipelineVariant Manager();
};

// "<Source> <FacilityName> <SeverityName> <Content>"
std::string AlarmText(const SyslogRecord& record);

// The road of one message: reading, rule, masking, text file, row job, alarms (held back within
// the rule's repeat limit). Runs on the receiving threads; takes one settings snapshot and one
// configuration snapshot per message.
class MessagePipeline final : public SyslogMessageSink {
  public:
    // At most this much of a datagram is read (RFC 3164's message size).
    static constexpr std::size_t kMaxDatagramText = 1024;

    MessagePipeline(PipelineParts parts, PipelineVariant variant);

    void OnDatagram(std::string_view datagram, const std::string& senderAddress, bool cut) override;
    void OnStreamMessage(std::string_view message, const std::string& peerAddress) override;
    void OnBurst(BurstEvent event) override;

    // Owner thread, about once a second: the summaries of the repeat windows that ran out.
    void RaiseDueSummaries();
    // Owner thread, after the rules were reloaded: windows of rules whose repeat limit changed
    // or that are gone close with their summaries; the others stay open.
    void KeepRepeatWindows(const ConfigurationSnapshot& configuration);

    // Watching the rules' sources. A watch (a rule with a silence limit) raises nothing per
    // match: every message it matches, wherever it stands, is noted here for the silence checker,
    // whose findings go out through RaiseSilenceEvent (any thread) by the rule's methods and
    // contacts.
    SilenceTracker& Silence() { return silence_; }
    void RaiseSilenceEvent(const SilenceEvent& event);
    // Any thread: an alarm of the program's own ("Trevalon itself"), its methods and people
    // already chosen, by the normal deliveries and into the alarm list.
    void RaiseOwnAlarm(const Alarm& alarm) { Raise(alarm, variant_.udpCodes); }

    // Incidents: a rule that opens them pages at its first match from a source and adds the
    // next matches to the incident until it is resolved. Owner thread, about once a second: the
    // incidents whose rule's quiet time ran out are resolved, and waiting writes are retried.
    void ResolveQuietIncidents();
    // Owner thread, about once a second, in the program that receives: the escalation steps due
    // page their people.
    void RunDueEscalations();
    // Owner thread, about once a second, in the program that receives, before the escalations:
    // the incidents opened in a maintenance window that has ended page as if they had just opened.
    void PageEndedMaintenance();
    // Any thread. Each announces itself to those who were paged; false for an incident that is
    // not going (or, for an acknowledgement, is acknowledged already).
    bool AcknowledgeIncident(std::int64_t id, const std::string& who, const std::string& how);
    bool ResolveIncident(std::int64_t id, const std::string& who, const std::string& how);

  private:
    // Starts fetching the watch entries of `source` when some rule watches sources.
    void ExpectSource(const ConfigurationSnapshot& configuration, std::string_view source) const;
    void Process(const EngineSettings& settings, const ConfigurationSnapshot& configuration,
                 SyslogRecord record, const PipelinePlaceCodes& codes);
    // In a cluster, each summary once its window was claimed.
    void Raise(const std::vector<Alarm>& summaries, const PipelinePlaceCodes& codes);
    void Raise(const Alarm& alarms, const PipelinePlaceCodes& codes);
    // Alone, at once; in a cluster, once `claim` was won.
    void RaiseClaimed(AlarmClaim claim, const Alarm& alarm, const PipelinePlaceCodes& codes);
    // A page of an incident rule: opens an incident and pages (its person methods by the first
    // step of its escalation policy, when it has one), or adds the match to the one going. In a
    // maintenance window it opens the incident silently.
    // `inMaintenance`: the match falls in a maintenance window of its rule and source.
    void OpenOrAdd(const ConfigurationSnapshot& configuration, const Rule& rule,
                   const SyslogRecord& record, bool inMaintenance, Alarm& alarm,
                   const PipelinePlaceCodes& codes);
    // In a cluster, the first match of `rule` from its source: its opening is claimed on a
    // worker; this node pages it only when it opens the incident, rather than joining another
    // node's. `closed`: the last incident of the rule and source this node resolved, 0 for none.
    void ClaimOpening(const Rule& rule, std::int64_t closed, std::int64_t now, bool inMaintenance,
                      const Alarm& alarm, const PipelinePlaceCodes& codes);
    // The page of a newly opened incident `id`: by the first step of the rule's escalation
    // policy when it has one, else by the alarm's methods. In a cluster the step's run is
    // claimed: when another node ran it, the opening pages without the step's people.
    void PageOpening(const ConfigurationSnapshot& configuration, const Rule& rule, std::int64_t id,
                     std::int64_t now, Alarm& alarm, const PipelinePlaceCodes& codes);
    void Recover(const ConfigurationSnapshot& configuration, const std::vector<const Rule*>& rules,
                 const SyslogRecord& record, const PipelinePlaceCodes& codes);
    // The notice of a changed incident, by the methods of its rule that paged, and to the people
    // its escalation paged so far by their steps' methods.
    // In a cluster, the notice is claimed by the incident and `what` it tells, so that of the
    // nodes that resolved the same incident one announces it.
    void Announce(const ConfigurationSnapshot& configuration, const Incident& incident,
                  std::string_view what, std::string text, const PipelinePlaceCodes& codes);

    PipelineParts parts_;
    PipelineVariant variant_;
    AlarmRepeatWindows repeats_;
    RateThresholds thresholds_;
    SilenceTracker silence_;
    // Last: its claims still on the pool raise nothing once the pipeline goes.
    ClaimedRaise claimed_{parts_.claims, parts_.pool};
};

}  // namespace trevalon
