#pragma once

// An on-call rotation: its people take turns, each for a period that begins at the hand-over
// time, unless an override puts someone else on call for a span.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/alarm.h"
#include "foundation/clock.h"

namespace trevalon {

struct RotationOverride {
    // A contact person's identifier.
    int person = 0;
    // Local date and time, from inclusive to exclusive.
    LocalTime from;
    LocalTime to;
};

struct Rotation {
    // 0 for a rotation not yet stored.
    int id = 0;
    std::string name;
    // Contact persons' identifiers, in their turn's order.
    std::vector<int> members;
    // The first hand-over, local: the first member's turn begins then, and each later turn at the
    // same wall-clock time `periodDays` days after the one before, daylight saving or not.
    LocalTime start;
    int periodDays = 7;
    std::vector<RotationOverride> overrides;
    // By identifier, every person members and overrides name, as the configuration was read.
    std::vector<std::pair<int, AlarmRecipient>> people;
};

// Who is on call at `local`: the person of the override covering it (the latest to begin, of
// several), else the member whose turn it is; nothing before the first hand-over or without
// members.
std::optional<int> OnCall(const Rotation& rotation, const LocalTime& local);
// When the turn that covers `local` ends, ignoring overrides; the first hand-over before it.
LocalTime NextHandOver(const Rotation& rotation, const LocalTime& local);
// The person's addresses, when the rotation's people name them.
const AlarmRecipient* PersonOf(const Rotation& rotation, int person);

}  // namespace trevalon
