/*
 * Builds the SQL text for the configuration tables: contact persons and their groups, hourly
 * scheduling, filtering rules and their contacts, alarm methods, and incidents with their history.
 * Each function only returns a statement string and runs nothing. Text values go through SqlQuoted
 * and numbers through std::to_string. InsertRule and UpdateRule share RuleValues, so both always
 * write the same columns. RuleKeyCondition builds the tail that CountRulesWithKey and
 * SelectRulesWithKey append after their source test. WriteIncidents writes many incidents in one
 * upsert that merges them with rows another program may have changed.
 */
#include "engine/configuration/configuration_statements.h"
#include "engine/configuration/id_list_text.h"
#include "engine/configuration/rule_flag_columns.h"

#include <bitset>
#include <charconv>
#include <utility>
#include <vector>

#include "engine/database/database_client.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon::configuration_statements {
namespace {

// Turns SqlFlag's text into an owned string, so it can be stored in the column and value pairs.
std::string Flag(bool on) {
    return std::string(SqlFlag(on));
}

// Decimal text of an identifier, used in WHERE clauses and value lists.
std::string Id(std::int64_t id) {
    return std::to_string(id);
}

// Every rule column but the source, in table order, each "column" and its value.
std::vector<std::pair<std::string, std::string>> RuleValues(const Rule& rule) {
    // The pair order is the column order that InsertRule writes, while UpdateRule only needs the
    // pairs to match.
    std::vector<std::pair<std::string, std::string>> values;
    // Bit at of rule.facilities belongs to kFacilitiesInWireOrder[at], so the bitset follows wire
    // order; severities below work the same way.
    for (std::size_t at = 0; at < kFacilitiesInWireOrder.size(); ++at) {
        values.emplace_back(FacilityRuleColumn(kFacilitiesInWireOrder[at]),
                            Flag(rule.facilities[at]));
    }
    for (std::size_t at = 0; at < kSeveritiesInWireOrder.size(); ++at) {
        values.emplace_back(SeverityRuleColumn(kSeveritiesInWireOrder[at]),
                            Flag(rule.severities[at]));
    }
    // kMethodColumns and kAlarmMethodKinds are paired index by index, and the loop is bounded by
    // kMethodColumns alone.
    for (std::size_t at = 0; at < kMethodColumns.size(); ++at) {
        values.emplace_back(kMethodColumns[at], Flag(rule.methods.Has(kAlarmMethodKinds[at])));
    }
    // The version is written unquoted as a number; the trap's text fields are quoted.
    values.emplace_back("alarm_snmp_version", std::to_string(rule.trap.version));
    values.emplace_back("alarm_snmp_trap_oid", SqlQuoted(rule.trap.oid));
    values.emplace_back("alarm_snmp_trap_community", SqlQuoted(rule.trap.community));
    values.emplace_back("alarm_snmp_trap_enterprise", SqlQuoted(rule.trap.enterprise));
    values.emplace_back("alarm_snmp_trap_username", SqlQuoted(rule.trap.userName));
    values.emplace_back("alarm_snmp_trap_password", SqlQuoted(rule.trap.password));
    values.emplace_back("alarm_repeat_seconds", std::to_string(rule.repeatSeconds));
    values.emplace_back("name", SqlQuoted(rule.name));
    values.emplace_back("message_pattern", SqlQuoted(rule.messagePattern.text));
    // Only a regular expression stores a set flag; every other pattern kind is stored as unset.
    values.emplace_back("message_pattern_regex",
                        Flag(rule.messagePattern.kind == PatternKind::kRegularExpression));
    values.emplace_back("message_pattern_case", Flag(rule.messagePattern.matchCase));
    values.emplace_back("unless_pattern", SqlQuoted(rule.unlessPattern));
    values.emplace_back("action", SqlQuoted(ActionText(rule.action)));
    values.emplace_back("silence_minutes", std::to_string(rule.silenceMinutes));
    values.emplace_back("threshold_count", std::to_string(rule.thresholdCount));
    values.emplace_back("threshold_seconds", std::to_string(rule.thresholdSeconds));
    values.emplace_back("opens_incidents", Flag(rule.incidents.open));
    values.emplace_back("recovery_pattern", SqlQuoted(rule.incidents.recoveryPattern));
    values.emplace_back("auto_resolve_minutes", std::to_string(rule.incidents.autoResolveMinutes));
    values.emplace_back("escalation_policy_id", std::to_string(rule.incidents.escalationPolicy));
    return values;
}

// Appends " and (c0="y" or c2="y")" when bits 0 and 2 are ticked, with each column name taken from
// column(at). With no bit ticked it appends nothing, so the condition does not restrict that group
// of flags.
template <std::size_t N, typename Column>
void AppendAnyOf(std::string& condition, const std::bitset<N>& ticked, Column column) {
    std::string terms;
    for (std::size_t at = 0; at < N; ++at) {
        if (ticked[at]) {
            terms += (terms.empty() ? "" : " or ") + column(at) + "=\"y\"";
        }
    }
    if (!terms.empty()) {
        condition += " and (" + terms + ")";
    }
}

}  // namespace

