#pragma once

// The incident ledger on disk: what the desk held at its last keeping (the ongoing incidents,
// the highest identifier given, and the changes not yet stored), so that a restart during a
// database outage neither loses an incident nor gives its identifier again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/incident.h"

namespace trevalon {

// The ledger of an installation: "spool/incidents.ledger" in its log folder.
std::string IncidentLedgerPath(const std::string& logFolder);

struct LedgerState {
    std::int64_t lastId = 0;
    std::vector<Incident> ongoing;
    // Oldest first.
    std::vector<IncidentChange> waiting;

    bool operator==(const LedgerState&) const = default;
};

// The file: "TRVINC02", the payload's length and CRC-32 (8 and 4 bytes, little-endian), then the
// payload: the last identifier, the ongoing incidents and the waiting changes, numbers as 8
// bytes little-endian (two's complement), texts as their 4-byte length and their bytes, lists as
// their count and their numbers.
std::string EncodeLedger(const LedgerState& state);
// Nothing when the bytes are cut short, damaged or no ledger at all. A "TRVINC01" ledger, kept
// before incidents kept whom they paged on call, reads with nobody paged on call.
std::optional<LedgerState> DecodeLedger(std::string_view bytes);

// Reads and replaces the file; the desk serialises the calls.
class IncidentLedger {
  public:
    explicit IncidentLedger(std::string path) : path_(std::move(path)) {}

    // What the file holds; nothing when there is none. A damaged file is set aside as
    // "<path>.broken", with a warning, and reads as none.
    std::optional<LedgerState> Load() const;
    // Replaces the file as a whole: a crash leaves the former file or this one, never a mix.
    // An empty state removes it. Raises std::system_error.
    void Keep(const LedgerState& state) const;

  private:
    std::string path_;
};

}  // namespace trevalon
