#pragma once

// The configuration's records as the dialogs enter them and the store writes them: plain
// values, with no table or column in sight.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// Email, SMS, SMS by HTTP, SysLog, SNMP, SNPP, Webhook: the methods a rule can alarm by, in
// this order.
inline constexpr std::size_t kRuleMethodCount = 7;

// A filtering rule's fields.
struct RuleRecord {
    std::string source;
    std::array<bool, kFacilityCount> facilities{};  // wire order
    std::array<bool, kSeverityCount> severities{};  // wire order
    std::array<bool, kRuleMethodCount> methods{};
    int snmpVersion = 1;
    std::string trapOid;
    std::string community;
    std::string enterprise;
    std::string userName;
    std::string password;
    // 0: every match alarms.
    int repeatSeconds = 0;

    // What the operator calls the rule.
    std::string name;
    // Text that must occur in the message, or a regular expression; empty: any message. The
    // unless pattern is read with the same two choices.
    std::string messagePattern;
    bool patternIsRegex = false;
    bool patternMatchCase = false;
    std::string unlessPattern;
    // A matching message raises nothing and ends the walk.
    bool ignore = false;
    // The place in the walk, first the lowest; the store gives a new rule the last place.
    int order = 0;

    // Watching the rule's sources; 0 watches nothing. A source silent this many minutes alarms.
    int silenceMinutes = 0;
    // Alarms only once this many matches of one source arrived within thresholdSeconds.
    int thresholdCount = 0;
    int thresholdSeconds = 0;

    bool operator==(const RuleRecord&) const = default;
};

struct StoredRule {
    std::int64_t id = 0;
    RuleRecord record;
};

// A contact person's fields, as typed.
struct PersonRecord {
    std::string name;
    std::string details;
    std::string email;
    std::string sms;
    std::string pagerId;

    bool operator==(const PersonRecord&) const = default;
};

struct StoredPerson {
    std::int64_t id = 0;
    PersonRecord record;
};

struct StoredGroup {
    std::int64_t id = 0;
    std::string name;
};

}  // namespace trevalon
