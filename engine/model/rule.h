#pragma once

// A filtering rule: which messages it matches, what a match does, and how it is watched.

#include <bitset>
#include <string>

#include "engine/model/alarm_method_kind.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// By wire code.
using FacilitySet = std::bitset<kFacilityCount>;
using SeveritySet = std::bitset<kSeverityCount>;

enum class RuleAction {
    kAlarm,
    // A matching message raises nothing and ends the walk.
    kIgnore,
};

enum class PatternKind { kText, kRegularExpression };

// Text that must occur in a message's content, or a regular expression; empty tests nothing.
struct TextPattern {
    std::string text;
    PatternKind kind = PatternKind::kText;
    // Letter case counts only when set.
    bool matchCase = false;

    bool operator==(const TextPattern&) const = default;
};

// What a rule's SNMP traps carry.
struct SnmpTrapSettings {
    int version = 1;
    std::string oid;
    std::string community;
    std::string enterprise;
    std::string userName;
    std::string password;

    bool operator==(const SnmpTrapSettings&) const = default;
};

// A rule that opens incidents pages once per source: further matches add to the open incident
// until it is resolved, by hand, by a recovery message or after a quiet time.
struct IncidentSettings {
    bool open = false;
    // A message from the incident's source that resolves it, read with the message pattern's kind
    // and case; empty: none does.
    std::string recoveryPattern;
    // Minutes without a new match after which an open incident resolves itself; 0: never.
    int autoResolveMinutes = 0;
    // The escalation policy that pages the incident's people step by step instead of the rule's
    // contacts; 0: none.
    int escalationPolicy = 0;

    bool operator==(const IncidentSettings&) const = default;
};

struct Rule {
    // 0 for a rule not yet stored.
    int id = 0;
    // What the operator calls the rule.
    std::string name;
    // The senders it applies to: names, addresses, wildcards and address blocks.
    std::string source;
    FacilitySet facilities;
    SeveritySet severities;
    TextPattern messagePattern;
    // Read with the message pattern's kind and case; a message it occurs in is not matched.
    std::string unlessPattern;
    RuleAction action = RuleAction::kAlarm;
    // The rules are walked by this, lowest first.
    int order = 0;

    AlarmMethodSet methods;
    SnmpTrapSettings trap;
    // Seconds in which further matches from one source raise no alarms of their own but are
    // summed up in one; 0 alarms every match.
    int repeatSeconds = 0;
    // Watching the rule's sources; 0 watches nothing. A rule with a silence limit alarms when a
    // source it matched sends nothing for that many minutes, and not for each match.
    int silenceMinutes = 0;
    // Matches alarm only once this many of one source arrived within thresholdSeconds.
    int thresholdCount = 0;
    int thresholdSeconds = 0;
    IncidentSettings incidents;

    // The facility and severity tests; a value outside the enumeration is never accepted.
    bool Accepts(SyslogFacility facility, SyslogSeverity severity) const;
    bool Ignores() const { return action == RuleAction::kIgnore; }
    // A watch sees every message it matches, wherever it stands in the walk, and the walk for
    // the first match passes it by. An Ignore rule does not watch.
    bool WatchesSources() const { return silenceMinutes > 0 && !Ignores(); }

    bool operator==(const Rule&) const = default;
};

}  // namespace trevalon
