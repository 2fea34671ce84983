#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/configuration/contact_store.h"
#include "engine/configuration/incident_store.h"
#include "engine/configuration/rule_store.h"
#include "engine/configuration/schedule_store.h"
#include "tests/engine/database/storage_scratch_database.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::SchemaScratchDatabase;
using testing::TempInstallation;

// `pattern` repeated to exactly `width` bytes: the column's full width.
std::string Filled(const std::string& pattern, std::size_t width) {
    std::string text;
    while (text.size() < width) {
        text += pattern;
    }
    return text.substr(0, width);
}

struct HostileText {
    const char* name;
    std::string pattern;
    // Whether every field is filled to its column's width rather than given the pattern once.
    bool full = false;
};

// Texts that would end or bend a statement if they reached it unescaped.
const std::vector<HostileText> kHostileTexts = {
    {"quotes", "\"'`\"\");--"},
    {"backslashes", "\\\\\\\"\\n\\"},
    {"control bytes", std::string("\x01\x02\t\r\n\x1a\x1b\x7f", 8)},
    {"UTF-8", "Zürich € 😀"},
    {"very long", "\"\\'x", true},
};

class ConfigurationStore : public ::testing::Test {
  protected:
    std::string Text(const HostileText& text, std::size_t width) const {
        return text.full ? Filled(text.pattern, width) : text.pattern;
    }

    Rule HostileRule(const HostileText& text) const {
        Rule rule;
        rule.source = Text(text, 500);
        rule.facilities.set(3);
        rule.severities.set(0).set(7);
        rule.methods = {AlarmMethodKind::kEmail, AlarmMethodKind::kSmsByHttp,
                        AlarmMethodKind::kSnmp, AlarmMethodKind::kSnpp};
        rule.trap = {
            3, Text(text, 150), Text(text, 150), Text(text, 150), Text(text, 50), Text(text, 50)};
        rule.repeatSeconds = 999999999;
        rule.name = Text(text, 100);
        rule.messagePattern = {Text(text, 1000), PatternKind::kRegularExpression, false};
        rule.unlessPattern = Text(text, 1000);
        rule.action = RuleAction::kIgnore;
        // The first rule stored takes the first place.
        rule.order = 1;
        rule.silenceMinutes = 10080;
        rule.thresholdCount = 100;
        rule.thresholdSeconds = 86400;
        rule.incidents = {true, Text(text, 1000), 1440};
        return rule;
    }

    TempInstallation installation_;
    SchemaScratchDatabase database_{installation_, "trevalon_test_store"};
    RuleStore rules_{database_.Connection()};
    ContactStore contacts_{database_.Connection()};
};

// Every text field of a rule, a person and a group comes back as it went in, whatever it holds.
TEST_F(ConfigurationStore, HostileTextsRoundTripInEveryField) {
    for (const HostileText& text : kHostileTexts) {
        SCOPED_TRACE(text.name);
        const PersonRecord person = {Text(text, 100), Text(text, 150), Text(text, 100),
                                     Text(text, 100), Text(text, 100), {64, 1320, 480}};
        contacts_.SavePerson(0, person);
        const std::string group = Text(text, 50);
        const std::int64_t groupId = contacts_.SaveGroup(0, group, {person.name});
        Rule rule = HostileRule(text);
        const std::int64_t ruleId = rules_.Save(rule, {{person.name, false}});
        rule.id = static_cast<int>(ruleId);

        EXPECT_EQ(rules_.Stored(ruleId), rule);
        EXPECT_EQ(rules_.ContactNames(ruleId), std::vector<std::string>{person.name});
        EXPECT_TRUE(rules_.KeyTaken(rule, false, false, 0));
        EXPECT_FALSE(rules_.KeyTaken(rule, false, false, ruleId));
        const std::vector<StoredPerson> persons = contacts_.Persons();
        ASSERT_EQ(persons.size(), 1u);
        EXPECT_EQ(persons[0].record, person);
        EXPECT_TRUE(contacts_.PersonNameTaken(person.name, 0));
        EXPECT_FALSE(contacts_.PersonNameTaken(person.name, persons[0].id));
        EXPECT_EQ(contacts_.MemberNames(groupId), std::vector<std::string>{person.name});
        EXPECT_TRUE(contacts_.GroupNameTaken(group, 0));

        rules_.Delete(ruleId);
        contacts_.DeleteGroup(groupId);
        contacts_.DeletePerson(persons[0].id);
        for (const char* table : {"filtering", "filtering_contact", "contact_person",
                                  "contact_group", "contact_person_group"}) {
            EXPECT_EQ(database_.Count(table), 0) << table;
        }
    }
}

