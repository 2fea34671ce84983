#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/watch/last_seen_store.h"
#include "engine/watch/rate_thresholds.h"
#include "engine/watch/silence_tracker.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

const TimePoint kStart = FromLocalTime(LocalTime{2026, 12, 13, 7, 15, 2, 0});

TimePoint At(std::chrono::seconds offset) {
    return kStart + offset;
}

std::int64_t EpochSeconds(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// One rule for one sender, one for every sender.
std::vector<WatchedRule> Rules() {
    return {{1, 10, "core routers", "router1"}, {2, 10, "all hosts", ""}};
}

std::vector<std::string> Texts(const SilenceTracker::Findings& findings) {
    std::vector<std::string> texts;
    for (const SilenceEvent& event : findings.events) {
        texts.push_back(event.text);
    }
    // Sources are checked in no particular order.
    std::sort(texts.begin(), texts.end());
    return texts;
}

struct Step {
    std::chrono::seconds at;
    // A source that sends for the rule, or none for a check.
    int ruleId = 0;
    std::string source;
    bool receiving = true;
    std::vector<std::string> events = {};
};

void Play(SilenceTracker& tracker, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (step.ruleId != 0) {
            tracker.Seen(step.ruleId, step.source, At(step.at));
            continue;
        }
        EXPECT_EQ(Texts(tracker.Check(At(step.at), step.receiving)), step.events)
            << "check at " << step.at.count() << " s";
    }
}

// One alarm when a source turns silent and one notice when it sends again; a sender a rule of
// many never saw is never silent; time with reception off neither raises nor counts.
TEST(SilenceTracker, SilenceReturnAndScheduleOffHours) {
    SilenceTracker tracker;
    tracker.KeepRules(Rules(), At(0s));
    Play(tracker,
         {
             {0s, 1, "router1"},
             {9min, 0, "", true, {}},
             {10min,
              0,
              "",
              true,
              {"router1 silent since 2026-12-13 07:15:02, no message for 10 min (rule: core "
               "routers)"}},
             {11min, 0, "", true, {}},
             {52min, 1, "router1"},
             {52min, 2, "host2"},
             {53min, 0, "", true, {"router1 sending again after 52 min"}},
             {55min, 0, "", true, {}},
             // Off from 55 to 120 min: the silences count 3 min before and 7 after.
             {60min, 0, "", false, {}},
             {120min, 0, "", false, {}},
             {121min, 0, "", true, {}},
             {126min, 0, "", true, {}},
             {127min,
              0,
              "",
              true,
              {"host2 silent since 2026-12-13 08:07:02, no message for 10 min (rule: all hosts)",
               "router1 silent since 2026-12-13 08:07:02, no message for 10 min (rule: core "
               "routers)"}},
         });
}

// A rule's one sender is watched before it is first seen; a rule that is gone watches nothing.
TEST(SilenceTracker, OneSenderIsWatchedUnseenAndRulesThatGoForgetTheirSources) {
    SilenceTracker tracker;
    tracker.KeepRules(Rules(), At(0s));
    tracker.Seen(2, "host2", At(0s));
    EXPECT_EQ(tracker.Tracked(), 2u);
    EXPECT_EQ(Texts(tracker.Check(At(10min), true)),
              (std::vector<std::string>{
                  "host2 silent since 2026-12-13 07:15:02, no message for 10 min (rule: all hosts)",
                  "router1 silent since 2026-12-13 07:15:02, no message for 10 min (rule: core "
                  "routers)"}));
    tracker.KeepRules({}, At(11min));
    EXPECT_TRUE(tracker.Check(At(12min), true).events.empty());
    EXPECT_EQ(tracker.Tracked(), 0u);
}

