/*
 * Tests AlarmDispatcher against scripted deliveries instead of real ones. The fixture registers
 * one factory per alarm method. Each factory records the job it was given in built_ and returns a
 * ScriptedDelivery whose outcome is looked up in scripts_ by "method/recipient". A ListObserver
 * stands in for the alarm list: it records queued rows, finished statuses, shown errors and their
 * order, and checks that each call comes on the owner thread. RunUntil drives the event loop until
 * the expected numbers of completions and rows arrive. Each test then compares what was built,
 * listed and written to the log folder.
 */
#include "engine/alarms/alarm_dispatcher.h"

#include <algorithm>
#include <filesystem>
#include <latch>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alarms/delivery_factories.h"
#include "engine/engine_deliveries.h"
#include "engine/rows/syslog_row_job.h"
#include "engine/snmp/snmp_delivery_job.h"
#include "foundation/event_loop.h"
#include "tests/engine/pool/pool_test_support.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::Gate;
using testing::TempInstallation;

// What a test delivery does when it runs.
struct Script {
    // The outcome Execute reports; it becomes the item's status "Sent" or "Error".
    bool succeed = true;
    // The result detail, which appears in the failure log line, as in the SNPP and HTTP-SMS lines.
    std::string detail = "[Alarm Sent Succeed]";
    int responseCode = 0;  // set: the item reports like the HTTP SMS delivery
    // Runs inside Execute before the outcome is set; a test uses it to hold the only worker on a
    // gate.
    std::function<void()> work;
    // Makes ReleaseTexts throw, which the dispatcher logs as ERR00405 "Freeing thread error.".
    bool releaseRaises = false;
};

// The failure title comes from DeliveryFailureTitle for the method, so failure lines read like
// those of the real delivery class.
class ScriptedDelivery : public DeliveryWorkItem {
  public:
    ScriptedDelivery(AlarmMethodKind method, Script script)
        : DeliveryWorkItem(DeliveryFailureTitle(method), DeliveryKind::kAlarm),
          script_(std::move(script)) {}

    // Runs on a pool thread. Any blocking in work delays the result, but the result text and
    // detail are always set.
    void Execute() override {
        if (script_.work) {
            script_.work();
        }
        SetSucceeded(script_.succeed);
        SetResultText(script_.succeed ? "Sent" : "Error");
        SetResultDetail(script_.detail);
    }

    // With a response code, the line carries "Response code=404" before the detail, matching the
    // HTTP-SMS log expectation.
    std::string FailureLine() const override {
        return script_.responseCode != 0
                   ? FailureLineWith("Response code=" + std::to_string(script_.responseCode))
                   : DeliveryWorkItem::FailureLine();
    }

    // Throws before the base release when scripted, so the base texts stay unreleased in that
    // case.
    void ReleaseTexts() override {
        if (script_.releaseRaises) {
            throw std::runtime_error("still in use");
        }
        DeliveryWorkItem::ReleaseTexts();
    }

  private:
    Script script_;
};

// A single-recipient job with fixed time stamp and text, passed straight to DispatchAlarm.
AlarmJob Job(AlarmMethodKind method, std::string recipient) {
    AlarmJob job;
    job.method = method;
    job.timeStamp = "t";
    job.text = "text";
    job.recipient = std::move(recipient);
    return job;
}

constexpr AlarmMethodKind kEmail = AlarmMethodKind::kEmail;
constexpr AlarmMethodKind kSms = AlarmMethodKind::kSms;
constexpr AlarmMethodKind kSmsByHttp = AlarmMethodKind::kSmsByHttp;
constexpr AlarmMethodKind kSnpp = AlarmMethodKind::kSnpp;

// A rule's alarm for its contacts.
Alarm ContactAlarm(int ruleId, AlarmMethodSet methods, std::string timeStamp = "t",
                   std::string ruleName = {}) {
    Alarm alarm;
    alarm.ruleId = ruleId;
    alarm.ruleName = std::move(ruleName);
    alarm.methods = methods;
    alarm.timeStamp = std::move(timeStamp);
    alarm.text = "text";
    return alarm;
}

// The contact methods: SMS, SMS by HTTP and SNPP go once per contact, while e-mail is gathered
// into one job.
const AlarmMethodSet kContactMethods = {kEmail, kSms, kSmsByHttp, kSnpp};

// What a factory was called with, recorded on the dispatching threads.
struct Built {
    std::string method;
    std::string recipient;
    std::string text;
    std::string timeStamp;
};

