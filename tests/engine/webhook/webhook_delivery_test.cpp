/*
 * Tests webhook alarm delivery from end to end: alarm fields are filled into a JSON body template,
 * BuildWebhookRequest turns alarm method settings into a request, and a WebhookDeliveryJob sends
 * it to a local test peer that reports what it received. Each test makes its settings with
 * Settings and its fields with HostileFields, then calls Execute. It then checks the job's result
 * text, detail, response code and failure line, and reads the peer's record of the request with
 * NextRequest, which only has something to return after Execute.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/webhook/webhook_delivery_job.h"
#include "engine/webhook/webhook_json.h"
#include "engine/webhook/webhook_presets.h"
#include "tests/engine/webhook/webhook_test_peer.h"

namespace trevalon {
namespace {

using testing::ReceivedWebhook;
using testing::WebhookTestPeer;

// Quotes, a backslash, control characters, DEL, a lone continuation byte, a cut sequence, an
// overlong form and a surrogate, between valid two- and four-byte characters.
const std::string kHostile =
    "say \"hi\"\\ \n\t\x01\x7f \xc3\xa9 \x80 \xe2\x82 \xc0\xaf \xed\xa0\x80 \xf0\x9f\x94\xa5";
// The expected JSON string content for kHostile. Quotes, the backslash and control characters
// become JSON escapes, and valid two- and four-byte characters pass unchanged. Each byte of an
// invalid sequence becomes the same three-byte sequence, so the cut sequence yields two of them
// and the surrogate three.
const std::string kHostileEscaped =
    "say \\\"hi\\\"\\\\ \\n\\t\\u0001\\u007f \xc3\xa9 \xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd "
    "\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xf0\x9f\x94\xa5";

// Every field carries a quote, and message and text also carry kHostile, so every placeholder a
// preset uses has to be escaped.
WebhookFields HostileFields() {
    WebhookFields fields;
    fields.time = "2026-03-05 07:04:09";
    fields.source = "host\"1";
    fields.facility = "Kernel";
    fields.severity = "Emergency";
    fields.message = kHostile;
    fields.rule = "7";
    fields.text = "host\"1 Kernel Emergency " + kHostile;
    return fields;
}

// The URL goes into the ip field. The 2000 ms read timeout keeps a missing answer from stalling a
// test, and the default body {} has no placeholders.
AlarmMethodSettings Settings(const std::string& url, std::string body = "{}") {
    AlarmMethodSettings settings;
    settings.enable = true;
    settings.ip = url;
    settings.webhook.body = std::move(body);
    settings.readTimeout = 2000;
    return settings;
}

TEST(WebhookJsonTest, EscapesEveryTextIntoValidJsonWhereItStands) {
    EXPECT_EQ(JsonStringContent(kHostile), kHostileEscaped);
    struct Case {
        std::string bodyTemplate;
        std::string expected;
    };
    WebhookFields fields;
    fields.message = "a\"b";
    fields.rule = "r";
    // A placeholder inside quotes becomes escaped string content, also when it is a key. A
    // placeholder standing as a bare value becomes a whole quoted string. Escaped quotes and
    // backslashes in the template do not confuse which case applies, and an unknown name is left
    // as it stands.
    const std::vector<Case> cases = {
        {R"({"m":"<{{message}}>"})", R"({"m":"<a\"b>"})"},
        {R"({"m":{{message}}})", R"({"m":"a\"b"})"},
        {R"({"q":"\"{{rule}}\"","r":{{rule}}})", R"({"q":"\"r\"","r":"r"})"},
        {R"({"{{rule}}":"\\","x":{{rule}}})", R"({"r":"\\","x":"r"})"},
        {R"({"u":"{{unknown}}"})", R"({"u":"{{unknown}}"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FillWebhookTemplate(c.bodyTemplate, fields), c.expected) << c.bodyTemplate;
    }
}

TEST(WebhookDeliveryTest, EachPresetArrivesByteForByteAsValidJson) {
    // fields.text is the quoted source followed by kHostile, so its expected form is the escaped
    // source followed by kHostileEscaped.
    const std::string text = "host\\\"1 Kernel Emergency " + kHostileEscaped;
    const std::vector<std::pair<WebhookPreset, std::string>> cases = {
        {WebhookPreset::PlainJson,
         R"({"time":"2026-03-05 07:04:09","source":"host\"1","facility":"Kernel",)"
         R"("severity":"Emergency","message":")" +
             kHostileEscaped + R"(","rule":"7","text":")" + text + R"("})"},
        {WebhookPreset::Slack, R"({"text":"Trevalon alarm: )" + text + R"("})"},
        {WebhookPreset::TeamsWorkflow,
         R"({"type":"message","attachments":[{"contentType":"application/vnd.microsoft.card.)"
         R"(adaptive","contentUrl":null,"content":{"$schema":"http://adaptivecards.io/schemas/)"
         R"(adaptive-card.json","type":"AdaptiveCard","version":"1.4","body":[{"type":)"
         R"("TextBlock","size":"Medium","weight":"Bolder","wrap":true,"text":"Trevalon alarm )"
         R"(from host\"1"},{"type":"FactSet","facts":[{"title":"Time","value":"2026-03-05 )"
         R"(07:04:09"},{"title":"Facility","value":"Kernel"},{"title":"Severity","value":)"
         R"("Emergency"},{"title":"Rule","value":"7"}]},{"type":"TextBlock","wrap":true,)"
         R"("text":")" +
             kHostileEscaped + R"("}]}}]})"},
        {WebhookPreset::Ntfy,
         R"({"topic":"trevalon","title":"Emergency from host\"1","message":")" + text + R"("})"},
    };
    // A plain HTTP peer; an empty base URL means it did not start, and no case could run.
    WebhookTestPeer peer(false);
    ASSERT_FALSE(peer.BaseUrl().empty());
    for (const auto& [preset, expected] : cases) {
        WebhookDeliveryJob item(BuildWebhookRequest(
            Settings(peer.BaseUrl() + "/hook", std::string(WebhookPresetTemplate(preset))),
            HostileFields()));
        item.Execute();
        EXPECT_EQ(item.ResultDetail(), "[Webhook Alarm Sent Succeed]");
        const auto request = peer.NextRequest();
        ASSERT_TRUE(request) << WebhookPresetName(preset);
        EXPECT_EQ(request->body, expected) << WebhookPresetName(preset);
        EXPECT_TRUE(request->validJson) << WebhookPresetName(preset);
    }
}

TEST(WebhookDeliveryTest, SendsTheConfiguredVerbAndHeaders) {
    WebhookTestPeer peer(false);
    struct Case {
        std::string verb;
        std::string headers;
        std::string expectedMethod;
        std::string expectedType;
    };
    // The second case gives the verb in lower case, which is sent as PUT. It also sets its own
    // content-type header, which replaces the default, and adds a CRLF line end and a line without
    // a colon; none of these may stop the request.
    const std::vector<Case> cases = {
        {"POST", "Authorization: Bearer s3cret\nX-Team:  ops ", "POST", "application/json"},
        {"put", "content-type: application/json; charset=utf-8\r\nbroken line", "PUT",
         "application/json; charset=utf-8"},
    };
    for (const Case& c : cases) {
        AlarmMethodSettings settings = Settings(peer.BaseUrl() + "/hook");
        settings.urlMethod = c.verb;
        settings.webhook.headers = c.headers;
        WebhookDeliveryJob item(BuildWebhookRequest(settings, HostileFields()));
        item.Execute();
        const auto request = peer.NextRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, c.expectedMethod);
        EXPECT_EQ(request->Header("Content-Type"), c.expectedType);
        EXPECT_EQ(request->body, "{}");
    }
    // The first case's own headers.
    AlarmMethodSettings settings = Settings(peer.BaseUrl() + "/hook");
    // Header names match in any case, and a value loses the blanks around it, so "X-Team:  ops "
    // reads back as ops. No Expect header may be sent.
    settings.webhook.headers = cases[0].headers;
    WebhookDeliveryJob item(BuildWebhookRequest(settings, HostileFields()));
    item.Execute();
    const auto request = peer.NextRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Header("Authorization"), "Bearer s3cret");
    EXPECT_EQ(request->Header("X-Team"), "ops");
    EXPECT_EQ(request->Header("Expect"), std::nullopt);
}

// Binding to port 0 lets the system pick a free loopback port. Closing the socket straight away
// leaves a port number with no listener, so a connection to it is refused.
int ClosedPort() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    close(listener);
    return ntohs(address.sin_port);
}

TEST(WebhookDeliveryTest, OnlyA2xxAnswerIsDeliveredAndFailuresSayWhy) {
    WebhookTestPeer peer(false);
    // Every failure detail starts with the bracketed host and port the job aimed at.
    const std::string target = "[127.0.0.1:" + std::to_string(peer.Port());
    // For a non-2xx answer, the detail quotes the status line and then the body: here "answer 404
    // " padded with x to 200 characters, followed by the closing bracket.
    const auto answered = [&](int status, const char* reason) {
        std::string answer = "answer " + std::to_string(status) + " ";
        answer.resize(200, 'x');
        return target + " Webhook Alarm Connection Error:HTTP/1.1 " + std::to_string(status) + " " +
               reason + " " + answer + "]";
    };
    const int closed = ClosedPort();
    struct Case {
        std::string url;
        bool sent;
        int responseCode;
        std::string detail;
    };
    // Only 200 and 204 count as sent. A peer that never answers, a refused connection, an empty
    // URL (shown as ":0") and port 0 all give response code -1, each with its own error text.
    const std::vector<Case> cases = {
        {peer.BaseUrl() + "/status/200", true, 200, "[Webhook Alarm Sent Succeed]"},
        {peer.BaseUrl() + "/status/204", true, 204, "[Webhook Alarm Sent Succeed]"},
        {peer.BaseUrl() + "/status/404", false, 404, answered(404, "Not Found")},
        {peer.BaseUrl() + "/status/503", false, 503, answered(503, "Service Unavailable")},
        {peer.BaseUrl() + "/silent", false, -1,
         target + " Webhook Alarm Connection Error:Read timed out.]"},
        {"http://127.0.0.1:" + std::to_string(closed) + "/", false, -1,
         "[127.0.0.1:" + std::to_string(closed) +
             " Webhook Alarm Connection Error:ERR10003 Invalid Host/IP]"},
        {"", false, -1, "[:0 Webhook Alarm Connection Error:ERR10001 Host/IP required]"},
        {"http://127.0.0.1:0/", false, -1,
         "[127.0.0.1:0 Webhook Alarm Connection Error:ERR10002 Port required]"},
    };
    for (const Case& c : cases) {
        AlarmMethodSettings settings = Settings(c.url);
        // Short timeouts make the /silent case end after about 300 ms.
        settings.timeout = 300;
        settings.readTimeout = 300;
        // Setting the Authorization header lets the test check that the failure line does not
        // repeat its value.
        settings.webhook.headers = "Authorization: Bearer s3cret";
        WebhookDeliveryJob item(BuildWebhookRequest(settings, HostileFields()));
        item.Execute();
        EXPECT_EQ(item.Succeeded(), c.sent) << c.url;
        EXPECT_EQ(item.ResultText(), c.sent ? "Sent" : "Error") << c.url;
        EXPECT_EQ(item.ResultDetail(), c.detail) << c.url;
        EXPECT_EQ(item.ResponseCode(), c.responseCode) << c.url;
        if (!c.sent) {
            EXPECT_TRUE(item.FailureLine().starts_with(
                "Alarming Message - Webhook : Response code=" + std::to_string(c.responseCode) +
                " " + c.detail))
                << item.FailureLine();
            EXPECT_EQ(item.FailureLine().find("s3cret"), std::string::npos);
        }
    }
}

TEST(WebhookDeliveryTest, HttpsVerifiesTheCertificateUnlessToldOtherwise) {
    // A TLS peer, whose certificate the client cannot check unless it is given the peer's CA file.
    WebhookTestPeer peer(true);
    ASSERT_FALSE(peer.BaseUrl().empty());
    struct Case {
        bool verify;
        bool withCa;
        bool sent;
    };
    // With verification on and no CA file, sending must fail with a certificate problem; with the
    // CA file, or with verification off, the alarm is sent.
    for (const Case c :
         {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
        AlarmMethodSettings settings = Settings(peer.BaseUrl() + "/hook");
        settings.webhook.tlsVerify = c.verify;
        settings.webhook.caFile = c.withCa ? peer.CaFile() : "";
        WebhookDeliveryJob item(BuildWebhookRequest(settings, HostileFields()));
        item.Execute();
        EXPECT_EQ(item.Succeeded(), c.sent) << item.ResultDetail();
        if (c.sent) {
            EXPECT_TRUE(peer.NextRequest());
        } else {
            EXPECT_TRUE(item.ResultDetail().starts_with(
                "[127.0.0.1:" + std::to_string(peer.Port()) +
                " Webhook Alarm Connection Error:SSL certificate problem"))
                << item.ResultDetail();
        }
    }
}

}  // namespace
}  // namespace trevalon
