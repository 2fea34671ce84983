#include "engine/rules/rule_trial.h"

#include <algorithm>

namespace trevalon {
namespace {

// Where the candidate is walked: its stored rule's place, or last.
std::size_t PlaceOf(const FilterRule& candidate, const std::vector<FilterRule>& rules) {
    if (candidate.id == 0) {
        return rules.size();
    }
    const auto stored = std::find_if(rules.begin(), rules.end(), [&](const FilterRule& rule) {
        return rule.id == candidate.id;
    });
    return static_cast<std::size_t>(stored - rules.begin());
}

std::string PatternProblem(const FilterRule& candidate) {
    for (const std::string* text : {&candidate.message_pattern, &candidate.unless_pattern}) {
        if (text->empty()) {
            continue;
        }
        std::string problem =
            MessagePatternProblem({*text, FlagSet(candidate.message_pattern_regex),
                                   FlagSet(candidate.message_pattern_case)});
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace

RuleTrial TryRule(const FilterRule& candidate, const ConfigurationSnapshot& published,
                  std::span<const TrialMessage> messages) {
    RuleTrial trial;
    trial.problem = PatternProblem(candidate);
    if (!trial.problem.empty()) {
        return trial;
    }
    const std::span<const FilterRule> alone(&candidate, 1);
    const RuleMatcher matcher(alone);
    const std::size_t place = PlaceOf(candidate, published.Rules);
    for (std::size_t at = 0; at < messages.size(); ++at) {
        const TrialMessage& message = messages[at];
        const MessageFacts facts{message.source, message.facility, message.severity,
                                 message.content};
        if (matcher.FirstMatch(alone, facts) == nullptr) {
            continue;
        }
        TrialMatch match{at};
        // The first of all published rules is the first of those before the candidate, if any.
        if (const FilterRule* first = FirstMatchingRule(published, facts); first != nullptr) {
            const auto index = static_cast<std::size_t>(first - published.Rules.data());
            if (index < place) {
                match.earlier = first;
                match.earlierPlace = index + 1;
            }
        }
        trial.matches.push_back(match);
    }
    return trial;
}

}  // namespace trevalon
