/*
 * Finds the first rule in walk order that a message matches, the watching rules it passes and the
 * rules it recovers, all from one Hyperscan scan. The constructor sorts rules by order. Prepare
 * gathers each rule's message, unless and recovery patterns into one set, keeping maps from
 * pattern number back to rule position. It then moves rules that watch sources out of the
 * candidate lists. A rule with a refused pattern is marked skipped and never passes.
 */
#include "engine/rules/rule_matching.h"

#include <algorithm>

#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

// Unless and recovery patterns take the kind and case setting of the rule's message pattern.
TextPattern PatternOf(const Rule& rule, const std::string& text) {
    return {text, rule.messagePattern.kind, rule.messagePattern.matchCase};
}

void ReportSkipped(const Rule& rule, std::string_view pattern, const std::string& reason) {
    WriteDiagnostic("Filtering rule " + std::to_string(rule.id) + " is skipped: its pattern \"" +
                        std::string(pattern) + "\" cannot be compiled : " + reason,
                    kLevelError);
}

}  // namespace

RuleMatcher::RuleMatcher(std::vector<Rule> rules) : rules_(std::move(rules)) {
    // Rules sharing a place keep the order given among them.
    std::stable_sort(rules_.begin(), rules_.end(),
                     [](const Rule& a, const Rule& b) { return a.order < b.order; });
    Prepare();
}

void RuleMatcher::Prepare() {
    std::vector<TextPattern> patterns;
    std::vector<std::size_t> ruleOf;
    prepared_.reserve(rules_.size());
    for (std::size_t at = 0; at < rules_.size(); ++at) {
        const Rule& rule = rules_[at];
        PreparedRule prepared{SourcePattern(rule.source)};
        if (!rule.messagePattern.text.empty()) {
            patterns.push_back(rule.messagePattern);
            ruleOf.push_back(at);
            ruleOfMessagePattern_.push_back(at);
        } else {
            withoutPattern_.push_back(at);
        }
        if (!rule.unlessPattern.empty()) {
            prepared.unless = patterns.size();
            patterns.push_back(PatternOf(rule, rule.unlessPattern));
            ruleOf.push_back(at);
            // Pattern numbers are positions in `patterns`, so ruleOf and ruleOfMessagePattern_
            // grow in step with it. kNoPattern here keeps unless and recovery hits from making a
            // rule a candidate.
            ruleOfMessagePattern_.push_back(kNoPattern);
        }
        if (rule.incidents.open && !rule.incidents.recoveryPattern.empty()) {
            recoveries_.emplace_back(patterns.size(), at);
            patterns.push_back(PatternOf(rule, rule.incidents.recoveryPattern));
            ruleOf.push_back(at);
            ruleOfMessagePattern_.push_back(kNoPattern);
        }
        prepared_.push_back(std::move(prepared));
    }
    SetWatchesApart();
    if (patterns.empty()) {
        return;
    }
    patterns_ = std::make_unique<MessagePatternSet>(patterns);
    // Refusals come sorted by pattern number. A rule with several refused patterns is reported for
    // the first only, and is skipped either way.
    for (const MessagePatternSet::Refusal& refusal : patterns_->Refused()) {
        const std::size_t at = ruleOf[refusal.pattern];
        if (!prepared_[at].skipped) {
            ReportSkipped(rules_[at], patterns[refusal.pattern].text, refusal.reason);
        }
        prepared_[at].skipped = true;
    }
}

// A linear search. With duplicate ids, the first in walk order is returned; nullptr when none has
// the id.
const Rule* RuleMatcher::Find(int id) const {
    const auto found = std::find_if(rules_.begin(), rules_.end(),
                                    [id](const Rule& rule) { return rule.id == id; });
    return found != rules_.end() ? &*found : nullptr;
}

bool RuleMatcher::Passes(std::size_t at, const MessageFacts& message,
                         const PatternHits* hits) const {
    const PreparedRule& prepared = prepared_[at];
    // An unless pattern exists only when patterns were compiled, so hits is not null whenever it
    // is read.
    return !prepared.skipped && prepared.source.Matches(message.source) &&
           rules_[at].Accepts(message.facility, message.severity) &&
           (prepared.unless == kNoPattern || !hits->Hit(prepared.unless));
}

const Rule* RuleMatcher::FirstMatch(const MessageFacts& message, std::vector<const Rule*>* watching,
                                    std::vector<const Rule*>* recovering) const {
    const PatternHits* hits = patterns_ != nullptr ? &patterns_->Scan(message.content) : nullptr;
    if (watching != nullptr) {
        watching->clear();
        CollectWatches(message, hits, *watching);
    }
    if (recovering != nullptr) {
        recovering->clear();
        for (const auto& [pattern, at] : recoveries_) {
            // A recovery may come at any facility and severity: only its source counts.
            if (hits->Hit(pattern) && !prepared_[at].skipped &&
                prepared_[at].source.Matches(message.source)) {
                recovering->push_back(&rules_[at]);
            }
        }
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
        // Found() lists patterns in the order they were first found in the text. Sorting by
        // position restores walk order: withoutPattern_ {1, 4} and found {3, 0} are tried as 0, 1,
        // 3, 4.
        std::sort(found.begin(), found.end());
    }
    auto without = withoutPattern_.begin();
    auto with = found.begin();
    // A rule sits in only one of the two lists, so no position is tried twice; the first that
    // passes wins.
    while (without != withoutPattern_.end() || with != found.end()) {
        const bool takeWithout =
            with == found.end() || (without != withoutPattern_.end() && *without < *with);
        const std::size_t at = takeWithout ? *without++ : *with++;
        if (Passes(at, message, hits)) {
            return &rules_[at];
        }
    }
    return nullptr;
}

// --- Watches
void RuleMatcher::SetWatchesApart() {
    for (std::size_t at = 0; at < rules_.size(); ++at) {
        if (rules_[at].WatchesSources()) {
            watches_.push_back({at});
        }
    }
    if (watches_.empty()) {
        return;
    }
    const auto watches = [&](std::size_t at) { return rules_[at].WatchesSources(); };
    // Watching rules leave both candidate lists, so FirstMatch never returns one. watches_ was
    // filled in ascending position, which lets lower_bound hand a watch its message pattern's
    // number.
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

void RuleMatcher::CollectWatches(const MessageFacts& message, const PatternHits* hits,
                                 std::vector<const Rule*>& watching) const {
    // A watch whose pattern is kNoPattern is judged by Passes alone; the others also need their
    // message pattern hit. Every passing watch is listed, in walk order.
    for (const Watch& watch : watches_) {
        if ((watch.pattern == kNoPattern || hits->Hit(watch.pattern)) &&
            Passes(watch.rule, message, hits)) {
            watching.push_back(&rules_[watch.rule]);
        }
    }
}
// --- end of watches

}  // namespace trevalon