// The rows kept over a restart: written at most once a minute per source and when its state
// changes; restored, they count their silence from the restart, and a silent source stays silent
// without a second alarm.
TEST(SilenceTracker, LastSeenTimesSurviveARestart) {
    SilenceTracker before;
    before.KeepRules(Rules(), At(0s));
    const auto seconds = [](std::chrono::seconds offset) {
        return std::chrono::duration_cast<std::chrono::seconds>(At(offset).time_since_epoch())
            .count();
    };
    std::vector<LastSeenRow> kept;
    const auto keep = [&](std::chrono::seconds at) {
        for (LastSeenRow& row : before.Check(At(at), true).rows) {
            std::erase_if(kept, [&](const LastSeenRow& old) {
                return old.ruleId == row.ruleId && old.source == row.source;
            });
            kept.push_back(std::move(row));
        }
    };
    before.Seen(1, "router1", At(0s));
    // Seen twice: a source seen once is not kept.
    before.Seen(2, "host2", At(0s));
    before.Seen(2, "host2", At(0s));
    keep(1s);
    EXPECT_EQ(kept.size(), 2u);
    before.Seen(1, "router1", At(30s));
    EXPECT_TRUE(before.Check(At(31s), true).rows.empty());
    before.Seen(1, "router1", At(60s));
    keep(61s);
    keep(10min);  // host2 turns silent
    std::sort(kept.begin(), kept.end(),
              [](const LastSeenRow& a, const LastSeenRow& b) { return a.ruleId < b.ruleId; });
    EXPECT_EQ(kept, (std::vector<LastSeenRow>{{1, "router1", seconds(60s), false},
                                              {2, "host2", seconds(0s), true}}));

    SilenceTracker after;
    after.KeepRules(Rules(), At(100min));
    after.Restore(kept, At(100min));
    Play(after, {
                    {109min, 0, "", true, {}},
                    {110min,
                     0,
                     "",
                     true,
                     {"router1 silent since 2026-12-13 07:16:02, no message for 10 min (rule: "
                      "core routers)"}},
                    {111min, 2, "host2"},
                    {112min, 0, "", true, {"host2 sending again after 111 min"}},
                });
}

