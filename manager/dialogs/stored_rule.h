#pragma once

// The names the filtering rules dialog shows for a rule's flags, and its rule list's row.

#include <QStringList>

#include "engine/model/rule.h"

namespace trevalon {

QStringList FacilityNames();
QStringList SeverityNames();
// In the order of kAlarmMethodKinds.
QStringList MethodNames();

// The rule list's row: ID, source, the set facilities, severities and methods each joined by
// "/", the contacts joined by ",", the repeat limit in seconds, the rule's name, its watch of
// its sources, its `place` in the walk (1 first), its message pattern and its action.
QStringList RuleListRow(const Rule& rule, const QStringList& contacts, int place);

}  // namespace trevalon
