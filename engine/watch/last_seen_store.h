#pragma once

// The table that keeps the last-seen times of watched sources over a restart.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database/database_client.h"
#include "engine/watch/silence_tracker.h"

namespace trevalon {

inline constexpr std::size_t kLastSeenSourceLength = 255;
inline constexpr std::string_view kSelectLastSeenStatement =
    "SELECT filtering_id,source,last_seen,silent FROM source_last_seen";

// One statement for all rows: "REPLACE INTO source_last_seen (filtering_id,source,last_seen,
// silent) VALUES (1,\"router1\",1797146102,\"n\"),...".
std::string WriteLastSeenStatement(const std::vector<LastSeenRow>& rows);
// Rows of sources not seen since `before` (seconds since the epoch), but for the rules in
// `keptRules`: "DELETE FROM source_last_seen WHERE last_seen<1797146102 AND filtering_id NOT IN
// (1,4)".
std::string ForgetLastSeenStatement(std::int64_t before, const std::vector<int>& keptRules);

// Reads and writes the table on the caller's connection, a thousand rows per statement; raises
// DatabaseError.
std::vector<LastSeenRow> ReadLastSeen(DatabaseConnection& connection);
void WriteLastSeen(DatabaseConnection& connection, const std::vector<LastSeenRow>& rows);

}  // namespace trevalon
