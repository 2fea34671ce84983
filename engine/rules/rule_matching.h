#pragma once

// Rule matching: the first rule, in walk order, that a message's sender, facility, severity
// and text satisfy, and every watch it satisfies.

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/rule.h"
#include "engine/rules/message_patterns.h"
#include "engine/rules/source_pattern.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// What a rule is tested against.
struct MessageFacts {
    std::string_view source;
    SyslogFacility facility = sfKernel;
    SyslogSeverity severity = slEmergency;
    std::string_view content;
};

// A rule set prepared once, when it is published: it owns the rules in walk order, every sender
// text read and every message and unless pattern compiled into one database. Immutable, so that
// every thread may match with it at once.
class RuleMatcher {
  public:
    RuleMatcher() = default;
    // Sorted by order, rules sharing one keeping the order given. A rule whose message or unless
    // pattern does not compile is logged here, once, and never matches.
    explicit RuleMatcher(std::vector<Rule> rules);
    RuleMatcher(const RuleMatcher&) = delete;
    RuleMatcher& operator=(const RuleMatcher&) = delete;

    // In walk order.
    const std::vector<Rule>& Rules() const { return rules_; }
    bool Empty() const { return rules_.empty(); }
    // The rule with this identifier; nullptr when there is none.
    const Rule* Find(int id) const;
    // Its place in the walk, counted from 0.
    std::size_t PlaceOf(const Rule& rule) const {
        return static_cast<std::size_t>(&rule - rules_.data());
    }

    // The first rule the message satisfies; nullptr when none does. The message is scanned only
    // when some rule has a pattern. With `watching` (emptied first), the watches the message
    // satisfies go there, from the same scan; with `recovering` (emptied first), the rules that
    // open incidents whose recovery pattern the message, from one of their sources, holds. The
    // pointers live as long as the matcher.
    const Rule* FirstMatch(const MessageFacts& message,
                           std::vector<const Rule*>* watching = nullptr,
                           std::vector<const Rule*>* recovering = nullptr) const;
    // Whether some rule watches the sources it matches.
    bool WatchesSources() const { return !watches_.empty(); }

  private:
    static constexpr std::size_t kNoPattern = static_cast<std::size_t>(-1);
    struct PreparedRule {
        SourcePattern source;
        std::size_t unless = kNoPattern;
        bool skipped = false;
    };

    void Prepare();
    // Every test but the message pattern's.
    bool Passes(std::size_t at, const MessageFacts& message, const PatternHits* hits) const;

    // --- Watches: rules that see every message they match, apart from the walk.
    struct Watch {
        std::size_t rule = 0;
        std::size_t pattern = kNoPattern;  // its message pattern
    };
    // Takes the watches out of the walk's lists into their own.
    void SetWatchesApart();
    void CollectWatches(const MessageFacts& message, const PatternHits* hits,
                        std::vector<const Rule*>& watching) const;
    std::vector<Watch> watches_;
    // --- end of watches

    // Recovery patterns: by pattern, the rule it resolves the incidents of.
    std::vector<std::pair<std::size_t, std::size_t>> recoveries_;

    std::vector<Rule> rules_;
    std::vector<PreparedRule> prepared_;
    std::unique_ptr<MessagePatternSet> patterns_;
    // The rules without a message pattern, in walk order: with the rules whose pattern the scan
    // found, the only ones worth testing, so that the walk does not visit every rule.
    std::vector<std::size_t> withoutPattern_;
    // By pattern: the rule whose message pattern it is, or kNoPattern for an unless pattern.
    std::vector<std::size_t> ruleOfMessagePattern_;
};

}  // namespace trevalon
