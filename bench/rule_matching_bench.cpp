#include <regex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/configuration/configuration_cache.h"
#include "engine/rules/message_patterns.h"
#include "engine/rules/rule_matching.h"

namespace trevalon {
namespace {

std::string SenderOf(int rule, int count) {
    if (rule == count - 1) {
        return std::string("192.168.100.20");
    }
    if (rule % 2 != 0) {
        return std::string("*");
    }
    std::string other("192.168.100.");
    other += std::to_string(100 + rule % 150);
    return other;
}

// `count` rules of which only the last one matches a "Kernel"/"Notice" message from
// 192.168.100.20: the others alternate between another sender and "*" without the facility.
std::vector<Rule> RulesMatchingAtTheEnd(int count) {
    std::vector<Rule> rules(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Rule& rule = rules[static_cast<std::size_t>(i)];
        rule.id = i + 1;
        rule.facilities.set();
        rule.severities.set();
        rule.methods = {AlarmMethodKind::kEmail, AlarmMethodKind::kSnmp};
        rule.trap.oid = "1.3.6.1.4.1.30000.1.1";
        rule.trap.community = "public";
        rule.trap.enterprise = "1.3.6.1.4.1.30000";
        rule.source = SenderOf(i, count);
        if (rule.source == "*") {
            rule.facilities.reset(0);
        }
    }
    return rules;
}

// The walk with a copy of the matched rule.
void BM_FindMatchingRule(benchmark::State& state) {
    ConfigurationSnapshot snapshot;
    snapshot.rulesExist = true;
    snapshot.rules = std::make_shared<const RuleMatcher>(
        RulesMatchingAtTheEnd(static_cast<int>(state.range(0))));
    const MessageFacts message{"192.168.100.20", sfKernel, slNotice, {}};
    for (auto _ : state) {
        Rule rule = *snapshot.rules->FirstMatch(message);
        benchmark::DoNotOptimize(rule);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindMatchingRule)->Arg(10)->Arg(100)->Arg(1000);

// The walk alone, without the copy of the matched rule.
void BM_FirstMatchingRule(benchmark::State& state) {
    const RuleMatcher matcher(RulesMatchingAtTheEnd(static_cast<int>(state.range(0))));
    const MessageFacts message{"192.168.100.20", sfKernel, slNotice, {}};
    for (auto _ : state) {
        const Rule* rule = matcher.FirstMatch(message);
        benchmark::DoNotOptimize(rule);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FirstMatchingRule)->Arg(10)->Arg(100)->Arg(1000);

// `count` rules that each look for their own device error with a regular expression; only the
// last one matches the 200-byte message, near its end.
std::vector<Rule> PatternRules(int count) {
    std::vector<Rule> rules(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Rule& rule = rules[static_cast<std::size_t>(i)];
        rule.id = i + 1;
        rule.source = "*";
        rule.facilities.set();
        rule.severities.set();
        rule.methods = {AlarmMethodKind::kSysLog};
        // An unbounded repeat after a text the patterns share ("port [0-9]+") makes Hyperscan's
        // compile grow steeply with the number of patterns; each pattern here is anchored by its
        // own text instead.
        rule.messagePattern = {"DEV" + std::to_string(i) + "-[0-9]-FAIL\\b",
                               PatternKind::kRegularExpression, false};
    }
    return rules;
}

std::string MessageMatchingRule(int rule) {
    std::string message =
        "<187>Mar  1 12:00:05 core-sw-01 : interface state report for rack 12, "
        "row B, after maintenance window; operator check required: ";
    message += "DEV" + std::to_string(rule) + "-3-FAIL: port 48 down";
    message.resize(200, '.');
    return message;
}

void BM_PatternRules(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const RuleMatcher matcher(PatternRules(count));
    const std::string content = MessageMatchingRule(count - 1);
    const MessageFacts message{"192.168.100.20", sfKernel, slNotice, content};
    for (auto _ : state) {
        const Rule* rule = matcher.FirstMatch(message);
        if (rule == nullptr || rule->id != count) {
            state.SkipWithError("the last rule did not match");
            break;
        }
        benchmark::DoNotOptimize(rule);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatternRules)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The one Hyperscan scan of the same patterns alone, without the walk around it: what is left
// of BM_PatternRules when the walk is taken away.
void BM_PatternScanOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<TextPattern> patterns;
    for (const Rule& rule : PatternRules(count)) {
        patterns.push_back(rule.messagePattern);
    }
    const MessagePatternSet set(patterns);
    const std::string content = MessageMatchingRule(count - 1);
    for (auto _ : state) {
        const PatternHits& hits = set.Scan(content);
        if (!hits.Hit(static_cast<std::size_t>(count - 1))) {
            state.SkipWithError("the last pattern was not found");
            break;
        }
        benchmark::DoNotOptimize(&hits);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatternScanOnly)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Compiling the same patterns with ten that Hyperscan refuses spread among them, as a set
// edited by hand may hold.
void BM_CompileWithRefusedPatterns(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<TextPattern> patterns;
    for (const Rule& rule : PatternRules(count)) {
        patterns.push_back(rule.messagePattern);
    }
    constexpr int kRefused = 10;
    for (int at = 0; at < kRefused; ++at) {
        patterns[static_cast<std::size_t>(at * count / kRefused)].text += "(unclosed";
    }
    for (auto _ : state) {
        const MessagePatternSet set(patterns);
        if (set.Refused().size() != kRefused) {
            state.SkipWithError("not the ten patterns refused");
            break;
        }
    }
}
BENCHMARK(BM_CompileWithRefusedPatterns)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same rules tried one std::regex after the other, as a plain loop would.
void BM_StdRegexLoop(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::regex> expressions;
    for (const Rule& rule : PatternRules(count)) {
        expressions.emplace_back(rule.messagePattern.text, std::regex::icase);
    }
    const std::string content = MessageMatchingRule(count - 1);
    for (auto _ : state) {
        std::size_t matched = expressions.size();
        for (std::size_t at = 0; at < expressions.size(); ++at) {
            if (std::regex_search(content, expressions[at])) {
                matched = at;
                break;
            }
        }
        if (matched != expressions.size() - 1) {
            state.SkipWithError("the last rule did not match");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdRegexLoop)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

ConfigurationCache& BenchCache() {
    static ConfigurationCache cache;
    return cache;
}

void BM_TakeSnapshot(benchmark::State& state) {
    if (state.thread_index() == 0) {
        BenchCache().Update([](ConfigurationSnapshot& next) {
            next.rules = std::make_shared<const RuleMatcher>(RulesMatchingAtTheEnd(100));
        });
    }
    for (auto _ : state) {
        auto snapshot = BenchCache().Snapshot();
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeSnapshot)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace
}  // namespace trevalon
