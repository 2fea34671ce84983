/*
 * Fills a JSON body template from one alarm's fields. FillWebhookTemplate copies the template
 * character by character while tracking whether it stands inside a JSON string. At each position
 * ValueAt looks for a known placeholder, whose value goes in through JsonStringContent.
 */
#include "engine/webhook/webhook_template.h"

#include <array>
#include <utility>

#include "engine/webhook/webhook_json.h"

namespace trevalon {
namespace {

using Placeholder = std::pair<std::string_view, const std::string WebhookFields::*>;

// Tried in this order at every position; none is a prefix of another, so the order never changes a
// match.
constexpr std::array<Placeholder, 7> kPlaceholders = {{
    {"{{time}}", &WebhookFields::time},
    {"{{source}}", &WebhookFields::source},
    {"{{facility}}", &WebhookFields::facility},
    {"{{severity}}", &WebhookFields::severity},
    {"{{message}}", &WebhookFields::message},
    {"{{rule}}", &WebhookFields::rule},
    {"{{text}}", &WebhookFields::text},
}};

const std::string* ValueAt(std::string_view rest, const WebhookFields& fields,
                           std::size_t& length) {
    for (const auto& [name, member] : kPlaceholders) {
        if (rest.starts_with(name)) {
            length = name.size();
            return &(fields.*member);
        }
    }
    return nullptr;
}

}  // namespace

std::string FillWebhookTemplate(std::string_view bodyTemplate, const WebhookFields& fields) {
    std::string body;
    body.reserve(bodyTemplate.size() + 256);
    bool inString = false;
    bool escaped = false;
    for (std::size_t at = 0; at < bodyTemplate.size();) {
        std::size_t length = 0;
        if (const std::string* value = ValueAt(bodyTemplate.substr(at), fields, length)) {
            const std::string content = JsonStringContent(*value);
            // The value is not scanned, so quotes in it never flip inString; outside a string it
            // is wrapped, e.g. a bare {{rule}} holding x"y gives "x\"y".
            body += inString ? content : "\"" + content + "\"";
            escaped = false;
            at += length;
            continue;
        }
        // A backslash inside a string makes the next character plain, so \" does not end the
        // string.
        const char character = bodyTemplate[at++];
        body.push_back(character);
        if (escaped) {
            escaped = false;
        } else if (inString && character == '\\') {
            escaped = true;
        } else if (character == '"') {
            inString = !inString;
        }
    }
    return body;
}

}  // namespace trevalon
