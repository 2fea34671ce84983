/*
 * Escapes arbitrary bytes as the inside of a JSON string. JsonStringContent walks the text,
 * passing ASCII bytes to AppendEscapedAscii and checking every other byte with
 * ValidSequenceLength. That check either accepts a whole UTF-8 sequence or rejects the byte, which
 * then becomes U+FFFD.
 */
#include "engine/webhook/webhook_json.h"

#include <cstdint>

namespace trevalon {
namespace {

// The UTF-8 form of U+FFFD, put in for each rejected byte.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of `text`; 0 when it is not one
// (overlong forms, surrogates and values beyond U+10FFFF are not valid).
std::size_t ValidSequenceLength(std::string_view text) {
    // Expects a non-empty text; JsonStringContent only passes the rest from a position inside the
    // string.
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range shuts out overlong forms after E0 and F0, surrogates after ED
        // and values past U+10FFFF after F4; the leads C0, C1 and F5 and up fall to the else.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t at = 2; at < length; ++at) {
        if (byte(at) < 0x80 || byte(at) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void AppendEscapedAscii(std::string& out, char character) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (character) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    const auto byte = static_cast<std::uint8_t>(character);
    if (byte < 0x20 || byte == 0x7F) {
        out += "\\u00";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
        return;
    }
    out.push_back(character);
}

}  // namespace

std::string JsonStringContent(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<std::uint8_t>(text[at]) < 0x80) {
            AppendEscapedAscii(out, text[at]);
            ++at;
            continue;
        }
        const std::size_t length = ValidSequenceLength(text.substr(at));
        // Only the first byte is replaced and scanning goes on from the next one, so a cut-off E2
        // 82 at the end gives two U+FFFD.
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace trevalon
