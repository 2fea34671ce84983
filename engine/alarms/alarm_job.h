#pragma once

// What an alarm asks of one method: one delivery to one recipient, before it becomes a
// delivery work item.

#include <cstdint>
#include <string>

#include "engine/model/alarm_method_kind.h"
#include "engine/model/rule.h"

namespace trevalon {

// For "Email", one delivery to an address list.
struct AlarmJob {
    AlarmMethodKind method = AlarmMethodKind::kEmail;
    // The message's TimeStamp, "yyyy-MM-dd HH:mm:ss".
    std::string timeStamp;
    // Source, facility name, severity name and content, single spaces between; not for "SNMP".
    std::string text;
    // "Email": the addresses joined by ";"; "SMS", "SMS by HTTP": a phone number; "SNPP": a pager
    // id; "SysLog": the forward target host; "SNMP", "Webhook": empty.
    std::string recipient;
    // "SysLog" and "Webhook".
    std::string facilityName;
    std::string severityName;
    // "SNMP" only: the matched rule's trap settings.
    SnmpTrapSettings trap;
    // "Webhook" only: the message's parts on their own.
    std::string source;
    std::string content;
    // The name of the rule that raised the alarm, shown with it in the alarm list.
    std::string ruleName;
    // The incident the alarm opens, 0 for none.
    std::int64_t openedIncident = 0;
};

}  // namespace trevalon
