// Reads arbitrary bytes as an incident link's token, which no key signed, and checks that none is
// taken; and as a recipient, whose signed token is taken for its incident and time only, and
// names the recipient as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/status/incident_link_token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string key(32, '\x5a');
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (trevalon::CheckIncidentLink(key, bytes, 7, 0)) {
        std::abort();
    }
    const std::string token = trevalon::SignIncidentLink(key, 7, bytes, 1000);
    if (trevalon::CheckIncidentLink(key, token, 7, 999) != std::string(bytes) ||
        trevalon::CheckIncidentLink(key, token, 8, 999) ||
        trevalon::CheckIncidentLink(key, token, 7, 1000)) {
        std::abort();
    }
    return 0;
}
