#pragma once

// The HEADER of a BSD syslog message (TIMESTAMP and HOSTNAME) in the forms real senders write.

#include <optional>
#include <string_view>

#include "foundation/clock.h"

namespace trevalon {

struct BsdHeader {
    LocalTime time;
    // False when the timestamp is followed directly by a TAG ("su: ...").
    bool hasHostName = false;
    std::string_view hostName;  // as sent, not yet cleaned
    std::string_view message;   // the MSG part after the header
};

// Reads "Mmm dd hh:mm:ss HOSTNAME " and the variants senders and relays use: an RFC 3339 time,
// a year after the day, a fraction of a second, a colon after the time, blanks before the
// timestamp, Cisco IOS's message counters, origin host and "*"/"." clock markers, Cisco ASA's
// " : " after the host name, and no HOSTNAME at all. None when no timestamp can be read; the
// caller then keeps the whole text as the MSG part.
std::optional<BsdHeader> ReadBsdHeader(std::string_view afterPri, const LocalTime& now);

}  // namespace trevalon
