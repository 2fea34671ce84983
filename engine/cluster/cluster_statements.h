#pragma once

// The statements of the cluster's tables: one row per node with its heartbeat, and one lease row
// whose holder leads until it expires.

#include <string>
#include <string_view>

namespace trevalon {

// Idempotent: the tables, and the lease row that nobody holds.
std::string_view CreateClusterNodesStatement();
std::string_view CreateClusterLeaseStatement();
std::string_view SeedClusterLeaseStatement();
// The node's heartbeat, now.
std::string HeartbeatStatement(std::string_view node);
// Takes or renews the lease for `seconds` from now when `node` holds it or it has expired: one
// affected row says that `node` leads.
std::string ClaimLeaseStatement(std::string_view node, int seconds);

}  // namespace trevalon
