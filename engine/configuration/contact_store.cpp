/*
 * Reads and writes contact persons and groups on the shared connection, building each statement
 * through the configuration_statements builders and reading results by column name. ReadPersons,
 * ReadGroups and Names turn every result row into a record, keeping the statement's row order.
 * Persons and groups share the name check and the name-to-identifier look-up, NameTaken and
 * IdByName, which take the table name as an argument. Deletes and group saves run their statements
 * inside a StoreTransaction and reach Commit only when every earlier statement has returned, since
 * a failing statement raises.
 */
#include "engine/configuration/contact_store.h"

#include "engine/configuration/configuration_statements.h"
#include "engine/database/store_transaction.h"

namespace trevalon {
namespace {

namespace sql = configuration_statements;

// Table names handed to the shared look-ups, so one helper serves both persons and groups.
constexpr std::string_view kPersons = "contact_person";
constexpr std::string_view kGroups = "contact_group";

// Collects column name of every row in the result's order; an empty result gives an empty list.
std::vector<std::string> Names(const QueryResult& rows) {
    std::vector<std::string> names;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        names.push_back(rows.Text(row, "name"));
    }
    return names;
}

}  // namespace

std::vector<StoredPerson> ContactStore::PersonsByNameDescending() {
    return ReadPersons(sql::kSelectPersonsDescending);
}

std::vector<StoredPerson> ContactStore::Persons() {
    return ReadPersons(sql::kSelectAllPersons);
}

std::vector<std::string> ContactStore::PersonNames() {
    return Names(connection_.Query(sql::kSelectPersonNames));
}

bool ContactStore::PersonNameTaken(std::string_view name, std::int64_t editedId) {
    return NameTaken(kPersons, name, editedId);
}

void ContactStore::SavePerson(std::int64_t id, const PersonRecord& person) {
    // A single statement, so no transaction: id 0 inserts, and any other id updates that row.
    connection_.Execute(id != 0 ? sql::UpdatePerson(id, person) : sql::InsertPerson(person));
}

void ContactStore::DeletePerson(std::int64_t id) {
    StoreTransaction transaction(connection_);
    connection_.Execute(sql::DeletePerson(id));
    // The person row goes first, then its links; a DatabaseError raised by either skips Commit.
    connection_.Execute(sql::DeletePersonsGroupLinks(id));
    transaction.Commit();
}

std::vector<StoredGroup> ContactStore::GroupsByNameDescending() {
    return ReadGroups(sql::kSelectGroupsDescending);
}

std::vector<StoredGroup> ContactStore::Groups() {
    return ReadGroups(sql::kSelectAllGroups);
}

std::vector<std::pair<std::int64_t, std::int64_t>> ContactStore::Memberships() {
    const QueryResult rows = connection_.Query(sql::kSelectMemberships);
    std::vector<std::pair<std::int64_t, std::int64_t>> memberships;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        memberships.emplace_back(rows.Integer(row, "contact_person_id"),
                                 rows.Integer(row, "contact_group_id"));
    }
    return memberships;
}

std::vector<std::string> ContactStore::MemberNames(std::int64_t groupId) {
    return Names(connection_.Query(sql::SelectGroupMembers(groupId)));
}

bool ContactStore::GroupNameTaken(std::string_view name, std::int64_t editedId) {
    return NameTaken(kGroups, name, editedId);
}

std::int64_t ContactStore::SaveGroup(std::int64_t id, std::string_view name,
                                     const std::vector<std::string>& members) {
    StoreTransaction transaction(connection_);
    connection_.Execute(id != 0 ? sql::UpdateGroup(id, name) : sql::InsertGroup(name));
    // The old links are dropped before the members are linked again, so the stored members are
    // replaced rather than added to; for a new group `id` is 0 here.
    connection_.Execute(sql::DeleteGroupsLinks(id));
    // The identifier is found again by name rather than taken from the write, so new and renamed
    // groups are handled alike; this depends on the name being unique, which GroupNameTaken lets a
    // caller check.
    const std::int64_t groupId = IdByName(kGroups, name);
    for (const std::string& member : members) {
        // Each member name costs one look-up in contact_person before its link is inserted.
        connection_.Execute(sql::InsertGroupLink(IdByName(kPersons, member), groupId));
    }
    transaction.Commit();
    return groupId;
}

void ContactStore::DeleteGroup(std::int64_t id) {
    StoreTransaction transaction(connection_);
    // Links first, then the group row, both before Commit.
    connection_.Execute(sql::DeleteGroupsLinks(id));
    connection_.Execute(sql::DeleteGroup(id));
    transaction.Commit();
}

std::int64_t ContactStore::IdByName(std::string_view table, std::string_view name) {
    // Takes id from the first result row.
    return connection_.Query(sql::IdByName(table, name)).Integer(0, "id");
}

bool ContactStore::NameTaken(std::string_view table, std::string_view name, std::int64_t editedId) {
    // Counts rows with the name, leaving out `editedId` when it is not 0; any count above 0 means
    // taken.
    return connection_.Query(sql::CountByName(table, name, editedId)).Integer(0, "numOfRecord") !=
           0;
}

std::vector<StoredPerson> ContactStore::ReadPersons(std::string_view statement) {
    const QueryResult rows = connection_.Query(statement);
    std::vector<StoredPerson> persons;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        // Fields in PersonRecord's order: name, details, email, sms, pager_id, then off-duty days,
        // from and to narrowed to int.
        persons.push_back({rows.Integer(row, "id"),
                           {rows.Text(row, "name"),
                            rows.Text(row, "details"),
                            rows.Text(row, "email"),
                            rows.Text(row, "sms"),
                            rows.Text(row, "pager_id"),
                            {static_cast<int>(rows.Integer(row, "off_duty_days")),
                             static_cast<int>(rows.Integer(row, "off_duty_from")),
                             static_cast<int>(rows.Integer(row, "off_duty_to"))}}});
    }
    return persons;
}

std::vector<StoredGroup> ContactStore::ReadGroups(std::string_view statement) {
    const QueryResult rows = connection_.Query(statement);
    std::vector<StoredGroup> groups;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        groups.push_back({rows.Integer(row, "id"), rows.Text(row, "name")});
    }
    return groups;
}

}  // namespace trevalon
