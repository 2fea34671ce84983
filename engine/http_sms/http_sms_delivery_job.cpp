/*
 * Builds and runs the "SMS by HTTP" delivery job on top of HttpAlarmDelivery. Execute derives the
 * host and the shown target from the request and decides the port. It then converts the SMS
 * request into a generic HttpRequest with fixed browser-like headers and hands both to Deliver.
 */
#include "engine/http_sms/http_sms_delivery_job.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include <curl/curl.h>

#include "engine/http/url_authority.h"
#include "engine/http_sms/sms_url_encoding.h"
#include "foundation/catalogue.h"

namespace trevalon {
namespace {

constexpr HttpAlarmTexts kTexts{kHttpSmsFailureTitle, "[HTTP Alarm Sent Succeed]",
                                catalogue::kHttpConnectionError};
// What gateways written for a browser of old have been answering for years.
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* kReferer = "Mozilla/3.0";
constexpr const char* kAccept = "Accept: text/html, */*";
// Keeps libcurl from waiting for a "100 Continue" before it sends a larger form.
constexpr const char* kNoExpect = "Expect:";

// The port the URL names, if it names one it can be parsed with.
std::optional<long> UrlPort(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return std::nullopt;
    }
    std::optional<long> port;
    char* text = nullptr;
    // Without a flag asking for defaults, libcurl gives a port only when the URL writes one: a URL
    // with no port yields none, and one with :8080 yields 8080.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &text, 0) == CURLUE_OK) {
        port = std::strtol(text, nullptr, 10);
    }
    curl_free(text);
    curl_url_cleanup(parsed);
    return port;
}

HttpRequest ToHttpRequest(const HttpSmsRequest& sms, int port) {
    HttpRequest request;
    request.url = sms.url;
    request.port = port;
    request.headerLines = {kAccept, kNoExpect};
    request.userAgent = kUserAgent;
    request.referer = kReferer;
    request.maxRedirects = sms.maxRedirects;
    request.readTimeoutMs = sms.readTimeoutMs;
    request.username = sms.username;
    request.password = sms.password;
    request.proxy = sms.proxy;
    if (sms.verb == HttpSmsVerb::Post) {
        request.verb = HttpVerb::Post;
        request.body = SmsFormBody(sms.formLines);
    }
    return request;
}

}  // namespace

// Example: 0 and 443 both give 80, and 8080 stays 8080; the URL's scheme is not consulted.
int HttpSmsDefaultPort(int configuredPort) {
    return configuredPort == 0 || configuredPort == 80 || configuredPort == 443 ? 80
                                                                                : configuredPort;
}

std::unique_ptr<HttpSmsDeliveryJob> MakeHttpSmsDeliveryJob(
    const AlarmMethodSettings& settings, const std::vector<std::string>& extraFields,
    const std::string& number, const std::string& text) {
    return std::make_unique<HttpSmsDeliveryJob>(
        BuildHttpSmsRequest(settings, extraFields, number, text));
}

HttpSmsDeliveryJob::HttpSmsDeliveryJob(HttpSmsRequest request)
    : HttpAlarmDelivery(kTexts), request_(std::move(request)) {}

void HttpSmsDeliveryJob::Execute() {
    HttpAlarmTarget target;
    target.host = UrlAuthorityOf(request_.url).host;
    target.shown = request_.url + ":" + std::to_string(request_.port);
    const std::optional<long> urlPort = UrlPort(request_.url);
    // Only a URL that names port 0 sets this; a URL with no port leaves it false.
    target.portZero = urlPort == 0;
    // When the URL names a port, 0 goes in place of the configured one; otherwise a configured
    // 443, for example, sends 80.
    Deliver(ToHttpRequest(request_, urlPort ? 0 : HttpSmsDefaultPort(request_.port)), target);
}

void HttpSmsDeliveryJob::ReleaseTexts() {
    DeliveryWorkItem::ReleaseTexts();
    // Also clears the request, credentials and message text included, so Request() reads empty
    // afterwards.
    request_ = HttpSmsRequest{};
}

}  // namespace trevalon
