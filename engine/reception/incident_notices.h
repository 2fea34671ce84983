#pragma once

// What the paged hear of an incident after its page: one short text each, by the methods that
// paged them.

#include <cstdint>
#include <string>

#include "engine/model/alarm.h"
#include "engine/model/incident.h"
#include "engine/model/rule.h"

namespace trevalon {

// "<alarm text> (incident 4711)": the page that opens an incident names it.
std::string OpeningText(const std::string& alarmText, std::int64_t id);
// "Incident 4711 acknowledged by Ana (manager)"
std::string AcknowledgedText(const Incident& incident, const std::string& who,
                             const std::string& how);
// "Incident 4711 resolved: recovery message from sw1 at 10:42:07"
std::string ResolvedText(const Incident& incident);
// "Incident 4711 from sw1 not acknowledged: <its last matched text>": an escalation step's page.
std::string EscalationText(const Incident& incident);
// "recovery message from sw1 at 10:42:07", of a message's TimeStamp "yyyy-MM-dd HH:mm:ss".
std::string RecoveryCause(const std::string& source, const std::string& timeStamp);

// The notice as an alarm of `rule` to the methods that paged, at `timeStamp`.
Alarm IncidentNotice(const Rule& rule, const Incident& incident, std::string text,
                     std::string timeStamp);

}  // namespace trevalon
