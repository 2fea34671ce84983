/*
 * Makes and checks self-authorising link tokens. SignIncidentLink writes the expiry in hex, the
 * recipient in unpadded Base64Url and a truncated HMAC-SHA256, joined by dots. CheckIncidentLink
 * splits at the first two dots, decodes each part, recomputes the HMAC for the incident it is
 * asked about and compares the two in constant time. The incident is signed but not carried, so a
 * token made for one incident fails for any other.
 */
#include "engine/status/incident_link_token.h"

#include <charconv>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace trevalon {
namespace {

constexpr std::size_t kSignatureBytes = 16;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Bits come out six at a time, and a remainder is filled with zero bits, with no padding: one byte
// 0xFF gives "_w", and 16 signature bytes give 22 characters.
std::string Base64Url(std::string_view bytes) {
    std::string text;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char byte : bytes) {
        bits = (bits << 8) | static_cast<std::uint8_t>(byte);
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += kAlphabet[(bits >> held) & 0x3f];
        }
    }
    if (held > 0) {
        text += kAlphabet[(bits << (6 - held)) & 0x3f];
    }
    return text;
}

// None for a character outside the alphabet or bits left over that a Base64Url text never has.
std::optional<std::string> FromBase64Url(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char character : text) {
        const std::size_t value = kAlphabet.find(character);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xff);
        }
    }
    // A lone last character leaves 6 bits, which no byte produces; "_w" leaves 4 zero bits and
    // decodes to 0xFF, while "_x" leaves a set bit and is refused.
    if (held >= 6 || (bits & ((1u << held) - 1)) != 0) {
        return std::nullopt;
    }
    return bytes;
}

std::string Signature(std::string_view key, std::int64_t incident, std::string_view recipient,
                      std::int64_t expires) {
    // Lengths are fixed or come first, so no two grants sign the same bytes.
    const std::string signed_ = std::to_string(incident) + "\n" + std::to_string(expires) + "\n" +
                                std::to_string(recipient.size()) + "\n" + std::string(recipient);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(signed_.data()), signed_.size(), mac, &length);
    // Only the first 16 of the 32 HMAC bytes are kept.
    return std::string(reinterpret_cast<const char*>(mac), kSignatureBytes);
}

}  // namespace

std::string SignIncidentLink(std::string_view key, std::int64_t incident,
                             std::string_view recipient, std::int64_t expires) {
    // Sixteen hex digits and a sign fit in 20 chars; an expiry of 255 is written "ff".
    char hex[20];
    char* end = std::to_chars(hex, hex + sizeof hex, expires, 16).ptr;
    return std::string(hex, end) + "." + Base64Url(recipient) + "." +
           Base64Url(Signature(key, incident, recipient, expires));
}

std::optional<std::string> CheckIncidentLink(std::string_view key, std::string_view token,
                                             std::int64_t incident, std::int64_t now) {
    const std::size_t first = token.find('.');
    // With no first dot the second search starts at 0, and the test below refuses the token
    // anyway.
    const std::size_t second = token.find('.', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view hex = token.substr(0, first);
    std::int64_t expires = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), expires, 16);
    const std::optional<std::string> recipient =
        FromBase64Url(token.substr(first + 1, second - first - 1));
    const std::optional<std::string> given = FromBase64Url(token.substr(second + 1));
    // The hex part must be wholly digits: "ff" gives 255, while "ffz" or an empty part is refused.
    if (hex.empty() || error != std::errc() || end != hex.data() + hex.size() || !recipient ||
        !given || given->size() != kSignatureBytes) {
        return std::nullopt;
    }
    const std::string expected = Signature(key, incident, *recipient, expires);
    // A forged token and an expired one give the same none, so a caller cannot tell them apart; an
    // expiry equal to now already counts as expired.
    if (CRYPTO_memcmp(given->data(), expected.data(), kSignatureBytes) != 0 || now >= expires) {
        return std::nullopt;
    }
    return recipient;
}

}  // namespace trevalon
