#pragma once

// An incident: what a rule that opens incidents followed from its first match from one source
// until it was resolved.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/model/alarm_method_kind.h"

namespace trevalon {

enum class IncidentState { kOpen, kAcknowledged, kResolved };

// "Open", "Acknowledged", "Resolved": as stored and shown.
std::string_view IncidentStateText(IncidentState state);
IncidentState IncidentStateOf(std::string_view text);

struct Incident {
    // Short, to be typed on a phone; given once, never reused.
    std::int64_t id = 0;
    int ruleId = 0;
    std::string source;
    IncidentState state = IncidentState::kOpen;
    // Seconds since the epoch.
    std::int64_t opened = 0;
    std::int64_t lastSeen = 0;
    int count = 1;
    std::string lastText;
    std::string acknowledgedBy;
    std::int64_t resolved = 0;
    std::string resolvedBy;
    // The methods that paged when it opened; its notices go by them.
    AlarmMethodSet paged;
    // How many incidents of the same rule and source opened within the hour before this one: a
    // source that keeps recovering and failing again.
    int flaps = 0;

    bool Ongoing() const { return state != IncidentState::kResolved; }
};

}  // namespace trevalon