// Builds one row's update: each of the kDays day columns gets "yes" or "no", separated by " , ",
// for the row whose schedule_time equals hour.
std::string UpdateSchedulingHour(int hour, const std::array<bool, kDays>& days) {
    std::string statement = "update scheduling set ";
    for (int day = 0; day < kDays; ++day) {
        if (day > 0) {
            statement += " , ";
        }
        statement += std::string(kDayColumns[day]) + "=\"" + (days[day] ? "yes" : "no") + "\"";
    }
    return statement + " where schedule_time=" + std::to_string(hour);
}

// An editedId of 0 means a new record, so every row with the name counts. Otherwise the edited
// record is left out, so keeping its own name is not counted as a clash.
std::string CountByName(std::string_view table, std::string_view name, std::int64_t editedId) {
    std::string statement = "Select count(*) as numOfRecord from " + std::string(table) +
                            " where name=" + SqlQuoted(name);
    if (editedId != 0) {
        statement += " and id<>" + std::to_string(editedId);
    }
    return statement;
}

std::string IdByName(std::string_view table, std::string_view name) {
    return "Select id from " + std::string(table) + " where name=" + SqlQuoted(name);
}

// The off-duty weekdays and the from and to minutes are stored as plain numbers.
std::string InsertPerson(const PersonRecord& person) {
    return "INSERT INTO contact_person "
           "(name,details,email,sms,pager_id,off_duty_days,off_duty_from,off_duty_to) VALUES (" +
           SqlQuoted(person.name) + "," + SqlQuoted(person.details) + "," +
           SqlQuoted(person.email) + "," + SqlQuoted(person.sms) + "," + SqlQuoted(person.pagerId) +
           "," + std::to_string(person.offDuty.weekdays) + "," +
           std::to_string(person.offDuty.fromMinute) + "," +
           std::to_string(person.offDuty.toMinute) + ")";
}

std::string UpdatePerson(std::int64_t id, const PersonRecord& person) {
    return "UPDATE contact_person SET name=" + SqlQuoted(person.name) +
           " , details=" + SqlQuoted(person.details) + " , email=" + SqlQuoted(person.email) +
           " , sms=" + SqlQuoted(person.sms) + " , pager_id=" + SqlQuoted(person.pagerId) +
           " , off_duty_days=" + std::to_string(person.offDuty.weekdays) +
           " , off_duty_from=" + std::to_string(person.offDuty.fromMinute) +
           " , off_duty_to=" + std::to_string(person.offDuty.toMinute) +
           " WHERE id=" + std::to_string(id);
}

std::string DeletePerson(std::int64_t id) {
    return "DELETE FROM contact_person WHERE id=" + std::to_string(id);
}

// DeletePerson leaves these links in place, so they are removed with this separate statement.
std::string DeletePersonsGroupLinks(std::int64_t personId) {
    return "DELETE FROM contact_person_group WHERE contact_person_id=" + std::to_string(personId);
}

// Joins the links to the persons, so each member comes back with both identifiers and the person's
// name.
std::string SelectGroupMembers(std::int64_t groupId) {
    return "SELECT a.contact_group_id AS contact_group_id,a.contact_person_id AS "
           "contact_person_id,b.name AS name FROM contact_person_group AS a, contact_person AS b "
           "WHERE a.contact_person_id=b.id AND a.contact_group_id=" +
           std::to_string(groupId);
}

std::string InsertGroup(std::string_view name) {
    return "INSERT INTO contact_group (name) VALUES (" + SqlQuoted(name) + ")";
}

std::string UpdateGroup(std::int64_t id, std::string_view name) {
    return "UPDATE contact_group SET name=" + SqlQuoted(name) + " WHERE id=" + std::to_string(id);
}

