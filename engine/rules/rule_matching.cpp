#include "engine/rules/rule_matching.h"

#include <algorithm>

#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

MessagePattern PatternOf(const FilterRule& rule, const std::string& text) {
    return {text, FlagSet(rule.message_pattern_regex), FlagSet(rule.message_pattern_case)};
}

void ReportSkipped(const FilterRule& rule, std::string_view pattern, const std::string& reason) {
    WriteDiagnostic("Filtering rule " + std::to_string(rule.id) + " is skipped: its pattern \"" +
                        std::string(pattern) + "\" cannot be compiled : " + reason,
                    kLevelError);
}

}  // namespace

RuleMatcher::RuleMatcher(std::span<const FilterRule> rules) {
    std::vector<MessagePattern> patterns;
    std::vector<std::size_t> ruleOf;
    prepared_.reserve(rules.size());
    for (std::size_t at = 0; at < rules.size(); ++at) {
        const FilterRule& rule = rules[at];
        PreparedRule prepared{SourcePattern(rule.ip)};
        if (!rule.message_pattern.empty()) {
            patterns.push_back(PatternOf(rule, rule.message_pattern));
            ruleOf.push_back(at);
            ruleOfMessagePattern_.push_back(at);
        } else {
            withoutPattern_.push_back(at);
        }
        if (!rule.unless_pattern.empty()) {
            prepared.unless = patterns.size();
            patterns.push_back(PatternOf(rule, rule.unless_pattern));
            ruleOf.push_back(at);
            ruleOfMessagePattern_.push_back(kNoPattern);
        }
        prepared_.push_back(std::move(prepared));
    }
    if (patterns.empty()) {
        return;
    }
    patterns_ = std::make_unique<MessagePatternSet>(patterns);
    for (const MessagePatternSet::Refusal& refusal : patterns_->Refused()) {
        const std::size_t at = ruleOf[refusal.pattern];
        if (!prepared_[at].skipped) {
            ReportSkipped(rules[at], patterns[refusal.pattern].text, refusal.reason);
        }
        prepared_[at].skipped = true;
    }
}

bool RuleMatcher::Passes(const FilterRule& rule, std::size_t at, const MessageFacts& message,
                         const PatternHits* hits) const {
    const PreparedRule& prepared = prepared_[at];
    return !prepared.skipped && prepared.source.Matches(message.source) &&
           RuleAcceptsMessage(rule, message.facility, message.severity) &&
           (prepared.unless == kNoPattern || !hits->Hit(prepared.unless));
}

const FilterRule* RuleMatcher::FirstMatch(std::span<const FilterRule> rules,
                                          const MessageFacts& message) const {
    if (rules.size() != prepared_.size()) {
        return nullptr;
    }
    const PatternHits* hits = patterns_ != nullptr ? &patterns_->Scan(message.content) : nullptr;
    // The candidates: rules whose message pattern was found, in walk order, merged with the rules
    // that have none. Kept per thread, so that a message allocates nothing once warmed up.
    thread_local std::vector<std::size_t> found;
    found.clear();
    if (hits != nullptr) {
        for (const std::uint32_t pattern : hits->Found()) {
            if (const std::size_t at = ruleOfMessagePattern_[pattern]; at != kNoPattern) {
                found.push_back(at);
            }
        }
        std::sort(found.begin(), found.end());
    }
    auto without = withoutPattern_.begin();
    auto with = found.begin();
    while (without != withoutPattern_.end() || with != found.end()) {
        const bool takeWithout =
            with == found.end() || (without != withoutPattern_.end() && *without < *with);
        const std::size_t at = takeWithout ? *without++ : *with++;
        if (Passes(rules[at], at, message, hits)) {
            return &rules[at];
        }
    }
    return nullptr;
}

std::shared_ptr<const RuleMatcher> PrepareRules(std::span<const FilterRule> rules) {
    return std::make_shared<const RuleMatcher>(rules);
}

bool RuleAcceptsMessage(const FilterRule& rule, TIdSyslogFacility facility,
                        TIdSyslogSeverity severity) {
    return FlagSet(rule.FacilityFlag(facility)) && FlagSet(rule.SeverityFlag(severity));
}

bool RuleIgnores(const FilterRule& rule) {
    return rule.action == kIgnoreAction;
}

const FilterRule* FirstMatchingRule(const ConfigurationSnapshot& snapshot,
                                    const MessageFacts& message) {
    if (snapshot.Matcher != nullptr) {
        return snapshot.Matcher->FirstMatch(snapshot.Rules, message);
    }
    return RuleMatcher(snapshot.Rules).FirstMatch(snapshot.Rules, message);
}

FilterRule FindMatchingRule(const ConfigurationSnapshot& snapshot, const MessageFacts& message) {
    const FilterRule* rule = FirstMatchingRule(snapshot, message);
    return rule != nullptr ? *rule : FilterRule{};
}

FilterRule FindMatchingRule(const ConfigurationSnapshot& snapshot, std::string_view source,
                            TIdSyslogFacility facility, TIdSyslogSeverity severity) {
    return FindMatchingRule(snapshot, MessageFacts{source, facility, severity, {}});
}

}  // namespace trevalon
