/*
 * Sends one alarm as an HTTP webhook on a delivery worker and records how it went. The constructor
 * parses the URL once into host_ and port_. Execute refuses an empty host or a zero port before
 * any exchange, then runs ExchangeWebhook with the item's stop token. It maps the exchange's
 * failure kind, or a status outside 200–299, to a stage told through TellFailure and a result
 * detail built by Fail; otherwise it marks success. Fail opens the detail with "[host:port", and
 * each caller's reason ends with "]".
 */
#include "engine/webhook/thread_webhook.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include <curl/curl.h>

#include "engine/webhook/webhook_exchange.h"
#include "foundation/catalogue.h"

namespace trevalon {
namespace {

constexpr const char* kSent = "Sent";
constexpr const char* kError = "Error";
constexpr const char* kSentDetail = "[Webhook Alarm Sent Succeed]";

// Reads one part of a parsed URL; a missing part or any error gives an empty string.
std::string UrlPart(CURLU* parsed, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(parsed, part, &text, flags) == CURLUE_OK && text != nullptr) {
        value = text;
    }
    curl_free(text);
    return value;
}

// The answer as one line of a log: control characters become blanks.
std::string AnswerQuote(std::string_view body) {
    // At most kWebhookAnswerQuote bytes; bytes below 0x20 and DEL become blanks, so a newline in
    // the answer cannot split the log line.
    std::string quote(body.substr(0, kWebhookAnswerQuote));
    for (char& character : quote) {
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            character = ' ';
        }
    }
    return quote;
}

}  // namespace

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

std::unique_ptr<ThreadWebhook> MakeThreadWebhook(const AlarmMethodSettings& settings,
                                                 const WebhookFields& fields) {
    return std::make_unique<ThreadWebhook>(BuildWebhookRequest(settings, fields));
}

ThreadWebhook::ThreadWebhook(WebhookRequest request)
    : DeliveryWorkItem(kWebhookFailureTitle, DeliveryKind::kAlarm, true, kSent),
      request_(std::move(request)) {
    // Found once here; Execute's checks and every failure detail read the stored host and port.
    const WebhookTarget target = WebhookTargetOf(request_.url);
    host_ = target.host;
    port_ = target.port;
}

void ThreadWebhook::Execute() {
    try {
        // -1 as the response code marks that no HTTP answer came.
        if (host_.empty()) {
            TellFailure(DeliveryStage::kConnect, std::string(catalogue::kHostRequired));
            Fail(-1, catalogue::kHostRequired);
            return;
        }
        if (port_ == 0) {
            TellFailure(DeliveryStage::kConnect, std::string(catalogue::kPortRequired));
            Fail(-1, catalogue::kPortRequired);
            return;
        }
        const WebhookExchangeResult exchange = ExchangeWebhook(request_, StopToken());
        // A status of 0 or less means no answer arrived, so -1 is recorded.
        const int status = exchange.status > 0 ? static_cast<int>(exchange.status) : -1;
        if (exchange.status > 0) {
            TellResponse(exchange.body);
        }
        // A socket error is reported as an invalid host and a connect timeout as an invalid port;
        // any other failure carries the exchange's own message.
        switch (exchange.failure) {
            case WebhookFailure::None:
                break;
            case WebhookFailure::SocketError:
                TellFailure(DeliveryStage::kConnect, exchange.message);
                Fail(status, catalogue::kInvalidHost);
                return;
            case WebhookFailure::ConnectTimedOut:
                TellFailure(DeliveryStage::kConnect, exchange.message);
                Fail(status, catalogue::kInvalidPort);
                return;
            case WebhookFailure::Other:
                TellFailure(DeliveryStage::kSend, exchange.message);
                Fail(status, exchange.message + "]");
                return;
        }
        // A 404 with no status line gives "HTTP status 404 " followed by the quoted body.
        if (status < 200 || status > 299) {
            const std::string line = exchange.statusLine.empty()
                                         ? "HTTP status " + std::to_string(status)
                                         : exchange.statusLine;
            TellFailure(DeliveryStage::kSend, line);
            Fail(status, line + " " + AnswerQuote(exchange.body) + "]");
            return;
        }
        responseCode_ = status;
        SetSucceeded(true);
        SetResultText(kSent);
        SetResultDetail(kSentDetail);
        Tell(DeliveryStep::kSent);
    } catch (const std::exception& error) {
        TellFailure(DeliveryStage::kOther, error.what());
        Fail(-1, std::string(error.what()) + "]");
    } catch (...) {
        Fail(-1, "]");
    }
}

// The response code is -1 when no HTTP answer was recorded.
std::string ThreadWebhook::FailureLine() const {
    return FailureLineWith("Response code=" + std::to_string(responseCode_));
}

void ThreadWebhook::ReleaseTexts() {
    DeliveryWorkItem::ReleaseTexts();
    // Dropping the request frees its URL, headers and body once the item's texts are no longer
    // needed.
    request_ = WebhookRequest{};
}

void ThreadWebhook::Fail(int responseCode, std::string_view reason) {
    SetSucceeded(false);
    SetResultText(kError);
    responseCode_ = responseCode;
    SetResultDetail("[" + host_ + ":" + std::to_string(port_) +
                    std::string(catalogue::kWebhookConnectionError) + std::string(reason));
}

}  // namespace trevalon
