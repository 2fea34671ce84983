#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/syslog_engine.h"
#include "foundation/event_loop.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// What the engine told of its configuration, on the owner thread.
class ChangesHeard : public EngineObserver {
  public:
    void ConfigurationChanged(ConfigurationPart what) override { heard.push_back(what); }
    std::vector<ConfigurationPart> heard;
};

struct ServiceUnderTest {
    ServiceUnderTest()
        : serverReady((testing::RequireServer(installation), true)),
          database(testing::TestDatabaseName("configuration_service"), false),
          engine(loop, installation.Settings(), PipelineVariant::Service(), {}, database.Name()) {
        engine.SetObserver(&changes);
        SharedDatabase& shared = EngineTestAccess::Database(engine);
        EXPECT_TRUE(shared.ConnectDatabase(true));
        shared.CreateDatabase();
        EngineTestAccess::Worker(engine).SetOperationObserver([this] {
            std::lock_guard lock(mutex);
            storeThreads.insert(std::this_thread::get_id());
        });
    }

    // Starts an operation with a `done` that keeps its outcome, and runs the owner loop until
    // the outcome came (at most 30 s).
    template <class T, class Start>
    ConfigurationOutcome<T> Await(Start start) {
        std::optional<ConfigurationOutcome<T>> outcome;
        start([&](ConfigurationOutcome<T> got) {
            outcome = std::move(got);
            loop.Stop();
        });
        const TimerId limit = loop.StartTimer(30s, TimerMode::kOneShot, [this] { loop.Stop(); });
        loop.Run();
        loop.StopTimer(limit);
        return outcome.value_or(ConfigurationOutcome<T>{});
    }

    testing::TempInstallation installation;
    bool serverReady;
    EventLoop loop;
    testing::ScratchDatabase database;
    ChangesHeard changes;
    SyslogEngine engine;
    std::mutex mutex;
    std::set<std::thread::id> storeThreads;
};

