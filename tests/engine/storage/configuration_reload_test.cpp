/*
 * Checks that configuration reloads never let a rule-matching reader see a mix of generations.
 * Each generation number sets how many rows go into the filtering, contact and extra-field tables,
 * so a mixed snapshot shows up as a wrong count or marker. The main thread writes and loads each
 * generation in turn while reader threads take snapshots, match a Kernel/Notice message and record
 * the generation they matched. The writer waits for every reader to reach a generation before it
 * writes the next one, bounded by an overall deadline.
 */
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/configuration/configuration_loaders.h"
#include "engine/configuration/rule_flag_columns.h"
#include "engine/rules/rule_matching.h"
#include "tests/engine/database/storage_scratch_database.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::SchemaScratchDatabase;
using testing::TempInstallation;

constexpr int kGenerations = 40;
constexpr int kReaders = 4;
constexpr auto kPatience = std::chrono::seconds(60);

std::string Marker(int generation) {
    return "gen-" + std::to_string(generation);
}

// The count cycles with period 7, so neighbouring generations differ in size: generation 5 has 7
// rules, generation 6 has 8 and generation 7 has 2.
int RuleCountOf(int generation) {
    return 2 + generation % 7;
}

// Generation 5 gets 1 + 5 % 3 = 3 extra fields, and generation 6 gets 1.
int ExtraFieldCountOf(int generation) {
    return 1 + generation % 3;
}

// Writes generation `g` into the tables: RuleCountOf(g) rules of which only the last accepts
// "Kernel"/"Notice", one contact link per rule, and an HTTP SMS method with its extra fields,
// every text carrying the generation's marker.
void WriteGeneration(SchemaScratchDatabase& database, int g) {
    // The three tables are emptied first so a load sees only this generation's rows; alarm_method
    // keeps its single row, which is updated further down instead.
    database.Execute("delete from filtering");
    database.Execute("delete from filtering_contact");
    database.Execute("delete from alarm_method_extra_fields");
    const std::string marker = SqlQuoted(Marker(g));
    const int rules = RuleCountOf(g);
    for (int i = 0; i < rules; ++i) {
        std::string columns = "ip,alarm_snmp_trap_oid,alarm_snmp_trap_community";
        // Each rule stores the marker as its trap OID and the rule count as its community, so a
        // matched rule tells both its generation and the size its rule list must have.
        std::string values = "\"*\"," + marker + ",\"" + std::to_string(rules) + "\"";
        for (const SyslogFacility facility : kFacilitiesInWireOrder) {
            columns += "," + FacilityRuleColumn(facility);
            // Only the last rule takes Kernel, so a Kernel message's first match must be the
            // list's last rule; every severity is enabled.
            values += (i == rules - 1 && facility == sfKernel) ? ",\"y\"" : ",\"n\"";
        }
        for (const SyslogSeverity severity : kSeveritiesInWireOrder) {
            columns += "," + SeverityRuleColumn(severity);
            values += ",\"y\"";
        }
        database.Execute("insert into filtering (" + columns + ") values (" + values + ")");
        // LAST_INSERT_ID() ties the link to the rule just inserted; contact 1 is the one contact
        // the test inserts.
        database.Execute(
            "insert into filtering_contact (filtering_id,contact_person_id) values "
            "(LAST_INSERT_ID(),1)");
    }
    database.Execute("update alarm_method set ip=" + marker);
    for (int i = 0; i < ExtraFieldCountOf(g); ++i) {
        database.Execute(
            "insert into alarm_method_extra_fields (field_name,field_value) values "
            "(\"k\"," +
            marker + ")");
    }
}