// One AlarmQueued call as the list observer received it.
struct Row {
    std::int32_t id;
    std::string method;
    std::string recipients;
    std::string text;
    std::string timeStamp;
    std::string ruleName;
};

// One AlarmFinished call.
struct Finish {
    std::int32_t id;
    std::string status;
};

class AlarmDispatcherTest : public ::testing::Test {
  protected:
    // Every method is enabled and given a recording factory. A scripts_ key such as "SNPP/p1"
    // picks the script; a missing key gives the default Script, which succeeds.
    AlarmDispatcherTest()
        : pool_(std::make_unique<WorkItemPool>(loop_)),
          dispatcher_(loop_, *pool_, factories_, [this] { return Configuration(); }) {
        for (const AlarmMethodKind method : kAlarmMethodKinds) {
            configuration_->Method(method).enable = true;
            factories_.Register(method, [this, method](const AlarmJob& job,
                                                       const AlarmMethodSettings&,
                                                       const ConfigurationSnapshot&) {
                {
                    std::lock_guard lock(builtMutex_);
                    built_.push_back({std::string(AlarmMethodType(job.method)), job.recipient,
                                      job.text, job.timeStamp});
                }
                const auto planned =
                    scripts_.find(std::string(AlarmMethodType(job.method)) + "/" + job.recipient);
                return std::make_unique<ScriptedDelivery>(
                    method, planned == scripts_.end() ? Script{} : planned->second);
            });
        }
        // Forward, trap and webhook jobs take their target from these method settings, and their
        // rows show it as the recipient.
        configuration_->Method(AlarmMethodKind::kSysLog).ip = "192.0.2.50";
        configuration_->Method(AlarmMethodKind::kSnmp).ip = "192.0.2.60";
        configuration_->Method(AlarmMethodKind::kWebhook).ip =
            "https://bot:pw@hooks.example.test:8443/services/T0/SECRET?x=1";
        // The observer is set before the handlers are installed.
        dispatcher_.SetObserver(&list_);
        dispatcher_.InstallHandlers();
        // Counts completions around the dispatcher's own handler.
        pool_->SetOnWorkItemDone([this](WorkItemPool& pool, WorkItem& item) {
            dispatcher_.OnWorkItemDone(pool, item);
            ++done_;
        });
    }

    // Resetting the pool in the body runs before any member is destroyed, so the pool goes while
    // the dispatcher, factories and observer it calls still exist.
    ~AlarmDispatcherTest() override { pool_.reset(); }

    // The throw makes both FanOutContacts and the factory path fail, producing "ERR90002 : cache
    // gone" and "Creating thread error. : cache gone".
    std::shared_ptr<const ConfigurationSnapshot> Configuration() const {
        if (configurationGone_) {
            throw std::runtime_error("cache gone");
        }
        return configuration_;
    }

    // The alarm list of the manager, as the dispatcher feeds it.
    class ListObserver : public EngineObserver {
      public:
        explicit ListObserver(AlarmDispatcherTest& test) : test_(test) {}

        void AlarmQueued(std::int32_t id, const std::string& timeStamp, const std::string& text,
                         const std::string& method, const std::string& recipients,
                         const std::string& ruleName) override {
            // Throws before recording, so a failing list adds no row.
            if (failing) {
                throw std::runtime_error("list full");
            }
            EXPECT_TRUE(test_.loop_.IsOwnerThread());
            test_.rows_.push_back({id, method, recipients, text, timeStamp, ruleName});
            test_.events_.push_back("row " + std::to_string(id));
        }
        void AlarmFinished(std::int32_t id, const std::string& status) override {
            if (failing) {
                // Counts the throwing finish as a completion, so one dispatched job reaches done_
                // == 2 in the failing-hooks test.
                ++test_.done_;
                throw std::runtime_error("no such row");
            }
            EXPECT_TRUE(test_.loop_.IsOwnerThread());
            test_.finished_.push_back({id, status});
            test_.events_.push_back("status " + std::to_string(id));
        }
        void ErrorCaught(const std::string& text) override {
            EXPECT_TRUE(test_.loop_.IsOwnerThread());
            test_.shown_.push_back(text);
        }

        // Every list operation raises.
        bool failing = false;

      private:
        AlarmDispatcherTest& test_;
    };

