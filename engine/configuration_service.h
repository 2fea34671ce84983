#pragma once

// The configuration as the operator reads and saves it, one narrow object per part: each wraps
// its store and runs it on the engine's configuration worker, never on the caller's thread.
// A save is one transaction, and its part is reloaded into the engine before its outcome comes.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/configuration/alarm_method_store.h"
#include "engine/configuration/contact_store.h"
#include "engine/configuration/escalation_store.h"
#include "engine/configuration/rotation_store.h"
#include "engine/configuration/rule_store.h"
#include "engine/configuration/schedule_store.h"
#include "engine/configuration_worker.h"

namespace trevalon {

// The filtering rules with their contact persons.
class RuleConfiguration {
  public:
    struct Listing {
        std::vector<Rule> rules;  // in walk order
        // The contact names by rule; `contactsError` when they could not be read.
        std::map<std::int64_t, std::vector<std::string>> contacts;
        std::exception_ptr contactsError;
    };
    struct Reading {
        Rule rule;
        std::vector<std::string> contacts;
        std::exception_ptr contactsError;
    };

    explicit RuleConfiguration(ConfigurationWorker& worker) : worker_(worker) {}

    void List(ConfigurationDone<Listing> done);
    // An identifier that names no rule fails.
    void Read(std::int64_t id, ConfigurationDone<Reading> done);
    void Empty(ConfigurationDone<bool> done);
    // RuleStore::KeyTaken.
    void KeyTaken(const Rule& rule, bool allFacilities, bool allSeverities, std::int64_t editedId,
                  ConfigurationDone<bool> done);
    // RuleStore::Save: the rule's identifier, or a RuleSaveError.
    void Save(const Rule& rule, std::vector<RuleContact> contacts,
              ConfigurationDone<std::int64_t> done);
    void Delete(std::int64_t id, ConfigurationDone<Stored> done);
    // RuleStore::Move: false when the rule did not move.
    void Move(std::int64_t id, int step, ConfigurationDone<bool> done);

  private:
    ConfigurationWorker& worker_;
};

// The contact persons and the contact groups.
class ContactConfiguration {
  public:
    struct GroupReading {
        std::vector<std::string> members;
        // Every person's name, in name order.
        std::vector<std::string> persons;
    };

    explicit ContactConfiguration(ConfigurationWorker& worker) : worker_(worker) {}

    // By name, last first; and in table order.
    void PersonsByNameDescending(ConfigurationDone<std::vector<StoredPerson>> done);
    void Persons(ConfigurationDone<std::vector<StoredPerson>> done);
    void PersonNames(ConfigurationDone<std::vector<std::string>> done);
    void PersonNameTaken(const std::string& name, std::int64_t editedId,
                         ConfigurationDone<bool> done);
    void SavePerson(std::int64_t id, const PersonRecord& person, ConfigurationDone<Stored> done);
    void DeletePerson(std::int64_t id, ConfigurationDone<Stored> done);

    // By name, last first; and in table order.
    void GroupsByNameDescending(ConfigurationDone<std::vector<StoredGroup>> done);
    void Groups(ConfigurationDone<std::vector<StoredGroup>> done);
    void Group(std::int64_t id, ConfigurationDone<GroupReading> done);
    void GroupNameTaken(const std::string& name, std::int64_t editedId,
                        ConfigurationDone<bool> done);
    // The group's identifier.
    void SaveGroup(std::int64_t id, const std::string& name, std::vector<std::string> members,
                   ConfigurationDone<std::int64_t> done);
    void DeleteGroup(std::int64_t id, ConfigurationDone<Stored> done);

  private:
    ConfigurationWorker& worker_;
};

// A method's row as the Alarming Options dialog saves it.
struct MethodSave {
    std::string type;
    bool enable = false;
    std::vector<MethodEntry> entries;
};

// Which part of an alarm methods' save failed; nothing of that save is stored.
class MethodSaveError : public std::runtime_error {
  public:
    // `method`: the place of the failed method in the save; none for the extra fields.
    MethodSaveError(std::optional<std::size_t> method, const std::exception& cause)
        : std::runtime_error(cause.what()), method_(method) {}
    std::optional<std::size_t> Method() const { return method_; }

  private:
    std::optional<std::size_t> method_;
};

// The alarm methods with the HTTP SMS extra fields.
class MethodConfiguration {
  public:
    explicit MethodConfiguration(ConfigurationWorker& worker) : worker_(worker) {}

    // The stored rows by type.
    void Methods(ConfigurationDone<std::map<std::string, StoredMethod>> done);
    // Every method in its order, then the extra fields when given, or a MethodSaveError.
    void Save(std::vector<MethodSave> methods, std::optional<std::vector<ExtraField>> extraFields,
              ConfigurationDone<Stored> done);

  private:
    ConfigurationWorker& worker_;
};

// The reception schedule.
class ScheduleConfiguration {
  public:
    explicit ScheduleConfiguration(ConfigurationWorker& worker) : worker_(worker) {}

    void Load(ConfigurationDone<ScheduleWeek> done);
    // Every hour, or none.
    void Save(const ScheduleWeek& week, ConfigurationDone<Stored> done);

  private:
    ConfigurationWorker& worker_;
};

// The escalation policies, with the contact persons and groups their steps may name.
class EscalationConfiguration {
  public:
    struct Reading {
        // By name, each with its steps in order.
        std::vector<EscalationPolicy> policies;
        // In table order.
        std::vector<StoredPerson> persons;
        std::vector<StoredGroup> groups;
        // By name, for a step to page whoever is on call in one.
        std::vector<Rotation> rotations;
    };

    explicit EscalationConfiguration(ConfigurationWorker& worker) : worker_(worker) {}

    void Read(ConfigurationDone<Reading> done);
    // The policy's identifier. The rules are reloaded with the policies they name.
    void Save(const EscalationPolicy& policy, ConfigurationDone<int> done);
    // The rules that named it name none from then on.
    void Delete(int id, ConfigurationDone<Stored> done);

  private:
    ConfigurationWorker& worker_;
};

}  // namespace trevalon
