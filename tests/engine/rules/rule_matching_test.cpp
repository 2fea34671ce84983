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

FilterRule Rule(int id, std::string ip, std::vector<TIdSyslogFacility> facilities,
                std::vector<TIdSyslogSeverity> severities) {
    FilterRule rule;
    rule.id = id;
    rule.ip = std::move(ip);
    rule.facility.fill("n");
    rule.severity.fill("n");
    for (const TIdSyslogFacility facility : facilities) {
        rule.facility[static_cast<std::size_t>(FacilityToWireCode(facility))] = "y";
    }
    for (const TIdSyslogSeverity severity : severities) {
        rule.severity[static_cast<std::size_t>(SeverityToWireCode(severity))] = "y";
    }
    rule.alarm_snmp = "y";
    rule.alarm_snmp_trap_oid = "1.3.6.1.4.1." + std::to_string(id);
    return rule;
}

std::vector<TIdSyslogFacility> AllFacilities() {
    return {kFacilitiesInWireOrder.begin(), kFacilitiesInWireOrder.end()};
}

std::vector<TIdSyslogSeverity> AllSeverities() {
    return {kSeveritiesInWireOrder.begin(), kSeveritiesInWireOrder.end()};
}

ConfigurationSnapshot SnapshotOf(std::vector<FilterRule> rules) {
    ConfigurationSnapshot snapshot;
    snapshot.RulesExist = !rules.empty();
    snapshot.Rules = std::move(rules);
    return snapshot;
}

TEST(RuleMatching, FirstRulePassingAllThreeTestsWins) {
    const ConfigurationSnapshot snapshot =
        SnapshotOf({Rule(1, "*", {sfKernel}, AllSeverities()),
                    Rule(2, "10.0.0.5", AllFacilities(), AllSeverities()),
                    Rule(3, "*", AllFacilities(), AllSeverities())});
    EXPECT_EQ(FindMatchingRule(snapshot, "10.0.0.5", sfKernel, slNotice).id, 1);
    // Rule 1 passes the sender test but not the facility test; the walk goes on.
    const FilterRule mail = FindMatchingRule(snapshot, "10.0.0.5", sfMailSystem, slNotice);
    EXPECT_EQ(mail.id, 2);
    EXPECT_EQ(mail.alarm_snmp_trap_oid, "1.3.6.1.4.1.2");
    EXPECT_EQ(FindMatchingRule(snapshot, "10.0.0.6", sfMailSystem, slNotice).id, 3);
}

TEST(RuleMatching, SenderWithoutPatternCharactersIsTheExactText) {
    const ConfigurationSnapshot snapshot =
        SnapshotOf({Rule(2, "Router1", AllFacilities(), AllSeverities()),
                    Rule(3, " 10.0.0.7", AllFacilities(), AllSeverities()),
                    Rule(5, "", AllFacilities(), AllSeverities())});
    for (const char* source : {"10.0.0.5", "router1", "10.0.0.7", "10.0.0.7 ", "*x", "Router"}) {
        EXPECT_EQ(FindMatchingRule(snapshot, source, sfKernel, slDebug).id, 0) << source;
    }
    EXPECT_EQ(FindMatchingRule(snapshot, "Router1", sfKernel, slDebug).id, 2);
    EXPECT_EQ(FindMatchingRule(snapshot, " 10.0.0.7", sfKernel, slDebug).id, 3);
    // A source with an embedded NUL is compared as a whole text.
    EXPECT_EQ(FindMatchingRule(snapshot, std::string_view("Router1\0x", 9), sfKernel, slDebug).id,
              0);
}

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
    for (const char* refused :
         {"10.0.0.1/33", "::/129", "host/8", "a,,b", "10.0.0.1/", "1.2.3/8"}) {
        EXPECT_NE(SourcePattern(refused).Problem(), "") << refused;
    }
    for (const char* accepted : {"*", "10.0.0.*", "10.0.0.0/8, *.example.com", "Router1"}) {
        EXPECT_EQ(SourcePattern(accepted).Problem(), "") << accepted;
    }
}

