/*
 * Turns each configuration screen's request into a job on worker_. Reads go through Read, which
 * hands the lambda's result to done, and writes go through Save, tagged with the ConfigurationPart
 * they change. Each lambda builds a new store on the DatabaseConnection it is given and captures
 * its arguments by value, so the caller's objects need not outlive the call. The only errors
 * caught here are the rule screens' contact names, kept apart so that the rules still arrive, and
 * the alarm-method saves, which are rethrown as MethodSaveError with the place where they failed.
 */
#include "engine/configuration_service.h"

#include <utility>

#include "engine/configuration/configuration_statements.h"

namespace trevalon {
namespace {

namespace sql = configuration_statements;

// The contact names are read apart: the rules are shown without them when they fail.
template <class Names>
std::exception_ptr ReadApart(Names& names, const std::function<Names()>& read) {
    // Any std::exception from read is caught and returned as an exception_ptr, leaving names as it
    // was; nullptr means names now holds the result. Exceptions of other types pass through.
    try {
        names = read();
    } catch (const std::exception&) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

void RuleConfiguration::List(ConfigurationDone<Listing> done) {
    worker_.Read<Listing>(
        [](DatabaseConnection& connection) {
            RuleStore store(connection);
            Listing listing;
            // The rules are read first and nothing catches that read, so if it fails the whole
            // listing fails. If only the names fail, listing.contacts stays an empty map and
            // contactsError holds the cause.
            listing.rules = store.Rules();
            listing.contactsError = ReadApart<std::map<std::int64_t, std::vector<std::string>>>(
                listing.contacts, [&store] { return store.EveryRuleContactNames(); });
            return listing;
        },
        std::move(done));
}

void RuleConfiguration::Read(std::int64_t id, ConfigurationDone<Reading> done) {
    worker_.Read<Reading>(
        [id](DatabaseConnection& connection) {
            RuleStore store(connection);
            Reading reading;
            // As in List, a failing Stored(id) fails the whole reading, while a failing
            // ContactNames leaves contacts empty and sets contactsError.
            reading.rule = store.Stored(id);
            reading.contactsError = ReadApart<std::vector<std::string>>(
                reading.contacts, [&store, id] { return store.ContactNames(id); });
            return reading;
        },
        std::move(done));
}

void RuleConfiguration::Empty(ConfigurationDone<bool> done) {
    // Nothing else is read here, so a temporary RuleStore is enough and its answer is the whole
    // result.
    worker_.Read<bool>([](DatabaseConnection& connection) { return RuleStore(connection).Empty(); },
                       std::move(done));
}

void RuleConfiguration::KeyTaken(const Rule& rule, bool allFacilities, bool allSeverities,
                                 std::int64_t editedId, ConfigurationDone<bool> done) {
    worker_.Read<bool>(
        [rule, allFacilities, allSeverities, editedId](DatabaseConnection& connection) {
            return RuleStore(connection).KeyTaken(rule, allFacilities, allSeverities, editedId);
        },
        std::move(done));
}

void RuleConfiguration::Save(const Rule& rule, std::vector<RuleContact> contacts,
                             ConfigurationDone<std::int64_t> done) {
    worker_.Save<std::int64_t>(
        ConfigurationPart::kRules,
        [rule, contacts = std::move(contacts)](DatabaseConnection& connection) {
            return RuleStore(connection).Save(rule, contacts);
        },
        std::move(done));
}

void RuleConfiguration::Delete(std::int64_t id, ConfigurationDone<Stored> done) {
    worker_.Save<Stored>(
        ConfigurationPart::kRules,
        [id](DatabaseConnection& connection) {
            RuleStore(connection).Delete(id);
            return Stored{};
        },
        std::move(done));
}

void RuleConfiguration::Move(std::int64_t id, int step, ConfigurationDone<bool> done) {
    worker_.Save<bool>(
        ConfigurationPart::kRules,
        [id, step](DatabaseConnection& connection) { return RuleStore(connection).Move(id, step); },
        std::move(done));
}

void ContactConfiguration::PersonsByNameDescending(
    ConfigurationDone<std::vector<StoredPerson>> done) {
    worker_.Read<std::vector<StoredPerson>>(
        [](DatabaseConnection& connection) {
            return ContactStore(connection).PersonsByNameDescending();
        },
        std::move(done));
}

void ContactConfiguration::Persons(ConfigurationDone<std::vector<StoredPerson>> done) {
    worker_.Read<std::vector<StoredPerson>>(
        [](DatabaseConnection& connection) { return ContactStore(connection).Persons(); },
        std::move(done));
}

void ContactConfiguration::PersonNames(ConfigurationDone<std::vector<std::string>> done) {
    worker_.Read<std::vector<std::string>>(
        [](DatabaseConnection& connection) { return ContactStore(connection).PersonNames(); },
        std::move(done));
}

void ContactConfiguration::PersonNameTaken(const std::string& name, std::int64_t editedId,
                                           ConfigurationDone<bool> done) {
    worker_.Read<bool>(
        [name, editedId](DatabaseConnection& connection) {
            return ContactStore(connection).PersonNameTaken(name, editedId);
        },
        std::move(done));
}

void ContactConfiguration::SavePerson(std::int64_t id, const PersonRecord& person,
                                      ConfigurationDone<Stored> done) {
    worker_.Save<Stored>(
        ConfigurationPart::kContacts,
        [id, person](DatabaseConnection& connection) {
            ContactStore(connection).SavePerson(id, person);
            return Stored{};
        },
        std::move(done));
}

void ContactConfiguration::DeletePerson(std::int64_t id, ConfigurationDone<Stored> done) {
    // Deleting a person has no result to report, so it returns an empty Stored, like the other
    // writes here that have nothing to return.
    worker_.Save<Stored>(
        ConfigurationPart::kContacts,
        [id](DatabaseConnection& connection) {
            ContactStore(connection).DeletePerson(id);
            return Stored{};
        },
        std::move(done));
}

void ContactConfiguration::GroupsByNameDescending(
    ConfigurationDone<std::vector<StoredGroup>> done) {
    worker_.Read<std::vector<StoredGroup>>(
        [](DatabaseConnection& connection) {
            return ContactStore(connection).GroupsByNameDescending();
        },
        std::move(done));
}

void ContactConfiguration::Groups(ConfigurationDone<std::vector<StoredGroup>> done) {
    worker_.Read<std::vector<StoredGroup>>(
        [](DatabaseConnection& connection) { return ContactStore(connection).Groups(); },
        std::move(done));
}

// The group's member names and every person's name are read on the same connection into one
// GroupReading; if either read fails, the whole read fails.
void ContactConfiguration::Group(std::int64_t id, ConfigurationDone<GroupReading> done) {
    worker_.Read<GroupReading>(
        [id](DatabaseConnection& connection) {
            ContactStore store(connection);
            GroupReading reading;
            reading.members = store.MemberNames(id);
            reading.persons = store.PersonNames();
            return reading;
        },
        std::move(done));
}

void ContactConfiguration::GroupNameTaken(const std::string& name, std::int64_t editedId,
                                          ConfigurationDone<bool> done) {
    worker_.Read<bool>(
        [name, editedId](DatabaseConnection& connection) {
            return ContactStore(connection).GroupNameTaken(name, editedId);
        },
        std::move(done));
}

void ContactConfiguration::SaveGroup(std::int64_t id, const std::string& name,
                                     std::vector<std::string> members,
                                     ConfigurationDone<std::int64_t> done) {
    worker_.Save<std::int64_t>(
        ConfigurationPart::kContacts,
        [id, name, members = std::move(members)](DatabaseConnection& connection) {
            return ContactStore(connection).SaveGroup(id, name, members);
        },
        std::move(done));
}

void ContactConfiguration::DeleteGroup(std::int64_t id, ConfigurationDone<Stored> done) {
    worker_.Save<Stored>(
        ConfigurationPart::kContacts,
        [id](DatabaseConnection& connection) {
            ContactStore(connection).DeleteGroup(id);
            return Stored{};
        },
        std::move(done));
}

void MethodConfiguration::Methods(ConfigurationDone<std::map<std::string, StoredMethod>> done) {
    worker_.Read<std::map<std::string, StoredMethod>>(
        [](DatabaseConnection& connection) { return AlarmMethodStore(connection).Methods(); },
        std::move(done));
}

void MethodConfiguration::Save(std::vector<MethodSave> methods,
                               std::optional<std::vector<ExtraField>> extraFields,
                               ConfigurationDone<Stored> done) {
    worker_.Save<Stored>(
        ConfigurationPart::kAlarmMethods,
        [methods = std::move(methods),
         extraFields = std::move(extraFields)](DatabaseConnection& connection) {
            AlarmMethodStore store(connection);
            // Methods are saved one by one in vector order. The first failure is rethrown as
            // MethodSaveError carrying its index, and the methods after it are not tried. For
            // example, a failure on methods[2] gives MethodSaveError(2, error), with methods[0]
            // and methods[1] already sent.
            for (std::size_t at = 0; at < methods.size(); ++at) {
                try {
                    store.SaveMethod(methods[at].type, methods[at].enable, methods[at].entries);
                } catch (const std::exception& error) {
                    throw MethodSaveError(at, error);
                }
            }
            // nullopt leaves the stored extra fields as they are, while an empty vector deletes
            // them all and inserts none.
            if (extraFields) {
                // The store's ReplaceExtraFields opens a transaction of its own, which would end
                // this one: its statements go here within the save's.
                try {
                    // Every extra field is deleted and the given list is inserted afresh, so a
                    // field missing from extraFields is gone after the save.
                    connection.Execute(sql::kDeleteExtraFields);
                    for (const auto& [name, value] : *extraFields) {
                        connection.Execute(sql::InsertExtraField(name, value));
                    }
                } catch (const std::exception& error) {
                    // std::nullopt in place of an index marks the failure as belonging to the
                    // extra fields rather than to a method.
                    throw MethodSaveError(std::nullopt, error);
                }
            }
            return Stored{};
        },
        std::move(done));
}

void ScheduleConfiguration::Load(ConfigurationDone<ScheduleWeek> done) {
    worker_.Read<ScheduleWeek>(
        [](DatabaseConnection& connection) { return ScheduleStore(connection).Load(); },
        std::move(done));
}

void ScheduleConfiguration::Save(const ScheduleWeek& week, ConfigurationDone<Stored> done) {
    worker_.Save<Stored>(
        ConfigurationPart::kSchedule,
        [week](DatabaseConnection& connection) {
            ScheduleStore(connection).Save(week);
            return Stored{};
        },
        std::move(done));
}

void EscalationConfiguration::Read(ConfigurationDone<Reading> done) {
    worker_.Read<Reading>(
        [](DatabaseConnection& connection) {
            // Policies, persons, groups and rotations are all read on the one connection and no
            // read is caught here, so a single failing list gives no Reading at all.
            ContactStore contacts(connection);
            return Reading{EscalationStore(connection).Policies(), contacts.Persons(),
                           contacts.Groups(), RotationStore(connection).Rotations()};
        },
        std::move(done));
}

void EscalationConfiguration::Save(const EscalationPolicy& policy, ConfigurationDone<int> done) {
    worker_.Save<int>(
        ConfigurationPart::kRules,
        [policy](DatabaseConnection& connection) {
            return EscalationStore(connection).Save(policy);
        },
        std::move(done));
}

void EscalationConfiguration::Delete(int id, ConfigurationDone<Stored> done) {
    worker_.Save<Stored>(
        ConfigurationPart::kRules,
        [id](DatabaseConnection& connection) {
            EscalationStore(connection).Delete(id);
            return Stored{};
        },
        std::move(done));
}

}  // namespace trevalon