    // Runs the owner loop until `items` completions and `rows` alarm rows have been handled.
    void RunUntil(std::size_t items, std::size_t rows) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        const TimerId check =
            loop_.StartTimer(std::chrono::milliseconds(1), TimerMode::kRepeating, [&] {
                if ((done_ >= items && rows_.size() >= rows) ||
                    std::chrono::steady_clock::now() > deadline) {
                    loop_.Stop();
                }
            });
        loop_.Run();
        loop_.StopTimer(check);
        ASSERT_EQ(done_, items);
        ASSERT_EQ(rows_.size(), rows);
    }

    // Concatenates every file in the log folder; an empty result means nothing was logged.
    std::string Log() const {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(installation_.LogFolder())) {
            text += testing::ReadWholeFile(entry.path().string());
        }
        return text;
    }

    // An empty address, number or pager means that contact has no such target.
    void Link(int rule, std::string name, std::string email, std::string sms, std::string pager) {
        configuration_->contacts.push_back(
            {rule, std::move(name), std::move(email), std::move(sms), std::move(pager)});
    }

    TempInstallation installation_;
    EventLoop loop_;
    std::unique_ptr<WorkItemPool> pool_;
    DeliveryFactories factories_;
    std::shared_ptr<ConfigurationSnapshot> configuration_ =
        std::make_shared<ConfigurationSnapshot>();
    std::map<std::string, Script> scripts_;
    bool configurationGone_ = false;
    RowConnectionCaches rowConnections_;
    ListObserver list_{*this};
    AlarmDispatcher dispatcher_;

    // Filled on the dispatching threads.
    std::mutex builtMutex_;
    std::vector<Built> built_;
    // Owner thread only.
    std::vector<Row> rows_;
    std::vector<Finish> finished_;
    std::vector<std::string> events_;
    std::vector<std::string> shown_;
    std::size_t done_ = 0;
};

// Rule 4's contact is excluded. "second" has only an SMS number, and "third" has only an address.
// The e-mail job joins every address in cache order, duplicate included, after all per-contact
// jobs. That is 3 + 2 + 1 = 6 jobs.
TEST_F(AlarmDispatcherTest, ContactsFanOutPerContactInCacheOrderAndTheMailComesLast) {
    Link(3, "first", "a@example.org", "111", "p1");
    Link(4, "other rule", "z@example.org", "999", "p9");
    Link(3, "second", "", "222", "");
    Link(3, "third", "b@example.org", "", "");
    Link(3, "first again", "a@example.org", "", "");
    dispatcher_.FanOutContacts(
        ContactAlarm(3, kContactMethods, "2024-03-01 12:00:05", "disk full"));
    ASSERT_NO_FATAL_FAILURE(RunUntil(6, 6));

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SMS", "111"},         {"SMS by HTTP", "111"},
        {"SNPP", "p1"},         {"SMS", "222"},
        {"SMS by HTTP", "222"}, {"Email", "a@example.org;b@example.org;a@example.org"},
    };
    ASSERT_EQ(built_.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(built_[i].method, expected[i].first) << i;
        EXPECT_EQ(built_[i].recipient, expected[i].second) << i;
        EXPECT_EQ(built_[i].text, "text");
        EXPECT_EQ(built_[i].timeStamp, "2024-03-01 12:00:05");
        // Queued in the same order: IDs 1, 2, 3, ...
        EXPECT_EQ(rows_[i].id, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(rows_[i].method, expected[i].first);
        EXPECT_EQ(rows_[i].recipients, expected[i].second);
        // Each row names the rule that raised it.
        EXPECT_EQ(rows_[i].ruleName, "disk full");
    }
    // Every item succeeds, so nothing is logged.
    EXPECT_EQ(Log(), "");
}

