#pragma once

// The statements of the configuration stores, together in one place: what they read and write
// is visible at a glance, and every value that reaches a statement passes one of these builders.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/configuration/configuration_records.h"
#include "engine/configuration/schedule_store.h"
#include "engine/model/incident.h"
#include "engine/model/rule.h"

namespace trevalon::configuration_statements {

inline constexpr int kDays = kScheduleDays;
inline constexpr int kHours = kScheduleHours;

inline constexpr const char* kSelectScheduling = "SELECT * FROM scheduling";
// The day columns of table scheduling, Monday first.
inline constexpr std::array<const char*, kDays> kDayColumns = {"mon", "tue", "wed", "thu",
                                                               "fri", "sat", "sun"};

// One hour's row of the schedule: "yes" for a day that receives, "no" for one that does not.
std::string UpdateSchedulingHour(int hour, const std::array<bool, kDays>& days);

// Shared look-ups of the contacts and rules dialogs. The name is unique when the count is 0; an
// `editedId` other than 0 leaves that record's own name out.
std::string CountByName(std::string_view table, std::string_view name, std::int64_t editedId);
std::string IdByName(std::string_view table, std::string_view name);

inline constexpr const char* kSelectPersonsDescending =
    "SELECT * FROM contact_person ORDER BY name DESC";
inline constexpr const char* kSelectPersonNames = "SELECT name FROM contact_person ORDER BY name";
std::string InsertPerson(const PersonRecord& person);
std::string UpdatePerson(std::int64_t id, const PersonRecord& person);
std::string DeletePerson(std::int64_t id);
std::string DeletePersonsGroupLinks(std::int64_t personId);

inline constexpr const char* kSelectGroupsDescending =
    "SELECT * FROM contact_group ORDER BY name DESC";
std::string SelectGroupMembers(std::int64_t groupId);
std::string InsertGroup(std::string_view name);
std::string UpdateGroup(std::int64_t id, std::string_view name);
std::string DeleteGroup(std::int64_t id);
std::string DeleteGroupsLinks(std::int64_t groupId);
std::string InsertGroupLink(std::int64_t personId, std::int64_t groupId);

// The method columns of table filtering, in the order of kAlarmMethodKinds.
inline constexpr std::array<const char*, kAlarmMethodCount> kMethodColumns = {
    "alarm_email", "alarm_smpp", "alarm_httpsms", "alarm_syslog",
    "alarm_snmp",  "alarm_snpp", "alarm_webhook"};

inline constexpr const char* kSelectRules = "SELECT * FROM filtering";
inline constexpr const char* kCountRules = "Select count(*) as numOfRecord from filtering";
inline constexpr const char* kSelectNewestRuleId = "Select MAX(id) as id from filtering";
inline constexpr const char* kSelectAllPersons = "SELECT * FROM contact_person";
inline constexpr const char* kSelectAllGroups = "SELECT * FROM contact_group";
inline constexpr const char* kSelectMemberships =
    "SELECT contact_person_id,contact_group_id FROM contact_person_group ORDER BY "
    "contact_person_id";
std::string SelectRule(std::int64_t id);
std::string SelectRuleContactNames(std::int64_t ruleId);
// The contact names of every rule at once, for the rule list.
inline constexpr const char* kSelectEveryRuleContactName =
    "Select filtering_contact.filtering_id as filtering_id,contact_person.name as name from "
    "filtering_contact,contact_person where filtering_contact.contact_person_id=contact_person.id";
// " and (facility_X=\"y\" or ...)" over the ticked facilities, then the same for the
// severities; a dimension with "All" ticked adds nothing. Then the same message and unless
// patterns.
std::string RuleKeyCondition(const Rule& rule, bool allFacilities, bool allSeverities);
std::string CountRulesWithKey(std::string_view source, std::string_view condition);
std::string SelectRulesWithKey(std::string_view source, std::string_view condition);
// A rule's action as column action holds it: "Ignore" or "Alarm".
std::string_view ActionText(RuleAction action);
RuleAction ActionOf(std::string_view text);
std::string InsertRule(const Rule& rule);
std::string UpdateRule(std::int64_t id, const Rule& rule);
std::string DeleteRule(std::int64_t id);
// The place after every stored rule, for a new one.
inline constexpr const char* kSelectNextRuleOrder =
    "Select COALESCE(MAX(rule_order),0)+1 as next_order from filtering";
std::string UpdateRuleOrder(std::int64_t id, int order);
std::string DeleteRuleContacts(std::int64_t ruleId);
std::string CountRuleContact(std::int64_t ruleId, std::int64_t personId);
std::string InsertRuleContact(std::int64_t ruleId, std::int64_t personId);
std::string SelectGroupMemberIds(std::int64_t groupId);

// Alarming Options: one row of alarm_method per method type, the HTTP SMS extra fields.
inline constexpr const char* kSelectAlarmMethods = "SELECT * FROM alarm_method";
inline constexpr const char* kSelectExtraFields = "select * from alarm_method_extra_fields";
inline constexpr const char* kDeleteExtraFields = "DELETE FROM alarm_method_extra_fields";

// A column of an alarm_method row and its value as the statement carries it.
struct MethodValue {
    std::string column;
    std::string value;
};
// A typed text between double quotes.
std::string TextValue(std::string_view typed);
// A typed number written bare, an empty field as 0. Text that is no whole number (a disabled
// page is not checked) is 0 too: a number column cannot keep it, and written bare it would
// break the statement and lose the whole row.
std::string NumberValue(std::string_view typed);
std::string FlagValue(bool checked);

std::string SelectAlarmMethod(std::string_view type);
// `values` begin with enable.
std::string UpdateAlarmMethod(std::string_view type, const std::vector<MethodValue>& values);
std::string InsertAlarmMethod(std::string_view type, const std::vector<MethodValue>& values);
std::string InsertExtraField(std::string_view name, std::string_view value);

// The incidents.
inline constexpr const char* kSelectOngoingIncidents =
    "SELECT * FROM incident WHERE state<>\"Resolved\" ORDER BY id";
inline constexpr const char* kSelectLastIncidentId =
    "SELECT COALESCE(MAX(id),0) AS id FROM incident";
inline constexpr const char* kSelectServerTime = "SELECT CAST(NOW(6) AS CHAR) AS now";
// The incidents changed at `since` (a server time) or up to two seconds before: a row changes in
// its transaction but shows only at its commit.
std::string SelectIncidentsChangedSince(std::string_view since);
// Every rule's and source's openings since then, oldest first.
std::string SelectIncidentOpeningsSince(std::int64_t since);
// The last `limit` resolved, the last resolved first.
std::string SelectResolvedIncidents(int limit);
// An incident as one row writes it; its paged methods as their types, comma-separated.
struct IncidentRow {
    const Incident& incident;
    std::string pagedMethods;
};
// Inserts the incidents' rows, or replaces every column but their rule, source, opening and flaps;
// of two rows of one incident the later holds.
std::string WriteIncidents(const std::vector<IncidentRow>& rows);
// The history lines of the changes that add one; a line already stored is left as it is.
std::string InsertIncidentLines(const std::vector<const IncidentChange*>& changes);
std::string SelectIncidentHistory(std::int64_t id);

}  // namespace trevalon::configuration_statements
