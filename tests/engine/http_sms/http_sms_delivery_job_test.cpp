/*
 * Runs HttpSmsDeliveryJob end to end against HttpTestPeer, a loopback server whose responder picks
 * each reply from the request and its index, and which records every request's head and body.
 * Gateway builds the settings. Deliver creates the job with MakeHttpSmsDeliveryJob and calls
 * Execute, which has finished by the time the tests read results. ExpectSent and ExpectError then
 * check the result text, the detail and the response code. The tests cover GET templating, POST
 * forms, error statuses, the redirect limit, basic and proxy credentials, timeouts, line ends in
 * values, connection failures and malformed replies.
 */
#include "engine/http_sms/http_sms_delivery_job.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/http_sms/http_test_peer.h"
#include "tests/support/loopback_ports.h"

namespace trevalon {
namespace {

using testing::ClosedLoopbackPort;
using testing::HttpReply;
using testing::HttpRequestRecord;
using testing::HttpResponse;
using testing::HttpTestPeer;

// The plus, the blank and the dot show the encoding: only letters and digits pass through and a
// blank becomes "+", giving "%2B4512+345" and "a%2Eb+c".
const std::string kNumber = "+4512 345";
const std::string kText = "a.b c";
// These headers follow Host on every request, in this order, and the expected heads below are
// compared byte for byte.
const std::string kFixedHeaders =
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
    "Referer: Mozilla/3.0\r\n"
    "Accept: text/html, */*\r\n";

// The second member false makes the peer answer; the read-timeout test passes true with an empty
// reply to keep the gateway silent.
HttpReply Ok() {
    return {HttpResponse(200, "OK", "Content-Type: text/plain\r\n", "queued"), false};
}

// Ignores the request and its index and returns the same reply each time; the reply is moved into
// the lambda once.
HttpTestPeer::Responder Always(HttpReply reply) {
    return [reply = std::move(reply)](const HttpRequestRecord&, std::size_t) { return reply; };
}

// gateway.msisdn and gateway.message name the POST form fields ("to", "msg") that take the number
// and text. The port is left at its default, which the error detail shows as 0.
AlarmMethodSettings Gateway(std::string url, std::string urlMethod = "Get") {
    AlarmMethodSettings settings;
    settings.enable = true;
    settings.ip = std::move(url);
    settings.urlMethod = std::move(urlMethod);
    settings.gateway.msisdn = "to";
    settings.gateway.message = "msg";
    return settings;
}

// extraFields are "name=value" lines added to a POST form. The job is returned after Execute so
// its result can be inspected.
std::unique_ptr<HttpSmsDeliveryJob> Deliver(const AlarmMethodSettings& settings,
                                            const std::vector<std::string>& extraFields = {},
                                            const std::string& number = kNumber,
                                            const std::string& text = kText) {
    auto job = MakeHttpSmsDeliveryJob(settings, extraFields, number, text);
    job->Execute();
    return job;
}

// responseCode is the final status after any redirects, 200 unless a test says otherwise.
void ExpectSent(const HttpSmsDeliveryJob& job, int responseCode = 200) {
    EXPECT_TRUE(job.Succeeded()) << job.ResultDetail();
    EXPECT_EQ(job.ResultText(), "Sent");
    EXPECT_EQ(job.ResultDetail(), "[HTTP Alarm Sent Succeed]");
    EXPECT_EQ(job.ResponseCode(), responseCode);
}

void ExpectError(const HttpSmsDeliveryJob& job, int responseCode, const std::string& reason) {
    EXPECT_FALSE(job.Succeeded());
    EXPECT_EQ(job.ResultText(), "Error");
    EXPECT_EQ(job.ResponseCode(), responseCode);
    EXPECT_EQ(job.ResultDetail(), "[" + job.Request().url + ":" +
                                      std::to_string(job.Request().port) +
                                      " HTTP Alarm Connection Error:" + reason + "]");
}

TEST(HttpSmsDeliveryJobTest, GetCarriesTheEncodedNumberAndTextAndTheFixedHeaders) {
    HttpTestPeer gateway(Always(Ok()));
    // $MSISDN and $MESSAGE in the template are replaced by their encoded values. The Host header
    // carries the loopback address with the peer's port.
    const auto job = Deliver(Gateway(gateway.BaseUrl() + "/send?to=$MSISDN&text=$MESSAGE"));
    ExpectSent(*job);
    const auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A GET has no Content-Length or Content-Type, so the blank line ending the head comes right
    // after the fixed headers.
    EXPECT_EQ(requests[0].head,
              "GET /send?to=%2B4512+345&text=a%2Eb+c HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(gateway.Port()) + "\r\n" + kFixedHeaders + "\r\n");
    EXPECT_EQ(requests[0].body, "");
}

// A POST sends the URL exactly as written, placeholders included, and puts the number and text
// into the form body instead.
TEST(HttpSmsDeliveryJobTest, PostSendsTheFormWithTheExtraFieldsToTheUnchangedUrl) {
    HttpTestPeer gateway(Always(Ok()));
    const auto job = Deliver(Gateway(gateway.BaseUrl() + "/sms?x=$MSISDN", "Post"),
                             {"user=me", "pass=s=cret&x"});
    ExpectSent(*job);
    const auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The form order is number, text, then the extra fields. Each value is encoded after its first
    // "=", so "pass=s=cret&x" becomes "pass=s%3Dcret%26x".
    const std::string body = "to=%2B4512+345&msg=a%2Eb+c&user=me&pass=s%3Dcret%26x";
    // Content-Length counts the encoded body, and the two body headers come after the fixed ones.
    EXPECT_EQ(requests[0].head,
              "POST /sms?x=$MSISDN HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(gateway.Port()) + "\r\n" + kFixedHeaders +
                  "Content-Length: " + std::to_string(body.size()) +
                  "\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
    EXPECT_EQ(requests[0].body, body);
}

// 404, 304 and 500 all fail. The peer's status line is the reason and the status is the code.
TEST(HttpSmsDeliveryJobTest, ErrorStatusFailsWithTheStatusLine) {
    HttpTestPeer gateway(Always({HttpResponse(404, "Not Found", "", "no such page"), false}));
    const auto job = Deliver(Gateway(gateway.BaseUrl() + "/missing?to=$MSISDN"));
    ExpectError(*job, 404, "HTTP/1.1 404 Not Found");

    HttpTestPeer unchanged(Always({HttpResponse(304, "Not Modified"), false}));
    ExpectError(*Deliver(Gateway(unchanged.BaseUrl() + "/")), 304, "HTTP/1.1 304 Not Modified");

    HttpTestPeer broken(Always({HttpResponse(500, "Internal Server Error"), false}));
    ExpectError(*Deliver(Gateway(broken.BaseUrl() + "/")), 500,
                "HTTP/1.1 500 Internal Server Error");
}

// Answers every request for "/hop/<n>" below `hops` with a redirect to "/hop/<n + 1>".
HttpTestPeer::Responder RedirectChain(int hops) {
    // index counts the requests the peer saw before this one. With hops = 10, requests 0 to 9
    // redirect and request 10 gets the 200, whose body echoes its request line.
    return [hops](const HttpRequestRecord& request, std::size_t index) -> HttpReply {
        if (static_cast<int>(index) < hops) {
            return {
                HttpResponse(302, "Found", "Location: /hop/" + std::to_string(index + 1) + "\r\n"),
                false};
        }
        return {HttpResponse(200, "OK", "", request.RequestLine()), false};
    };
}

// Ten 302 replies plus the final 200 make 11 requests, each for the Location path given by the one
// before.
TEST(HttpSmsDeliveryJobTest, TenRedirectsAreFollowedToTheGateway) {
    HttpTestPeer gateway(RedirectChain(10));
    const auto job = Deliver(Gateway(gateway.BaseUrl() + "/hop/0"));
    ExpectSent(*job);
    const auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 11u);
    for (std::size_t hop = 0; hop < requests.size(); ++hop) {
        EXPECT_EQ(requests[hop].RequestLine(), "GET /hop/" + std::to_string(hop) + " HTTP/1.1");
    }
}

// With an endless chain the job stops after the 11th request, whose reply is the 11th 302. That
// 302 stays as the code and the reason names the limit of 10.
TEST(HttpSmsDeliveryJobTest, AnEleventhRedirectIsAnError) {
    HttpTestPeer gateway(RedirectChain(1000));
    const auto job = Deliver(Gateway(gateway.BaseUrl() + "/hop/0"));
    ExpectError(*job, 302, "Maximum (10) redirects followed");
    EXPECT_EQ(gateway.Requests().size(), 11u);
}

// Authorization is sent when either the username or the password is set, whatever
// settings.authenticate says; only both empty leaves it out. An empty name still yields the colon
// before the password.
TEST(HttpSmsDeliveryJobTest, BasicAuthenticationGoesWithEitherCredentialRegardlessOfTheFlag) {
    HttpTestPeer gateway(Always(Ok()));
    AlarmMethodSettings settings = Gateway(gateway.BaseUrl() + "/");
    settings.authenticate = false;
    settings.username = "alarm";
    settings.password = "p:ss w";
    ExpectSent(*Deliver(settings));
    settings.username = "";
    ExpectSent(*Deliver(settings));
    settings.username = "alarm";
    settings.password = "";
    ExpectSent(*Deliver(settings));
    settings.username = "";
    ExpectSent(*Deliver(settings));

    // The peer records requests in order, one per Deliver call above.
    const auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic YWxhcm06cDpzcyB3");  // alarm:p:ss w
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic OnA6c3Mgdw==");      // :p:ss w
    EXPECT_EQ(requests[2].Header("Authorization"), "Basic YWxhcm06");          // alarm:
    EXPECT_EQ(requests[3].Header("Authorization"), std::nullopt);
}

// `port` is the gateway port in the settings; the proxy listens on its own port on 127.0.0.1.
AlarmMethodSettings ThroughProxy(const HttpTestPeer& proxy, std::string url, int port) {
    AlarmMethodSettings settings = Gateway(std::move(url));
    settings.port = port;
    settings.proxy.ip = "127.0.0.1";
    settings.proxy.port = proxy.Port();
    return settings;
}

// Ports 0, 80 and 443 leave the absolute URL without a port, and 8080 is added to a URL that has
// none. A port already in the URL (81) wins over settings.port. The Host header always matches the
// authority in the request line.
TEST(HttpSmsDeliveryJobTest, ProxyGetsTheAbsoluteUrlWithThePortTheRuleChooses) {
    HttpTestPeer proxy(Always(Ok()));
    const std::string path = "/send?to=$MSISDN";
    for (const int port : {0, 80, 443}) {
        ExpectSent(*Deliver(ThroughProxy(proxy, "http://sms-gateway.test" + path, port)));
    }
    ExpectSent(*Deliver(ThroughProxy(proxy, "http://sms-gateway.test" + path, 8080)));
    ExpectSent(*Deliver(ThroughProxy(proxy, "http://sms-gateway.test:81" + path, 8080)));

    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 5u);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(requests[index].RequestLine(),
                  "GET http://sms-gateway.test/send?to=%2B4512+345 HTTP/1.1");
        EXPECT_EQ(requests[index].Header("Host"), "sms-gateway.test");
    }
    EXPECT_EQ(requests[3].RequestLine(),
              "GET http://sms-gateway.test:8080/send?to=%2B4512+345 HTTP/1.1");
    EXPECT_EQ(requests[3].Header("Host"), "sms-gateway.test:8080");
    EXPECT_EQ(requests[4].RequestLine(),
              "GET http://sms-gateway.test:81/send?to=%2B4512+345 HTTP/1.1");
    EXPECT_EQ(requests[4].Header("Host"), "sms-gateway.test:81");
    // Without proxy credentials no Proxy-Authorization header is sent.
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), std::nullopt);
}