// A rule save whose contacts cannot be written stores nothing of itself: a new rule is not
// there, an edited one keeps its old fields and contacts.
TEST_F(ConfigurationStore, RuleSaveFailingAtItsContactsLeavesNoHalfRule) {
    contacts_.SavePerson(0, {"Ann", "", "ann@example.com", "", "", {}});
    Rule stored = HostileRule(kHostileTexts[0]);
    const std::int64_t id = rules_.Save(stored, {{"Ann", false}});
    stored.id = static_cast<int>(id);
    // The server itself refuses the contact links from here on.
    database_.Execute(
        "CREATE TRIGGER refuse_rule_contacts BEFORE INSERT ON filtering_contact FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'links refused'");

    Rule changed = stored;
    changed.source = "10.0.0.9";
    changed.repeatSeconds = 5;
    for (const std::int64_t editedId : {std::int64_t{0}, id}) {
        SCOPED_TRACE(editedId);
        try {
            changed.id = static_cast<int>(editedId);
            rules_.Save(changed, {{"Ann", false}});
            ADD_FAILURE() << "saved";
        } catch (const RuleSaveError& error) {
            EXPECT_EQ(error.Step(), RuleSaveStep::kContacts);
            EXPECT_STREQ(error.what(), "links refused");
        }
        EXPECT_EQ(database_.Count("filtering"), 1);
        EXPECT_EQ(rules_.Stored(id), stored);
        EXPECT_EQ(rules_.ContactNames(id), std::vector<std::string>{"Ann"});
    }
    // The connection goes on without a transaction left open.
    rules_.Delete(id);
    EXPECT_EQ(database_.Count("filtering"), 0);
    EXPECT_EQ(database_.Count("filtering_contact"), 0);
}

// New rules come last; a move swaps two neighbours and numbers the walk afresh.
TEST_F(ConfigurationStore, RulesMoveInTheWalk) {
    const auto names = [&] {
        std::string walk;
        for (const Rule& rule : rules_.Rules()) {
            walk += rule.name + std::to_string(rule.order) + " ";
        }
        return walk;
    };
    std::vector<std::int64_t> ids;
    for (const char* name : {"a", "b", "c"}) {
        Rule rule;
        rule.source = name;
        rule.name = name;
        ids.push_back(rules_.Save(rule, {}));
    }
    // Two rules share a place, as a table edited by hand may have them.
    database_.Execute("update filtering set rule_order=7 where id=" + std::to_string(ids[0]));
    database_.Execute("update filtering set rule_order=7 where id=" + std::to_string(ids[1]));
    EXPECT_EQ(names(), "c3 a7 b7 ");
    EXPECT_TRUE(rules_.Move(ids[1], -1));
    EXPECT_EQ(names(), "c1 b2 a3 ");
    EXPECT_FALSE(rules_.Move(ids[2], -1));
    EXPECT_FALSE(rules_.Move(ids[0], 1));
    EXPECT_FALSE(rules_.Move(999, 1));
    EXPECT_TRUE(rules_.Move(ids[2], 1));
    EXPECT_EQ(names(), "b1 c2 a3 ");
    Rule edited = rules_.Stored(ids[2]);
    edited.order = 0;
    rules_.Save(edited, {});
    EXPECT_EQ(names(), "b1 c2 a3 ");
}

// An incident and its history keep every text as it went in, the note's non-UTF-8 bytes too; a
// later change in the same batch replaces the row and adds to the history, and the batch written
// again adds nothing; a stale write of another program moves the count on but not the state back.
TEST_F(ConfigurationStore, IncidentsRoundTripWithTheirHistory) {
    IncidentStore incidents(database_.Connection());
    std::int64_t id = 0;
    for (const HostileText& text : kHostileTexts) {
        SCOPED_TRACE(text.name);
        Incident incident;
        incident.id = ++id;
        incident.ruleId = 7;
        incident.source = Text(text, 255);
        incident.opened = incident.lastSeen = 1765600000 + id;
        incident.lastText = Text(text, 1000);
        incident.paged = {AlarmMethodKind::kEmail, AlarmMethodKind::kSms};
        std::vector<IncidentChange> changes{
            {incident, IncidentEvent{incident.opened, "opened", {}, incident.lastText, 1}}};
        incident.state = IncidentState::kAcknowledged;
        incident.acknowledgedBy = Text(text, 100);
        incident.count = 3;
        const std::string note = text.pattern + "; \xff\xfe not UTF-8";
        changes.push_back(
            {incident, IncidentEvent{incident.lastSeen, "note", Text(text, 100), note, ~0ULL}});
        incidents.Write(changes);
        // Written again, as after a restart that came before the ledger knew of the first write.
        incidents.Write(changes);
        // A later match counted by another program that had not yet seen the acknowledgement.
        Incident stale = changes.front().incident;
        stale.count = 4;
        incidents.Write({{stale, std::nullopt}});

        const std::vector<Incident> ongoing = incidents.Ongoing();
        ASSERT_EQ(ongoing.size(), static_cast<std::size_t>(id));
        const Incident& stored = ongoing.back();
        EXPECT_EQ(stored.source, incident.source);
        EXPECT_EQ(stored.lastText, incident.lastText);
        EXPECT_EQ(stored.acknowledgedBy, incident.acknowledgedBy);
        EXPECT_EQ(stored.state, IncidentState::kAcknowledged);
        EXPECT_EQ(stored.count, 4);
        EXPECT_EQ(stored.paged, incident.paged);
        const std::vector<IncidentEvent> history = incidents.History(id);
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[0].text, incident.lastText);
        EXPECT_EQ(history[1].actor, incident.acknowledgedBy);
        EXPECT_EQ(history[1].text, note);
    }
    EXPECT_EQ(incidents.LastId(), id);
    EXPECT_EQ(database_.Count("incident"), id);
}

TEST_F(ConfigurationStore, ScheduleRoundTripsHourByHour) {
    ScheduleStore schedule(database_.Connection());
    ScheduleWeek week{};
    week[0][0] = week[7][6] = week[23][3] = true;
    schedule.Save(week);
    EXPECT_EQ(schedule.Load(), week);
}

}  // namespace
}  // namespace trevalon