FilterRule PatternRule(int id, std::string ip, std::string pattern, std::string unless = "",
                       std::string regex = "n", std::string matchCase = "n",
                       std::string action = "") {
    FilterRule rule = Rule(id, std::move(ip), AllFacilities(), AllSeverities());
    rule.message_pattern = std::move(pattern);
    rule.unless_pattern = std::move(unless);
    rule.message_pattern_regex = std::move(regex);
    rule.message_pattern_case = std::move(matchCase);
    rule.action = std::move(action);
    return rule;
}

struct ContentCase {
    const char* source;
    const char* content;
    int ruleId;
};

// Walk order as published: the Ignore rule for Gi0/1 above the alarm on every link change.
TEST(RuleMatching, MessagePatternsUnlessIgnoreAndOrder) {
    std::vector<FilterRule> rules = {
        PatternRule(1, "127.0.0.0/8", "LINK-3-UPDOWN: Interface Gi0/1,", "", "n", "y", "Ignore"),
        PatternRule(2, "127.0.0.0/8", "%LINK-3-UPDOWN", "", "n", "y"),
        PatternRule(3, "*", "BGP-5-ADJCHANGE.*\\bDown\\b", "", "y", "y"),
        PatternRule(4, "*", "authentication failure", "user=backup"),
        PatternRule(5, "*", "disk [a-z0-9/]+ (is )?full", "", "y"),
        PatternRule(6, "*", "(a+)+$", "", "y"),
        PatternRule(7, "10.9.9.9", "")};
    const ConfigurationSnapshot snapshot = SnapshotOf(std::move(rules));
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
        const FilterRule rule =
            FindMatchingRule(snapshot, MessageFacts{test.source, sfKernel, slError, test.content});
        EXPECT_EQ(rule.id, test.ruleId) << test.source << " " << test.content;
    }
    const FilterRule ignored = FindMatchingRule(
        snapshot, MessageFacts{"127.0.0.1", sfKernel, slError,
                               "%LINK-3-UPDOWN: Interface Gi0/1, changed state to up"});
    EXPECT_TRUE(RuleIgnores(ignored));
    EXPECT_FALSE(RuleIgnores(snapshot.Rules[1]));
}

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
    std::vector<FilterRule> rules = {PatternRule(1, "10.0.0.9", "", "", "n", "n", "Ignore"),
                                     PatternRule(2, "10.0.0.0/8", "", "keepalive"),
                                     PatternRule(3, "*", "error"),
                                     PatternRule(4, "10.0.0.5", "BGP", "", "n", "n", "Ignore"),
                                     PatternRule(5, "*", ""),
                                     Rule(6, "10.0.0.0/8", {sfKernel}, AllSeverities())};
    for (const std::size_t watch : {1, 2, 3, 5}) {
        rules[watch].silence_minutes = 10;
    }
    const ConfigurationSnapshot snapshot = SnapshotOf(std::move(rules));
    const WatchCase cases[] = {
        {"10.0.0.5", "link up", 5, {2, 6}},
        {"10.0.0.5", "keepalive", 5, {6}},
        {"10.0.0.9", "disk error", 1, {2, 3, 6}},
        {"192.168.1.1", "error", 5, {3}},
        // An Ignore rule with a silence limit stays an Ignore rule.
        {"10.0.0.5", "BGP down", 4, {2, 6}},
    };
    std::vector<const FilterRule*> watching;
    for (const WatchCase& test : cases) {
        const FilterRule* first = MatchingRules(
            snapshot, MessageFacts{test.source, sfKernel, slError, test.content}, watching);
        std::vector<int> ids;
        for (const FilterRule* watch : watching) {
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
    const std::vector<FilterRule> rules = {PatternRule(1, "*", "LINK-3-UPDOWN", "Gi0/1"),
                                           PatternRule(2, "*", "disk [a-z]+ full", "", "y")};
    const auto matcher = PrepareRules(rules);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int message = 0; message < 200; ++message) {
                const bool link = (message + thread) % 2 == 0;
                const FilterRule* rule = matcher->FirstMatch(
                    rules, {"h", sfKernel, slError,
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
    const std::vector<FilterRule> rules = {PatternRule(1, "*", "(unclosed", "", "y"),
                                           PatternRule(2, "*", "x", "(?<=back)ref", "y"),
                                           PatternRule(3, "*", "(unclosed")};
    const auto matcher = PrepareRules(rules);
    const auto matched = [&](const char* content) {
        const FilterRule* rule =
            matcher->FirstMatch(rules, MessageFacts{"h", sfKernel, slError, content});
        return rule != nullptr ? rule->id : 0;
    };
    EXPECT_EQ(matched("(unclosed x"), 3);
    EXPECT_EQ(matched("x"), 0);
    EXPECT_NE(MessagePatternProblem({"(unclosed", true, false}), "");
    EXPECT_EQ(MessagePatternProblem({"(unclosed", false, false}), "");
    EXPECT_EQ(MessagePatternProblem({"LINK-3-UPDOWN.*Gi0/[0-9]+", true, true}), "");
}

// Refused patterns, wherever they stand, are each named with Hyperscan's reason and leave the
// others matching.
TEST(RuleMatching, RefusedPatternsAreNamedAndTheRestStillMatch) {
    const std::vector<MessagePattern> patterns = {{"(unclosed", true, false},
                                                  {"link down", false, false},
                                                  {"(?<=back)ref", true, false},
                                                  {"err[0-9]+", true, false},
                                                  {"a{2,1}", true, false}};
    const MessagePatternSet set(patterns);
    std::vector<std::size_t> refused;
    for (const MessagePatternSet::Refusal& refusal : set.Refused()) {
        refused.push_back(refusal.pattern);
        EXPECT_EQ(refusal.reason, MessagePatternProblem(patterns[refusal.pattern]));
        EXPECT_NE(refusal.reason, "");
    }
    EXPECT_EQ(refused, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(set.Scan("LINK DOWN err42").Found(), (std::vector<std::uint32_t>{1, 3}));
}

TEST(RuleMatching, FlagsCountOnlyWhenExactlyLowerCaseY) {
    FilterRule rule = Rule(1, "*", {}, {});
    for (const char* text : {"Y", "yes", " y", "1", ""}) {
        rule.facility[0] = text;
        rule.severity[0] = "y";
        EXPECT_FALSE(RuleAcceptsMessage(rule, sfKernel, slEmergency)) << text;
        rule.facility[0] = "y";
        rule.severity[0] = text;
        EXPECT_FALSE(RuleAcceptsMessage(rule, sfKernel, slEmergency)) << text;
    }
    rule.severity[0] = "y";
    EXPECT_TRUE(RuleAcceptsMessage(rule, sfKernel, slEmergency));
}

TEST(RuleMatching, FacilityFlagsAreLookedUpByWireCode) {
    const ConfigurationSnapshot snapshot = SnapshotOf({Rule(1, "*", {sfUUCP}, {slError})});
    EXPECT_EQ(snapshot.Rules[0].facility[8], "y");
    EXPECT_EQ(FindMatchingRule(snapshot, "h", sfUUCP, slError).id, 1);
    EXPECT_EQ(FindMatchingRule(snapshot, "h", sfClockDaemonOne, slError).id, 0);
    EXPECT_EQ(FindMatchingRule(snapshot, "h", sfUUCP, slWarning).id, 0);
    EXPECT_FALSE(
        RuleAcceptsMessage(snapshot.Rules[0], static_cast<TIdSyslogFacility>(99), slError));
    EXPECT_FALSE(RuleAcceptsMessage(snapshot.Rules[0], sfUUCP, static_cast<TIdSyslogSeverity>(-1)));
}

TEST(RuleMatching, NoMatchGivesTheEmptyRuleThatAcceptsNothing) {
    const FilterRule none =
        FindMatchingRule(SnapshotOf({Rule(1, "10.0.0.1", AllFacilities(), AllSeverities())}),
                         "10.0.0.2", sfKernel, slEmergency);
    EXPECT_EQ(none.id, 0);
    EXPECT_EQ(none.ip, "");
    EXPECT_EQ(none.alarm_snmp, "");
    EXPECT_EQ(none.alarm_snmp_trap_oid, "");
    EXPECT_EQ(none.alarm_snmp_version, 0);
    for (const TIdSyslogFacility facility : kFacilitiesInWireOrder) {
        for (const TIdSyslogSeverity severity : kSeveritiesInWireOrder) {
            EXPECT_FALSE(RuleAcceptsMessage(none, facility, severity));
        }
    }
    EXPECT_EQ(FindMatchingRule(ConfigurationSnapshot{}, "h", sfKernel, slEmergency).id, 0);
}

TEST(RuleMatching, WalkingPastRulesThatDoNotMatchAllocatesNothing) {
    std::vector<FilterRule> rules;
    for (int i = 0; i < 200; ++i) {
        // Half pass the sender test and fail on the flags, half fail on the sender.
        rules.push_back(i % 2 == 0 ? Rule(i, "*", {sfNTP}, AllSeverities())
                                   : Rule(i, "192.168.100." + std::to_string(i), AllFacilities(),
                                          AllSeverities()));
    }
    rules.push_back(PatternRule(200, "10.0.0.0/8, *.lab", "LINK-3-UPDOWN", "Gi0/1"));
    const auto matcher = PrepareRules(rules);
    const std::string source = "192.168.100.250 with a long host name beyond any small buffer";
    const MessageFacts message{source, sfKernel, slNotice, "%LINK-3-UPDOWN: Interface Gi0/2"};
    // The first message on a thread fits its scratch space and its lists of found patterns.
    matcher->FirstMatch(rules, message);
    const long before = testing::AllocationCount();
    const FilterRule* match = matcher->FirstMatch(rules, message);
    const long after = testing::AllocationCount();
    EXPECT_EQ(match, nullptr);
    EXPECT_EQ(after - before, 0);
}

// Hyperscan reports a pattern at every place it ends; the hits name each pattern once and start
// afresh with each message.
TEST(MessagePatternSet, EachPatternFoundOncePerMessage) {
    const MessagePatternSet set({{"down"}, {"d[a-z]*n", true}, {"fan"}, {".*", true}});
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

struct TrialCase {
    const char* what;
    FilterRule candidate;
    // By message: -1 not matched, 0 matched and taken by the candidate, else the earlier rule's
    // place in the walk.
    std::vector<int> expected;
};

// A rule tried on received messages at its place in the published walk, before it is saved.
TEST(RuleTrial, MatchesAndTheEarlierRuleThatTakesEachFirst) {
    ConfigurationSnapshot published = SnapshotOf(
        {PatternRule(11, "*", "Gi0/1,", "", "n", "n", "Ignore"), PatternRule(12, "*", "UPDOWN"),
         Rule(13, "*", {sfMailSystem}, AllSeverities())});
    published.Matcher = PrepareRules(published.Rules);
    const std::vector<TrialMessage> messages = {
        {"10.0.0.1", sfKernel, slError, "%LINK-3-UPDOWN: Interface Gi0/1, down"},
        {"10.0.0.1", sfKernel, slError, "%LINK-3-UPDOWN: Interface Gi0/2, down"},
        {"10.0.0.2", sfMailSystem, slError, "fan 2 down"},
        {"10.0.0.2", sfKernel, slError, "all fine"},
    };
    FilterRule edited = PatternRule(12, "*", "down");
    FilterRule unless = PatternRule(0, "10.0.0.2", "down", "FAN");
    const TrialCase cases[] = {
        {"new rule, walked last", PatternRule(0, "*", "down"), {1, 2, 3, -1}},
        {"stored rule at its place", edited, {1, 0, 0, -1}},
        {"unless pattern and source", unless, {-1, -1, -1, -1}},
        {"regular expression, case",
         PatternRule(0, "*", "Gi0/[12],", "", "y", "y"),
         {1, 2, -1, -1}},
    };
    for (const TrialCase& test : cases) {
        const RuleTrial trial = TryRule(test.candidate, published, messages);
        EXPECT_EQ(trial.problem, "") << test.what;
        std::vector<int> found(messages.size(), -1);
        for (const TrialMatch& match : trial.matches) {
            found[match.message] = static_cast<int>(match.earlierPlace);
            EXPECT_EQ(match.earlier == nullptr, match.earlierPlace == 0) << test.what;
        }
        EXPECT_EQ(found, test.expected) << test.what;
    }
    const RuleTrial refused = TryRule(PatternRule(0, "*", "(down", "", "y"), published, messages);
    EXPECT_NE(refused.problem, "");
    EXPECT_TRUE(refused.matches.empty());
}

}  // namespace
}  // namespace trevalon
