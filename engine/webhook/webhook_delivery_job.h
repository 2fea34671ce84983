#pragma once

// The "Webhook" delivery job: one alarm as one JSON request to a chat room or incident tool.

#include <memory>
#include <string>

#include "engine/http/http_alarm_delivery.h"
#include "engine/webhook/webhook_request.h"

namespace trevalon {

// The longest part of an answer a failure detail quotes.
inline constexpr std::size_t kWebhookAnswerQuote = 200;

// Posts (or puts) one alarm to a webhook. Only a 2xx status counts as delivered.
class WebhookDeliveryJob : public HttpAlarmDelivery {
  public:
    explicit WebhookDeliveryJob(WebhookRequest request);

    // Never raises. ResultText becomes "Sent" or "Error", ResultDetail "[Webhook Alarm Sent
    // Succeed]" or "[<host>:<port> Webhook Alarm Connection Error:<reason>]", the reason for a
    // response other than 2xx being its status line and the first 200 bytes of its answer.
    void Execute() override;

    const WebhookRequest& Request() const { return request_; }

    void ReleaseTexts() override;

  private:
    WebhookRequest request_;
    HttpAlarmTarget target_;
};

// The host and port a detail names: the URL's host and its port or its scheme's, as libcurl reads
// them, not as the text reads (UrlAuthorityOf): the host it connects to, percent-decoding done
// and an IPv6 zone left out, and nothing of a URL it refuses (one without a scheme among them).
struct WebhookTarget {
    std::string host;  // empty when the URL has none
    int port = 0;      // 0 when the URL names port 0 or cannot be parsed
};
WebhookTarget WebhookTargetOf(const std::string& url);

std::unique_ptr<WebhookDeliveryJob> MakeWebhookDeliveryJob(const AlarmMethodSettings& settings,
                                                           const WebhookFields& fields);

}  // namespace trevalon
