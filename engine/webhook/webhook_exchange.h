#pragma once

// One webhook request over libcurl and what came back.

#include <stop_token>
#include <string>

#include "engine/webhook/webhook_request.h"

namespace trevalon {

enum class WebhookFailure {
    None,             // a response was read; its status decides
    SocketError,      // name not resolved, connection refused, reset or unreachable
    ConnectTimedOut,  // the connection attempt timed out
    Other,            // anything else (TLS, read time-out, cancelled); see the message
};

struct WebhookExchangeResult {
    WebhookFailure failure = WebhookFailure::None;
    long status = 0;         // 0 when no response came
    std::string statusLine;  // without its line end
    std::string message;     // why the exchange failed
    std::string body;        // the answer's first 64 KiB
};

// Sends the request and reads the answer; no redirect is followed. Each pool thread keeps its
// own transfer, so connections to the same receiver stay open between alarms. A stop requested
// on `stop` ends the exchange (failure Other, message "Cancelled."). Never raises.
WebhookExchangeResult ExchangeWebhook(const WebhookRequest& request, std::stop_token stop = {});

}  // namespace trevalon
