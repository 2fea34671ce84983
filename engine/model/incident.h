#pragma once

// An incident: what a rule that opens incidents followed from its first match from one source
// until it was resolved.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Its rule's escalation policy when it opened (0: none), the runs of its steps so far, and
    // when the next is due (seconds since the epoch; 0: none is).
    int escalationPolicy = 0;
    int escalationRuns = 0;
    std::int64_t nextEscalation = 0;
    // The persons its steps paged as on call in a rotation, each once, by contact person
    // identifier: its notices go to them, whoever is on call when they go.
    std::vector<int> pagedOnCall;
    // Opened in a maintenance window: it has paged nobody and escalates not, until the window
    // ends and it pages as if it had just opened.
    bool inMaintenance = false;

    bool Ongoing() const { return state != IncidentState::kResolved; }
    bool operator==(const Incident&) const = default;
};

// One line of an incident's history: "opened", "acknowledged", "resolved" or "note".
struct IncidentEvent {
    std::int64_t at = 0;  // seconds since the epoch
    std::string event;
    std::string actor;
    std::string text;
    // Names the line among all lines of all incidents, whichever program wrote it, so that a
    // line written again (after a restart during an outage) is stored once.
    std::uint64_t key = 0;

    bool operator==(const IncidentEvent&) const = default;
};

// What changed an incident: the incident as it is now, and the line the change adds to its
// history, if any.
struct IncidentChange {
    Incident incident;
    std::optional<IncidentEvent> event;

    bool operator==(const IncidentChange&) const = default;
};

}  // namespace trevalon
