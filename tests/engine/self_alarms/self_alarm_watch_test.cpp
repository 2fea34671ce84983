/*
 * Unit checks of SelfAlarmWatch, SelfAlarmOf and SelfCheck. The first feeds a list of steps, each
 * changing the figures or settings and then calling Check at kStart plus its seconds. One watch
 * object keeps its state from step to step. The second checks which methods a failing-method alarm
 * uses. The third drives SelfCheck from failures recorded in the Deliveries() tally.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/rows/row_outage_hold.h"
#include "engine/self_alarms/self_alarm_watch.h"
#include "engine/self_check.h"
#include "foundation/delivery_tally.h"

namespace trevalon {
namespace {

const TimePoint kStart = FromLocalTime(LocalTime{2026, 12, 13, 7, 15, 2, 0});

// Seconds after kStart, the change applied before that check, and the texts expected from it in
// order.
struct Step {
    int at;
    std::function<void(SelfFigures&, SelfAlarms&)> change;
    std::vector<std::string> texts;
};

// Percentages are cut, not rounded: 900 of 1024 MB is 87.9% and shows as 87, 100 MB shows as 9,
// and 7.5% free shows as 7.
constexpr std::uint64_t kMegabyte = 1024 * 1024;
const char* const kCertificate = "TLS listener certificate /etc/trevalon/server.pem";

// Each condition raised once when it begins and told once when it clears, by the engine's clock
// and the figures fed; a condition switched off is forgotten without a notice.
TEST(SelfAlarmWatch, EachConditionIsRaisedOnceAndToldOnceWhenItClears) {
    SelfAlarms alarms;
    for (SelfAlarmCondition& condition : alarms.conditions) {
        condition.enabled = true;
    }
    SelfFigures figures;
    figures.spoolLimitBytes = 1024 * kMegabyte;
    figures.logFolder = "/var/log/trevalon";
    figures.diskFreePercent = 50;
    figures.certificates = {{kCertificate, FromLocalTime(LocalTime{2027, 6, 1, 0, 0, 0})}};
    const auto email = static_cast<std::size_t>(AlarmMethodKind::kEmail);
    // Database: down from 1 s. At 61 s it has lasted 60 s and nothing is raised. At 62 s it has
    // lasted 61 s and is raised. At 63 s there is no repeat. At 64 s it clears, reporting 63 s
    // from when it began.
    const std::vector<Step> steps = {
        {0, [](auto&, auto&) {}, {}},
        {1, [](auto& f, auto&) { f.databaseDown = true; }, {}},
        {61, [](auto&, auto&) {}, {}},
        {62, [](auto&, auto&) {}, {"Trevalon itself: database unreachable for 61 s"}},
        {63, [](auto&, auto&) {}, {}},
        {64,
         [](auto& f, auto&) { f.databaseDown = false; },
         {"Trevalon itself: database recovered after 63 s"}},
        {65,
         [](auto& f, auto&) { f.spoolBytes = 900 * kMegabyte; },
         {"Trevalon itself: spool at 87% of its limit (900 of 1024 MB)"}},
        {66,
         [](auto& f, auto&) { f.spoolBytes = 100 * kMegabyte; },
         {"Trevalon itself: spool recovered, at 9% of its limit"}},
        {67,
         [](auto& f, auto&) { f.diskFreePercent = 7.5; },
         {"Trevalon itself: log disk /var/log/trevalon 7% free"}},
        {68,
         [](auto& f, auto&) { f.diskFreePercent = 30; },
         {"Trevalon itself: log disk /var/log/trevalon recovered, 30% free"}},
        {69,
         [](auto& f, auto&) {
             // The alarm that follows joins kernel drops and pool refusals into one text. The
             // counts stay at 37 and 5 afterwards, yet at 129 s the watch reports 0 in the last
             // minute, so it measures their growth over a minute; at 128 s the rise is still
             // inside that minute.
             f.kernelDrops = 37;
             f.poolRefusals = 5;
         },
         {"Trevalon itself: 37 datagrams dropped by the kernel and 5 work items refused "
          "(\"Execution queue is too long.\") in the last minute"}},
        {128, [](auto&, auto&) {}, {}},
        {129,
         [](auto&, auto&) {},
         {"Trevalon itself: drops and refusals recovered, 0 in the last minute"}},
        {130, [&](auto& f, auto&) { f.failuresInARow[email] = 4; }, {}},
        {131,
         [&](auto& f, auto&) { f.failuresInARow[email] = 5; },
         {"Trevalon itself: alarm method Email failed 5 times in a row"}},
        {132, [&](auto& f, auto&) { f.failuresInARow[email] = 9; }, {}},
        {133,
         [&](auto& f, auto&) { f.failuresInARow[email] = 0; },
         {"Trevalon itself: alarm method Email recovered"}},
        {134,
         [](auto& f, auto&) {
             // From kStart, 2026-12-22 12:00 is a little over 9 days away and shows as 9 days. The
             // date a year later at 135 s shows as 374 days.
             f.certificates[0].notAfter = FromLocalTime(LocalTime{2026, 12, 22, 12, 0, 0});
         },
         {"Trevalon itself: TLS listener certificate /etc/trevalon/server.pem expires in 9 days "
          "(2026-12-22 12:00:00)"}},
        {135,
         [](auto& f, auto&) {
             f.certificates[0].notAfter = FromLocalTime(LocalTime{2027, 12, 22, 12, 0, 0});
         },
         {"Trevalon itself: TLS listener certificate /etc/trevalon/server.pem recovered, "
          "expires in 374 days (2027-12-22 12:00:00)"}},
        {136, [](auto& f, auto&) { f.databaseDown = true; }, {}},
        {200, [](auto&, auto&) {}, {"Trevalon itself: database unreachable for 64 s"}},
        {201, [](auto&, auto& a) { a.Condition(SelfAlarmKind::kDatabase).enabled = false; }, {}},
        {202, [](auto& f, auto&) { f.databaseDown = false; }, {}},
        {203, [](auto& f, auto&) { f.databaseDown = true; }, {}},
        {303, [](auto&, auto&) {}, {}},
        {304, [](auto& f, auto&) { f.quorumLost = true; }, {}},
        {315,
         [](auto&, auto&) {},
         {"Trevalon itself: this node cut off from the cluster's quorum for 11 s, neither leading "
          "nor paging"}},
        {320,
         [](auto& f, auto&) { f.quorumLost = false; },
         {"Trevalon itself: cluster quorum recovered after 16 s"}},
    };
    // A single watch for every step, so each expected text depends on all the steps before it.
    SelfAlarmWatch watch;
    for (const Step& step : steps) {
        step.change(figures, alarms);
        std::vector<std::string> texts;
        for (const SelfAlarmEvent& event :
             watch.Check(kStart + std::chrono::seconds(step.at), figures, alarms)) {
            texts.push_back(event.text);
        }
        EXPECT_EQ(texts, step.texts) << "check at " << step.at << " s";
    }
}

// The alarm about a failing method goes by the other methods chosen, and by it when it is the only
// one; a method that is not enabled, and SNMP, which has no trap settings here, are never used.
TEST(SelfAlarmWatch, AFailingMethodIsLeftOutWhenOthersAreChosen) {
    // Email failing alongside SysLog goes by SysLog only, and alone it goes by Email. SNPP is
    // chosen but not enabled, and SNMP is enabled but has no trap settings, so both fall away and
    // leave Email.
    struct Case {
        AlarmMethodSet chosen;
        AlarmMethodSet used;
    };
    const std::vector<Case> cases = {
        {{AlarmMethodKind::kEmail, AlarmMethodKind::kSysLog}, {AlarmMethodKind::kSysLog}},
        {{AlarmMethodKind::kEmail}, {AlarmMethodKind::kEmail}},
        {{AlarmMethodKind::kEmail, AlarmMethodKind::kSnpp}, {AlarmMethodKind::kEmail}},
        {{AlarmMethodKind::kEmail, AlarmMethodKind::kSnmp}, {AlarmMethodKind::kEmail}},
    };
    ConfigurationSnapshot configuration;
    configuration.Method(AlarmMethodKind::kEmail).enable = true;
    configuration.Method(AlarmMethodKind::kSysLog).enable = true;
    configuration.Method(AlarmMethodKind::kSnmp).enable = true;
    const SelfAlarmEvent failing{SelfAlarmKind::kMethodFailures, false, "failing",
                                 AlarmMethodKind::kEmail};
    for (const Case& item : cases) {
        configuration.selfAlarms.methods = item.chosen;
        // The severity is "Warning" for every choice of methods.
        const Alarm alarm = SelfAlarmOf(failing, configuration, kStart);
        EXPECT_EQ(alarm.methods, item.used) << item.chosen.Bits();
        EXPECT_EQ(alarm.severityName, "Warning");
    }
}

// The engine's check reads the failures in a row from the deliveries' tally, where the methods
// are counted under the names of their deliveries ("SMTP" for "Email").
TEST(SelfAlarmWatch, TheCheckCountsAMethodsFailuresAsItsDeliveriesRecordThem) {
    RowOutageHold hold;
    ConfigurationCache configuration;
    configuration.Update([](ConfigurationSnapshot& next) {
        next.Method(AlarmMethodKind::kEmail).enable = true;
        next.selfAlarms.Condition(SelfAlarmKind::kMethodFailures).enabled = true;
        next.selfAlarms.methods = {AlarmMethodKind::kEmail};
    });
    std::vector<std::string> raised;
    // SelfCheck is built from the outage hold, the configuration cache and a callback. Each alarm
    // it raises is recorded as rule|severity|text.
    SelfCheck check({hold, configuration, [&](const Alarm& alarm) {
                         raised.push_back(alarm.ruleName + "|" + alarm.severityName + "|" +
                                          alarm.text);
                     }});
    // Five failures under "SMTP" count as five in a row for the Email method. The success
    // afterwards ends the run, so the second Run reports the recovery as a Notice.
    for (int failure = 0; failure < 5; ++failure) {
        Deliveries().Record("SMTP", false, 0.1);
    }
    check.Run(EngineSettings{});
    Deliveries().Record("SMTP", true, 0.1);
    check.Run(EngineSettings{});
    EXPECT_EQ(raised,
              (std::vector<std::string>{
                  "Trevalon itself|Warning|Trevalon itself: alarm method Email failed 5 times in "
                  "a row",
                  "Trevalon itself|Notice|Trevalon itself: alarm method Email recovered"}));
}

}  // namespace
}  // namespace trevalon
