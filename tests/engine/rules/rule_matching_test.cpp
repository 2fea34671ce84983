/*
 * Checks rule matching end to end. Rules built by RuleOf and PatternRule go into a RuleMatcher,
 * which walks them in order and returns the first rule whose sender pattern, facility and severity
 * bits, and message and unless patterns all pass. Rules with a silence limit are reported on the
 * side through an out-vector. The file also exercises SourcePattern on its own,
 * MessagePatternSet's refusals and per-message hits, sharing one matcher across threads, the
 * absence of allocation on a warm walk, and TryRule, which replays received messages against a
 * candidate rule at its place in the published walk.
 */
#include "engine/rules/rule_matching.h"
#include "engine/rules/message_patterns.h"
#include "engine/rules/rule_trial.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/rules/allocation_counter.h"

namespace trevalon {
namespace {

// Builds a rule that accepts only the listed facilities and severities and alarms by SNMP. Its
// trap OID ends in the rule's id, so a match can be traced back to its rule from the OID alone: id
// 2 gives "1.3.6.1.4.1.2".
Rule RuleOf(int id, std::string source, std::vector<SyslogFacility> facilities,
            std::vector<SyslogSeverity> severities) {
    Rule rule;
    rule.id = id;
    rule.source = std::move(source);
    for (const SyslogFacility facility : facilities) {
        // The bit index is the wire code, not the enum's position; the wire-code test below
        // expects sfUUCP to set bit 8.
        rule.facilities.set(static_cast<std::size_t>(FacilityToWireCode(facility)));
    }
    for (const SyslogSeverity severity : severities) {
        rule.severities.set(static_cast<std::size_t>(SeverityToWireCode(severity)));
    }
    rule.methods.Set(AlarmMethodKind::kSnmp);
    rule.trap.oid = "1.3.6.1.4.1." + std::to_string(id);
    return rule;
}

// Every facility in wire order, so every bit of the rule's facility set ends up set.
std::vector<SyslogFacility> AllFacilities() {
    return {kFacilitiesInWireOrder.begin(), kFacilitiesInWireOrder.end()};
}

std::vector<SyslogSeverity> AllSeverities() {
    return {kSeveritiesInWireOrder.begin(), kSeveritiesInWireOrder.end()};
}

// The identifier of the first rule the message matches, 0 for none.
int FirstId(const RuleMatcher& rules, const MessageFacts& message) {
    // FirstMatch gives a pointer into the matcher's own rule list, or nullptr when no rule passes.
    const Rule* rule = rules.FirstMatch(message);
    return rule != nullptr ? rule->id : 0;
}

// Builds a message with empty content, so only the sender, facility and severity decide the match.
int FirstId(const RuleMatcher& rules, std::string_view source, SyslogFacility facility,
            SyslogSeverity severity) {
    return FirstId(rules, MessageFacts{source, facility, severity, {}});
}

TEST(RuleMatching, FirstRulePassingAllThreeTestsWins) {
    const RuleMatcher rules({RuleOf(1, "*", {sfKernel}, AllSeverities()),
                             RuleOf(2, "10.0.0.5", AllFacilities(), AllSeverities()),
                             RuleOf(3, "*", AllFacilities(), AllSeverities())});
    EXPECT_EQ(FirstId(rules, "10.0.0.5", sfKernel, slNotice), 1);
    // Rule 1 passes the sender test but not the facility test; the walk goes on.
    const Rule* mail = rules.FirstMatch({"10.0.0.5", sfMailSystem, slNotice, {}});
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->id, 2);
    EXPECT_EQ(mail->trap.oid, "1.3.6.1.4.1.2");
    // Rule 1 fails on facility and rule 2's sender text differs, so the catch-all rule 3 takes it.
    EXPECT_EQ(FirstId(rules, "10.0.0.6", sfMailSystem, slNotice), 3);
}

TEST(RuleMatching, SenderWithoutPatternCharactersIsTheExactText) {
    const RuleMatcher rules({RuleOf(2, "Router1", AllFacilities(), AllSeverities()),
                             RuleOf(3, " 10.0.0.7", AllFacilities(), AllSeverities()),
                             RuleOf(5, "", AllFacilities(), AllSeverities())});
    // "*x" as a source is only text; the pattern characters count only on the rule's side.
    for (const char* source : {"10.0.0.5", "router1", "10.0.0.7", "10.0.0.7 ", "*x", "Router"}) {
        EXPECT_EQ(FirstId(rules, source, sfKernel, slDebug), 0) << source;
    }
    EXPECT_EQ(FirstId(rules, "Router1", sfKernel, slDebug), 2);
    EXPECT_EQ(FirstId(rules, " 10.0.0.7", sfKernel, slDebug), 3);
    // A source with an embedded NUL is compared as a whole text.
    EXPECT_EQ(FirstId(rules, std::string_view("Router1\0x", 9), sfKernel, slDebug), 0);
}

// One row of the pattern table: the sender pattern, the source tried and whether it must match.
struct SenderCase {
    const char* pattern;
    const char* source;
    bool matches;
};

TEST(RuleMatching, SenderPatterns) {
    const SenderCase cases[] = {
        {"*", "anything", true},
        {"10.0.0.*", "10.0.0.5", true},
        {"10.0.0.*", "10.0.1.5", false},
        {"10.0.0.*", "10.0.0.*", true},
        {"*.example.com", "sw1.Example.COM", true},
        {"*.example.com", "example.com", false},
        {"**", "x", true},
        {"*.example.com", "com", false},
        {"sw*.LAB", "SW1.lab", true},
        {"a*a", "a", false},
        {"ab*b", "ab", false},
        {"Sw*", "sw", true},
        {"x*", "", false},
        {"*.LAB", "sw.lab", true},
        {"*.lab", "", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"a*b*c", "abcbc", true},
        {"10.0.0.0/8", "10.200.3.4", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"10.0.0.0/8", "router1", false},
        {"192.168.1.128/25", "192.168.1.129", true},
        {"192.168.1.128/25", "192.168.1.127", false},
        {"0.0.0.0/0", "1.2.3.4", true},
        {"0.0.0.0/0", "::1", false},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"2001:db8::/32", "10.0.0.1", false},
        {"::1/128", "::1", true},
        {"10.0.0.1, router1 ,*.lab", "router1", true},
        {"10.0.0.1, router1 ,*.lab", "sw.lab", true},
        {"10.0.0.1, router1 ,*.lab", "10.0.0.1", true},
        {"10.0.0.1, router1 ,*.lab", "Router1", false},
        {"10.0.0.1/33", "10.0.0.1", false},
        {"10.0.0.1/x,10.0.0.2", "10.0.0.2", true},
        {"host/8", "host/8", false},
        {",", "", false},
    };
    for (const SenderCase& test : cases) {
        EXPECT_EQ(SourcePattern(test.pattern).Matches(test.source), test.matches)
            << test.pattern << " / " << test.source;
    }
    // Problem() gives a reason for each of these: a prefix wider than its family (33 for IPv4, 129
    // for IPv6), a name before the slash, an empty list entry, a missing prefix and a short dotted
    // address.
    for (const char* refused :
         {"10.0.0.1/33", "::/129", "host/8", "a,,b", "10.0.0.1/", "1.2.3/8"}) {
        EXPECT_NE(SourcePattern(refused).Problem(), "") << refused;
    }
    // An empty Problem() means every entry of the pattern was taken.
    for (const char* accepted : {"*", "10.0.0.*", "10.0.0.0/8, *.example.com", "Router1"}) {
        EXPECT_EQ(SourcePattern(accepted).Problem(), "") << accepted;
    }
}

