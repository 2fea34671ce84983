// Reads arbitrary bytes as an incident ledger and checks that the reader takes only a whole,
// undamaged ledger, and reads it exactly as it was written: what it reads encodes back to the
// same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/incidents/incident_ledger.h"
#include "foundation/record_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Most inputs get a valid head, so that the payload behind it is what is read.
    std::string ledger;
    if (size > 0 && (data[0] & 1U) != 0) {
        const std::string_view payload = bytes.substr(1);
        ledger = "TRVINC02";
        trevalon::PutLittleEndian(ledger, payload.size(), 8);
        trevalon::PutLittleEndian(ledger, trevalon::Crc32(payload), 4);
        ledger += payload;
    } else {
        ledger = bytes;
    }
    const std::optional<trevalon::LedgerState> state = trevalon::DecodeLedger(ledger);
    if (state && trevalon::EncodeLedger(*state) != ledger) {
        std::abort();
    }
    return 0;
}
