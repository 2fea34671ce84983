/*
 * Builds the parts of a forwarded alarm: the one-line text with its colon rule, the header's
 * timestamp, and the whole "<PRI>TIMESTAMP HOSTNAME TEXT" datagram that the delivery job sends as
 * it is.
 */
#include "engine/syslog_forward/syslog_forward_datagram.h"

#include <array>
#include <cstdio>

#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string SyslogForwardText(std::string_view alarmText) {
    // A receiver relaying by lines would take a line end for the start of another message.
    std::string text = OneLine(alarmText);
    const std::size_t colon = text.find(':');
    // A text with no colon, or one that starts with a colon, is left alone; "disk: full" becomes
    // ":disk: full".
    if (colon == std::string::npos || colon == 0) {
        return text;
    }
    return ":" + text;
}

std::string SyslogForwardTimestamp(const LocalTime& local) {
    // A month outside 1..12 prints as "Jan", so the table is never read outside its twelve
    // entries.
    const int month = local.month >= 1 && local.month <= 12 ? local.month : 1;
    char text[32];
    std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", kMonths[month - 1], local.day,
                  local.hour, local.minute, local.second);
    return text;
}

std::string SyslogForwardDatagram(SyslogFacility facility, SyslogSeverity severity,
                                  const LocalTime& local, std::string_view hostName,
                                  std::string_view text) {
    // PRI is the facility code times eight plus the severity code: facility 4 with severity 2
    // gives "<34>".
    const int pri = FacilityToWireCode(facility) * 8 + SeverityToWireCode(severity);
    std::string datagram = "<" + std::to_string(pri) + ">" + SyslogForwardTimestamp(local) + " " +
                           std::string(hostName) + " " + std::string(text);
    if (datagram.size() > kSyslogForwardLimit) {
        datagram.resize(kSyslogForwardLimit);
    }
    return datagram;
}

}  // namespace trevalon
