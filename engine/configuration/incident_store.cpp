#include "engine/configuration/incident_store.h"

#include "engine/configuration/configuration_statements.h"
#include "engine/database/store_transaction.h"

namespace trevalon {
namespace {

namespace sql = configuration_statements;

AlarmMethodSet MethodsNamed(const std::string& names) {
    AlarmMethodSet methods;
    std::size_t begin = 0;
    while (begin <= names.size()) {
        const std::size_t end = std::min(names.find(',', begin), names.size());
        const std::string_view name = std::string_view(names).substr(begin, end - begin);
        for (const AlarmMethodKind method : kAlarmMethodKinds) {
            if (AlarmMethodType(method) == name) {
                methods.Set(method);
            }
        }
        begin = end + 1;
    }
    return methods;
}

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
    incident.paged = MethodsNamed(rows.Text(row, "paged_methods"));
    incident.flaps = static_cast<int>(rows.Integer(row, "flaps"));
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

std::int64_t IncidentStore::LastId() {
    return connection_.Query(sql::kSelectLastIncidentId).Integer(0, "id");
}

int IncidentStore::OpenedSince(int ruleId, const std::string& source, std::int64_t since) {
    return static_cast<int>(
        connection_.Query(sql::CountIncidentsOpenedSince(ruleId, source, since)).Integer(0, "n"));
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

void IncidentStore::Write(const Incident& incident, const std::optional<IncidentEvent>& event) {
    StoreTransaction transaction(connection_);
    std::string methods;
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        if (incident.paged.Has(method)) {
            methods += (methods.empty() ? "" : ",") + std::string(AlarmMethodType(method));
        }
    }
    connection_.Execute(sql::WriteIncident(incident, methods));
    if (event) {
        connection_.Execute(sql::InsertIncidentEvent(incident.id, event->at, event->event,
                                                     event->actor, event->text));
    }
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
