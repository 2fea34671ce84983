#pragma once

// The RFC 3339 time of syslog headers ("2003-10-11T22:14:15.003Z", "...+02:00") as our local time.

#include <optional>
#include <string_view>

#include "foundation/clock.h"

namespace trevalon {

enum class TimeOffset {
    kRequired,  // RFC 5424: a time without offset is no time
    kOptional,  // relays in BSD layout: a time without offset is the sender's local time, as ours
};

// The whole of `field` must be the time; none otherwise. A time with an offset is converted from
// the sender's zone into ours.
std::optional<LocalTime> ReadRfc3339Time(std::string_view field, TimeOffset offset);

}  // namespace trevalon
