/*
 * Copies a RuleRecord field by field into the FilterRule that a loaded row would give, writing
 * each boolean as "y" or "n", so that a rule not yet saved can be tried by the matching.
 */
#include "engine/configuration/tried_rule.h"

namespace trevalon {
namespace {

std::string Flag(bool set) {
    return set ? "y" : "n";
}

}  // namespace

FilterRule TriedRule(std::int64_t id, const RuleRecord& record) {
    FilterRule rule;
    rule.id = static_cast<int>(id);
    rule.ip = record.source;
    // The record's facility and severity flags are read at every index of the FilterRule's arrays,
    // so they must be at least as long.
    for (std::size_t code = 0; code < rule.facility.size(); ++code) {
        rule.facility[code] = Flag(record.facilities[code]);
    }
    for (std::size_t code = 0; code < rule.severity.size(); ++code) {
        rule.severity[code] = Flag(record.severities[code]);
    }
    rule.name = record.name;
    rule.message_pattern = record.messagePattern;
    rule.message_pattern_regex = Flag(record.patternIsRegex);
    rule.message_pattern_case = Flag(record.patternMatchCase);
    rule.unless_pattern = record.unlessPattern;
    // A rule that is not marked ignore gets the alarm action.
    rule.action = std::string(record.ignore ? kIgnoreAction : kAlarmAction);
    return rule;
}

}  // namespace trevalon
