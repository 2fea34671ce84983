#pragma once

#include <string>
#include <string_view>

#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// What the reading of one syslog message yields: RFC 3164 with the header forms real senders
// use, or RFC 5424.
struct SyslogReading {
    SyslogFacility facility = sfUserLevel;
    SyslogSeverity severity = slNotice;
    // "yyyy-MM-dd HH:mm:ss": the header's TIMESTAMP, or the moment of reception when the header
    // has none that can be read.
    std::string timeStamp;
    // The header's HOSTNAME, or the sender's address when no header was read or it has none.
    std::string hostName;
    // The MSG part: everything after the header.
    std::string message;
    // The MSG part with its TAG and the colon after it cut off; for RFC 5424 the MSG followed by
    // the structured data.
    std::string content;
    // When it was read.
    TimePoint receivedAt;
};

// Reads any byte sequence; defects of PRI or header fall back to PRI 13 (User Level, Notice),
// the reception time taken from EngineClock() and the sender's address.
SyslogReading ReadSyslogMessage(std::string_view raw, std::string_view senderAddress);

// The record the engine passes on, with the Source the receiver chose for it; the Source and the
// Content are cut to the widths of their columns (syslog_columns.h).
SyslogRecord MakeSyslogRecord(const SyslogReading& reading, std::string source);

}  // namespace trevalon
