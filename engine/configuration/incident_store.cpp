/*
 * Reads and writes incidents and their history lines on the shared connection through the
 * configuration_statements builders. Every incident read, whatever the query, goes through
 * ReadIncident. It maps one row's columns onto an Incident and parses the paged methods and
 * on-call list from their comma-separated text. ChangedSince advances the caller's mark as it
 * reads, so calling it again with the same string continues from the latest change seen. Write
 * turns a batch of changes into one statement for the incident rows and at most one for their
 * history lines, both inside a single StoreTransaction.
 */
#include "engine/configuration/incident_store.h"

#include <algorithm>

#include "engine/configuration/configuration_statements.h"
#include "engine/configuration/id_list_text.h"
#include "engine/configuration/method_list_text.h"
#include "engine/database/store_transaction.h"

namespace trevalon {
namespace {

namespace sql = configuration_statements;

Incident ReadIncident(const QueryResult& rows, std::size_t row) {
    Incident incident;
    incident.id = rows.Integer(row, "id");
    incident.ruleId = static_cast<int>(rows.Integer(row, "filtering_id"));
    incident.source = rows.Text(row, "source");
    incident.state = IncidentStateOf(rows.Text(row, "state"));
    incident.opened = rows.Integer(row, "opened");
    incident.lastSeen = rows.Integer(row, "last_seen");
    incident.count = static_cast<int>(rows.Integer(row, "match_count"));
    incident.lastText = rows.Text(row, "last_text");
    incident.acknowledgedBy = rows.Text(row, "acknowledged_by");
    incident.resolved = rows.Integer(row, "resolved");
    incident.resolvedBy = rows.Text(row, "resolved_by");
    incident.paged = MethodListOf(rows.Text(row, "paged_methods"));
    incident.flaps = static_cast<int>(rows.Integer(row, "flaps"));
    incident.escalationPolicy = static_cast<int>(rows.Integer(row, "escalation_policy"));
    incident.escalationRuns = static_cast<int>(rows.Integer(row, "escalation_runs"));
    incident.nextEscalation = rows.Integer(row, "next_escalation");
    // Any nonzero value counts as in maintenance.
    incident.inMaintenance = rows.Integer(row, "maintenance") != 0;
    incident.pagedOnCall = IdListOf(rows.Text(row, "paged_on_call"));
    return incident;
}

std::vector<Incident> ReadIncidents(const QueryResult& rows) {
    std::vector<Incident> incidents;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        incidents.push_back(ReadIncident(rows, row));
    }
    return incidents;
}

}  // namespace

std::vector<Incident> IncidentStore::Ongoing() {
    return ReadIncidents(connection_.Query(sql::kSelectOngoingIncidents));
}

std::string IncidentStore::ServerTime() {
    return connection_.Query(sql::kSelectServerTime).Text(0, "now");
}

std::vector<Incident> IncidentStore::ChangedSince(std::string& mark) {
    const QueryResult rows = connection_.Query(sql::SelectIncidentsChangedSince(mark));
    std::vector<Incident> incidents;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        incidents.push_back(ReadIncident(rows, row));
        // Marks are compared as text, which orders server times written in one fixed format. max
        // keeps the mark from moving back, since the statement also returns rows up to two seconds
        // older that may have been seen before.
        mark = std::max(mark, rows.Text(row, "changed_mark"));
    }
    return incidents;
}

std::int64_t IncidentStore::LastId() {
    return connection_.Query(sql::kSelectLastIncidentId).Integer(0, "id");
}

std::vector<IncidentOpening> IncidentStore::OpeningsSince(std::int64_t since) {
    const QueryResult rows = connection_.Query(sql::SelectIncidentOpeningsSince(since));
    std::vector<IncidentOpening> openings;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        openings.push_back({static_cast<int>(rows.Integer(row, "filtering_id")),
                            rows.Text(row, "source"), rows.Integer(row, "opened")});
    }
    return openings;
}

std::vector<Incident> IncidentStore::Resolved(int limit) {
    return ReadIncidents(connection_.Query(sql::SelectResolvedIncidents(limit)));
}

void IncidentStore::Write(const std::vector<IncidentChange>& changes) {
    // An empty batch opens no transaction and runs no statement.
    if (changes.empty()) {
        return;
    }
    std::vector<sql::IncidentRow> rows;
    std::vector<const IncidentChange*> lines;
    for (const IncidentChange& change : changes) {
        // Each IncidentRow holds a reference to its change's incident, which stays valid because
        // `changes` outlives this call; the paged methods are flattened to text.
        rows.push_back({change.incident, MethodListText(change.incident.paged)});
        // Only changes that carry an event add a history line.
        if (change.event) {
            lines.push_back(&change);
        }
    }
    StoreTransaction transaction(connection_);
    connection_.Execute(sql::WriteIncidents(rows));
    // Skipped when no change has an event, so no statement is built from an empty list.
    if (!lines.empty()) {
        connection_.Execute(sql::InsertIncidentLines(lines));
    }
    // Reached only after both statements have returned; a raised DatabaseError skips it.
    transaction.Commit();
}

std::vector<IncidentEvent> IncidentStore::History(std::int64_t id) {
    const QueryResult rows = connection_.Query(sql::SelectIncidentHistory(id));
    std::vector<IncidentEvent> events;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        events.push_back({rows.Integer(row, "at"), rows.Text(row, "event"), rows.Text(row, "actor"),
                          rows.Text(row, "text")});
    }
    return events;
}

}  // namespace trevalon