std::string DeleteGroup(std::int64_t id) {
    return "DELETE FROM contact_group WHERE id=" + std::to_string(id);
}

std::string DeleteGroupsLinks(std::int64_t groupId) {
    return "DELETE FROM contact_person_group WHERE contact_group_id=" + std::to_string(groupId);
}

std::string InsertGroupLink(std::int64_t personId, std::int64_t groupId) {
    return "INSERT INTO contact_person_group (contact_person_id,contact_group_id) VALUES (" +
           std::to_string(personId) + "," + std::to_string(groupId) + ")";
}

std::string SelectRule(std::int64_t id) {
    return "select * from filtering where id=" + Id(id);
}

std::string SelectRuleContactNames(std::int64_t ruleId) {
    return "Select contact_person.name as name from filtering_contact,contact_person where "
           "filtering_contact.contact_person_id=contact_person.id and filtering_id=" +
           Id(ruleId);
}

// Passing true for allFacilities or allSeverities drops that group's clause. The pattern terms are
// always appended, so the result always starts with " and " and is meant to follow a WHERE test.
std::string RuleKeyCondition(const Rule& rule, bool allFacilities, bool allSeverities) {
    std::string condition;
    if (!allFacilities) {
        AppendAnyOf(condition, rule.facilities,
                    [](std::size_t at) { return FacilityRuleColumn(kFacilitiesInWireOrder[at]); });
    }
    if (!allSeverities) {
        AppendAnyOf(condition, rule.severities,
                    [](std::size_t at) { return SeverityRuleColumn(kSeveritiesInWireOrder[at]); });
    }
    // Rules for one sender that look for different texts do not take each other's place.
    condition += " and message_pattern=" + SqlQuoted(rule.messagePattern.text) +
                 " and unless_pattern=" + SqlQuoted(rule.unlessPattern);
    // Example: facilities 0 and 1 ticked and allSeverities true give " and (f0="y" or f1="y") and
    // message_pattern=... and unless_pattern=...".
    return condition;
}

// The condition is appended as it stands, so it must be empty or start with " and ", as
// RuleKeyCondition's result does.
std::string CountRulesWithKey(std::string_view source, std::string_view condition) {
    return "select count(*) as numOfRecord from filtering where ip=" + SqlQuoted(source) +
           std::string(condition);
}

std::string SelectRulesWithKey(std::string_view source, std::string_view condition) {
    return "select * from filtering where ip=" + SqlQuoted(source) + std::string(condition);
}

// Any action other than kIgnore is written as "Alarm", which ActionOf reads back as kAlarm.
std::string_view ActionText(RuleAction action) {
    return action == RuleAction::kIgnore ? "Ignore" : "Alarm";
}

// Anything but "Ignore" alarms.
RuleAction ActionOf(std::string_view text) {
    return text == "Ignore" ? RuleAction::kIgnore : RuleAction::kAlarm;
}

// The source goes first, as ip, followed by every RuleValues pair.
std::string InsertRule(const Rule& rule) {
    std::string columns = "ip";
    std::string values = SqlQuoted(rule.source);
    for (const auto& [column, value] : RuleValues(rule)) {
        columns += "," + column;
        values += "," + value;
    }
    // Only a new rule takes its order from the record: an edit keeps the rule's place.
    columns += ",rule_order";
    values += "," + std::to_string(rule.order);
    return "insert into filtering (" + columns + ") values (" + values + ")";
}

// Each pair ends with a comma, and the closing ip assignment absorbs the last one. Since
// rule_order is not among the pairs, only UpdateRuleOrder moves a rule.
std::string UpdateRule(std::int64_t id, const Rule& rule) {
    std::string statement = "update filtering set ";
    for (const auto& [column, value] : RuleValues(rule)) {
        statement += column + "=" + value + ",";
    }
    return statement + "ip=" + SqlQuoted(rule.source) + " where id=" + Id(id);
}

std::string UpdateRuleOrder(std::int64_t id, int order) {
    return "update filtering set rule_order=" + std::to_string(order) + " where id=" + Id(id);
}

std::string DeleteRule(std::int64_t id) {
    return "delete from filtering where id=" + Id(id);
}

std::string DeleteRuleContacts(std::int64_t ruleId) {
    return "delete from filtering_contact where filtering_id=" + Id(ruleId);
}

