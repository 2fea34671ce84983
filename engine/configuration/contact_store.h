#pragma once

// The contact persons and the contact groups with their members (tables contact_person,
// contact_group and contact_person_group): read, checked for a taken name, saved and deleted,
// each write with its links in one transaction.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/configuration/configuration_records.h"
#include "engine/database/database_client.h"

namespace trevalon {

// Every operation raises DatabaseError when the server fails it.
class ContactStore {
  public:
    explicit ContactStore(DatabaseConnection& connection) : connection_(connection) {}

    // By name, last first; and every person in table order.
    std::vector<StoredPerson> PersonsByNameDescending();
    std::vector<StoredPerson> Persons();
    // Every person's name, in name order.
    std::vector<std::string> PersonNames();
    // Whether a person other than `editedId` (0 for a new one) has the name.
    bool PersonNameTaken(std::string_view name, std::int64_t editedId);
    // Stores a new person (`id` 0) or replaces a stored one.
    void SavePerson(std::int64_t id, const PersonRecord& person);
    // The person and its group memberships.
    void DeletePerson(std::int64_t id);

    // Every group, by name, last first; and every group in table order.
    std::vector<StoredGroup> GroupsByNameDescending();
    std::vector<StoredGroup> Groups();
    // Every membership as (person, group), by person.
    std::vector<std::pair<std::int64_t, std::int64_t>> Memberships();
    // The names of the group's members.
    std::vector<std::string> MemberNames(std::int64_t groupId);
    bool GroupNameTaken(std::string_view name, std::int64_t editedId);
    // Stores a new group (`id` 0) or renames a stored one, its members becoming the persons of
    // `members` by name. Returns the group's identifier.
    std::int64_t SaveGroup(std::int64_t id, std::string_view name,
                           const std::vector<std::string>& members);
    // The group and its memberships.
    void DeleteGroup(std::int64_t id);

  private:
    std::int64_t IdByName(std::string_view table, std::string_view name);
    bool NameTaken(std::string_view table, std::string_view name, std::int64_t editedId);
    std::vector<StoredPerson> ReadPersons(std::string_view statement);
    std::vector<StoredGroup> ReadGroups(std::string_view statement);

    DatabaseConnection& connection_;
};

}  // namespace trevalon
