/*
 * Checks and cuts UTF-8 text: Utf8SequenceLength judges one multi-byte sequence, and IsPlainUtf8
 * and Utf8Prefix walk a string with it, counting each byte below 0x80 as one character.
 */
#include "foundation/utf8_text.h"

#include <algorithm>

namespace trevalon {

// `at` must index a byte of text, because the lead byte is read before any size check; a
// continuation byte, 0xC0, 0xC1 or 0xF5 and up as a lead byte gives 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // Only the second byte gets the narrowed range. Checking the remaining size first keeps every
    // later read inside text.
    if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t next = 2; next < length; ++next) {
        if ((byte(at + next) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool IsPlainUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead == 0) {
            return false;
        }
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t characters, std::size_t bytes) {
    if (text.size() <= std::min(characters, bytes)) {
        return text;
    }
    std::size_t at = 0;
    for (std::size_t counted = 0; counted < characters && at < text.size(); ++counted) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length =
            lead < 0x80 ? 1 : std::max<std::size_t>(1, Utf8SequenceLength(text, at));
        // `at` never passes `bytes`, so this cannot underflow. With "aé", 5 characters and 2
        // bytes, 'a' fits, é needs 2 of the 1 byte left, and the result is "a".
        if (length > bytes - at) {
            break;
        }
        at += length;
    }
    return text.substr(0, at);
}

}  // namespace trevalon