// The insert below does no duplicate check of its own, so this count tells whether the link
// already exists.
std::string CountRuleContact(std::int64_t ruleId, std::int64_t personId) {
    return "SELECT count(*) as noOfRecord FROM filtering_contact where filtering_id=" + Id(ruleId) +
           " and contact_person_id=" + Id(personId);
}

std::string InsertRuleContact(std::int64_t ruleId, std::int64_t personId) {
    return "insert into filtering_contact (filtering_id,contact_person_id) values (" + Id(ruleId) +
           "," + Id(personId) + ")";
}

std::string SelectGroupMemberIds(std::int64_t groupId) {
    return "select contact_person_id from contact_person_group where contact_group_id=" +
           Id(groupId);
}

// Text typed into a method's form, quoted for use as a MethodValue value.
std::string TextValue(std::string_view typed) {
    return SqlQuoted(typed);
}

// Returns "0" for empty text and for anything that is not a whole base-10 number in range. "42"
// gives "42", "007" gives "7" and "-3" gives "-3", while "42x", " 7" and "+3" all give "0",
// because from_chars skips no spaces, rejects a plus sign and must stop at the end.
std::string NumberValue(std::string_view typed) {
    if (typed.empty()) {
        return "0";
    }
    long long number = 0;
    const char* end = typed.data() + typed.size();
    if (const auto [stop, error] = std::from_chars(typed.data(), end, number);
        error == std::errc() && stop == end) {
        return std::to_string(number);
    }
    return "0";
}

// Writes "1" or "0", which differs from the rule flags that Flag writes.
std::string FlagValue(bool checked) {
    return checked ? "1" : "0";
}

std::string SelectAlarmMethod(std::string_view type) {
    return "SELECT * FROM alarm_method WHERE type =" + SqlQuoted(type);
}

// Each value is inserted verbatim, so it must already be SQL text, such as the output of
// TextValue, NumberValue or FlagValue.
std::string UpdateAlarmMethod(std::string_view type, const std::vector<MethodValue>& values) {
    std::string statement = "UPDATE alarm_method SET ";
    for (std::size_t at = 0; at < values.size(); ++at) {
        statement += (at == 0 ? "" : " , ") + values[at].column + "=" + values[at].value;
    }
    return statement + " WHERE type=" + SqlQuoted(type);
}

// The type comes first in both lists, followed by each value in the order given.
std::string InsertAlarmMethod(std::string_view type, const std::vector<MethodValue>& values) {
    std::string columns = "type";
    std::string row = SqlQuoted(type);
    for (const MethodValue& value : values) {
        columns += "," + value.column;
        row += "," + value.value;
    }
    return "INSERT INTO alarm_method (" + columns + ") VALUES (" + row + ")";
}

std::string InsertExtraField(std::string_view name, std::string_view value) {
    return "INSERT INTO alarm_method_extra_fields (field_name,field_value) VALUES (" +
           SqlQuoted(name) + "," + SqlQuoted(value) + ")";
}

// since is timestamp text, such as a changed_mark read earlier. The query reaches two seconds
// further back, so rows changed near the mark are returned again and not missed, and callers may
// see some rows twice.
std::string SelectIncidentsChangedSince(std::string_view since) {
    return "SELECT *,CAST(changed AS CHAR) AS changed_mark FROM incident WHERE "
           "changed>=TIMESTAMP(" +
           SqlQuoted(since) + ")-INTERVAL 2 SECOND";
}

// since is compared as a number, and rows come back oldest first.
std::string SelectIncidentOpeningsSince(std::int64_t since) {
    return "SELECT filtering_id,source,opened FROM incident WHERE opened>=" +
           std::to_string(since) + " ORDER BY opened";
}

// Newest resolution first; id breaks ties between incidents resolved at the same time.
std::string SelectResolvedIncidents(int limit) {
    return "SELECT * FROM incident WHERE state=\"Resolved\" ORDER BY resolved DESC,id DESC LIMIT " +
           std::to_string(limit);
}

