#include "engine/configuration/escalation_store.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <string_view>

#include "engine/configuration/method_list_text.h"

namespace trevalon {
namespace {

std::vector<int> IdsOf(std::string_view text) {
    std::vector<int> ids;
    while (!text.empty()) {
        const std::size_t comma = std::min(text.find(','), text.size());
        int id = 0;
        const std::string_view item = text.substr(0, comma);
        if (std::from_chars(item.data(), item.data() + item.size(), id).ec == std::errc() &&
            id > 0) {
            ids.push_back(id);
        }
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return ids;
}

std::string IdsText(const std::vector<int>& ids) {
    std::string text;
    for (const int id : ids) {
        text += (text.empty() ? "" : ",") + std::to_string(id);
    }
    return text;
}

}  // namespace

std::vector<EscalationPolicy> EscalationStore::Policies() {
    const QueryResult policies =
        connection_.Query("SELECT id,name,repeats FROM escalation_policy ORDER BY name,id");
    std::vector<EscalationPolicy> read;
    std::map<int, std::size_t> placeOf;
    for (std::size_t row = 0; row < policies.RowCount(); ++row) {
        EscalationPolicy policy;
        policy.id = static_cast<int>(policies.Integer(row, "id"));
        policy.name = policies.Text(row, "name");
        policy.repeats = static_cast<int>(policies.Integer(row, "repeats"));
        placeOf.emplace(policy.id, read.size());
        read.push_back(std::move(policy));
    }
    const QueryResult steps = connection_.Query(
        "SELECT policy_id,contacts,contact_groups,methods,wait_minutes FROM escalation_step "
        "ORDER BY policy_id,step_no,id");
    for (std::size_t row = 0; row < steps.RowCount(); ++row) {
        const auto place = placeOf.find(static_cast<int>(steps.Integer(row, "policy_id")));
        if (place == placeOf.end()) {
            continue;
        }
        EscalationStep step;
        step.contacts = IdsOf(steps.Text(row, "contacts"));
        step.groups = IdsOf(steps.Text(row, "contact_groups"));
        step.methods = MethodListOf(steps.Text(row, "methods"));
        step.waitMinutes = static_cast<int>(steps.Integer(row, "wait_minutes"));
        read[place->second].steps.push_back(std::move(step));
    }
    return read;
}

int EscalationStore::Save(const EscalationPolicy& policy) {
    int id = policy.id;
    if (id == 0) {
        connection_.Execute("INSERT INTO escalation_policy (name,repeats) VALUES (" +
                            SqlQuoted(policy.name) + "," + std::to_string(policy.repeats) + ")");
        id = static_cast<int>(connection_.Query("SELECT LAST_INSERT_ID() AS id").Integer(0, "id"));
    } else {
        connection_.Execute("UPDATE escalation_policy SET name=" + SqlQuoted(policy.name) +
                            ",repeats=" + std::to_string(policy.repeats) +
                            " WHERE id=" + std::to_string(id));
    }
    connection_.Execute("DELETE FROM escalation_step WHERE policy_id=" + std::to_string(id));
    for (std::size_t at = 0; at < policy.steps.size(); ++at) {
        const EscalationStep& step = policy.steps[at];
        connection_.Execute(
            "INSERT INTO escalation_step (policy_id,step_no,contacts,contact_groups,methods,"
            "wait_minutes) VALUES (" +
            std::to_string(id) + "," + std::to_string(at) + "," +
            SqlQuoted(IdsText(step.contacts)) + "," + SqlQuoted(IdsText(step.groups)) + "," +
            SqlQuoted(MethodListText(step.methods)) + "," + std::to_string(step.waitMinutes) + ")");
    }
    return id;
}

void EscalationStore::Delete(int id) {
    connection_.Execute("DELETE FROM escalation_step WHERE policy_id=" + std::to_string(id));
    connection_.Execute("DELETE FROM escalation_policy WHERE id=" + std::to_string(id));
}

}  // namespace trevalon
