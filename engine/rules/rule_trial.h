#pragma once

// A rule tried before it is saved: which of some messages already received it would match, and
// which rule walked before it would take each of them first.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "engine/rules/rule_matching.h"

namespace trevalon {

// A received message as the trial reads it.
struct TrialMessage {
    std::string source;
    SyslogFacility facility = sfKernel;
    SyslogSeverity severity = slEmergency;
    std::string content;
};

struct TrialMatch {
    // Position of the message among those tried.
    std::size_t message = 0;
    // The rule walked before the tried one that takes the message first, with its place in the
    // walk counted from 1; null and 0 when the tried rule takes it.
    const Rule* earlier = nullptr;
    std::size_t earlierPlace = 0;
};

struct RuleTrial {
    // Empty, or why the tried rule's patterns cannot be compiled: then nothing is matched.
    std::string problem;
    std::vector<TrialMatch> matches;
};

// Tries `candidate` at its place in the walk of `published`: where the rule with its id stands,
// or after every rule for a new one (id 0). The rules before it are matched with the published
// matcher; only the candidate is compiled. The returned pointers live as long as `published`.
RuleTrial TryRule(const Rule& candidate, const RuleMatcher& published,
                  std::span<const TrialMessage> messages);

}  // namespace trevalon
