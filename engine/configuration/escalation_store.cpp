/*
 * Reads and writes escalation policies and their ordered steps with hand-built statements on the
 * shared connection, opening no transaction of its own. Policies reads every policy row first and
 * then every step row, attaching each step to its policy through a map from identifier to place in
 * the result. Save writes the policy row and then replaces all of its steps, numbering the given
 * steps from 0. Delete clears the references in table filtering before removing the steps and the
 * policy. Lists of contacts, groups and methods travel as comma-separated text through the id and
 * method list helpers.
 */
#include "engine/configuration/escalation_store.h"

#include <map>
#include <string>
#include <string_view>

#include "engine/configuration/id_list_text.h"
#include "engine/configuration/method_list_text.h"

namespace trevalon {

std::vector<EscalationPolicy> EscalationStore::Policies() {
    const QueryResult policies =
        connection_.Query("SELECT id,name,repeats FROM escalation_policy ORDER BY name,id");
    std::vector<EscalationPolicy> read;
    // Maps a policy id to its index in `read`: policies 5 "A" and 2 "B" give {5→0, 2→1}, so a step
    // with policy_id 2 lands in read[1].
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
        "SELECT policy_id,contacts,contact_groups,rotation_id,methods,wait_minutes FROM "
        "escalation_step ORDER BY policy_id,step_no,id");
    for (std::size_t row = 0; row < steps.RowCount(); ++row) {
        const auto place = placeOf.find(static_cast<int>(steps.Integer(row, "policy_id")));
        // A step whose policy is not among the rows read is dropped.
        if (place == placeOf.end()) {
            continue;
        }
        EscalationStep step;
        step.contacts = IdListOf(steps.Text(row, "contacts"));
        step.groups = IdListOf(steps.Text(row, "contact_groups"));
        step.rotation = static_cast<int>(steps.Integer(row, "rotation_id"));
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
        // Read on the same connection right after the insert, so it gives the new row's
        // identifier.
        id = static_cast<int>(connection_.Query("SELECT LAST_INSERT_ID() AS id").Integer(0, "id"));
    } else {
        connection_.Execute("UPDATE escalation_policy SET name=" + SqlQuoted(policy.name) +
                            ",repeats=" + std::to_string(policy.repeats) +
                            " WHERE id=" + std::to_string(id));
    }
    // Every old step is deleted and the given ones are inserted, rather than matched one by one;
    // step_no is the step's index, starting at 0.
    connection_.Execute("DELETE FROM escalation_step WHERE policy_id=" + std::to_string(id));
    for (std::size_t at = 0; at < policy.steps.size(); ++at) {
        const EscalationStep& step = policy.steps[at];
        connection_.Execute(
            "INSERT INTO escalation_step (policy_id,step_no,contacts,contact_groups,rotation_id,"
            "methods,wait_minutes) VALUES (" +
            std::to_string(id) + "," + std::to_string(at) + "," +
            SqlQuoted(IdListText(step.contacts)) + "," + SqlQuoted(IdListText(step.groups)) + "," +
            std::to_string(step.rotation) + "," + SqlQuoted(MethodListText(step.methods)) + "," +
            std::to_string(step.waitMinutes) + ")");
    }
    return id;
}

void EscalationStore::Delete(int id) {
    // A policy stored later could be given the same identifier again.
    connection_.Execute("UPDATE filtering SET escalation_policy_id=0 WHERE escalation_policy_id=" +
                        std::to_string(id));
    connection_.Execute("DELETE FROM escalation_step WHERE policy_id=" + std::to_string(id));
    connection_.Execute("DELETE FROM escalation_policy WHERE id=" + std::to_string(id));
}

}  // namespace trevalon
