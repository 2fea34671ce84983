#include "engine/reception/rfc5424_reading.h"

#include "engine/reception/rfc3339_time.h"

namespace trevalon {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Takes the next space-separated field; none when it is empty or the text ends before a space.
std::optional<std::string_view> TakeField(std::string_view& text) {
    const std::size_t space = text.find(' ');
    if (space == 0 || space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view field = text.substr(0, space);
    text.remove_prefix(space + 1);
    return field;
}

// The end of the "[id param=\"value\" ...]" element that starts at `at`; values may hold
// escaped quotes and brackets.
std::optional<std::size_t> ElementEnd(std::string_view text, std::size_t at) {
    bool quoted = false;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted && c == '\\') {
            ++at;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ']') {
            return at + 1;
        }
    }
    return std::nullopt;
}

// "-" or one or more elements, followed by a space or the end; returns the length taken.
std::optional<std::size_t> StructuredDataLength(std::string_view text) {
    std::size_t at = 0;
    if (text.substr(0, 1) == "-") {
        at = 1;
    }
    while (at < text.size() && text[at] == '[' && text[0] == '[') {
        const auto end = ElementEnd(text, at);
        if (!end) {
            return std::nullopt;
        }
        at = *end;
    }
    if (at == 0 || (at < text.size() && text[at] != ' ')) {
        return std::nullopt;
    }
    return at;
}

}  // namespace

std::optional<Rfc5424Fields> ReadRfc5424(std::string_view afterPri, const LocalTime& now) {
    std::string_view rest = afterPri;
    if (rest.substr(0, 2) != "1 ") {
        return std::nullopt;
    }
    rest.remove_prefix(2);
    const auto timestamp = TakeField(rest);
    const auto host = TakeField(rest);
    const auto appName = TakeField(rest);
    const auto procId = TakeField(rest);
    const auto msgId = TakeField(rest);
    if (!timestamp || !host || !appName || !procId || !msgId) {
        return std::nullopt;
    }
    Rfc5424Fields fields;
    if (*timestamp == "-") {
        fields.timeStamp = FormatDateTime(now);
    } else if (const auto time = ReadRfc3339Time(*timestamp, TimeOffset::kRequired)) {
        fields.timeStamp = FormatDateTime(*time);
    } else {
        return std::nullopt;
    }
    if (*host != "-") {
        fields.hostName = std::string(*host);
    }
    // Some senders escape the quotes of their structured data outside the values too: the header
    // still holds, and everything after it is the text.
    const auto sdLength = StructuredDataLength(rest);
    if (!sdLength) {
        fields.content = rest;
        return fields;
    }
    const std::string_view structuredData = rest.substr(0, *sdLength);
    std::string_view message = rest.substr(*sdLength);
    if (!message.empty()) {
        message.remove_prefix(1);
    }
    if (message.substr(0, kBom.size()) == kBom) {
        message.remove_prefix(kBom.size());
    }
    // The text comes first, so that lists, alarm texts and short messages begin with it; the line
    // end that closed the text on a stream stays at the end.
    fields.content.reserve(message.size() + 1 + structuredData.size());
    if (structuredData == "-") {
        fields.content = message;
        return fields;
    }
    const std::size_t textEnd = message.find_last_not_of("\r\n") + 1;
    fields.content = message.substr(0, textEnd);
    if (textEnd > 0) {
        fields.content += ' ';
    }
    fields.content += structuredData;
    fields.content += message.substr(textEnd);
    return fields;
}

}  // namespace trevalon
