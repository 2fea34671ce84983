#pragma once

// The token of an incident's acknowledgement link: who it was sent to and until when it acts,
// signed with the installation's key, so that the link is its own authorisation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevalon {

// "<expiry hex>.<recipient base64url>.<signature base64url>"; the signature is HMAC-SHA256 over
// the incident, the recipient and the expiry (seconds since the epoch), cut to 128 bits to keep
// a texted link short.
std::string SignIncidentLink(std::string_view key, std::int64_t incident,
                             std::string_view recipient, std::int64_t expires);

// The recipient of a token the key signed for `incident` that has not expired at `now`; none
// for any other token. The signature is compared in constant time.
std::optional<std::string> CheckIncidentLink(std::string_view key, std::string_view token,
                                             std::int64_t incident, std::int64_t now);

}  // namespace trevalon