// Past its capacity the tracker forgets the sources seen longest ago, never the newest, and says
// so once; so many silent sources make one alarm.
TEST(SilenceTracker, KeepsAtMostItsCapacity) {
    testing::TempInstallation installation;
    SilenceTracker tracker(160);
    tracker.KeepRules({{2, 10, "all hosts", ""}}, At(0s));
    for (int host = 0; host < 1000; ++host) {
        tracker.Seen(2, "host" + std::to_string(host), At(std::chrono::seconds(host)));
    }
    EXPECT_LE(tracker.Tracked(), 160u);
    const std::vector<std::string> silent = Texts(tracker.Check(At(1000s + 10min), true));
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_TRUE(
        silent[0].starts_with(std::to_string(tracker.Tracked()) + " sources silent, first: "))
        << silent[0];
    tracker.Seen(2, "host999", At(1000s + 11min));
    EXPECT_EQ(Texts(tracker.Check(At(1000s + 12min), true)),
              std::vector<std::string>{"host999 sending again after 11 min"});
    std::string log;
    for (const auto& file : std::filesystem::directory_iterator(installation.LogFolder())) {
        log += testing::ReadWholeFile(file.path().string());
    }
    const std::string line =
        "More than 160 sources are watched for silence; the least recently seen are forgotten.";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

std::vector<LastSeenRow> SortedRows(SilenceTracker::Findings findings) {
    std::sort(findings.rows.begin(), findings.rows.end(),
              [](const LastSeenRow& a, const LastSeenRow& b) { return a.source < b.source; });
    return findings.rows;
}

// Forged senders, each seen once, are what goes to make room; a rule's one sender, the senders
// a list names and senders seen twice stay, and only they are kept over a restart. Their
// silences and returns in one check are one alarm each.
TEST(SilenceTracker, SendersSeenOnceCannotCrowdOutWatchedOnes) {
    testing::TempInstallation installation;
    SilenceTracker tracker(160);
    std::vector<WatchedRule> rules = Rules();
    rules.push_back({3, 10, "lists", "", NamedSources("listed, 10.0.0.0/8")});
    tracker.KeepRules(rules, At(0s));
    tracker.Seen(3, "listed", At(0s));
    std::vector<LastSeenRow> rows = {{3, "listed", EpochSeconds(At(0s)), true}};
    for (int host = 10; host < 50; ++host) {
        tracker.Seen(2, "real" + std::to_string(host), At(0s));
        tracker.Seen(2, "real" + std::to_string(host), At(0s));
        rows.push_back({2, "real" + std::to_string(host), EpochSeconds(At(0s)), true});
    }
    for (int fake = 0; fake < 20000; ++fake) {
        tracker.Seen(2, "fake" + std::to_string(fake), At(5min));
    }
    EXPECT_EQ(tracker.Tracked(), 160u);
    const SilenceTracker::Findings silent = tracker.Check(At(10min), true);
    EXPECT_EQ(Texts(silent),
              (std::vector<std::string>{
                  "40 sources silent, first: real10, real11, real12, real13, real14 (rule: all "
                  "hosts)",
                  "listed silent since 2026-12-13 07:15:02, no message for 10 min (rule: lists)",
                  "router1 silent since 2026-12-13 07:15:02, no message for 10 min (rule: core "
                  "routers)"}));
    EXPECT_EQ(SortedRows(silent), rows);
    for (int host = 10; host < 50; ++host) {
        tracker.Seen(2, "real" + std::to_string(host), At(11min));
    }
    EXPECT_EQ(Texts(tracker.Check(At(12min), true)),
              std::vector<std::string>{
                  "40 sources sending again, first: real10, real11, real12, real13, real14 "
                  "(rule: all hosts)"});
}

// Full of watched senders, the tracker turns new ones away and says so once.
TEST(SilenceTracker, FullOfWatchedSendersTurnsNewOnesAway) {
    testing::TempInstallation installation;
    SilenceTracker tracker(50);
    tracker.KeepRules({{2, 10, "all hosts", ""}}, At(0s));
    std::vector<LastSeenRow> rows;
    for (int host = 100; host < 300; ++host) {
        tracker.Seen(2, "host" + std::to_string(host), At(0s));
        tracker.Seen(2, "host" + std::to_string(host), At(0s));
        if (host < 150) {
            rows.push_back({2, "host" + std::to_string(host), EpochSeconds(At(0s)), false});
        }
    }
    EXPECT_EQ(SortedRows(tracker.Check(At(1s), true)), rows);
    std::string log;
    for (const auto& file : std::filesystem::directory_iterator(installation.LogFolder())) {
        log += testing::ReadWholeFile(file.path().string());
    }
    const std::string line =
        "More than 50 sources are watched for silence; new sources are not "
        "watched until others are forgotten.";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

// Up to ten sources of a rule falling silent in one check raise one alarm each, more one in all.
TEST(SilenceTracker, MoreThanTenSilentSourcesMakeOneAlarm) {
    for (const auto& [sources, alarms] :
         std::vector<std::pair<int, std::size_t>>{{1, 1}, {10, 10}, {11, 1}, {1234, 1}}) {
        SilenceTracker tracker;
        tracker.KeepRules({{2, 10, "all hosts", ""}}, At(0s));
        for (int host = 0; host < sources; ++host) {
            tracker.Seen(2, "host" + std::to_string(1000 + host), At(0s));
        }
        const std::vector<std::string> texts = Texts(tracker.Check(At(10min), true));
        EXPECT_EQ(texts.size(), alarms) << sources;
        if (sources == 1234) {
            EXPECT_EQ(texts, std::vector<std::string>{
                                 "1,234 sources silent, first: host1000, host1001, host1002, "
                                 "host1003, host1004 (rule: all hosts)"});
        }
    }
}

// Sources short and long, each under two rules, are kept apart and given back whole.
TEST(SilenceTracker, SourcesOfAnyLengthUnderEachRuleAreTheirOwn) {
    SilenceTracker tracker;
    tracker.KeepRules({{2, 10, "all hosts", ""}, {3, 10, "other", ""}}, At(0s));
    // In sorted order, as the findings are compared.
    const std::vector<std::string> names = {std::string(40, 'a'), std::string(41, 'a'),
                                            std::string(300, 'b'), "h"};
    for (const std::string& name : names) {
        tracker.Seen(2, name, At(0s));
        tracker.Seen(3, name, At(0s));
        tracker.Seen(2, name, At(5min));
    }
    EXPECT_EQ(tracker.Tracked(), 8u);
    std::vector<std::string> silent;
    for (const SilenceEvent& event : tracker.Check(At(10min), true).events) {
        EXPECT_EQ(event.ruleId, 3) << event.source;
        silent.push_back(event.source);
    }
    std::sort(silent.begin(), silent.end());
    EXPECT_EQ(silent, names);
}

TEST(SilenceTracker, OneSenderIsATextWithoutPatternCharacters) {
    for (const auto& [text, one] : std::vector<std::pair<std::string, bool>>{{"router1", true},
                                                                             {"10.0.0.1", true},
                                                                             {"*", false},
                                                                             {"10.0.0.*", false},
                                                                             {"10.0.0.0/8", false},
                                                                             {"a,b", false},
                                                                             {"", false}}) {
        EXPECT_EQ(NamesOneSource(text), one) << text;
    }
    EXPECT_EQ(NamedSources(" a, b ,10.0.0.0/8,c*,,d,"), (std::vector<std::string>{"a", "b", "d"}));
}

// A program alone replaces its rows; a node of a cluster keeps the latest time of any node, and
// only the leader writes whether a source is silent.
TEST(LastSeenStore, StatementsTextForText) {
    const std::vector<LastSeenRow> rows = {{1, "router1", 1797146102, false},
                                           {4, "a\"b", 1797146160, true}};
    const std::string values =
        " INTO source_last_seen (filtering_id,source,last_seen,silent) VALUES "
        "(1,\"router1\",1797146102,\"n\"),(4,\"a\\\"b\",1797146160,\"y\")";
    const std::string latest =
        " ON DUPLICATE KEY UPDATE last_seen=GREATEST(last_seen,VALUES(last_seen))";
    EXPECT_EQ(WriteLastSeenStatement(rows), "REPLACE" + values);
    EXPECT_EQ(WriteLastSeenStatement(rows, LastSeenWriter::kFollower), "INSERT" + values + latest);
    EXPECT_EQ(WriteLastSeenStatement(rows, LastSeenWriter::kLeader),
              "INSERT" + values + latest + ",silent=VALUES(silent)");
    EXPECT_EQ(ReadLastSeenSinceStatement(1797146000),
              "SELECT filtering_id,source,last_seen,silent FROM source_last_seen WHERE "
              "last_seen>=1797146000 OR silent=\"y\"");
}

// Three matches within 60 s, counted per source; a changed rule starts counting afresh.
TEST(RateThresholds, CountPerSourceWithinTheWindow) {
    struct Match {
        std::chrono::seconds at;
        std::string source;
        int count;
        std::size_t admitted;
    };
    RateThresholds thresholds;
    for (const Match& match : std::vector<Match>{
             {0s, "a", 3, 0},
             {10s, "a", 3, 0},
             {20s, "b", 3, 0},
             {30s, "a", 3, 3},
             {40s, "a", 3, 3},
             {95s, "a", 3, 0},  // only 40 s and 95 s are within the minute
             {96s, "a", 3, 3},
             {97s, "b", 3, 0},
             {98s, "a", 4, 0},  // the rule now asks for four
             {99s, "a", 4, 0},
             {100s, "a", 4, 0},
             {101s, "a", 4, 4},
         }) {
        EXPECT_EQ(thresholds.Admit(7, match.source, match.count, 60, At(match.at)), match.admitted)
            << match.source << " at " << match.at.count() << " s";
    }
    EXPECT_EQ(ThresholdText(5, 60), " (5 within 60 s)");
}

TEST(RateThresholds, KeepsAtMostItsCapacity) {
    RateThresholds thresholds(100);
    for (int host = 0; host < 1000; ++host) {
        thresholds.Admit(7, "host" + std::to_string(host), 2, 60, At(0s));
    }
    EXPECT_EQ(thresholds.Tracked(), 100u);
    EXPECT_EQ(thresholds.Admit(7, "host999", 2, 60, At(1s)), 2u);
    EXPECT_EQ(thresholds.Admit(7, "host0", 2, 60, At(1s)), 0u);
}

}  // namespace
}  // namespace trevalon