// What a reader checks on every snapshot: each part belongs to one generation whole.
bool SnapshotIsWhole(const ConfigurationSnapshot& snapshot, const Rule* match, int* generation) {
    // The matched rule must be the last rule, and its community must equal the rule count, which
    // catches a list holding more or fewer rules than its generation wrote.
    const std::vector<Rule>& rules = snapshot.rules->Rules();
    if (match == nullptr || rules.empty() || match->id != rules.back().id ||
        match->trap.community != std::to_string(rules.size())) {
        return false;
    }
    for (const Rule& rule : rules) {
        if (rule.trap.oid != match->trap.oid) {
            return false;
        }
    }
    if (snapshot.contacts.size() != rules.size()) {
        return false;
    }
    // Contacts are compared index by index with the rules, so they must come in the same order and
    // all name the one contact.
    for (std::size_t i = 0; i < snapshot.contacts.size(); ++i) {
        if (snapshot.contacts[i].ruleId != rules[i].id || snapshot.contacts[i].name != "Ann") {
            return false;
        }
    }
    const std::string& url = snapshot.Method(AlarmMethodKind::kSmsByHttp).ip;
    const std::string& fields =
        snapshot.httpSmsExtraFields.empty() ? std::string() : snapshot.httpSmsExtraFields.front();
    const int methodGeneration = std::stoi(url.substr(std::string("http://gen-").size()));
    if (snapshot.httpSmsExtraFields.size() !=
            static_cast<std::size_t>(ExtraFieldCountOf(methodGeneration)) ||
        fields != "k=gen-" + std::to_string(methodGeneration)) {
        return false;
    }
    for (const std::string& field : snapshot.httpSmsExtraFields) {
        if (field != fields) {
            return false;
        }
    }
    *generation = std::stoi(match->trap.oid.substr(4));
    return true;
}

TEST(ConfigurationReload, ReadersAlwaysMatchAgainstOneWholeSnapshot) {
    TempInstallation installation;
    SchemaScratchDatabase database(installation, "trevalon_test_reload");
    database.Execute("insert into contact_person (name) values (\"Ann\")");
    database.Execute(
        "insert into alarm_method (type,enable,ip,port,url_method) values "
        "(\"SMS by HTTP\",1,\"\",80,\"Post\")");
    ConfigurationCache cache;
    WriteGeneration(database, 0);
    LoadAlarmMethods(database.Connection(), cache);
    LoadRulesAndContacts(database.Connection(), cache);

    std::atomic<bool> stop{false};
    std::atomic<int> broken{0};
    std::atomic<long> matches{0};
    // Value-initialised to 0, which matches generation 0, loaded before the readers start.
    std::array<std::atomic<int>, kReaders> seen{};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        // r is captured by value because the loop variable changes; the rest is shared by
        // reference and outlives the threads, which are joined below.
        readers.emplace_back([&, r] {
            while (!stop.load()) {
                const auto snapshot = cache.Snapshot();
                const Rule* match =
                    snapshot->rules->FirstMatch({"10.0.0.5", sfKernel, slNotice, {}});
                int generation = -1;
                // A failed check is counted, and the reader goes on with a fresh snapshot instead
                // of stopping.
                if (!snapshot->rulesExist || !SnapshotIsWhole(*snapshot, match, &generation)) {
                    broken.fetch_add(1);
                    continue;
                }
                seen[static_cast<std::size_t>(r)].store(generation);
                matches.fetch_add(1);
            }
        });
    }

    // Each generation is published while the readers run, and the next one is written only
    // after every reader has matched against it.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    bool inTime = true;
    for (int g = 1; g < kGenerations && inTime; ++g) {
        WriteGeneration(database, g);
        LoadAlarmMethods(database.Connection(), cache);
        LoadRulesAndContacts(database.Connection(), cache);
        // Waiting until each reader records at least g makes every generation be read before it is
        // replaced; the deadline ends this wait and, through inTime, the outer loop.
        for (const std::atomic<int>& reader : seen) {
            while (reader.load() < g && inTime) {
                std::this_thread::yield();
                inTime = std::chrono::steady_clock::now() < deadline;
            }
        }
    }
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_TRUE(inTime) << "the readers did not keep up";
    EXPECT_EQ(broken.load(), 0);
    // This holds only if the readers went on matching across many generations.
    EXPECT_GT(matches.load(), kGenerations);
    for (const std::atomic<int>& reader : seen) {
        // The last generation written is kGenerations - 1, that is 39.
        EXPECT_EQ(reader.load(), kGenerations - 1);
    }
}

}  // namespace
}  // namespace trevalon
