#pragma once

// An escalation policy: whom an incident pages, step by step, while nobody acknowledges it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/alarm.h"
#include "engine/model/alarm_method_kind.h"

namespace trevalon {

// The methods that page a person by an address of their own.
inline AlarmMethodSet PersonMethods() {
    return {AlarmMethodKind::kEmail, AlarmMethodKind::kSms, AlarmMethodKind::kSmsByHttp,
            AlarmMethodKind::kSnpp};
}

struct EscalationStep {
    // Contact persons and contact groups, by identifier.
    std::vector<int> contacts;
    std::vector<int> groups;
    // An on-call rotation whose person on call at the step's run it pages too; 0: none.
    int rotation = 0;
    // Of the person methods only.
    AlarmMethodSet methods;
    // How long the step waits for an acknowledgement before the next one pages.
    int waitMinutes = 0;
    // The persons its contacts and groups name, each once, as the configuration was read.
    std::vector<AlarmRecipient> people;

    bool operator==(const EscalationStep&) const = default;
};

struct EscalationPolicy {
    // 0 for a policy not yet stored.
    int id = 0;
    std::string name;
    std::vector<EscalationStep> steps;
    // How many times the whole chain runs again after its last step.
    int repeats = 0;

    // The runs of the chain's steps in all: each step once per round.
    int Runs() const { return static_cast<int>(steps.size()) * (repeats + 1); }
    // The step of the `run`th run (from 0).
    const EscalationStep& StepOfRun(int run) const {
        return steps[static_cast<std::size_t>(run) % steps.size()];
    }

    bool operator==(const EscalationPolicy&) const = default;
};

}  // namespace trevalon
