#pragma once

// Everything one webhook delivery sends, fixed when the job is built.

#include <string>
#include <utility>
#include <vector>

#include "engine/http/http_request.h"
#include "engine/model/alarm_method_settings.h"
#include "engine/webhook/webhook_template.h"

namespace trevalon {

enum class WebhookVerb { Post, Put };

struct WebhookRequest {
    WebhookVerb verb = WebhookVerb::Post;
    std::string url;  // "http://" or "https://"
    // Name and value; never written to any log, since tokens travel here.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int connectTimeoutMs = 0;  // 0 or less: 5000
    int readTimeoutMs = 0;     // 0 or less: 5000
    // Used when the host is not empty and the port not 0.
    HttpProxy proxy;
    bool verifyTls = true;
    std::string caFile;  // empty: the system's authorities
};

// "Name: value" lines as name and value, blanks around both trimmed; lines without a colon or
// with an empty name are left out, as are CR and LF, so no header can smuggle in another.
std::vector<std::pair<std::string, std::string>> ParseWebhookHeaders(const std::string& lines);

// The request of one alarm: "PUT" (any letter case) puts, anything else posts.
WebhookRequest BuildWebhookRequest(const AlarmMethodSettings& settings,
                                   const WebhookFields& fields);

}  // namespace trevalon
