/*
 * Builds the short texts of an incident's notices and wraps each as an alarm of the incident's
 * rule, addressed only to the methods that paged it.
 */
#include "engine/reception/incident_notices.h"

#include "foundation/syslog_vocabulary.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

std::string Named(const Incident& incident) {
    return "Incident " + std::to_string(incident.id);
}

}  // namespace

std::string OpeningText(const std::string& alarmText, std::int64_t id) {
    return alarmText + " (incident " + std::to_string(id) + ")";
}

std::string AcknowledgedText(const Incident& incident, const std::string& who,
                             const std::string& how) {
    return Named(incident) + " acknowledged by " + who + " (" + how + ")";
}

std::string ResolvedText(const Incident& incident) {
    return Named(incident) + " resolved: " + incident.resolvedBy;
}

std::string EscalationText(const Incident& incident) {
    return Named(incident) + " from " + incident.source +
           " not acknowledged: " + TrimBlanks(incident.lastText);
}

std::string RecoveryCause(const std::string& source, const std::string& timeStamp) {
    // Drops the first 11 characters, the date and its space, so "yyyy-MM-dd HH:mm:ss" gives
    // "HH:mm:ss"; a stamp of 11 characters or fewer is kept whole.
    const std::string time = timeStamp.size() > 11 ? timeStamp.substr(11) : timeStamp;
    return "recovery message from " + source + " at " + time;
}

Alarm IncidentNotice(const Rule& rule, const Incident& incident, std::string text,
                     std::string timeStamp) {
    Alarm notice;
    notice.ruleId = rule.id;
    notice.ruleName = rule.name;
    // Only the methods the incident actually paged hear of it, and only those the rule still has.
    notice.methods = rule.methods & incident.paged;
    notice.trap = rule.trap;
    notice.timeStamp = std::move(timeStamp);
    notice.source = incident.source;
    FacilityToName(sfSysLogInternal, notice.facilityName);
    SeverityToName(slNotice, notice.severityName);
    // Copied before the move on the next line; swapping the two lines would leave `content` empty.
    notice.content = text;
    notice.text = std::move(text);
    return notice;
}

}  // namespace trevalon
