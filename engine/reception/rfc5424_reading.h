#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/clock.h"

namespace trevalon {

// What an RFC 5424 header ("1 TIMESTAMP HOSTNAME APP-NAME PROCID MSGID SD MSG", after the PRI)
// gives the record.
struct Rfc5424Fields {
    std::string timeStamp;  // local "yyyy-MM-dd HH:mm:ss"; the reception time for "-"
    std::string hostName;   // empty for "-"
    // The MSG without its BOM, a space and the structured data when not "-"; everything after
    // the MSGID as it came when the structured data is malformed.
    std::string content;
};

// None when `afterPri` is not a well-formed RFC 5424 header; the caller then reads it the
// RFC 3164 way.
std::optional<Rfc5424Fields> ReadRfc5424(std::string_view afterPri, const LocalTime& now);

}  // namespace trevalon
