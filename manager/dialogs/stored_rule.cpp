/*
 * Turns a stored Rule into the text cells of the rule list: names for facilities, severities and
 * alarm methods, each set joined by '/', the watch summary from RuleWatchText and a description of
 * the patterns. RuleListRow returns twelve cells in a fixed column order, so the list's columns
 * have to follow that order.
 */
#include "manager/dialogs/stored_rule.h"

#include <bitset>
#include <string>

#include "foundation/syslog_vocabulary.h"
#include "manager/dialogs/rule_watch_checks.h"

namespace trevalon {
namespace {

// Names are looked up by bit position, so a name list must be in bit order: with bits 0 and 3 set
// and names {a, b, c, d} the text is "a/d".
template <std::size_t N>
QString SetNames(const std::bitset<N>& flags, const QStringList& names) {
    QStringList set;
    for (std::size_t at = 0; at < N; ++at) {
        if (flags[at]) {
            set << names.value(static_cast<int>(at));
        }
    }
    return set.join('/');
}

// The message pattern with how it is read, and the unless pattern after it.
QString PatternText(const Rule& rule) {
    // A regular expression "fail" matched by case with unless pattern "test" reads "fail (regular
    // expression, match case) unless test".
    QStringList reading;
    if (rule.messagePattern.kind == PatternKind::kRegularExpression) {
        reading << "regular expression";
    }
    if (rule.messagePattern.matchCase) {
        reading << "match case";
    }
    QString text = QString::fromStdString(rule.messagePattern.text);
    if (!reading.isEmpty()) {
        text += " (" + reading.join(", ") + ")";
    }
    // The unless part is appended only when there is an unless pattern.
    if (!rule.unlessPattern.empty()) {
        text += " unless " + QString::fromStdString(rule.unlessPattern);
    }
    return text;
}

}  // namespace

QStringList FacilityNames() {
    QStringList names;
    // Names are collected in wire order, the same order whose positions SetNames uses to read the
    // rule's facility bits.
    for (const SyslogFacility facility : kFacilitiesInWireOrder) {
        std::string name;
        FacilityToName(facility, name);
        names << QString::fromStdString(name);
    }
    return names;
}

QStringList SeverityNames() {
    QStringList names;
    for (const SyslogSeverity severity : kSeveritiesInWireOrder) {
        std::string name;
        SeverityToName(severity, name);
        names << QString::fromStdString(name);
    }
    return names;
}

QStringList MethodNames() {
    QStringList names;
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        // The name comes as a string_view, which need not end in a null, so its size is passed
        // along with its data.
        const std::string_view name = AlarmMethodType(method);
        names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    return names;
}

QStringList RuleListRow(const Rule& rule, const QStringList& contacts, int place) {
    // Column order: id, source, facilities, severities, methods, contacts joined by ',', repeat
    // seconds, name, watch summary, place, patterns, and Ignore or Alarm.
    return {QString::number(rule.id),
            QString::fromStdString(rule.source),
            SetNames(rule.facilities, FacilityNames()),
            SetNames(rule.severities, SeverityNames()),
            SetNames(rule.methods.Bits(), MethodNames()),
            contacts.join(','),
            QString::number(rule.repeatSeconds),
            QString::fromStdString(rule.name),
            RuleWatchText(rule),
            QString::number(place),
            PatternText(rule),
            rule.Ignores() ? QString("Ignore") : QString("Alarm")};
}

}  // namespace trevalon