TEST(HttpSmsDeliveryJobTest, ProxyCredentialsAnswerTheProxysChallenge) {
    // Refuses with 407 until the expected credentials arrive. A right pair therefore costs two
    // requests: the first without the header, and the retry with it.
    HttpTestPeer proxy([](const HttpRequestRecord& request, std::size_t) -> HttpReply {
        if (request.Header("Proxy-Authorization") != "Basic cHJveHk6cGFzcw==") {  // proxy:pass
            return {HttpResponse(407, "Proxy Authentication Required",
                                 "Proxy-Authenticate: Basic realm=\"alarms\"\r\n"),
                    false};
        }
        return Ok();
    });
    AlarmMethodSettings settings = ThroughProxy(proxy, "http://sms-gateway.test/", 0);
    settings.proxy.username = "proxy";
    settings.proxy.password = "pass";
    ExpectSent(*Deliver(settings));
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), std::nullopt);

    // With a wrong password the 407 remains the job's error.
    settings.proxy.password = "wrong";
    ExpectError(*Deliver(settings), 407, "HTTP/1.1 407 Proxy Authentication Required");
}

// The proxy is used only when both its address and its port are set. Port 0 here, then an empty
// address with a closed port, both go straight to the gateway; the closed port would refuse any
// connection, so success shows it was never tried.
TEST(HttpSmsDeliveryJobTest, ProxyIsUsedOnlyWithHostAndPort) {
    HttpTestPeer gateway(Always(Ok()));
    AlarmMethodSettings settings = Gateway(gateway.BaseUrl() + "/direct");
    settings.proxy.ip = "127.0.0.1";
    settings.proxy.port = 0;
    ExpectSent(*Deliver(settings));
    settings.proxy.ip = "";
    const ClosedLoopbackPort closed;
    settings.proxy.port = closed.Port();
    ExpectSent(*Deliver(settings));
    const auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // A direct request line carries only the path, not the absolute URL a proxy receives.
    EXPECT_EQ(requests[1].RequestLine(), "GET /direct HTTP/1.1");
}

