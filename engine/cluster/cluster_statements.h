#pragma once

// The statements of the cluster's tables: one row per node with its heartbeat, one lease row
// whose holder leads until it expires, and one row per alarm that a node has claimed.

#include <cstdint>
#include <string>
#include <string_view>

namespace trevalon {

// Idempotent: the tables, and the lease row that nobody holds.
std::string_view CreateClusterNodesStatement();
std::string_view CreateClusterLeaseStatement();
std::string_view SeedClusterLeaseStatement();
std::string_view CreateAlarmClaimsStatement();
// The claim of an alarm: a duplicate key says that another node has claimed it.
std::string ClaimAlarmStatement(int rule, std::string_view source, std::uint64_t digest,
                                std::int64_t bucket);
// Claims older than a day.
std::string_view ForgetAlarmClaimsStatement();
// The node's heartbeat, now.
std::string HeartbeatStatement(std::string_view node);
// Takes or renews the lease for `seconds` from now when `node` holds it or it expired more than
// `graceSeconds` ago: one affected row says that `node` leads.
std::string ClaimLeaseStatement(std::string_view node, int seconds, int graceSeconds);
// Gives the lease up when `node` holds it, so that another node takes it at its next renewal.
std::string ReleaseLeaseStatement(std::string_view node);

}  // namespace trevalon
