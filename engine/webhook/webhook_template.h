#pragma once

// The body template of a webhook: JSON with placeholders filled from one alarm.

#include <string>
#include <string_view>

namespace trevalon {

// What the placeholders of a body template stand for.
struct WebhookFields {
    std::string time;      // {{time}}: the message's TimeStamp, "yyyy-MM-dd HH:mm:ss"
    std::string source;    // {{source}}
    std::string facility;  // {{facility}}: the facility's name
    std::string severity;  // {{severity}}: the severity's name
    std::string message;   // {{message}}: the message content
    std::string rule;      // {{rule}}: the matched rule
    std::string text;      // {{text}}: the alarm text the other methods send
};

// The template with every placeholder replaced. Inside a JSON string the value is escaped
// there; standing anywhere else it becomes a whole JSON string of its own. Whatever the values
// hold, a template that is valid JSON gives valid JSON. Unknown placeholders stay as they are.
std::string FillWebhookTemplate(std::string_view bodyTemplate, const WebhookFields& fields);

}  // namespace trevalon