// A new incident's page by mail, HTTP-SMS and webhook carries the link signed for its recipient;
// the other methods, other alarms and the alarm list go without.
TEST_F(AlarmDispatcherTest, ANewIncidentsPageLinksByMailHttpSmsAndWebhookOnly) {
    // The link maker makes each expectation readable, e.g. incident 9 and recipient "111" give
    // "L9/111".
    dispatcher_.SetIncidentLinks([](std::int64_t incident, const std::string& recipient) {
        return "L" + std::to_string(incident) + "/" + recipient;
    });
    Link(3, "first", "a@example.org", "111", "p1");
    Link(3, "second", "b@example.org", "", "");
    Alarm page = ContactAlarm(3, kContactMethods);
    page.openedIncident = 9;
    dispatcher_.FanOutContacts(page);
    AlarmJob hook = Job(AlarmMethodKind::kWebhook, "");
    hook.openedIncident = 9;
    dispatcher_.DispatchAlarm(hook);
    // This fan-out opens no incident, so its HTTP-SMS text has no link.
    dispatcher_.FanOutContacts(ContactAlarm(3, {kSmsByHttp}));
    ASSERT_NO_FATAL_FAILURE(RunUntil(6, 6));

    // The e-mail link is signed for the whole joined recipient list, and the webhook link for
    // "Webhook" although the job's recipient is empty.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SMS", "text"},
        {"SMS by HTTP", "text L9/111"},
        {"SNPP", "text"},
        {"Email", "text L9/a@example.org;b@example.org"},
        {"Webhook", "text L9/Webhook"},
        {"SMS by HTTP", "text"},
    };
    ASSERT_EQ(built_.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(built_[i].method, expected[i].first) << i;
        EXPECT_EQ(built_[i].text, expected[i].second) << i;
        // Rows keep the plain text.
        EXPECT_EQ(rows_[i].text, "text") << i;
    }
}

// SMS and SysLog are disabled, the alarm does not want SNPP, and rule 0 has no contacts. Only SMS
// by HTTP to 111 remains, with no log line or shown error for the rest.
TEST_F(AlarmDispatcherTest, DisabledAndUnwantedMethodsAreSkippedSilently) {
    Link(3, "first", "", "111", "p1");
    configuration_->Method(AlarmMethodKind::kSms).enable = false;
    configuration_->Method(AlarmMethodKind::kSysLog).enable = false;
    // E-mail is wanted, but no contact has an address.
    dispatcher_.FanOutContacts(ContactAlarm(3, {kEmail, kSms, kSmsByHttp}));
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kSysLog, "192.0.2.50"));
    dispatcher_.FanOutContacts(ContactAlarm(0, kContactMethods));
    ASSERT_NO_FATAL_FAILURE(RunUntil(1, 1));
    ASSERT_EQ(built_.size(), 1u);
    EXPECT_EQ(built_[0].method, "SMS by HTTP");
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(shown_.empty());
}

// A webhook row shows only the URL's host and port: its path and user often hold its secret.
TEST_F(AlarmDispatcherTest, ForwardTrapAndWebhookRowsShowTheTargetHost) {
    // Rows show the SysLog and SNMP IPs and the webhook's host:port.
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kSysLog, "192.0.2.50"));
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kSnmp, ""));
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kWebhook, ""));
    ASSERT_NO_FATAL_FAILURE(RunUntil(3, 3));
    EXPECT_EQ(rows_[0].recipients, "192.0.2.50");
    EXPECT_EQ(rows_[1].recipients, "192.0.2.60");
    EXPECT_EQ(rows_[2].recipients, "hooks.example.test:8443");
    // The SNMP job itself keeps its empty recipient; only the row shows the configured IP.
    EXPECT_EQ(built_[1].recipient, "");
}

