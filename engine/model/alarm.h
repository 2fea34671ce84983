#pragma once

// What one matched message (or a silent source, or a summary of held matches) asks to deliver,
// kept whole so that a held alarm can be raised later by the same methods to the same recipients.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/alarm_method_kind.h"
#include "engine/model/off_duty_hours.h"
#include "engine/model/rule.h"

namespace trevalon {

// A person an alarm pages by the addresses of their own.
struct AlarmRecipient {
    std::string name;
    std::string email;
    std::string sms;
    std::string pagerId;
    // When escalation steps page the person not.
    OffDutyHours offDuty;

    bool operator==(const AlarmRecipient&) const = default;
};

struct Alarm {
    int ruleId = 0;
    // Shown with each of its alarms.
    std::string ruleName;
    // The rule's methods, already cleared for disabled methods and for sources that are not
    // forwarded.
    AlarmMethodSet methods;
    SnmpTrapSettings trap;
    // The message's parts the deliveries take.
    std::string timeStamp;
    std::string source;
    std::string facilityName;
    std::string severityName;
    std::string content;
    // The alarm text: source, facility name, severity name and content.
    std::string text;
    // When set, the people the person methods page instead of the rule's contacts: an
    // escalation step's.
    std::optional<std::vector<AlarmRecipient>> recipients;
    // The incident this page opens, 0 for none: its texts by mail, webhook and HTTP-SMS carry a
    // link to acknowledge it.
    std::int64_t openedIncident = 0;
    // A summary of held matches: what names its window alike on every node of a cluster that
    // received the match opening it (that match's header time and text, and the hour it came).
    std::string window;
};

}  // namespace trevalon
