/*
 * Drives incident links end to end on a ForwardingEngine fixture. StartWithWebhook enables the
 * status endpoint with a public URL, adds a webhook alarm method, and adds a rule whose matches
 * open incidents. A syslog line then opens an incident; NextAlarm reads the forward, and
 * NextLinkToken pulls the incident's token out of the webhook body. The page is fetched with GET
 * and hostile raw requests are sent, while acknowledge and resolve go through PostOnTheSide, which
 * runs the owner loop as a thread posts, because the endpoint hands those actions to that loop.
 */
#include "engine/incident_links.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/database/database_client.h"
#include "tests/engine/forwarding_engine.h"
#include "tests/engine/webhook/webhook_test_peer.h"
#include "tests/support/status_client.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// Base of every link, which is built as this URL plus incident/<id>/ack?t=<token>.
constexpr const char* kPublicUrl = "https://trevalon.example.test/ops/";

class IncidentLink : public testing::ForwardingEngine {
  protected:
    IncidentLink() : ForwardingEngine("incident_link") {}

    // The endpoint on a free loopback port behind a bearer token the links do not need, an
    // interface rule that opens incidents paging by webhook too.
    void StartWithWebhook(const testing::WebhookTestPeer& peer) {
        // Start creates engine_, so the settings are read and changed only after it.
        Start();
        EngineSettings settings = *engine_->Settings();
        settings.System.StatusHTTPEnable = true;
        settings.System.StatusHTTPPort = "0";
        settings.System.StatusHTTPToken = "metrics-only-token";
        settings.System.StatusHTTPPublicURL = kPublicUrl;
        engine_->PublishSettings(settings);
        DatabaseConnection& connection = EngineTestAccess::Database(*engine_).Connection();
        // The {{text}} body template makes the webhook post the alarm text as JSON to the peer's
        // /hook.
        connection.Execute(
            "insert into alarm_method (type,enable,ip,port,webhook_body) values "
            "(\"Webhook\",1,\"" +
            peer.BaseUrl() + "/hook\",0," + SqlQuoted(R"({"text":"{{text}}"})") + ")");
        // Webhook alarms on, any source address, messages containing "state to down", and each
        // match opens an incident.
        Rule("alarm_webhook,ip,message_pattern,opens_incidents",
             "\"y\",\"*\",\"state to down\",\"y\"");
        // Initialise runs after the method and rule rows exist.
        Initialise();
    }

    std::uint16_t Port() { return engine_->Status().EndpointPort(); }

    // The token of the link in the next webhook's text, which must be the page of `incident`.
    std::string NextLinkToken(testing::WebhookTestPeer& peer, std::int64_t incident) {
        const std::optional<testing::ReceivedWebhook> request = peer.NextRequest();
        EXPECT_TRUE(request);
        const std::string body = request ? request->body : "";
        const std::string link =
            std::string(kPublicUrl) + "incident/" + std::to_string(incident) + "/ack?t=";
        const std::string page = "(incident " + std::to_string(incident) + ") ";
        // The link must directly follow the incident tag, as in "(incident 1) " followed by
        // kPublicUrl and "incident/1/ack?t=". The token runs up to the closing quote of the JSON
        // string.
        const std::size_t at = body.find(page + link);
        EXPECT_NE(at, std::string::npos) << body;
        const std::size_t token = at + page.size() + link.size();
        // Returns empty when the link is missing, so the test fails on the expectation above
        // instead of on substr.
        return at == std::string::npos ? "" : body.substr(token, body.find('"', token) - token);
    }

    // A POST while the owner loop runs, which the endpoint hands the action to.
    testing::StatusAnswer PostOnTheSide(const std::string& path, const std::string& form) {
        testing::StatusAnswer answer;
        // The thread stops the loop through Post once its answer is in, so Run returns only after
        // the exchange. Meanwhile Run on this thread services the action the endpoint hands over.
        std::thread poster([&] {
            answer = testing::StatusPost(Port(), path, form);
            loop_.Post([this] { loop_.Stop(); });
        });
        loop_.Run();
        // Joined before returning because the thread writes answer.
        poster.join();
        return answer;
    }

