#include "manager/dialogs/stored_rule.h"

#include <string>

#include "foundation/syslog_vocabulary.h"
#include "manager/dialogs/rule_watch_checks.h"

namespace trevalon {
namespace {

template <std::size_t N>
QString SetNames(const std::array<bool, N>& flags, const QStringList& names) {
    QStringList set;
    for (std::size_t at = 0; at < N; ++at) {
        if (flags[at]) {
            set << names.value(static_cast<int>(at));
        }
    }
    return set.join('/');
}

}  // namespace

QStringList FacilityNames() {
    QStringList names;
    for (const TIdSyslogFacility facility : kFacilitiesInWireOrder) {
        std::string name;
        FacilityToName(facility, name);
        names << QString::fromStdString(name);
    }
    return names;
}

QStringList SeverityNames() {
    QStringList names;
    for (const TIdSyslogSeverity severity : kSeveritiesInWireOrder) {
        std::string name;
        SeverityToName(severity, name);
        names << QString::fromStdString(name);
    }
    return names;
}

QStringList RuleListRow(const StoredRule& rule, const QStringList& contacts) {
    QStringList methods;
    for (const char* name : kMethodNames) {
        methods << name;
    }
    const RuleRecord& record = rule.record;
    return {QString::number(rule.id),
            QString::fromStdString(record.source),
            SetNames(record.facilities, FacilityNames()),
            SetNames(record.severities, SeverityNames()),
            SetNames(record.methods, methods),
            contacts.join(','),
            QString::number(record.repeatSeconds),
            QString::fromStdString(record.name),
            RuleWatchText(record)};
}

}  // namespace trevalon
