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
    SetWatchesApart(rules);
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
                                          const MessageFacts& message,
                                          std::vector<const FilterRule*>* watching) const {
    if (rules.size() != prepared_.size()) {
        return nullptr;
    }
    const PatternHits* hits = patterns_ != nullptr ? &patterns_->Scan(message.content) : nullptr;
    if (watching != nullptr) {
        CollectWatches(rules, message, hits, *watching);
    }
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

// --- Watches
void RuleMatcher::SetWatchesApart(std::span<const FilterRule> rules) {
    for (std::size_t at = 0; at < rules.size(); ++at) {
        if (RuleWatchesSources(rules[at])) {
            watches_.push_back({at});
        }
    }
    if (watches_.empty()) {
        return;
    }
    const auto watches = [&](std::size_t at) { return RuleWatchesSources(rules[at]); };
    std::erase_if(withoutPattern_, watches);
    for (std::size_t pattern = 0; pattern < ruleOfMessagePattern_.size(); ++pattern) {
        const std::size_t at = ruleOfMessagePattern_[pattern];
        if (at != kNoPattern && watches(at)) {
            std::lower_bound(watches_.begin(), watches_.end(), at,
                             [](const Watch& watch, std::size_t rule) { return watch.rule < rule; })
                ->pattern = pattern;
            ruleOfMessagePattern_[pattern] = kNoPattern;
        }
    }
}

void RuleMatcher::CollectWatches(std::span<const FilterRule> rules, const MessageFacts& message,
                                 const PatternHits* hits,
                                 std::vector<const FilterRule*>& watching) const {
    for (const Watch& watch : watches_) {
        if ((watch.pattern == kNoPattern || hits->Hit(watch.pattern)) &&
            Passes(rules[watch.rule], watch.rule, message, hits)) {
            watching.push_back(&rules[watch.rule]);
        }
    }
}

bool RuleWatchesSources(const FilterRule& rule) {
    return rule.silence_minutes > 0 && !RuleIgnores(rule);
}

const FilterRule* MatchingRules(const ConfigurationSnapshot& snapshot, const MessageFacts& message,
                                std::vector<const FilterRule*>& watching) {
    watching.clear();
    if (snapshot.Matcher != nullptr) {
        return snapshot.Matcher->FirstMatch(snapshot.Rules, message, &watching);
    }
    return RuleMatcher(snapshot.Rules).FirstMatch(snapshot.Rules, message, &watching);
}
// --- end of watches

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
