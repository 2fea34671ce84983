/*
 * Builds the WebhookRequest of one alarm from the method's settings: the verb, URL, parsed
 * headers, filled body, raw time-outs, proxy and TLS choices. Later steps only read the result.
 */
#include "engine/webhook/webhook_request.h"

#include <algorithm>
#include <cctype>

#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

bool IsPut(const std::string& method) {
    // Exactly three letters in any case, so "PUT " or "PATCH" posts.
    return method.size() == 3 && std::toupper(static_cast<unsigned char>(method[0])) == 'P' &&
           std::toupper(static_cast<unsigned char>(method[1])) == 'U' &&
           std::toupper(static_cast<unsigned char>(method[2])) == 'T';
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseWebhookHeaders(const std::string& lines) {
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t from = 0;
    // Using <= lets a last line without a line end be read; an empty input yields one empty line,
    // which is skipped.
    while (from <= lines.size()) {
        const std::size_t end = std::min(lines.find_first_of("\r\n", from), lines.size());
        const std::string_view line = std::string_view(lines).substr(from, end - from);
        // CR and LF each end a line, so "A: 1\r\nB:2" gives "A: 1", then an empty line with no
        // colon, then "B:2".
        from = end + 1;
        // Only the first colon splits, so "Authorization: Bearer a:b" keeps "Bearer a:b" as the
        // value.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string name = TrimBlanks(line.substr(0, colon));
        if (name.empty()) {
            continue;
        }
        headers.emplace_back(std::move(name), TrimBlanks(line.substr(colon + 1)));
    }
    return headers;
}

WebhookRequest BuildWebhookRequest(const AlarmMethodSettings& settings,
                                   const WebhookFields& fields) {
    WebhookRequest request;
    request.verb = IsPut(settings.urlMethod) ? WebhookVerb::Put : WebhookVerb::Post;
    request.url = settings.ip;
    request.headers = ParseWebhookHeaders(settings.webhook.headers);
    request.body = FillWebhookTemplate(settings.webhook.body, fields);
    // The time-outs pass through as set; values of 0 or less become defaults only when the request
    // is sent.
    request.connectTimeoutMs = settings.timeout;
    request.readTimeoutMs = settings.readTimeout;
    request.proxy = {settings.proxy.ip, settings.proxy.port, settings.proxy.username,
                     settings.proxy.password};
    request.verifyTls = settings.webhook.tlsVerify;
    request.caFile = settings.webhook.caFile;
    return request;
}

}  // namespace trevalon
