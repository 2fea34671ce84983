/*
 * Runs HTTP SMS and syslog forward delivery jobs on a WorkItemPool driven by an EventLoop, and
 * checks what each job reports when it comes back. The first test queues eight jobs of each kind
 * directly, against an HTTP peer that refuses some recipients and a loopback UDP socket standing
 * in for the syslog receiver. Its done callback collects one outcome string per job and stops the
 * loop after the last one. The second test goes through an AlarmDispatcher with registered
 * factories, dispatching two HTTP alarms and one syslog alarm, and reads the day's log for the
 * failures only. In both tests a one-minute watchdog timer stops the loop if the count is never
 * reached.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alarms/alarm_dispatcher.h"
#include "engine/http_sms/http_sms_delivery.h"
#include "engine/http_sms/http_sms_delivery_job.h"
#include "engine/pool/work_item_pool.h"
#include "engine/syslog_forward/syslog_forward_delivery.h"
#include "engine/syslog_forward/syslog_forward_delivery_job.h"
#include "foundation/event_loop.h"
#include "tests/engine/http_sms/http_test_peer.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::HttpReply;
using testing::HttpRequestRecord;
using testing::HttpResponse;
using testing::HttpTestPeer;
using testing::ReadWholeFile;

// Even-numbered HTTP jobs get the recipient "refuseN", which the gateway answers with 403, and odd
// ones a plain number answered with 200; job 4 expects "/?to=refuse4 403 Error" and job 5 expects
// "/?to=5 200 Sent".
constexpr int kJobsPerMethod = 8;

// Both deliveries run side by side on pool workers, each job on its own client, and come back
// to the owner thread with their outcome.
TEST(DeliveriesOnPoolTest, ConcurrentJobsKeepTheirOwnOutcome) {
    HttpTestPeer gateway([](const HttpRequestRecord& request, std::size_t) -> HttpReply {
        // The choice is made on the request line, so the recipient must have replaced $MSISDN in
        // the URL for a refusal to happen.
        const bool refused = request.RequestLine().find("to=refuse") != std::string::npos;
        return {refused ? HttpResponse(403, "Forbidden") : HttpResponse(200, "OK"), false};
    });
    std::uint16_t syslogPort = 0;
    // syslogPort is passed by reference and used below as the forward target's port.
    const int syslogServer = testing::BindLoopbackSocket(SOCK_DGRAM, syslogPort);

    EventLoop loop;
    WorkItemPool pool(loop);
    std::vector<std::string> outcomes;
    int done = 0;
    pool.SetOnWorkItemDone([&](WorkItemPool&, WorkItem& item) {
        EXPECT_EQ(item.Status(), WorkItemStatus::Completed);
        if (const auto* url = dynamic_cast<const HttpSmsDeliveryJob*>(&item)) {
            outcomes.push_back(url->Request().url + " " + std::to_string(url->ResponseCode()) +
                               " " + url->ResultText());
        } else if (const auto* forward = dynamic_cast<const SyslogForwardDeliveryJob*>(&item)) {
            outcomes.push_back(forward->Text() + " " + forward->ResultDetail());
        }
        // There are sixteen completions in all, eight per method, and the loop stops after the
        // last one.
        if (++done == 2 * kJobsPerMethod) {
            loop.Stop();
        }
    });

    AlarmMethodSettings http;
    http.ip = gateway.BaseUrl() + "/?to=$MSISDN";
    http.urlMethod = "Get";
    AlarmMethodSettings forward;
    forward.ip = "127.0.0.1";
    forward.port = syslogPort;
    std::set<std::string> expected;
    for (int job = 0; job < kJobsPerMethod; ++job) {
        const std::string number =
            job % 2 == 0 ? "refuse" + std::to_string(job) : std::to_string(job);
        // The empty braces and the recipient fill the $MSISDN placeholder of the configured URL.
        pool.QueueWorkItem(MakeHttpSmsDeliveryJob(http, {}, number, "text"));
        expected.insert(gateway.BaseUrl() + "/?to=" + number + " " +
                        (job % 2 == 0 ? "403 Error" : "200 Sent"));
        const std::string text = "job " + std::to_string(job);
        pool.QueueWorkItem(
            MakeSyslogForwardDeliveryJob(forward, "Kernel", "Alert", text, "192.0.2.7"));
        expected.insert(text + " [SysLog Alarm Sent Succeed]");
    }
    // Without this one-shot stop, a job that never completes would hang Run instead of failing the
    // expectations.
    const TimerId watchdog =
        loop.StartTimer(std::chrono::minutes(1), TimerMode::kOneShot, [&] { loop.Stop(); });
    loop.Run();
    loop.StopTimer(watchdog);

    EXPECT_EQ(std::set<std::string>(outcomes.begin(), outcomes.end()), expected);
    // The set comparison ignores completion order but folds duplicates, so this size check catches
    // an outcome reported twice.
    EXPECT_EQ(outcomes.size(), expected.size());
    int datagrams = 0;
    pollfd watched{syslogServer, POLLIN, 0};
    char buffer[2048];
    // Each datagram waits up to five seconds; a timeout or a failed recv ends the loop early, and
    // the count then falls short.
    while (datagrams < kJobsPerMethod && poll(&watched, 1, 5000) == 1 &&
           recv(syslogServer, buffer, sizeof buffer, 0) > 0) {
        ++datagrams;
    }
    EXPECT_EQ(datagrams, kJobsPerMethod);
    close(syslogServer);
}

// Through the dispatcher with the engine's factories: the failed deliveries are logged with the
// lines of their method, the successful ones not at all.
TEST(DeliveriesOnPoolTest, DispatcherLogsTheFailuresOfBothMethods) {
    testing::TempInstallation installation;
    // The pinned date names the log file read below, system_2025-06-07.log.
    testing::FixedClock clock(LocalTime{2025, 6, 7, 8, 9, 10, 6});
    HttpTestPeer gateway([](const HttpRequestRecord& request, std::size_t) -> HttpReply {
        // Recipient "1" gets 200 and recipient "2" gets 404, so only the second HTTP alarm fails.
        const bool known = request.RequestLine().find("to=1") != std::string::npos;
        return {known ? HttpResponse(200, "OK") : HttpResponse(404, "Not Found"), false};
    });

    auto configuration = std::make_shared<ConfigurationSnapshot>();
    AlarmMethodSettings& http = configuration->Method(AlarmMethodKind::kSmsByHttp);
    http.enable = true;
    http.ip = gateway.BaseUrl() + "/?to=$MSISDN";
    http.urlMethod = "Get";
    AlarmMethodSettings& forward = configuration->Method(AlarmMethodKind::kSysLog);
    forward.enable = true;
    forward.ip = "127.0.0.1";
    // Port 0 makes the syslog delivery fail with "ERR10002 Port required", which the log must
    // show.
    forward.port = 0;

    const PublishedSettings settings(installation.Settings());
    DeliveryFactories factories;
    RegisterHttpSmsDelivery(factories);
    RegisterSysLogDelivery(factories, settings);
    EventLoop loop;
    WorkItemPool pool(loop);
    // The dispatcher gets its configuration through this lambda, which hands back the same shared
    // snapshot every time.
    AlarmDispatcher dispatcher(loop, pool, factories, [configuration] { return configuration; });
    dispatcher.InstallHandlers();
    int done = 0;
    pool.SetOnWorkItemDone([&](WorkItemPool& from, WorkItem& item) {
        // The dispatcher handles each completion first, writing any failure line, before the count
        // can stop the loop.
        dispatcher.OnWorkItemDone(from, item);
        // Three alarms are dispatched below: two HTTP and one syslog.
        if (++done == 3) {
            loop.Stop();
        }
    });

    AlarmJob job;
    job.method = AlarmMethodKind::kSmsByHttp;
    job.text = "10.1.2.3 Kernel Alert x";
    job.recipient = "1";
    dispatcher.DispatchAlarm(job);
    job.recipient = "2";
    dispatcher.DispatchAlarm(job);
    // The job is reused, so the syslog alarm keeps the same text and adds a facility and severity.
    job.method = AlarmMethodKind::kSysLog;
    job.facilityName = "Kernel";
    job.severityName = "Alert";
    dispatcher.DispatchAlarm(job);
    const TimerId watchdog =
        loop.StartTimer(std::chrono::minutes(1), TimerMode::kOneShot, [&] { loop.Stop(); });
    loop.Run();
    loop.StopTimer(watchdog);

    EXPECT_EQ(done, 3);
    const std::string log = ReadWholeFile(installation.LogFolder() + "system_2025-06-07.log");
    const std::string url = gateway.BaseUrl() + "/?to=2";
    EXPECT_NE(log.find(" Alarming Message - HTTP-SMS : Response code=404 [" + url +
                       ":0 HTTP Alarm Connection Error:HTTP/1.1 404 Not Found] \r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Alarming Message - SysLog : error [SysLog Alarm Sent "
                       "Error:ERR10002 Port required] \r\n"),
              std::string::npos)
        << log;
    // No line names the recipient that succeeded, so successful deliveries leave nothing in the
    // log.
    EXPECT_EQ(log.find("to=1"), std::string::npos) << log;
}

}  // namespace
}  // namespace trevalon
