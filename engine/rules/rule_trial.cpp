/*
 * Tries one rule against sample messages before it is saved. It first checks that each non-empty
 * pattern text of the rule compiles. It then matches each message with a matcher holding only the
 * candidate. For every hit it asks the published matcher which rule it would choose, and reports a
 * choice placed before the candidate as the rule that takes the message first.
 */
#include "engine/rules/rule_trial.h"

namespace trevalon {
namespace {

// Where the candidate is walked: its stored rule's place, or last.
std::size_t PlaceOf(const Rule& candidate, const RuleMatcher& published) {
    // An id of 0, or one the published set does not hold, places the candidate after every rule.
    const Rule* stored = candidate.id != 0 ? published.Find(candidate.id) : nullptr;
    return stored != nullptr ? published.PlaceOf(*stored) : published.Rules().size();
}

std::string PatternProblem(const Rule& candidate) {
    for (const std::string* text : {&candidate.messagePattern.text, &candidate.unlessPattern}) {
        if (text->empty()) {
            continue;
        }
        std::string problem = MessagePatternProblem(
            {*text, candidate.messagePattern.kind, candidate.messagePattern.matchCase});
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace

RuleTrial TryRule(const Rule& candidate, const RuleMatcher& published,
                  std::span<const TrialMessage> messages) {
    RuleTrial trial;
    trial.problem = PatternProblem(candidate);
    if (!trial.problem.empty()) {
        return trial;
    }
    const RuleMatcher alone(std::vector<Rule>{candidate});
    const std::size_t place = PlaceOf(candidate, published);
    for (std::size_t at = 0; at < messages.size(); ++at) {
        const TrialMessage& message = messages[at];
        const MessageFacts facts{message.source, message.facility, message.severity,
                                 message.content};
        if (alone.FirstMatch(facts) == nullptr) {
            continue;
        }
        TrialMatch match{at};
        // The first of all published rules is the first of those before the candidate, if any.
        if (const Rule* first = published.FirstMatch(facts); first != nullptr) {
            const std::size_t index = published.PlaceOf(*first);
            // A first match at the candidate's own place is its stored version, so it does not
            // count as earlier; with place 5 and a first match at index 2, earlierPlace is 3.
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