// The peer takes the request and never answers. readTimeout is in milliseconds, as readTimeoutMs
// shows in the request tests, and it ends the job with -1 after one request.
TEST(HttpSmsDeliveryJobTest, SilentGatewayEndsTheJobAfterTheReadTimeout) {
    HttpTestPeer gateway(Always({"", true}));
    AlarmMethodSettings settings = Gateway(gateway.BaseUrl() + "/slow");
    settings.readTimeout = 200;
    const auto job = Deliver(settings);
    ExpectError(*job, -1, "Read timed out.");
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

// CR and LF in the number or text are percent-encoded like any other byte, so they arrive as
// "%0D%0A" inside the request line or body and never start a new header.
TEST(HttpSmsDeliveryJobTest, LineEndsInTheNumberOrTextCannotAddHeaders) {
    HttpTestPeer gateway(Always(Ok()));
    const std::string number = "1\r\nX-Injected: number";
    const std::string text = "hi\r\nX-Injected: text\r\n\r\nGET /smuggled HTTP/1.1";
    ExpectSent(*Deliver(Gateway(gateway.BaseUrl() + "/?to=$MSISDN&m=$MESSAGE"), {}, number, text));
    ExpectSent(*Deliver(Gateway(gateway.BaseUrl() + "/form", "Post"), {}, number, text));
    const auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const HttpRequestRecord& request : requests) {
        EXPECT_EQ(request.Header("X-Injected"), std::nullopt);
    }
    EXPECT_EQ(requests[0].RequestLine(),
              "GET /?to=1%0D%0AX%2DInjected%3A+number&m=hi%0D%0AX%2DInjected%3A+text%0D%0A%0D%0A"
              "GET+%2Fsmuggled+HTTP%2F1%2E1 HTTP/1.1");
    EXPECT_EQ(requests[1].body,
              "to=1%0D%0AX%2DInjected%3A+number&msg=hi%0D%0AX%2DInjected%3A+text%0D%0A%0D%0AGET+"
              "%2Fsmuggled+HTTP%2F1%2E1");
}

