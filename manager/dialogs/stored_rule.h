#pragma once

// The names the filtering rules dialog shows for a rule's flags, and its rule list's row.

#include <QStringList>

#include <array>

#include "engine/configuration/configuration_records.h"

namespace trevalon {

// The method names in the order of RuleRecord::methods.
inline constexpr std::array<const char*, kRuleMethodCount> kMethodNames = {
    "Email", "SMS", "SMS by HTTP", "SysLog", "SNMP", "SNPP", "Webhook"};

QStringList FacilityNames();
QStringList SeverityNames();

// The rule list's row: ID, source, the set facilities, severities and methods each joined by
// "/", the contacts joined by ",", the repeat limit in seconds, the rule's name and its watch of
// its sources.
QStringList RuleListRow(const StoredRule& rule, const QStringList& contacts);

}  // namespace trevalon