// Expects at least one row, because the value list is built only from rows. MySQL applies the ON
// DUPLICATE KEY assignments left to right, and later ones see updated columns. That is why
// last_text is tested before last_seen grows, and next_escalation and paged_on_call are tested
// before escalation_runs grows. Example: stored last_seen 100 and incoming 90 keep both the text
// and 100. FIELD ranks Open 1, Acknowledged 2 and Resolved 3, so an incoming Acknowledged never
// replaces a stored Resolved. paged_methods is always overwritten.
std::string WriteIncidents(const std::vector<IncidentRow>& rows) {
    std::string statement =
        "INSERT INTO incident (id,filtering_id,source,opened,flaps,state,last_seen,match_count,"
        "last_text,acknowledged_by,resolved,resolved_by,paged_methods,escalation_policy,"
        "escalation_runs,next_escalation,maintenance,paged_on_call) VALUES ";
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const Incident& incident = rows[at].incident;
        // The paged methods come from the row and not from the incident; maintenance is written as
        // 1 or 0, and the on-call identifiers as IdListText.
        statement +=
            (at == 0 ? "(" : ",(") + Id(incident.id) + "," + std::to_string(incident.ruleId) + "," +
            SqlQuoted(incident.source) + "," + std::to_string(incident.opened) + "," +
            std::to_string(incident.flaps) + "," + SqlQuoted(IncidentStateText(incident.state)) +
            "," + std::to_string(incident.lastSeen) + "," + std::to_string(incident.count) + "," +
            SqlQuoted(incident.lastText) + "," + SqlQuoted(incident.acknowledgedBy) + "," +
            std::to_string(incident.resolved) + "," + SqlQuoted(incident.resolvedBy) + "," +
            SqlQuoted(rows[at].pagedMethods) + "," + std::to_string(incident.escalationPolicy) +
            "," + std::to_string(incident.escalationRuns) + "," +
            std::to_string(incident.nextEscalation) + "," + (incident.inMaintenance ? "1" : "0") +
            "," + SqlQuoted(IdListText(incident.pagedOnCall)) + ")";
    }
    // Another program may have changed the row since: the count and the last match only grow,
    // the state only moves on, who acknowledged or resolved first stays, and an incident that
    // left its maintenance window stays out of it.
    return statement +
           " ON DUPLICATE KEY UPDATE "
           "last_text=IF(VALUES(last_seen)>=last_seen,VALUES(last_text),last_text),"
           "match_count=GREATEST(match_count,VALUES(match_count)),"
           "last_seen=GREATEST(last_seen,VALUES(last_seen)),"
           "acknowledged_by=IF(acknowledged_by=\"\",VALUES(acknowledged_by),acknowledged_by),"
           "resolved=IF(resolved=0,VALUES(resolved),resolved),"
           "resolved_by=IF(resolved_by=\"\",VALUES(resolved_by),resolved_by),"
           "state=IF(FIELD(VALUES(state),\"Open\",\"Acknowledged\",\"Resolved\")>"
           "FIELD(state,\"Open\",\"Acknowledged\",\"Resolved\"),VALUES(state),state),"
           "paged_methods=VALUES(paged_methods),"
           "next_escalation=IF(VALUES(escalation_runs)>=escalation_runs,VALUES(next_escalation),"
           "next_escalation),"
           "paged_on_call=IF(VALUES(escalation_runs)>=escalation_runs,VALUES(paged_on_call),"
           "paged_on_call),"
           "escalation_runs=GREATEST(escalation_runs,VALUES(escalation_runs)),"
           "maintenance=LEAST(maintenance,VALUES(maintenance))";
}

// Every change must point to an event. A line that hits an existing key is left as it was, so
// writing lines that are already stored again is harmless.
std::string InsertIncidentLines(const std::vector<const IncidentChange*>& changes) {
    std::string statement =
        "INSERT INTO incident_history (incident_id,line_key,at,event,actor,text) VALUES ";
    for (std::size_t at = 0; at < changes.size(); ++at) {
        const Incident& incident = changes[at]->incident;
        const IncidentEvent& event = *changes[at]->event;
        statement += (at == 0 ? "(" : ",(") + Id(incident.id) + "," + std::to_string(event.key) +
                     "," + std::to_string(event.at) + "," + SqlQuoted(event.event) + "," +
                     SqlQuoted(event.actor) + "," + SqlQuoted(event.text) + ")";
    }
    return statement + " ON DUPLICATE KEY UPDATE incident_id=incident_id";
}

// Lines come back in time order, and id breaks ties between lines with the same time.
std::string SelectIncidentHistory(std::int64_t id) {
    return "SELECT * FROM incident_history WHERE incident_id=" + Id(id) + " ORDER BY at,id";
}

}  // namespace trevalon::configuration_statements
