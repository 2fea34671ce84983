/*
 * Reads, inserts, replaces and deletes rows of the maintenance_window table, turning each row into
 * a MaintenanceWindow and back. Windows parses the stored texts: id lists become sets, DATETIME
 * columns cast to text are scanned into LocalTime, and the week-day integer becomes a bitset. Save
 * builds one value list with Values, so INSERT and REPLACE share the same column order. A new
 * window gets its id from LAST_INSERT_ID on the same connection.
 */
#include "engine/configuration/maintenance_store.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/configuration/id_list_text.h"

namespace trevalon {
namespace {

// The stored recurrence texts; reading maps any text other than kWeekly to once.
constexpr std::string_view kOnce = "Once";
constexpr std::string_view kWeekly = "Weekly";

// Duplicate ids in the stored list collapse, and the set keeps them ascending.
std::set<int> IdsOf(std::string_view text) {
    const std::vector<int> ids = IdListOf(text);
    return {ids.begin(), ids.end()};
}

// The set's ascending order is the order written to the column.
std::string IdsText(const std::set<int>& ids) {
    return IdListText({ids.begin(), ids.end()});
}

// "yyyy-MM-dd HH:mm:ss" as the server gives a DATETIME; an empty or unreadable text is the epoch.
LocalTime LocalTimeOf(const std::string& text) {
    // sscanf stops at the first field it cannot read, so the fields after it keep LocalTime's
    // defaults.
    LocalTime local;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &local.year, &local.month, &local.day,
                &local.hour, &local.minute, &local.second);
    return local;
}

// The order of these values must match the column list after "name" in both statements of Save.
std::string Values(const MaintenanceWindow& window) {
    const bool once = window.recurrence == MaintenanceRecurrence::kOnce;
    return SqlQuoted(window.name) + "," + SqlQuoted(window.sources) + "," +
           SqlQuoted(IdsText(window.ruleIds)) + "," + SqlQuoted(once ? kOnce : kWeekly) + "," +
           SqlQuoted(FormatDateTime(window.start)) + "," + SqlQuoted(FormatDateTime(window.end)) +
           "," + std::to_string(window.days.to_ulong()) + "," + std::to_string(window.startMinute) +
           "," + std::to_string(window.durationMinutes);
}

}  // namespace

// Rows with the same name come out by id, so the order is fixed between reads.
std::vector<MaintenanceWindow> MaintenanceStore::Windows() {
    const QueryResult rows = connection_.Query(
        "SELECT id,name,sources,rules,recurrence,CAST(starts AS CHAR) AS starts,"
        "CAST(ends AS CHAR) AS ends,week_days,start_minute,duration_minutes FROM "
        "maintenance_window ORDER BY name,id");
    std::vector<MaintenanceWindow> windows;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        MaintenanceWindow window;
        window.id = static_cast<int>(rows.Integer(row, "id"));
        window.name = rows.Text(row, "name");
        window.sources = rows.Text(row, "sources");
        window.ruleIds = IdsOf(rows.Text(row, "rules"));
        // Only the exact text "Weekly" gives a weekly window; any other text reads as once.
        window.recurrence = rows.Text(row, "recurrence") == kWeekly ? MaintenanceRecurrence::kWeekly
                                                                    : MaintenanceRecurrence::kOnce;
        window.start = LocalTimeOf(rows.Text(row, "starts"));
        window.end = LocalTimeOf(rows.Text(row, "ends"));
        // The stored integer is the bitset's value: bits 0 and 2 set are stored as 5 and read back
        // from 5.
        window.days = std::bitset<7>(static_cast<unsigned long>(rows.Integer(row, "week_days")));
        window.startMinute = static_cast<int>(rows.Integer(row, "start_minute"));
        window.durationMinutes = static_cast<int>(rows.Integer(row, "duration_minutes"));
        windows.push_back(std::move(window));
    }
    return windows;
}

// An id of 0 marks a window that is not stored yet.
int MaintenanceStore::Save(const MaintenanceWindow& window) {
    if (window.id == 0) {
        connection_.Execute(
            "INSERT INTO maintenance_window (name,sources,rules,recurrence,starts,ends,week_days,"
            "start_minute,duration_minutes) VALUES (" +
            Values(window) + ")");
        // LAST_INSERT_ID is kept per connection, so it gives the row that the INSERT just above
        // added.
        return static_cast<int>(
            connection_.Query("SELECT LAST_INSERT_ID() AS id").Integer(0, "id"));
    }
    // REPLACE writes the row with this id whether or not it is still stored, so a window deleted
    // meanwhile is stored again under its old id.
    connection_.Execute(
        "REPLACE INTO maintenance_window (id,name,sources,rules,recurrence,starts,"
        "ends,week_days,start_minute,duration_minutes) VALUES (" +
        std::to_string(window.id) + "," + Values(window) + ")");
    return window.id;
}

void MaintenanceStore::Delete(int id) {
    connection_.Execute("DELETE FROM maintenance_window WHERE id=" + std::to_string(id));
}

}  // namespace trevalon