// A person, a rule alarming her, her new address, the alarm methods and the schedule saved in
// turn: each is in the engine's snapshot when its outcome comes, and the observer heard of each,
// while every store ran off the owner thread. A methods' save that fails halfway stores none of
// them; a save without a server reports the server's error and publishes nothing.
TEST(ConfigurationService, EachSaveIsInUseWhenItsOutcomeComes) {
    ServiceUnderTest unit;
    SyslogEngine& engine = unit.engine;
    const auto saved = [](const auto& outcome) { return outcome.value.has_value(); };

    ASSERT_TRUE(saved(unit.Await<Stored>([&](auto done) {
        engine.Contacts().SavePerson(0, {"Ann", "", "ann@example.com", "", "", {}}, done);
    })));
    Rule rule;
    rule.source = "10.0.0.1";
    rule.facilities.set(1);
    rule.severities.set(3);
    rule.methods.Set(AlarmMethodKind::kEmail);
    const auto ruleId = unit.Await<std::int64_t>([&](auto done) {
        engine.Rules().Save(rule, {{"Ann", false}}, done);
    });
    ASSERT_TRUE(saved(ruleId));
    auto snapshot = engine.Configuration().Snapshot();
    ASSERT_EQ(snapshot->rules->Rules().size(), 1u);
    EXPECT_EQ(snapshot->rules->Rules()[0].id, *ruleId.value);
    EXPECT_EQ(snapshot->rules->Rules()[0].source, "10.0.0.1");
    ASSERT_EQ(snapshot->contacts.size(), 1u);
    EXPECT_EQ(snapshot->contacts[0].email, "ann@example.com");

    const auto persons =
        unit.Await<std::vector<StoredPerson>>([&](auto done) { engine.Contacts().Persons(done); });
    ASSERT_TRUE(saved(persons));
    ASSERT_EQ(persons.value->size(), 1u);
    ASSERT_TRUE(saved(unit.Await<Stored>([&](auto done) {
        engine.Contacts().SavePerson(persons.value->front().id,
                                     {"Ann", "", "ann@new.example", "", "", {}}, done);
    })));
    EXPECT_EQ(engine.Configuration().Snapshot()->contacts.at(0).email, "ann@new.example");

    ASSERT_TRUE(saved(unit.Await<Stored>([&](auto done) {
        engine.Methods().Save({{"Email",
                                true,
                                {{MethodField::kIp, EnteredAs::kText, "mail.example"},
                                 {MethodField::kPort, EnteredAs::kNumber, "25"}}}},
                              std::nullopt, done);
    })));
    snapshot = engine.Configuration().Snapshot();
    EXPECT_TRUE(snapshot->Method(AlarmMethodKind::kEmail).enable);
    EXPECT_EQ(snapshot->Method(AlarmMethodKind::kEmail).ip, "mail.example");

    ScheduleWeek week{};
    week[3][0] = true;
    ASSERT_TRUE(saved(unit.Await<Stored>([&](auto done) { engine.Schedule().Save(week, done); })));
    const auto loaded = unit.Await<ScheduleWeek>([&](auto done) { engine.Schedule().Load(done); });
    ASSERT_TRUE(saved(loaded));
    EXPECT_EQ(*loaded.value, week);

    EXPECT_EQ(
        unit.changes.heard,
        (std::vector<ConfigurationPart>{
            ConfigurationPart::kContacts, ConfigurationPart::kRules, ConfigurationPart::kContacts,
            ConfigurationPart::kAlarmMethods, ConfigurationPart::kSchedule}));
    {
        std::lock_guard lock(unit.mutex);
        EXPECT_FALSE(unit.storeThreads.empty());
        EXPECT_EQ(unit.storeThreads.count(std::this_thread::get_id()), 0u);
    }

    // The SMS row cannot be written: the e-mail row written before it in the save is not kept.
    EngineTestAccess::Database(engine).Connection().Execute(
        "alter table alarm_method drop column sms_oa");
    const auto halfway = unit.Await<Stored>([&](auto done) {
        engine.Methods().Save(
            {{"Email", false, {{MethodField::kIp, EnteredAs::kText, "other.example"}}},
             {"SMS", true, {{MethodField::kSmsOa, EnteredAs::kText, "4711"}}}},
            std::nullopt, done);
    });
    ASSERT_FALSE(saved(halfway));
    try {
        std::rethrow_exception(halfway.error);
    } catch (const MethodSaveError& error) {
        EXPECT_EQ(error.Method(), std::optional<std::size_t>(1));
    }
    EXPECT_EQ(EngineTestAccess::Database(engine)
                  .Connection()
                  .Query("select ip,enable from alarm_method where type=\"Email\"")
                  .Text(0, "ip"),
              "mail.example");

    // No server answers: the save fails with the client's error, nothing is published or told.
    testing::ClosedLoopbackPort closed;
    EngineSettings elsewhere = *engine.Settings();
    elsewhere.Database.Host = "127.0.0.1";
    elsewhere.Database.Port = std::to_string(closed.Port());
    engine.PublishSettings(elsewhere);
    const auto published = engine.Configuration().Snapshot();
    const std::size_t told = unit.changes.heard.size();
    const auto unreachable =
        unit.Await<std::int64_t>([&](auto done) { engine.Rules().Save(rule, {}, done); });
    ASSERT_FALSE(saved(unreachable));
    try {
        std::rethrow_exception(unreachable.error);
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
    EXPECT_EQ(engine.Configuration().Snapshot(), published);
    EXPECT_EQ(unit.changes.heard.size(), told);
}

// Policies with hostile names saved, read back and deleted: each round-trips as saved, and when
// its save's outcome comes the engine pages by it, its steps naming their people, whose new
// address is in use once the person's save comes back; deleted, no rule names it any more.
TEST(ConfigurationService, EscalationPoliciesRoundTripAndAreInUse) {
    ServiceUnderTest unit;
    SyslogEngine& engine = unit.engine;
    const std::string person = "O'Hara \\\"Ops\" ;--";
    ASSERT_TRUE(
        unit.Await<Stored>([&](auto done) {
                engine.Contacts().SavePerson(0, {person, "", "oh@example.com", "", "", {}}, done);
            })
            .value);
    const auto contacts = unit.Await<EscalationConfiguration::Reading>(
        [&](auto done) { engine.Escalations().Read(done); });
    ASSERT_TRUE(contacts.value);
    ASSERT_EQ(contacts.value->persons.size(), 1u);
    EXPECT_EQ(contacts.value->persons[0].record.name, person);
    const int personId = static_cast<int>(contacts.value->persons[0].id);
    std::string address = "oh@example.com";
    Rule rule;
    rule.source = "10.0.0.1";
    rule.facilities.set(1);
    rule.severities.set(3);
    rule.methods.Set(AlarmMethodKind::kEmail);
    rule.incidents.open = true;

    for (const std::string name : {"Night' OR '1'='1", "Back\\slash \"quoted\"",
                                   "\xC3\x9C"
                                   "bel\tt\xC3\xA4"
                                   "b"}) {
        SCOPED_TRACE(name);
        EscalationPolicy policy{0, name, {}, 2};
        policy.steps.push_back({{personId}, {}, 0, {AlarmMethodKind::kEmail}, 5, {}});
        policy.steps.push_back({{}, {}, 0, {AlarmMethodKind::kSms, AlarmMethodKind::kSnpp}, 0, {}});
        const auto id =
            unit.Await<int>([&](auto done) { engine.Escalations().Save(policy, done); });
        ASSERT_TRUE(id.value);
        policy.id = *id.value;
        rule.incidents.escalationPolicy = policy.id;
        const auto ruleId =
            unit.Await<std::int64_t>([&](auto done) { engine.Rules().Save(rule, {}, done); });
        ASSERT_TRUE(ruleId.value);
        rule.id = *ruleId.value;
        const EscalationPolicy* inUse = engine.Configuration().Snapshot()->Escalation(policy.id);
        ASSERT_NE(inUse, nullptr);
        EXPECT_EQ(inUse->name, name);
        ASSERT_EQ(inUse->steps.at(0).people.size(), 1u);
        EXPECT_EQ(inUse->steps[0].people[0].email, address);
        address = name + "@example.com";

        ASSERT_TRUE(
            unit.Await<Stored>([&](auto done) {
                    engine.Contacts().SavePerson(personId, {person, "", address, "", "", {}}, done);
                })
                .value);
        EXPECT_EQ(
            engine.Configuration().Snapshot()->Escalation(policy.id)->steps[0].people[0].email,
            address);

        const auto read = unit.Await<EscalationConfiguration::Reading>(
            [&](auto done) { engine.Escalations().Read(done); });
        ASSERT_TRUE(read.value);
        ASSERT_EQ(read.value->policies.size(), 1u);
        EXPECT_EQ(read.value->policies[0], policy);

        ASSERT_TRUE(
            unit.Await<Stored>([&](auto done) { engine.Escalations().Delete(policy.id, done); })
                .value);
        EXPECT_EQ(engine.Configuration().Snapshot()->Escalation(policy.id), nullptr);
        // The rule that named it pages its contacts again, also were the identifier used anew.
        EXPECT_EQ(
            engine.Configuration().Snapshot()->rules->Rules().at(0).incidents.escalationPolicy, 0);
    }
}

}  // namespace
}  // namespace trevalon
