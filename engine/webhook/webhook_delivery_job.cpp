/*
 * Turns a built webhook request into the generic HttpRequest that HttpAlarmDelivery sends. The
 * constructor parses the URL once into the target that failures show and that flags a zero port.
 * Execute converts the request on each run. Configured headers pass through, a JSON Content-Type
 * is added when none is given, "Expect:" is always appended, and the connect timeout falls back to
 * 5000 ms.
 */
#include "engine/webhook/webhook_delivery_job.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "foundation/catalogue.h"

namespace trevalon {
namespace {

constexpr HttpAlarmTexts kTexts{kWebhookFailureTitle, "[Webhook Alarm Sent Succeed]",
                                catalogue::kWebhookConnectionError, kWebhookAnswerQuote};
constexpr const char* kUserAgent = "Trevalon webhook";
constexpr int kDefaultTimeoutMs = 5000;

std::string UrlPart(CURLU* parsed, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(parsed, part, &text, flags) == CURLUE_OK && text != nullptr) {
        value = text;
    }
    curl_free(text);
    return value;
}

bool IsContentType(std::string_view name) {
    constexpr std::string_view kName = "content-type";
    // Case-insensitive: only the name's characters are lowered, as kName is already lower case,
    // and the lengths must match.
    return std::equal(name.begin(), name.end(), kName.begin(), kName.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

std::vector<std::string> HeaderLines(const WebhookRequest& webhook) {
    std::vector<std::string> lines;
    bool contentType = false;
    for (const auto& [name, value] : webhook.headers) {
        // Once one header matches, the flag stays set.
        contentType = contentType || IsContentType(name);
        // "Name;" is libcurl's way to send a header with an empty value.
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    // Only when no configured header is a Content-Type, whatever its case.
    if (!contentType) {
        lines.emplace_back("Content-Type: application/json");
    }
    // No waiting for a "100 Continue" before a larger body.
    lines.emplace_back("Expect:");
    return lines;
}

HttpRequest ToHttpRequest(const WebhookRequest& webhook) {
    HttpRequest request;
    request.verb = webhook.verb == WebhookVerb::Put ? HttpVerb::Put : HttpVerb::Post;
    request.url = webhook.url;
    request.headerLines = HeaderLines(webhook);
    request.body = webhook.body;
    request.userAgent = kUserAgent;
    // Zero or a negative value means the 5000 ms default; the read timeout is passed on as given.
    request.connectTimeoutMs =
        webhook.connectTimeoutMs > 0 ? webhook.connectTimeoutMs : kDefaultTimeoutMs;
    request.readTimeoutMs = webhook.readTimeoutMs;
    request.proxy = webhook.proxy;
    request.verifyTls = webhook.verifyTls;
    request.caFile = webhook.caFile;
    request.keepConnection = true;
    return request;
}

}  // namespace

// Empty host and port 0 when curl cannot parse the URL; a missing port becomes the scheme's
// default.
WebhookTarget WebhookTargetOf(const std::string& url) {
    WebhookTarget target;
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return target;
    }
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        target.host = UrlPart(parsed, CURLUPART_HOST, 0);
        target.port = std::atoi(UrlPart(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
    }
    curl_url_cleanup(parsed);
    return target;
}

std::unique_ptr<WebhookDeliveryJob> MakeWebhookDeliveryJob(const AlarmMethodSettings& settings,
                                                           const WebhookFields& fields) {
    return std::make_unique<WebhookDeliveryJob>(BuildWebhookRequest(settings, fields));
}

WebhookDeliveryJob::WebhookDeliveryJob(WebhookRequest request)
    : HttpAlarmDelivery(kTexts), request_(std::move(request)) {
    const WebhookTarget target = WebhookTargetOf(request_.url);
    target_.host = target.host;
    target_.portZero = target.port == 0;
    target_.shown = target.host + ":" + std::to_string(target.port);
}

void WebhookDeliveryJob::Execute() {
    Deliver(ToHttpRequest(request_), target_);
}

// Clears the request after the base item's texts, so its URL, headers and body are freed.
void WebhookDeliveryJob::ReleaseTexts() {
    DeliveryWorkItem::ReleaseTexts();
    request_ = WebhookRequest{};
}

}  // namespace trevalon