constexpr PatternKind kText = PatternKind::kText;
constexpr PatternKind kRegex = PatternKind::kRegularExpression;

// Accepts every facility and severity, so only the sender and the content decide. By default the
// message pattern is plain text, ignores case, and the rule alarms.
Rule PatternRule(int id, std::string source, std::string pattern, std::string unless = "",
                 PatternKind kind = kText, bool matchCase = false,
                 RuleAction action = RuleAction::kAlarm) {
    Rule rule = RuleOf(id, std::move(source), AllFacilities(), AllSeverities());
    // The message pattern holds its text, its kind and whether case must match.
    rule.messagePattern = {std::move(pattern), kind, matchCase};
    rule.unlessPattern = std::move(unless);
    rule.action = action;
    return rule;
}

constexpr RuleAction kIgnore = RuleAction::kIgnore;

// A message to match and the id of the rule expected to take it first; 0 stands for no match.
struct ContentCase {
    const char* source;
    const char* content;
    int ruleId;
};

// Walk order as published: the Ignore rule for Gi0/1 above the alarm on every link change.
TEST(RuleMatching, MessagePatternsUnlessIgnoreAndOrder) {
    const RuleMatcher rules(
        {PatternRule(1, "127.0.0.0/8", "LINK-3-UPDOWN: Interface Gi0/1,", "", kText, true, kIgnore),
         PatternRule(2, "127.0.0.0/8", "%LINK-3-UPDOWN", "", kText, true),
         PatternRule(3, "*", "BGP-5-ADJCHANGE.*\\bDown\\b", "", kRegex, true),
         PatternRule(4, "*", "authentication failure", "user=backup"),
         PatternRule(5, "*", "disk [a-z0-9/]+ (is )?full", "", kRegex),
         PatternRule(6, "*", "(a+)+$", "", kRegex), PatternRule(7, "10.9.9.9", "")});
    const ContentCase cases[] = {
        {"127.0.0.1", "%LINK-3-UPDOWN: Interface Gi0/1, changed state to down", 1},
        {"127.0.0.1", "%LINK-3-UPDOWN: Interface Gi0/2, changed state to down", 2},
        {"127.0.0.1", "%link-3-updown: Interface Gi0/2, changed state to down", 0},
        {"10.1.1.1", "%LINK-3-UPDOWN: Interface Gi0/2, changed state to down", 0},
        {"10.1.1.1", "%BGP-5-ADJCHANGE: neighbor 10.0.0.2 Down BGP Notification", 3},
        {"10.1.1.1", "%BGP-5-ADJCHANGE: neighbor 10.0.0.2 Up", 0},
        {"10.1.1.1", "pam_unix(sshd:auth): AUTHENTICATION FAILURE; user=root", 4},
        {"10.1.1.1", "pam_unix(sshd:auth): authentication failure; user=backup", 0},
        {"10.1.1.1", "Disk /var is FULL", 5},
        {"10.1.1.1", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", 0},
        {"10.1.1.1", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 6},
        {"10.9.9.9", "", 7},
    };
    for (const ContentCase& test : cases) {
        EXPECT_EQ(FirstId(rules, MessageFacts{test.source, sfKernel, slError, test.content}),
                  test.ruleId)
            << test.source << " " << test.content;
    }
    // An Ignore rule is still returned as the first match, so the caller has to check Ignores()
    // itself rather than rely on a null result.
    const Rule* ignored = rules.FirstMatch(
        {"127.0.0.1", sfKernel, slError, "%LINK-3-UPDOWN: Interface Gi0/1, changed state to up"});
    ASSERT_NE(ignored, nullptr);
    EXPECT_TRUE(ignored->Ignores());
    // Rules() keeps the given order, so index 1 is the alarm rule 2.
    EXPECT_FALSE(rules.Rules()[1].Ignores());
}

// The expected first rule (0 for none) and the ids of the watches the message reaches, in rule
// order.
struct WatchCase {
    const char* source;
    const char* content;
    int firstId;
    std::vector<int> watchIds;
};

// Watches (rules with a silence limit) see every message they match wherever they stand, with
// the same tests as any rule; the walk for the first match passes them by, and an Ignore rule
// above a watch hides nothing from it.
TEST(RuleMatching, WatchesSeeEveryMatchApartFromTheWalk) {
    std::vector<Rule> rules = {PatternRule(1, "10.0.0.9", "", "", kText, false, kIgnore),
                               PatternRule(2, "10.0.0.0/8", "", "keepalive"),
                               PatternRule(3, "*", "error"),
                               PatternRule(4, "10.0.0.5", "BGP", "", kText, false, kIgnore),
                               PatternRule(5, "*", ""),
                               RuleOf(6, "10.0.0.0/8", {sfKernel}, AllSeverities())};
    // These indexes are the rules with ids 2, 3, 4 and 6. Id 4 is an Ignore rule; the BGP case
    // shows it still takes part in the walk and is not listed as a watch.
    for (const std::size_t watch : {1, 2, 3, 5}) {
        rules[watch].silenceMinutes = 10;
    }
    const RuleMatcher matcher(std::move(rules));
    const WatchCase cases[] = {
        {"10.0.0.5", "link up", 5, {2, 6}},
        {"10.0.0.5", "keepalive", 5, {6}},
        {"10.0.0.9", "disk error", 1, {2, 3, 6}},
        {"192.168.1.1", "error", 5, {3}},
        // An Ignore rule with a silence limit stays an Ignore rule.
        {"10.0.0.5", "BGP down", 4, {2, 6}},
    };
    // One vector serves every row, and each row expects only its own watches, so FirstMatch must
    // replace the vector's contents rather than append to them.
    std::vector<const Rule*> watching;
    for (const WatchCase& test : cases) {
        const Rule* first = matcher.FirstMatch(
            MessageFacts{test.source, sfKernel, slError, test.content}, &watching);
        std::vector<int> ids;
        for (const Rule* watch : watching) {
            ids.push_back(watch->id);
        }
        EXPECT_EQ(first != nullptr ? first->id : 0, test.firstId)
            << test.source << " " << test.content;
        EXPECT_EQ(ids, test.watchIds) << test.source << " " << test.content;
    }
}

// The receivers' threads match against one published matcher at once, each with its own
// scratch space.
TEST(RuleMatching, ThreadsScanOneMatcherAtOnce) {
    // Content with "Gi0/2" avoids rule 1's unless text, so link messages must go to rule 1 and
    // disk messages to rule 2 through the regex.
    const RuleMatcher matcher({PatternRule(1, "*", "LINK-3-UPDOWN", "Gi0/1"),
                               PatternRule(2, "*", "disk [a-z]+ full", "", kRegex)});
    std::vector<std::thread> threads;
    // Atomic because four threads may count a wrong match at the same time.
    std::atomic<int> wrong{0};
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int message = 0; message < 200; ++message) {
                // (message + thread) parity alternates the two kinds within each thread and starts
                // neighbouring threads on different kinds.
                const bool link = (message + thread) % 2 == 0;
                const Rule* rule =
                    matcher.FirstMatch({"h", sfKernel, slError,
                                        link ? "%LINK-3-UPDOWN: Gi0/2 down" : "disk sda full"});
                if (rule == nullptr || rule->id != (link ? 1 : 2)) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(RuleMatching, RuleWhosePatternDoesNotCompileIsSkippedNotTheOthers) {
    // Rule 1's regex does not compile. Rule 2's own pattern is valid, but its unless regex uses a
    // lookbehind and is refused. Rule 3 has the same text as rule 1, taken literally.
    const RuleMatcher matcher({PatternRule(1, "*", "(unclosed", "", kRegex),
                               PatternRule(2, "*", "x", "(?<=back)ref", kRegex),
                               PatternRule(3, "*", "(unclosed")});
    const auto matched = [&](const char* content) {
        return FirstId(matcher, MessageFacts{"h", sfKernel, slError, content});
    };
    // Content holding the literal "(unclosed" reaches rule 3, because rule 1 is skipped rather
    // than failing the walk.
    EXPECT_EQ(matched("(unclosed x"), 3);
    // Rule 2 is dropped as a whole because its unless pattern was refused, so even "x" matches
    // nothing.
    EXPECT_EQ(matched("x"), 0);
    EXPECT_NE(MessagePatternProblem({"(unclosed", kRegex, false}), "");
    // The same text is fine as plain text; only a regex has to compile.
    EXPECT_EQ(MessagePatternProblem({"(unclosed", kText, false}), "");
    EXPECT_EQ(MessagePatternProblem({"LINK-3-UPDOWN.*Gi0/[0-9]+", kRegex, true}), "");
}

// Refused patterns, wherever they stand, are each named with Hyperscan's reason and leave the
// others matching.
TEST(RuleMatching, RefusedPatternsAreNamedAndTheRestStillMatch) {
    // Entries 0, 2 and 4 are refused, as an unclosed group, a lookbehind and a reversed repeat
    // range.
    const std::vector<TextPattern> patterns = {{"(unclosed", kRegex, false},
                                               {"link down", kText, false},
                                               {"(?<=back)ref", kRegex, false},
                                               {"err[0-9]+", kRegex, false},
                                               {"a{2,1}", kRegex, false}};
    const MessagePatternSet set(patterns);
    std::vector<std::size_t> refused;
    for (const MessagePatternSet::Refusal& refusal : set.Refused()) {
        refused.push_back(refusal.pattern);
        EXPECT_EQ(refusal.reason, MessagePatternProblem(patterns[refusal.pattern]));
        EXPECT_NE(refusal.reason, "");
    }
    // Refusals come in pattern order and keep each pattern's place in the list given.
    EXPECT_EQ(refused, (std::vector<std::size_t>{0, 2, 4}));
    // Hit numbers are places in the original list, not in the compiled subset. Plain text ignores
    // case, so "link down" finds "LINK DOWN".
    EXPECT_EQ(set.Scan("LINK DOWN err42").Found(), (std::vector<std::uint32_t>{1, 3}));
}

// Facility and severity are checked against bitsets indexed by wire code. Codes outside the sets,
// such as facility 99 or severity -1, are turned down by Accepts. A matcher built with no rules
// matches nothing.
TEST(RuleMatching, FacilitiesAndSeveritiesAreLookedUpByWireCode) {
    const RuleMatcher rules({RuleOf(1, "*", {sfUUCP}, {slError})});
    EXPECT_TRUE(rules.Rules()[0].facilities.test(8));
    EXPECT_EQ(FirstId(rules, "h", sfUUCP, slError), 1);
    EXPECT_EQ(FirstId(rules, "h", sfClockDaemonOne, slError), 0);
    EXPECT_EQ(FirstId(rules, "h", sfUUCP, slWarning), 0);
    EXPECT_FALSE(rules.Rules()[0].Accepts(static_cast<SyslogFacility>(99), slError));
    EXPECT_FALSE(rules.Rules()[0].Accepts(sfUUCP, static_cast<SyslogSeverity>(-1)));
    EXPECT_EQ(FirstId(RuleMatcher(), "h", sfKernel, slEmergency), 0);
}

TEST(RuleMatching, WalkingPastRulesThatDoNotMatchAllocatesNothing) {
    std::vector<Rule> rules;
    // Even i has sender "*" but only NTP, and the message is kernel. Odd i names a 192.168.100.x
    // host that never equals the source.
    for (int i = 0; i < 200; ++i) {
        // Half pass the sender test and fail on the flags, half fail on the sender.
        rules.push_back(i % 2 == 0 ? RuleOf(i, "*", {sfNTP}, AllSeverities())
                                   : RuleOf(i, "192.168.100." + std::to_string(i), AllFacilities(),
                                            AllSeverities()));
    }
    rules.push_back(PatternRule(200, "10.0.0.0/8, *.lab", "LINK-3-UPDOWN", "Gi0/1"));
    const RuleMatcher matcher(std::move(rules));
    // The source is long enough that copying it into a std::string would need heap storage.
    const std::string source = "192.168.100.250 with a long host name beyond any small buffer";
    const MessageFacts message{source, sfKernel, slNotice, "%LINK-3-UPDOWN: Interface Gi0/2"};
    // The first message on a thread fits its scratch space and its lists of found patterns.
    matcher.FirstMatch(message);
    // AllocationCount is read on both sides of the second, warm call, and the difference must be
    // zero.
    const long before = testing::AllocationCount();
    const Rule* match = matcher.FirstMatch(message);
    const long after = testing::AllocationCount();
    EXPECT_EQ(match, nullptr);
    EXPECT_EQ(after - before, 0);
}

// Hyperscan reports a pattern at every place it ends; the hits name each pattern once and start
// afresh with each message.
TEST(MessagePatternSet, EachPatternFoundOncePerMessage) {
    // {"down"} and {"fan"} default to plain text, which ignores case. ".*" matches even empty
    // content, so it is found for every message.
    const MessagePatternSet set({{"down"}, {"d[a-z]*n", kRegex}, {"fan"}, {".*", kRegex}});
    const struct {
        const char* content;
        std::vector<std::uint32_t> found;
    } cases[] = {
        {"down down DOWN", {0, 1, 3}},
        {"fan 1 down, fan 2 down", {0, 1, 2, 3}},
        {"", {3}},
    };
    for (const auto& test : cases) {
        // Reports ending at one place come in Hyperscan's order.
        std::vector<std::uint32_t> found = set.Scan(test.content).Found();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, test.found) << test.content;
    }
}

// Names a candidate rule and the outcome expected for each message of the trial.
struct TrialCase {
    const char* what;
    Rule candidate;
    // By message: -1 not matched, 0 matched and taken by the candidate, else the earlier rule's
    // place in the walk.
    std::vector<int> expected;
};

// A rule tried on received messages at its place in the published walk, before it is saved.
TEST(RuleTrial, MatchesAndTheEarlierRuleThatTakesEachFirst) {
    // The published walk: 11 ignores Gi0/1 lines, 12 alarms on UPDOWN, and 13 takes any
    // mail-system message. Their places are 1, 2 and 3.
    const RuleMatcher published({PatternRule(11, "*", "Gi0/1,", "", kText, false, kIgnore),
                                 PatternRule(12, "*", "UPDOWN"),
                                 RuleOf(13, "*", {sfMailSystem}, AllSeverities())});
    const std::vector<TrialMessage> messages = {
        {"10.0.0.1", sfKernel, slError, "%LINK-3-UPDOWN: Interface Gi0/1, down"},
        {"10.0.0.1", sfKernel, slError, "%LINK-3-UPDOWN: Interface Gi0/2, down"},
        {"10.0.0.2", sfMailSystem, slError, "fan 2 down"},
        {"10.0.0.2", sfKernel, slError, "all fine"},
    };
    // Shares id 12 with a published rule, so it is tried at that rule's place 2. The candidates
    // with id 0 are walked after every published rule.
    const Rule edited = PatternRule(12, "*", "down");
    const Rule unless = PatternRule(0, "10.0.0.2", "down", "FAN");
    // Traces: the new "down" rule matches the first three messages, but rules 11, 12 and 13 take
    // them first, and "all fine" has no "down". The edited rule 12 still loses the Gi0/1 line to
    // 11, but takes the Gi0/2 and fan lines, ahead of rule 13. The unless rule misses by sender,
    // except on the fan line, where "FAN" vetoes it regardless of case.
    const TrialCase cases[] = {
        {"new rule, walked last", PatternRule(0, "*", "down"), {1, 2, 3, -1}},
        {"stored rule at its place", edited, {1, 0, 0, -1}},
        {"unless pattern and source", unless, {-1, -1, -1, -1}},
        {"regular expression, case",
         PatternRule(0, "*", "Gi0/[12],", "", kRegex, true),
         {1, 2, -1, -1}},
    };
    for (const TrialCase& test : cases) {
        const RuleTrial trial = TryRule(test.candidate, published, messages);
        EXPECT_EQ(trial.problem, "") << test.what;
        std::vector<int> found(messages.size(), -1);
        for (const TrialMatch& match : trial.matches) {
            found[match.message] = static_cast<int>(match.earlierPlace);
            // The earlier rule pointer is null exactly when the candidate itself took the message.
            EXPECT_EQ(match.earlier == nullptr, match.earlierPlace == 0) << test.what;
        }
        EXPECT_EQ(found, test.expected) << test.what;
    }
    // A candidate whose pattern does not compile reports a problem and is replayed against no
    // message.
    const RuleTrial refused =
        TryRule(PatternRule(0, "*", "(down", "", kRegex), published, messages);
    EXPECT_NE(refused.problem, "");
    EXPECT_TRUE(refused.matches.empty());
}

}  // namespace
}  // namespace trevalon
