/*
 * Reads the filtering rules and their contact links, checks for a taken key, and writes rules in
 * transactions. ReadRule turns one result row into a Rule, deriving the facility, severity and
 * method bitsets from flag columns named in wire or method order. Save runs each step through
 * During, so any failure is raised as a RuleSaveError that names the step, and the transaction is
 * committed only after the rule and its contacts are written. Move and Delete each open their own
 * transaction, and Move numbers the rules afresh as it goes.
 */
#include "engine/configuration/rule_store.h"
#include "engine/configuration/rule_flag_columns.h"

#include <algorithm>
#include <bitset>
#include <optional>

#include "engine/configuration/configuration_statements.h"
#include "engine/database/store_transaction.h"

namespace trevalon {
namespace {

namespace sql = configuration_statements;

// FlagSet decides which texts count as a set flag.
bool FlagOf(const QueryResult& rows, std::size_t row, std::string_view column) {
    return FlagSet(rows.Text(row, column));
}

// Bit `at` is set from the column that `column(at)` names, so each bit position follows the order
// of the name function's index.
template <std::size_t N, typename Column>
std::bitset<N> FlagsOf(const QueryResult& rows, std::size_t row, Column column) {
    std::bitset<N> flags;
    for (std::size_t at = 0; at < N; ++at) {
        flags.set(at, FlagOf(rows, row, column(at)));
    }
    return flags;
}

// NULL reads as an empty text, which sets no flag.
Rule ReadRule(const QueryResult& rows, std::size_t row) {
    Rule rule;
    rule.id = static_cast<int>(rows.Integer(row, "id"));
    rule.source = rows.Text(row, "ip");
    // Bit i of `facilities` is the flag of kFacilitiesInWireOrder[i].
    rule.facilities = FlagsOf<kFacilityCount>(
        rows, row, [](std::size_t at) { return FacilityRuleColumn(kFacilitiesInWireOrder[at]); });
    rule.severities = FlagsOf<kSeverityCount>(
        rows, row, [](std::size_t at) { return SeverityRuleColumn(kSeveritiesInWireOrder[at]); });
    // kMethodColumns and kAlarmMethodKinds are read with the same index, so both lists must stay
    // in the same order.
    for (std::size_t at = 0; at < kAlarmMethodCount; ++at) {
        rule.methods.Set(kAlarmMethodKinds[at], FlagOf(rows, row, sql::kMethodColumns[at]));
    }
    rule.trap.version = static_cast<int>(rows.Integer(row, "alarm_snmp_version"));
    rule.trap.oid = rows.Text(row, "alarm_snmp_trap_oid");
    rule.trap.community = rows.Text(row, "alarm_snmp_trap_community");
    rule.trap.enterprise = rows.Text(row, "alarm_snmp_trap_enterprise");
    rule.trap.userName = rows.Text(row, "alarm_snmp_trap_username");
    rule.trap.password = rows.Text(row, "alarm_snmp_trap_password");
    rule.repeatSeconds = static_cast<int>(rows.Integer(row, "alarm_repeat_seconds"));
    rule.name = rows.Text(row, "name");
    rule.messagePattern.text = rows.Text(row, "message_pattern");
    // A set regex flag makes the pattern a regular expression; otherwise it is plain text.
    rule.messagePattern.kind = FlagOf(rows, row, "message_pattern_regex")
                                   ? PatternKind::kRegularExpression
                                   : PatternKind::kText;
    rule.messagePattern.matchCase = FlagOf(rows, row, "message_pattern_case");
    rule.unlessPattern = rows.Text(row, "unless_pattern");
    rule.action = sql::ActionOf(rows.Text(row, "action"));
    rule.order = static_cast<int>(rows.Integer(row, "rule_order"));
    rule.silenceMinutes = static_cast<int>(rows.Integer(row, "silence_minutes"));
    rule.thresholdCount = static_cast<int>(rows.Integer(row, "threshold_count"));
    rule.thresholdSeconds = static_cast<int>(rows.Integer(row, "threshold_seconds"));
    rule.incidents.open = FlagOf(rows, row, "opens_incidents");
    rule.incidents.recoveryPattern = rows.Text(row, "recovery_pattern");
    rule.incidents.autoResolveMinutes = static_cast<int>(rows.Integer(row, "auto_resolve_minutes"));
    rule.incidents.escalationPolicy = static_cast<int>(rows.Integer(row, "escalation_policy_id"));
    return rule;
}

// Runs one step of a save, naming the step in what it raises.
template <typename Step>
auto During(RuleSaveStep step, Step&& run) {
    // The return type is whatever `run` returns, so a step can yield a value such as the new rule
    // id.
    try {
        return run();
    } catch (const RuleSaveError&) {
        // A RuleSaveError from a nested During is raised again unchanged, so it keeps the step
        // that set it.
        throw;
    } catch (const std::exception& error) {
        throw RuleSaveError(step, error);
    }
}

}  // namespace

// Compares the count from kCountRules with zero.
bool RuleStore::Empty() {
    return connection_.Query(sql::kCountRules).Integer(0, "numOfRecord") == 0;
}

std::vector<Rule> RuleStore::Rules() {
    const QueryResult rows = connection_.Query(sql::kSelectRules);
    std::vector<Rule> rules;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        rules.push_back(ReadRule(rows, row));
    }
    // stable_sort keeps the server's row order among rules with the same order, which Move's
    // renumbering relies on.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const Rule& a, const Rule& b) { return a.order < b.order; });
    return rules;
}

// Only rules with at least one contact row get an entry; each rule's names follow the query's row
// order.
std::map<std::int64_t, std::vector<std::string>> RuleStore::EveryRuleContactNames() {
    const QueryResult rows = connection_.Query(sql::kSelectEveryRuleContactName);
    std::map<std::int64_t, std::vector<std::string>> names;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        names[rows.Integer(row, "filtering_id")].push_back(rows.Text(row, "name"));
    }
    return names;
}