    IncidentState StateOf(std::int64_t id) {
        for (const Incident& incident : engine_->OngoingIncidents()) {
            if (incident.id == id) {
                return incident.state;
            }
        }
        // Resolved incidents leave OngoingIncidents, so an id not found there reads as resolved.
        return IncidentState::kResolved;
    }
};

// A page by webhook carries the link; opening it shows the incident and changes nothing, hostile
// requests change nothing either, and its form acknowledges in the recipient's name, told to those
// paged, then resolves, after which the link no longer acts.
TEST_F(IncidentLink, WebhookPageLinksToAPageThatAcknowledgesAndResolves) {
    testing::WebhookTestPeer peer(false);
    ASSERT_FALSE(peer.BaseUrl().empty());
    StartWithWebhook(peer);
    ASSERT_NE(Port(), 0);
    // The angle brackets, ampersand and quotes check that the page escapes HTML.
    Send("sw1", "Interface <Gi0/1> & \"uplink\", changed state to down");
    EXPECT_EQ(NextAlarm(),
              "<134>Dec 13 07:15:02  sw1 Local Use Zero Informational  Interface <Gi0/1> & "
              "\"uplink\", changed state to down (incident 1)")
        << "the forward carries no link";
    const std::string token = NextLinkToken(peer, 1);
    Send("sw2", "Interface Gi0/2, changed state to down");
    EXPECT_EQ(NextAlarm().find("(incident 2)") != std::string::npos, true);
    const std::string otherToken = NextLinkToken(peer, 2);

    // The link key sits in the configuration folder, holds 32 bytes and has owner-only 0600
    // permissions.
    struct stat key {};
    ASSERT_EQ(stat((installation_.ConfFolder() + kIncidentLinkKeyFile).c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(key.st_size, 32);

    const std::string path = "/incident/1/ack";
    const testing::StatusAnswer page = testing::StatusGet(Port(), path + "?t=" + token);
    EXPECT_EQ(page.status, 200) << page.body;
    for (const std::string& shown : std::vector<std::string>{
             "<h1>Incident 1</h1>", "<tr><th>Source</th><td>sw1</td></tr>",
             "<tr><th>State</th><td>Open</td></tr>",
             "<td> Interface &lt;Gi0/1&gt; &amp; &quot;uplink&quot;, changed state to down</td>",
             "name=\"t\" value=\"" + token + "\"", "value=\"acknowledge\"", "value=\"resolve\""}) {
        EXPECT_NE(page.body.find(shown), std::string::npos) << shown << "\n" << page.body;
    }
    // Viewing the page alone leaves the incident open.
    EXPECT_EQ(StateOf(1), IncidentState::kOpen);

    struct Hostile {
        const char* what;
        std::string request;
        const char* statusLine;
    };
    // The last character becomes B if it was A and A otherwise, so the forged token always differs
    // from the real one.
    std::string forged = token;
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    const std::string close = "Connection: close\r\n";
    const auto post = [&](const std::string& target, const std::string& form) {
        return "POST " + target + " HTTP/1.1\r\nHost: x\r\n" + close +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(form.size()) + "\r\n\r\n" + form;
    };
    // Bad, missing or other-incident tokens get 403, and traversal 404. A form past the size limit
    // gets 413, a chunked body with no Content-Length 411, and PUT 405.
    const std::vector<Hostile> requests = {
        {"forged token", "GET " + path + "?t=" + forged + " HTTP/1.1\r\n" + close + "\r\n",
         "HTTP/1.1 403"},
        {"no token", "GET " + path + " HTTP/1.1\r\n" + close + "\r\n", "HTTP/1.1 403"},
        {"another incident's token",
         "GET " + path + "?t=" + otherToken + " HTTP/1.1\r\n" + close + "\r\n", "HTTP/1.1 403"},
        {"forged token posted", post(path, "action=acknowledge&t=" + forged), "HTTP/1.1 403"},
        {"another incident's token posted", post(path, "action=resolve&t=" + otherToken),
         "HTTP/1.1 403"},
        {"traversal",
         "GET /incident/1/ack/../../metrics?t=" + token + " HTTP/1.1\r\n" + close + "\r\n",
         "HTTP/1.1 404"},
        {"escaped traversal", "GET /incident/%2e%2e/metrics HTTP/1.1\r\n" + close + "\r\n",
         "HTTP/1.1 404"},
        {"oversized form",
         post(path, "action=acknowledge&t=" + token + "&x=" + std::string(5000, 'a')),
         "HTTP/1.1 413"},
        {"form of unknown length",
         "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + close +
             "Transfer-Encoding: chunked\r\n\r\n5\r\nt=abc\r\n0\r\n\r\n",
         "HTTP/1.1 411"},
        {"put",
         "PUT " + path + "?t=" + token + " HTTP/1.1\r\nContent-Length: 0\r\n" + close + "\r\n",
         "HTTP/1.1 405"},
    };
    for (const Hostile& hostile : requests) {
        const std::string answer = testing::RawExchange(Port(), hostile.request);
        EXPECT_EQ(answer.substr(0, std::string(hostile.statusLine).size()), hostile.statusLine)
            << hostile.what << "\n"
            << answer;
    }
    // At exactly kLifetime after the start time the link has expired. The clock is then set back,
    // so the actions below use a valid link.
    clock_.Set(testing::At(IncidentLinks::kLifetime));
    EXPECT_EQ(testing::StatusGet(Port(), path + "?t=" + token).status, 403) << "expired";
    clock_.Set(testing::At(0s));
    // None of the hostile requests changed either incident.
    EXPECT_EQ(StateOf(1), IncidentState::kOpen);
    EXPECT_EQ(StateOf(2), IncidentState::kOpen);

    const testing::StatusAnswer acknowledged =
        PostOnTheSide(path, "t=" + token + "&action=acknowledge");
    EXPECT_EQ(acknowledged.status, 200) << acknowledged.body;
    EXPECT_NE(acknowledged.body.find("Acknowledged by Webhook (link)."), std::string::npos);
    ASSERT_EQ(StateOf(1), IncidentState::kAcknowledged);
    // Incident 1 is first in the ongoing list, and the acknowledger is named after the method that
    // paged.
    EXPECT_EQ(engine_->OngoingIncidents()[0].acknowledgedBy, "Webhook");
    // Nothing else was told since the second page.
    EXPECT_EQ(NextAlarm(), "<45>Dec 13 07:15:02  Incident 1 acknowledged by Webhook (link)");
    // A second acknowledge conflicts with the current state and gets 409.
    EXPECT_EQ(PostOnTheSide(path, "t=" + token + "&action=acknowledge").status, 409);

    EXPECT_EQ(PostOnTheSide(path, "t=" + token + "&action=resolve").status, 200);
    EXPECT_EQ(NextAlarm(), "<45>Dec 13 07:15:02  :Incident 1 resolved: Webhook (link)");
    // Once resolved, the same token is refused both for viewing and for acting.
    EXPECT_EQ(testing::StatusGet(Port(), path + "?t=" + token).status, 403);
    EXPECT_EQ(testing::StatusPost(Port(), path, "t=" + token + "&action=resolve").status, 403);
    EXPECT_EQ(StateOf(2), IncidentState::kOpen);
    // Only incident 2 is still ongoing; the metrics use the bearer token, which the links never
    // needed.
    const std::string metrics = testing::StatusGet(Port(), "/metrics", "metrics-only-token").body;
    EXPECT_EQ(testing::MetricSample(metrics, "trevalon_incidents_ongoing"), 1);
}

}  // namespace
}  // namespace trevalon