// A missing host gives ERR10001, even with a scheme or userinfo present. Port 0 in the URL gives
// ERR10002 although settings.port is 8080, so the URL's port is used. A refused connection gives
// ERR10003. None of these has a status, so the code is -1.
TEST(HttpSmsDeliveryJobTest, ConnectionProblemsHaveTheirFixedReasons) {
    AlarmMethodSettings settings = Gateway("");
    settings.port = 8080;
    ExpectError(*Deliver(settings), -1, "ERR10001 Host/IP required");
    settings.ip = "http:///path";
    ExpectError(*Deliver(settings), -1, "ERR10001 Host/IP required");
    settings.ip = "http://user@:81/";
    ExpectError(*Deliver(settings), -1, "ERR10001 Host/IP required");
    settings.ip = "http://127.0.0.1:0/";
    ExpectError(*Deliver(settings), -1, "ERR10002 Port required");
    const ClosedLoopbackPort closed;
    settings.ip = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
    ExpectError(*Deliver(settings), -1, "ERR10003 Invalid Host/IP");
    // With no port in the URL, settings.port is used, and a refusal there is ERR10003 too.
    settings.ip = "http://127.0.0.1/";
    settings.port = closed.Port();
    ExpectError(*Deliver(settings), -1, "ERR10003 Invalid Host/IP");
}

TEST(HttpSmsDeliveryJobTest, HostilePeersEndTheJobWithAnError) {
    const std::string okHead = "HTTP/1.1 200 OK\r\n";
    // What the peer sends, and the response code the job is left with.
    const std::vector<std::pair<std::string, int>> replies = {
        {"garbage that is no HTTP at all\r\n\r\n", -1},
        {okHead + "Content-Le", 200},
        {okHead + "Content-Length: 100\r\nConnection: close\r\n\r\nshort", 200},
        {okHead + "X-Long: " + std::string(200 * 1024, 'x') + "\r\n\r\n", 200},
        {"", -1},
    };
    for (const auto& [reply, responseCode] : replies) {
        HttpTestPeer gateway(Always({reply, false}));
        const auto job = Deliver(Gateway(gateway.BaseUrl() + "/"));
        EXPECT_FALSE(job->Succeeded()) << reply.substr(0, 60);
        EXPECT_EQ(job->ResultText(), "Error");
        EXPECT_EQ(job->ResponseCode(), responseCode) << reply.substr(0, 60);
        // The template here has no placeholders, so the detail starts with the URL as written and
        // the default port 0.
        EXPECT_TRUE(job->ResultDetail().starts_with("[" + gateway.BaseUrl() +
                                                    "/:0 HTTP Alarm Connection Error:"))
            << job->ResultDetail();
    }
}

// A 3 MiB body does not fail the job; success is decided by the status alone, unlike the oversized
// header above.
TEST(HttpSmsDeliveryJobTest, AHugePageStillCountsByItsStatus) {
    HttpTestPeer gateway(
        Always({HttpResponse(200, "OK", "", std::string(3 * 1024 * 1024, 'p')), false}));
    ExpectSent(*Deliver(Gateway(gateway.BaseUrl() + "/")));
}

}  // namespace
}  // namespace trevalon
