/*
 * Reads the rotation table and its rotation_override rows into Rotation values, and writes them
 * back. Rotations reads the rotations first and records where each id sits in the result, then
 * attaches each override row to its rotation by that index. Save writes the rotation row, then
 * replaces all of its overrides by deleting and reinserting them. Delete clears the escalation
 * steps that refer to the rotation before it removes the overrides and the row.
 */
#include "engine/configuration/rotation_store.h"

#include <cstdio>
#include <map>
#include <string>

#include "engine/configuration/id_list_text.h"

namespace trevalon {
namespace {

// DATETIME columns as the server shows them: "YYYY-MM-DD HH:MM:SS".
LocalTime LocalTimeOf(const std::string& text) {
    // Fields that sscanf cannot read keep LocalTime's defaults.
    LocalTime time;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &time.year, &time.month, &time.day, &time.hour,
                &time.minute, &time.second);
    return time;
}

}  // namespace

std::vector<Rotation> RotationStore::Rotations() {
    const QueryResult rotations = connection_.Query(
        "SELECT id,name,members,CAST(start AS CHAR) AS start,period_days FROM rotation ORDER BY "
        "name,id");
    std::vector<Rotation> read;
    // Maps a rotation id to its index in `read`, so each override row finds its rotation without a
    // search.
    std::map<int, std::size_t> placeOf;
    for (std::size_t row = 0; row < rotations.RowCount(); ++row) {
        Rotation rotation;
        rotation.id = static_cast<int>(rotations.Integer(row, "id"));
        rotation.name = rotations.Text(row, "name");
        rotation.members = IdListOf(rotations.Text(row, "members"));
        rotation.start = LocalTimeOf(rotations.Text(row, "start"));
        rotation.periodDays = static_cast<int>(rotations.Integer(row, "period_days"));
        placeOf.emplace(rotation.id, read.size());
        read.push_back(std::move(rotation));
    }
    // The ordering makes each rotation's overrides arrive by from_time, with id breaking ties, and
    // push_back keeps that order.
    const QueryResult overrides = connection_.Query(
        "SELECT rotation_id,person_id,CAST(from_time AS CHAR) AS from_time,CAST(to_time AS "
        "CHAR) AS to_time FROM rotation_override ORDER BY rotation_id,from_time,id");
    for (std::size_t row = 0; row < overrides.RowCount(); ++row) {
        const auto place = placeOf.find(static_cast<int>(overrides.Integer(row, "rotation_id")));
        // An override whose rotation_id matches no rotation row is dropped.
        if (place != placeOf.end()) {
            read[place->second].overrides.push_back(
                {static_cast<int>(overrides.Integer(row, "person_id")),
                 LocalTimeOf(overrides.Text(row, "from_time")),
                 LocalTimeOf(overrides.Text(row, "to_time"))});
        }
    }
    return read;
}

int RotationStore::Save(const Rotation& rotation) {
    // Used only by the INSERT; the UPDATE builds the same values again, next to their column
    // names.
    const std::string values =
        SqlQuoted(rotation.name) + "," + SqlQuoted(IdListText(rotation.members)) + "," +
        SqlQuoted(FormatDateTime(rotation.start)) + "," + std::to_string(rotation.periodDays);
    int id = rotation.id;
    if (id == 0) {
        connection_.Execute("INSERT INTO rotation (name,members,start,period_days) VALUES (" +
                            values + ")");
        // LAST_INSERT_ID is per connection, so it gives the row just inserted.
        id = static_cast<int>(connection_.Query("SELECT LAST_INSERT_ID() AS id").Integer(0, "id"));
    } else {
        connection_.Execute("UPDATE rotation SET name=" + SqlQuoted(rotation.name) +
                            ",members=" + SqlQuoted(IdListText(rotation.members)) +
                            ",start=" + SqlQuoted(FormatDateTime(rotation.start)) +
                            ",period_days=" + std::to_string(rotation.periodDays) +
                            " WHERE id=" + std::to_string(id));
    }
    // The stored overrides are replaced as a whole: an override that is not in
    // `rotation.overrides` is gone after the save, and an empty list leaves none.
    connection_.Execute("DELETE FROM rotation_override WHERE rotation_id=" + std::to_string(id));
    // Inserted in list order, and each row references the rotation's id, whether it is new or
    // existing.
    for (const RotationOverride& override : rotation.overrides) {
        connection_.Execute(
            "INSERT INTO rotation_override (rotation_id,person_id,from_time,to_time) VALUES (" +
            std::to_string(id) + "," + std::to_string(override.person) + "," +
            SqlQuoted(FormatDateTime(override.from)) + "," +
            SqlQuoted(FormatDateTime(override.to)) + ")");
    }
    return id;
}

void RotationStore::Delete(int id) {
    // A rotation stored later could be given the same identifier again.
    connection_.Execute("UPDATE escalation_step SET rotation_id=0 WHERE rotation_id=" +
                        std::to_string(id));
    // The overrides go before their rotation, so no override is left pointing at a deleted row.
    connection_.Execute("DELETE FROM rotation_override WHERE rotation_id=" + std::to_string(id));
    connection_.Execute("DELETE FROM rotation WHERE id=" + std::to_string(id));
}

}  // namespace trevalon