TEST_F(AlarmDispatcherTest, FailedItemsAreLoggedWithTheLineOfTheirClass) {
    // With one worker and a queue of one, a blocked SNPP item plus the queued HTTP-SMS job fill
    // the pool.
    pool_->SetMaxPooled(1);
    pool_->SetMaxQueueLength(1);
    Gate gate;
    std::latch started(1);
    scripts_["SNPP/p1"] = Script{false,
                                 "[pager.invalid:444 SNPP Alarm Connection Error:ERR10003 "
                                 "Invalid Host/IP]",
                                 0, [&] {
                                     started.count_down();
                                     gate.Wait();
                                 }};
    scripts_["SMS by HTTP/111"] = Script{false, "[HTTP Status: 404 Not Found]", 404, {}};
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kSnpp, "p1"));
    // Waiting until SNPP runs makes it occupy the worker before anything else is queued, so the
    // refusals are deterministic.
    started.wait();
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kSmsByHttp, "111"));
    // The queue is full now: these three are refused without running; the last one is no
    // delivery and is not logged.
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kEmail, "a@example.org"));
    pool_->QueueWorkItem(std::make_unique<SyslogRowJob>("Insert", "localhost", "3306", "trevalon",
                                                        "nobody", "", "insert", "t", "s", "f", "v",
                                                        "m", "none", rowConnections_));
    pool_->QueueWorkItem(std::make_unique<testing::TestItem>());
    gate.Open();
    // That gives five completions (SNPP, HTTP-SMS, e-mail, the row job and the test item) but
    // three rows, because only the three alarm jobs are listed.
    ASSERT_NO_FATAL_FAILURE(RunUntil(5, 3));
    // Not logged either: it succeeds.
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kSms, "111"));
    ASSERT_NO_FATAL_FAILURE(RunUntil(6, 4));

    const std::string log = Log();
    EXPECT_NE(
        log.find(" [ERROR] Alarming Message - SMTP : error  Execution queue is too long.\r\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(" [ERROR] MySQL Backup Error : error  Execution queue is too long.\r\n"),
              std::string::npos);
    EXPECT_NE(log.find(" [ERROR] Alarming Message - SNPP : error [pager.invalid:444 SNPP Alarm "
                       "Connection Error:ERR10003 Invalid Host/IP] \r\n"),
              std::string::npos);
    EXPECT_NE(log.find(" [ERROR] Alarming Message - HTTP-SMS : Response code=404 [HTTP Status: "
                       "404 Not Found] \r\n"),
              std::string::npos);
    // The successful SMS writes no failure line.
    EXPECT_EQ(log.find("Alarming Message - SMS :"), std::string::npos);

    // Every row is added before its status; a refused item shows "Error".
    ASSERT_EQ(finished_.size(), 4u);
    for (const Finish& finish : finished_) {
        const auto row = std::find_if(rows_.begin(), rows_.end(),
                                      [&](const Row& r) { return r.id == finish.id; });
        ASSERT_NE(row, rows_.end());
        const std::string expected = row->method == "SMS" ? "Sent" : "Error";
        EXPECT_EQ(finish.status, expected) << row->method;
    }
}

// Four threads dispatch 50 SNPP jobs each from off the owner thread; the jthreads join at the
// block's end, before the loop runs.
TEST_F(AlarmDispatcherTest, HooksRunOnTheOwnerThreadAndEveryRowComesBeforeItsStatus) {
    constexpr int kThreads = 4;
    constexpr int kJobsEach = 50;
    {
        std::vector<std::jthread> receivers;
        for (int thread = 0; thread < kThreads; ++thread) {
            receivers.emplace_back([this, thread] {
                for (int job = 0; job < kJobsEach; ++job) {
                    dispatcher_.DispatchAlarm(
                        Job(AlarmMethodKind::kSnpp,
                            std::to_string(thread) + "/" + std::to_string(job)));
                }
            });
        }
    }
    ASSERT_NO_FATAL_FAILURE(RunUntil(kThreads * kJobsEach, kThreads * kJobsEach));
    std::map<std::int32_t, int> seen;
    for (const std::string& event : events_) {
        const bool row = event.starts_with("row ");
        // The id follows the "row " or "status " prefix, of 4 or 7 characters.
        const std::int32_t id = std::stoi(event.substr(row ? 4 : 7));
        // The state is 0 before the row, 1 between row and status, and 2 after both; any other
        // sequence fails here.
        EXPECT_EQ(seen[id], row ? 0 : 1) << event;
        seen[id] = row ? 1 : 2;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kJobsEach));
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [](const auto& id) { return id.second == 2; }),
        kThreads * kJobsEach);
}

TEST_F(AlarmDispatcherTest, AStatusThatArrivesBeforeItsRowIsHeldBackUntilTheRowExists) {
    // The feed is used directly so that a status can be given before its row exists.
    auto feed = std::make_shared<AlarmListFeed>(loop_, &list_);
    ScriptedDelivery item(AlarmMethodKind::kSnpp, {});
    feed->ExpectRow(item);
    feed->Finished(item, "Sent");
    EXPECT_TRUE(finished_.empty());
    feed->AddRow(item.ID(), "t", "text", "SNPP", "p1", "");
    // Running the loop up to a posted stop lets the feed's owner-thread calls reach the observer.
    loop_.Post([this] { loop_.Stop(); });
    loop_.Run();
    ASSERT_EQ(rows_.size(), 1u);
    ASSERT_EQ(finished_.size(), 1u);
    EXPECT_EQ(finished_[0].status, "Sent");
}

