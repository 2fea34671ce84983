/*
 * Reads and writes the self-alarm conditions, one self_alarm row per kind, and the single paging
 * row with id 1 that lists the methods, contacts and groups to page. Read starts from a default
 * SelfAlarms and overwrites only what it finds, and Save writes every kind and the paging row with
 * REPLACE.
 */
#include "engine/configuration/self_alarm_store.h"

#include <string>

#include "engine/configuration/id_list_text.h"
#include "engine/configuration/method_list_text.h"

namespace trevalon {

SelfAlarms SelfAlarmStore::Read() {
    SelfAlarms alarms;
    const QueryResult conditions =
        connection_.Query("SELECT kind,enabled,threshold FROM self_alarm");
    for (std::size_t row = 0; row < conditions.RowCount(); ++row) {
        for (const SelfAlarmKind kind : kSelfAlarmKinds) {
            // Each row is matched against every kind by name, so a row with an unknown kind
            // changes nothing.
            if (conditions.Text(row, "kind") == SelfAlarmKindName(kind)) {
                alarms.Condition(kind) = {conditions.Integer(row, "enabled") != 0,
                                          static_cast<int>(conditions.Integer(row, "threshold"))};
            }
        }
    }
    const QueryResult paging = connection_.Query(
        "SELECT methods,contacts,contact_groups FROM self_alarm_paging WHERE id=1");
    // Without that row, the methods, contacts and groups keep their defaults.
    if (paging.RowCount() > 0) {
        alarms.methods = MethodListOf(paging.Text(0, "methods"));
        alarms.contacts = IdListOf(paging.Text(0, "contacts"));
        alarms.groups = IdListOf(paging.Text(0, "contact_groups"));
    }
    return alarms;
}

void SelfAlarmStore::Save(const SelfAlarms& alarms) {
    for (const SelfAlarmKind kind : kSelfAlarmKinds) {
        const SelfAlarmCondition& condition = alarms.Condition(kind);
        // Every kind is written, including those that are switched off, so the next Read finds a
        // row for each of them.
        connection_.Execute("REPLACE INTO self_alarm (kind,enabled,threshold) VALUES (" +
                            SqlQuoted(SelfAlarmKindName(kind)) + "," +
                            (condition.enabled ? "1" : "0") + "," +
                            std::to_string(condition.limit) + ")");
    }
    connection_.Execute(
        "REPLACE INTO self_alarm_paging (id,methods,contacts,contact_groups) "
        "VALUES (1," +
        SqlQuoted(MethodListText(alarms.methods)) + "," + SqlQuoted(IdListText(alarms.contacts)) +
        "," + SqlQuoted(IdListText(alarms.groups)) + ")");
}

}  // namespace trevalon
