#pragma once

// Rule matching: the first rule, in walk order, that a message's sender, facility, severity
// and text satisfy.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/rules/message_patterns.h"
#include "engine/rules/source_pattern.h"
#include "engine/storage/configuration_cache.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// What a rule is tested against.
struct MessageFacts {
    std::string_view source;
    TIdSyslogFacility facility = sfKernel;
    TIdSyslogSeverity severity = slEmergency;
    std::string_view content;
};

// A rule set prepared once, when it is published: every sender text read and every message and
// unless pattern compiled into one database. Built for one array of rules and used only with it.
class RuleMatcher {
  public:
    // A rule whose message or unless pattern does not compile is logged here, once, and never
    // matches.
    explicit RuleMatcher(std::span<const FilterRule> rules);

    // The first rule of `rules` (the array it was built for) that the message satisfies;
    // nullptr when none does. The message is scanned only when some rule has a pattern.
    const FilterRule* FirstMatch(std::span<const FilterRule> rules,
                                 const MessageFacts& message) const;

  private:
    static constexpr std::size_t kNoPattern = static_cast<std::size_t>(-1);
    struct PreparedRule {
        SourcePattern source;
        std::size_t unless = kNoPattern;
        bool skipped = false;
    };

    // Every test but the message pattern's.
    bool Passes(const FilterRule& rule, std::size_t at, const MessageFacts& message,
                const PatternHits* hits) const;

    std::vector<PreparedRule> prepared_;
    std::unique_ptr<MessagePatternSet> patterns_;
    // The rules without a message pattern, in walk order: with the rules whose pattern the scan
    // found, the only ones worth testing, so that the walk does not visit every rule.
    std::vector<std::size_t> withoutPattern_;
    // By pattern: the rule whose message pattern it is, or kNoPattern for an unless pattern.
    std::vector<std::size_t> ruleOfMessagePattern_;
};

// The rules' matcher, for publishing together with them.
std::shared_ptr<const RuleMatcher> PrepareRules(std::span<const FilterRule> rules);

// The first matching rule of the snapshot, with its published matcher (one is prepared on the
// spot for a snapshot filled by hand); nullptr when none matches. The pointer lives as long as
// the snapshot.
const FilterRule* FirstMatchingRule(const ConfigurationSnapshot& snapshot,
                                    const MessageFacts& message);

// A copy of the first matching rule of the snapshot, or the empty rule (id 0, every text
// empty) when none matches. Call only when the snapshot's RulesExist is set.
FilterRule FindMatchingRule(const ConfigurationSnapshot& snapshot, const MessageFacts& message);
FilterRule FindMatchingRule(const ConfigurationSnapshot& snapshot, std::string_view source,
                            TIdSyslogFacility facility, TIdSyslogSeverity severity);

// The facility and severity tests alone: true for every matched rule, false for the empty
// rule. The receivers take a rule's alarm flags only when this holds.
bool RuleAcceptsMessage(const FilterRule& rule, TIdSyslogFacility facility,
                        TIdSyslogSeverity severity);

// Whether a matched rule silences the message: it raises nothing.
bool RuleIgnores(const FilterRule& rule);

}  // namespace trevalon