TEST_F(AlarmDispatcherTest, ErrorsAreLoggedWithTheirCodesAndTheOtherJobsStillGo) {
    Link(3, "first", "a@example.org", "111", "");
    // The factory's message is padded with spaces and a tab; the log and shown text carry it
    // trimmed as "no mail today".
    factories_.Register(AlarmMethodKind::kEmail,
                        [](const AlarmJob&, const AlarmMethodSettings&,
                           const ConfigurationSnapshot&) -> std::unique_ptr<DeliveryWorkItem> {
                            throw std::runtime_error("  no mail today \t");
                        });
    // An empty factory counts as no registered delivery for SNPP.
    factories_.Register(AlarmMethodKind::kSnpp, {});
    dispatcher_.FanOutContacts(ContactAlarm(3, {kEmail, kSms}));
    dispatcher_.DispatchAlarm(Job(kSnpp, "p1"));
    // Set before the SMS 222 job is dispatched, so its release throws.
    scripts_["SMS/222"].releaseRaises = true;
    dispatcher_.DispatchAlarm(Job(kSms, "222"));
    // The two completions are the fan-out's SMS to 111 and SMS 222; the failed e-mail and SNPP
    // jobs build nothing.
    ASSERT_NO_FATAL_FAILURE(RunUntil(2, 2));

    // From here the configuration throws, so neither the fan-out nor the SMS job is built.
    configurationGone_ = true;
    dispatcher_.FanOutContacts(ContactAlarm(3, kContactMethods));
    dispatcher_.DispatchAlarm(Job(kSms, "111"));
    dispatcher_.OnPoolError(*pool_, -1, "Unknown message on the thread queue.");
    loop_.Post([this] { loop_.Stop(); });
    loop_.Run();

    const std::string log = Log();
    const std::vector<std::string> lines = {
        "ERR00402 : Creating thread error. : no mail today",
        "ERR00402 : Creating thread error. : No delivery is registered for method SNPP",
        "ERR00405 : Freeing thread error.",
        "ERR90002 : cache gone",
        "ERR00402 : Creating thread error. : cache gone",
        "ERR00401 : Alarming thread error. : Unknown message on the thread queue.",
    };
    for (const std::string& line : lines) {
        EXPECT_NE(log.find(" [ERROR] " + line + "\r\n"), std::string::npos) << line << "\n" << log;
    }
    // The freeing error and the pool error are logged but not shown.
    EXPECT_EQ(shown_, (std::vector<std::string>{lines[0], lines[1], lines[3], lines[4]}));
    // The two built jobs are both SMS; the throwing e-mail factory records nothing.
    EXPECT_EQ(built_.size(), 2u);
}

TEST_F(AlarmDispatcherTest, FailingListHooksAreLoggedAndTheDispatcherGoesOn) {
    // The row hook's throw is shown as ERR90003, while the finish hook's throw is only logged as
    // ERR00403.
    list_.failing = true;
    dispatcher_.DispatchAlarm(Job(AlarmMethodKind::kSnpp, "p1"));
    ASSERT_NO_FATAL_FAILURE(RunUntil(2, 0));
    const std::string log = Log();
    EXPECT_NE(log.find(" [ERROR] ERR90003 : list full\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" [ERROR] ERR00403 : Receiving thread error.\r\n"), std::string::npos);
    EXPECT_EQ(shown_, std::vector<std::string>{"ERR90003 : list full"});
}

// RegisterEngineDeliveries must give every method a factory.
TEST(EngineDeliveries, EveryMethodHasItsDeliveryAndSnmpJobsUseTheEnginesAgent) {
    const PublishedSettings engineSettings;
    SnmpTrapAgent agent;
    DeliveryFactories factories;
    RegisterEngineDeliveries(factories, engineSettings, agent);
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        EXPECT_NE(factories.Find(method), nullptr) << AlarmMethodType(method);
    }
    ConfigurationSnapshot configuration;
    AlarmMethodSettings& settings = configuration.Method(AlarmMethodKind::kSnmp);
    settings.ip = "192.0.2.60";
    settings.port = 1161;
    AlarmJob job;
    job.method = AlarmMethodKind::kSnmp;
    job.trap.version = 2;
    std::unique_ptr<DeliveryWorkItem> item =
        (*factories.Find(AlarmMethodKind::kSnmp))(job, settings, configuration);
    ASSERT_NE(dynamic_cast<SnmpDeliveryJob*>(item.get()), nullptr);
    EXPECT_EQ(item->Kind(), DeliveryKind::kAlarm);
    // Before running, the SNMP job's failure line has the SNMP title and an empty detail.
    EXPECT_EQ(item->FailureLine(), "Alarming Message - SNMP : error  ");
}

}  // namespace
}  // namespace trevalon