Rule RuleStore::Stored(std::int64_t id) {
    // Only the first row is read.
    return ReadRule(connection_.Query(sql::SelectRule(id)), 0);
}

std::vector<std::string> RuleStore::ContactNames(std::int64_t ruleId) {
    const QueryResult rows = connection_.Query(sql::SelectRuleContactNames(ruleId));
    std::vector<std::string> names;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        names.push_back(rows.Text(row, "name"));
    }
    return names;
}

// For a new rule any match counts; for an edited rule only a match with a different id does, so
// the rule's own stored row never blocks its save.
bool RuleStore::KeyTaken(const Rule& rule, bool allFacilities, bool allSeverities,
                         std::int64_t editedId) {
    const std::string condition = sql::RuleKeyCondition(rule, allFacilities, allSeverities);
    if (editedId == 0) {
        return connection_.Query(sql::CountRulesWithKey(rule.source, condition))
                   .Integer(0, "numOfRecord") > 0;
    }
    const QueryResult same = connection_.Query(sql::SelectRulesWithKey(rule.source, condition));
    for (std::size_t row = 0; row < same.RowCount(); ++row) {
        if (same.Integer(row, "id") != editedId) {
            return true;
        }
    }
    return false;
}

std::int64_t RuleStore::Save(const Rule& rule, const std::vector<RuleContact>& contacts) {
    const std::int64_t id = rule.id;
    // Kept in an optional so that starting the transaction runs inside During and a failure there
    // is reported as the kRule step.
    std::optional<StoreTransaction> transaction;
    During(RuleSaveStep::kRule, [&] { transaction.emplace(connection_); });
    const std::int64_t ruleId = During(RuleSaveStep::kRule, [&] {
        if (id != 0) {
            connection_.Execute(sql::UpdateRule(id, rule));
            return id;
        }
        Rule placed = rule;
        // A new rule takes the order from kSelectNextRuleOrder, whatever order `rule` carries.
        placed.order =
            static_cast<int>(connection_.Query(sql::kSelectNextRuleOrder).Integer(0, "next_order"));
        connection_.Execute(sql::InsertRule(placed));
        // The transaction's snapshot holds no rule stored after it began: the newest is this one.
        return connection_.Query(sql::kSelectNewestRuleId).Integer(0, "id");
    });
    // Only an existing rule has old links to remove; a new id has none.
    if (id != 0) {
        During(RuleSaveStep::kOldContacts,
               [&] { connection_.Execute(sql::DeleteRuleContacts(id)); });
    }
    During(RuleSaveStep::kContacts, [&] { WriteContacts(ruleId, contacts); });
    // The commit is the last step, so when an earlier step raises, the transaction is left
    // uncommitted.
    During(RuleSaveStep::kRule, [&] { transaction->Commit(); });
    return ruleId;
}

// Looks up each contact's id by name in contact_person or contact_group and links the person, or
// each current member of the group, to the rule.
void RuleStore::WriteContacts(std::int64_t ruleId, const std::vector<RuleContact>& contacts) {
    for (const RuleContact& contact : contacts) {
        if (!contact.group) {
            const std::int64_t person =
                connection_.Query(sql::IdByName("contact_person", contact.name)).Integer(0, "id");
            // A person is linked only when no link to that rule exists yet.
            if (connection_.Query(sql::CountRuleContact(ruleId, person)).Integer(0, "noOfRecord") ==
                0) {
                connection_.Execute(sql::InsertRuleContact(ruleId, person));
            }
            continue;
        }
        const std::int64_t group =
            connection_.Query(sql::IdByName("contact_group", contact.name)).Integer(0, "id");
        const QueryResult members = connection_.Query(sql::SelectGroupMemberIds(group));
        for (std::size_t at = 0; at < members.RowCount(); ++at) {
            connection_.Execute(
                sql::InsertRuleContact(ruleId, members.Integer(at, "contact_person_id")));
        }
    }
}

// Reads the rules in walk order inside the transaction, swaps the rule with the one `step` places
// away, and numbers the whole list 1 to n again.
bool RuleStore::Move(std::int64_t id, int step) {
    StoreTransaction transaction(connection_);
    std::vector<Rule> rules = Rules();
    const auto at =
        std::find_if(rules.begin(), rules.end(), [id](const Rule& rule) { return rule.id == id; });
    const std::ptrdiff_t from = at - rules.begin();
    const std::ptrdiff_t to = from + step;
    // When it returns false, nothing is written and the transaction is not committed.
    if (at == rules.end() || to < 0 || to >= std::ssize(rules)) {
        return false;
    }
    std::swap(rules[static_cast<std::size_t>(from)], rules[static_cast<std::size_t>(to)]);
    // Numbered afresh, so that rules sharing a place (edited by hand) get one of their own.
    for (std::size_t place = 0; place < rules.size(); ++place) {
        // Only rows whose order changes are updated: with orders [1,1,2] for A, B, C and C moved
        // up, the list becomes A, C, B and only B is rewritten, from 1 to 3.
        const int order = static_cast<int>(place) + 1;
        if (rules[place].order != order) {
            connection_.Execute(sql::UpdateRuleOrder(rules[place].id, order));
        }
    }
    transaction.Commit();
    return true;
}

void RuleStore::Delete(std::int64_t id) {
    StoreTransaction transaction(connection_);
    // The contact links are deleted before the rule, in the same transaction.
    connection_.Execute(sql::DeleteRuleContacts(id));
    connection_.Execute(sql::DeleteRule(id));
    transaction.Commit();
}

}  // namespace trevalon
