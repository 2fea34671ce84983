// What watching the rules' sources adds per message: a silence rule's note of the sender's
// last-seen time with 10 silence rules over 100,000 watched sources, alone, with the rule step
// that finds the watches, and in a whole received message; a rate threshold's admission; and the
// memory the 100,000 watched sources take.

#include <malloc.h>
#include <stdlib.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/alarms/alarm_dispatcher.h"
#include "engine/alarms/delivery_factories.h"
#include "engine/configuration/configuration_cache.h"
#include "engine/incidents/incident_desk.h"
#include "engine/pool/work_item_pool.h"
#include "engine/reception/message_pipeline.h"
#include "engine/rows/row_connection_caches.h"
#include "engine/rules/rule_matching.h"
#include "engine/text_file/syslog_text_file.h"
#include "engine/watch/rate_thresholds.h"
#include "engine/watch/silence_tracker.h"
#include "foundation/event_loop.h"

namespace trevalon {
namespace {

constexpr int kRules = 10;
constexpr int kSources = 100000;

std::vector<std::string> Sources() {
    std::vector<std::string> sources;
    for (int at = 0; at < kSources; ++at) {
        sources.push_back("10." + std::to_string(at / 65536) + "." +
                          std::to_string(at / 256 % 256) + "." + std::to_string(at % 256));
    }
    return sources;
}

std::vector<WatchedRule> Rules() {
    std::vector<WatchedRule> rules;
    for (int rule = 1; rule <= kRules; ++rule) {
        rules.push_back({rule, 10, "rule " + std::to_string(rule), ""});
    }
    return rules;
}

// Every source under one of the ten rules, as a message would have left it.
void Fill(SilenceTracker& tracker, const std::vector<std::string>& sources) {
    const TimePoint now = EngineClock().Now();
    for (int at = 0; at < kSources; ++at) {
        tracker.Seen(at % kRules + 1, sources[static_cast<std::size_t>(at)], now);
    }
}

// A message of a known source: the clock read and the note, as the pipeline does them. Sources
// visited in a scattered order, so that the caches do not favour the walk.
void BM_SilenceSeen(benchmark::State& state) {
    static SilenceTracker tracker;
    static const std::vector<std::string> sources = Sources();
    if (state.thread_index() == 0) {
        tracker.KeepRules(Rules(), EngineClock().Now());
        Fill(tracker, sources);
    }
    std::size_t at = static_cast<std::size_t>(state.thread_index()) * 7919;
    for (auto _ : state) {
        at = (at + 40503) % kSources;
        tracker.Seen(static_cast<int>(at % kRules) + 1, sources[at], EngineClock().Now());
    }
    state.counters["tracked"] = static_cast<double>(tracker.Tracked());
}
BENCHMARK(BM_SilenceSeen)->Threads(1)->Threads(2);

// As above, but the messages come from 1,000 of the 100,000 sources, as when most traffic is from
// a few busy hosts.
void BM_SilenceSeenBusyFew(benchmark::State& state) {
    SilenceTracker tracker;
    const std::vector<std::string> sources = Sources();
    tracker.KeepRules(Rules(), EngineClock().Now());
    Fill(tracker, sources);
    std::size_t at = 0;
    for (auto _ : state) {
        at = (at + 97) % 1000;
        // Under the rule Fill gave it, so that no source is new.
        const std::size_t source = at * 100 + at % kRules;
        tracker.Seen(static_cast<int>(source % kRules) + 1, sources[source], EngineClock().Now());
    }
}
BENCHMARK(BM_SilenceSeenBusyFew);

// The clock read alone, which the pipeline already makes for other steps.
void BM_ClockRead(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(EngineClock().Now());
    }
}
BENCHMARK(BM_ClockRead);

// The note alone, at one time: without the clock read between them, the look-ups of successive
// messages overlap in memory, which hides what one cold look-up costs.
void BM_SilenceSeenAtOneTime(benchmark::State& state) {
    SilenceTracker tracker;
    const std::vector<std::string> sources = Sources();
    tracker.KeepRules(Rules(), EngineClock().Now());
    Fill(tracker, sources);
    const TimePoint now = EngineClock().Now();
    std::size_t at = 0;
    for (auto _ : state) {
        at = (at + 40503) % kSources;
        tracker.Seen(static_cast<int>(at % kRules) + 1, sources[at], now);
    }
}
BENCHMARK(BM_SilenceSeenAtOneTime);

// A rule for every sender, then 10 watches, each for the senders ending in one digit: every
// message has its first match and one watch, as the pipeline finds them.
// With `everySender`, each watch is "*" instead, so that every message has all of them.
// With `incidents`, the broad rule opens incidents: every message adds to its sender's.
std::vector<Rule> BroadRuleAndWatches(int watches, bool everySender = false,
                                      bool incidents = false) {
    std::vector<Rule> rules(static_cast<std::size_t>(watches) + 1);
    for (std::size_t at = 0; at < rules.size(); ++at) {
        Rule& rule = rules[at];
        rule.id = static_cast<int>(at) + 1;
        rule.facilities.set();
        rule.severities.set();
        rule.methods = {AlarmMethodKind::kEmail};
        rule.source = at == 0 || everySender ? "*" : "*" + std::to_string(at - 1);
        rule.silenceMinutes = at == 0 ? 0 : 10;
        rule.incidents.open = at == 0 && incidents;
    }
    return rules;
}

// A message's rule step with the 10 watches over 100,000 watched sources: the first match, the
// watches' tests and the note. Less BM_FirstMatchOfBroadRule, what the watches add.
void BM_MatchAndNoteWatches(benchmark::State& state) {
    static const std::vector<std::string> sources = Sources();
    const RuleMatcher matcher(BroadRuleAndWatches(kRules));
    SilenceTracker tracker;
    std::vector<const Rule*> watching;
    const auto note = [&](std::size_t at) {
        const MessageFacts message{sources[at], sfKernel, slNotice, "link up"};
        benchmark::DoNotOptimize(matcher.FirstMatch(message, &watching));
        const TimePoint now = EngineClock().Now();
        for (const Rule* watch : watching) {
            tracker.Seen(watch->id, message.source, now);
        }
        watching.clear();
    };
    for (std::size_t at = 0; at < sources.size(); ++at) {
        note(at);
    }
    std::size_t at = 0;
    for (auto _ : state) {
        at = (at + 40503) % kSources;
        note(at);
    }
    state.counters["tracked"] = static_cast<double>(tracker.Tracked());
}
BENCHMARK(BM_MatchAndNoteWatches);

void BM_FirstMatchOfBroadRule(benchmark::State& state) {
    static const std::vector<std::string> sources = Sources();
    const RuleMatcher matcher(BroadRuleAndWatches(0));
    std::size_t at = 0;
    for (auto _ : state) {
        at = (at + 40503) % kSources;
        const MessageFacts message{sources[at], sfKernel, slNotice, "link up"};
        benchmark::DoNotOptimize(matcher.FirstMatch(message));
        benchmark::DoNotOptimize(EngineClock().Now());
    }
}
BENCHMARK(BM_FirstMatchOfBroadRule);

// A received datagram through the service's pipeline: read, rule step, the line gathered for the
// day's file (held, as a receiver holds it during a burst) and, with watches, the note.
// `watches` is the number of watches besides the broad rule; the difference between 10 and 0 is
// what the watches add to a message. `senders` is the number of senders: 100,000 scattered
// ones, each watched by one of the watches; or 2 busy ones that every watch takes ("*"), as in
// the reception benchmark's silence rules. Each address is formatted into a reused string, as a
// receiver has it fresh from the socket.
void ReceiveMessages(benchmark::State& state, int watches, std::size_t senders,
                     bool opensIncidents) {
    char folderTemplate[] = "/tmp/trevalon-watch-bench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folderTemplate);
    EngineSettings settings;
    settings.FileBackup.FilenamePath = folder.string() + "/";
    settings.DbBackup.Enable = false;
    settings.System.SysLogMessageIPType = 0;
    PublishedSettings published(settings);
    ConfigurationCache configuration;
    auto rules = std::make_shared<const RuleMatcher>(
        BroadRuleAndWatches(watches, senders < kRules, opensIncidents));
    configuration.Update([&](ConfigurationSnapshot& snapshot) {
        snapshot.rulesExist = true;
        snapshot.rules = rules;
    });
    EventLoop loop;
    WorkItemPool pool(loop);
    DeliveryFactories deliveries;
    AlarmDispatcher dispatcher(loop, pool, deliveries, [&] { return configuration.Snapshot(); });
    SyslogTextFile textFile;
    RowConnectionCaches rowConnections;
    IncidentDesk incidents([] { return ConnectionParameters{}; });
    MessagePipeline pipeline(PipelineParts{published, configuration, pool, dispatcher, textFile,
                                           rowConnections, incidents, nullptr},
                             PipelineVariant::Service());
    const std::string datagram = "<13>Dec 13 07:15:02 edge-router app[42]: link up on port 7";
    std::string sender;
    const auto receive = [&](std::size_t at) {
        char text[16];
        char* end = text;
        for (const std::size_t part : {std::size_t{10}, at / 65536, at / 256 % 256, at % 256}) {
            end = std::to_chars(end, text + sizeof text, part).ptr;
            *end++ = '.';
        }
        sender.assign(text, end - 1);
        pipeline.OnDatagram(datagram, sender, false);
    };
    pipeline.OnBurst(BurstEvent::kBegins);
    for (std::size_t at = 0; at < kSources; ++at) {
        receive(at % senders);
    }
    std::size_t at = 0;
    for (auto _ : state) {
        at = (at + 40503) % kSources;
        receive(at % senders);
    }
    pipeline.OnBurst(BurstEvent::kEnds);
    state.counters["tracked"] = static_cast<double>(pipeline.Silence().Tracked());
    std::filesystem::remove_all(folder);
}

void BM_ReceivedMessage(benchmark::State& state) {
    ReceiveMessages(state, static_cast<int>(state.range(0)),
                    static_cast<std::size_t>(state.range(1)), false);
}
BENCHMARK(BM_ReceivedMessage)
    ->Args({0, kSources})
    ->Args({10, kSources})
    ->Args({0, 2})
    ->Args({10, 2});

// The same with the broad rule opening incidents, no watches, from 2 busy senders: each message
// adds to the open incident of its sender (kept, as the store is out of reach). Less
// BM_ReceivedMessage/0/2, what an incident rule adds to a matched message.
void BM_ReceivedMessageOfAnIncidentRule(benchmark::State& state) {
    ReceiveMessages(state, 0, static_cast<std::size_t>(state.range(0)), true);
}
BENCHMARK(BM_ReceivedMessageOfAnIncidentRule)->Arg(2);

// A check of 100,000 sources, none of them silent: the checker thread's work once a period.
void BM_SilenceCheck(benchmark::State& state) {
    SilenceTracker tracker;
    const std::vector<std::string> sources = Sources();
    tracker.KeepRules(Rules(), EngineClock().Now());
    Fill(tracker, sources);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker.Check(EngineClock().Now(), true));
    }
}
BENCHMARK(BM_SilenceCheck)->Unit(benchmark::kMillisecond);

// The heap the tracker holds for 100,000 sources (addresses of up to 15 characters, which need
// no text of their own), per source.
void BM_SilenceMemory(benchmark::State& state) {
    const std::vector<std::string> sources = Sources();
    double perSource = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        {
            SilenceTracker tracker;
            Fill(tracker, sources);
            perSource = static_cast<double>(mallinfo2().uordblks - before) / kSources;
        }
    }
    state.counters["bytes_per_source"] = perSource;
    state.counters["MB_for_100k"] = perSource * kSources / (1024 * 1024);
}
BENCHMARK(BM_SilenceMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// A match of a rule with a threshold of 5 within 60 s, over 1,000 sources.
void BM_ThresholdAdmit(benchmark::State& state) {
    RateThresholds thresholds;
    const std::vector<std::string> sources = Sources();
    std::size_t at = 0;
    for (auto _ : state) {
        at = (at + 1) % 1000;
        benchmark::DoNotOptimize(thresholds.Admit(1, sources[at], 5, 60, EngineClock().Now()));
    }
}
BENCHMARK(BM_ThresholdAdmit);

}  // namespace
}  // namespace trevalon
