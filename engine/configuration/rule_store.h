#pragma once

// The filtering rules with their contact persons (tables filtering and filtering_contact): read,
// checked for a taken key, saved and deleted, each write in one transaction.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/configuration/configuration_records.h"
#include "engine/database/database_client.h"
#include "engine/model/rule.h"

namespace trevalon {

// A ticked row of a rule's contact list: a person, or a group that stands for its members as
// they are when the rule is saved.
struct RuleContact {
    std::string name;
    bool group = false;
};

// The part of a rule save that failed. Nothing of that save is stored.
enum class RuleSaveStep { kRule, kOldContacts, kContacts };

class RuleSaveError : public std::runtime_error {
  public:
    RuleSaveError(RuleSaveStep step, const std::exception& cause)
        : std::runtime_error(cause.what()), step_(step) {}
    RuleSaveStep Step() const { return step_; }

  private:
    RuleSaveStep step_;
};

// Every operation raises DatabaseError when the server fails it.
class RuleStore {
  public:
    explicit RuleStore(DatabaseConnection& connection) : connection_(connection) {}

    bool Empty();
    // In walk order: by their order, rules sharing one in the order the server returns them.
    std::vector<Rule> Rules();
    // The contact names of every rule at once, by rule.
    std::map<std::int64_t, std::vector<std::string>> EveryRuleContactNames();
    // Raises DatabaseError when no rule has this identifier.
    Rule Stored(std::int64_t id);
    std::vector<std::string> ContactNames(std::int64_t ruleId);

    // Whether a rule other than `editedId` (0 for a new rule) has the rule's key: its source and
    // one of its ticked facilities and one of its ticked severities. A dimension with "All"
    // ticked matches any rule.
    bool KeyTaken(const Rule& rule, bool allFacilities, bool allSeverities, std::int64_t editedId);

    // Stores a new rule (id 0, placed last whatever its order) or replaces the stored one with
    // its id (keeping its place), with links to the ticked persons and the members of the ticked
    // groups, all in one transaction. Returns the rule's identifier; raises RuleSaveError.
    std::int64_t Save(const Rule& rule, const std::vector<RuleContact>& contacts);
    // The rule and its contact links, in one transaction.
    void Delete(std::int64_t id);
    // Moves the rule `step` places in the walk (-1: up, 1: down), in one transaction. False when
    // it is not stored or would leave the walk.
    bool Move(std::int64_t id, int step);

  private:
    void WriteContacts(std::int64_t ruleId, const std::vector<RuleContact>& contacts);

    DatabaseConnection& connection_;
};

}  // namespace trevalon
