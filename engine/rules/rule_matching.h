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
    // nullptr when none does. The message is scanned only when some rule has a pattern. With
    // `watching`, the watches the message satisfies go there, from the same scan.
    const FilterRule* FirstMatch(std::span<const FilterRule> rules, const MessageFacts& message,
                                 std::vector<const FilterRule*>* watching = nullptr) const;
    // Whether some rule watches the sources it matches.
    bool WatchesSources() const { return !watches_.empty(); }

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

    // --- Watches: rules that see every message they match, apart from the walk.
    struct Watch {
        std::size_t rule = 0;
        std::size_t pattern = kNoPattern;  // its message pattern
    };
    // Takes the watches out of the walk's lists into their own.
    void SetWatchesApart(std::span<const FilterRule> rules);
    void CollectWatches(std::span<const FilterRule> rules, const MessageFacts& message,
                        const PatternHits* hits, std::vector<const FilterRule*>& watching) const;
    std::vector<Watch> watches_;
    // --- end of watches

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

// --- Watches
// Whether a rule watches its sources for silence: it sees every message it matches, wherever
// it stands in the order, and the walk for the first match passes it by. An Ignore rule does
// not watch.
bool RuleWatchesSources(const FilterRule& rule);

// The first matching rule, as FirstMatchingRule gives it, and in `watching` (emptied first)
// every watch the message satisfies; the message is scanned once for both.
const FilterRule* MatchingRules(const ConfigurationSnapshot& snapshot, const MessageFacts& message,
                                std::vector<const FilterRule*>& watching);
// --- end of watches

}  // namespace trevalon
