#pragma once

// The conditions of "Trevalon itself" checked against the figures of each check: each one raised
// once when it begins, and told once more when it clears.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/alarm_method_kind.h"
#include "engine/model/self_alarm.h"
#include "engine/self_alarms/self_figures.h"
#include "foundation/clock.h"

namespace trevalon {

struct SelfAlarmEvent {
    SelfAlarmKind kind = SelfAlarmKind::kDatabase;
    bool recovered = false;
    std::string text;
    // The method whose failures this is about: its alarm goes by the other methods chosen.
    std::optional<AlarmMethodKind> failingMethod;

    bool operator==(const SelfAlarmEvent&) const = default;
};

// Not thread-safe: one caller checks, once a second.
class SelfAlarmWatch {
  public:
    // The events of this check, in the conditions' order. A condition switched off is forgotten
    // without a notice.
    std::vector<SelfAlarmEvent> Check(TimePoint now, const SelfFigures& figures,
                                      const SelfAlarms& alarms);

  private:
    struct Sample {
        TimePoint at;
        std::uint64_t drops = 0;
        std::uint64_t refusals = 0;
    };

    // Raises or clears the condition of `subject`; returns the event when it changed.
    void Turn(SelfAlarmKind kind, const std::string& subject, bool on, std::string raisedText,
              std::string recoveredText, std::vector<SelfAlarmEvent>& events,
              std::optional<AlarmMethodKind> method = std::nullopt);
    // Drops and refusals within the last minute.
    std::pair<std::uint64_t, std::uint64_t> LastMinute(TimePoint now, const SelfFigures& figures);

    // Subjects raised and not yet clear, with their condition.
    std::map<std::string, SelfAlarmKind> raised_;
    std::optional<TimePoint> downSince_;
    std::optional<TimePoint> cutOffSince_;
    std::deque<Sample> samples_;
};

}  // namespace trevalon
