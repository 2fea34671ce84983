#pragma once

// The table that keeps the last-seen times of watched sources over a restart, and that the nodes
// of a cluster share: each publishes the times it saw, and the table keeps the latest of them.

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

// Who writes the rows: a program alone replaces them; a node of a cluster keeps the latest time
// any node saw a source, and only the leader, which decides on silences, writes whether it is.
enum class LastSeenWriter { kAlone, kFollower, kLeader };

// One statement for all rows: "REPLACE INTO source_last_seen (filtering_id,source,last_seen,
// silent) VALUES (1,\"router1\",1797146102,\"n\"),..."; of a node, "INSERT INTO ... VALUES ...
// ON DUPLICATE KEY UPDATE last_seen=GREATEST(last_seen,VALUES(last_seen))", the leader's with
// ",silent=VALUES(silent)".
std::string WriteLastSeenStatement(const std::vector<LastSeenRow>& rows,
                                   LastSeenWriter writer = LastSeenWriter::kAlone);
// The rows another node may have changed since `since` (seconds since the epoch): those seen
// since, and the silent ones, whose state the leader may have set meanwhile.
std::string ReadLastSeenSinceStatement(std::int64_t since);
// Rows of sources not seen since `before` (seconds since the epoch), but for the rules in
// `keptRules`: "DELETE FROM source_last_seen WHERE last_seen<1797146102 AND filtering_id NOT IN
// (1,4)".
std::string ForgetLastSeenStatement(std::int64_t before, const std::vector<int>& keptRules);

// Reads and writes the table on the caller's connection, a thousand rows per statement; raises
// DatabaseError. A write that meets another node's write of the same rows is made again.
std::vector<LastSeenRow> ReadLastSeen(DatabaseConnection& connection);
std::vector<LastSeenRow> ReadLastSeen(DatabaseConnection& connection, std::int64_t since);
void WriteLastSeen(DatabaseConnection& connection, const std::vector<LastSeenRow>& rows,
                   LastSeenWriter writer = LastSeenWriter::kAlone);

}  // namespace trevalon
