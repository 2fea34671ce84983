#pragma once

// The statements of the cluster's tables: one row per node with its heartbeat, one lease row
// whose holder leads until it expires, one row per alarm that a node has claimed, and one row per
// rule and source naming its latest incident, which the node that opened it claimed.

#include <cstdint>
#include <string>
#include <string_view>

namespace trevalon {

// Idempotent: the tables, and the lease row that nobody holds.
std::string_view CreateClusterNodesStatement();
std::string_view CreateClusterLeaseStatement();
std::string_view SeedClusterLeaseStatement();
std::string_view CreateAlarmClaimsStatement();
std::string_view CreateIncidentOpeningsStatement();
// The claim of an alarm: a duplicate key says that another node has claimed it.
std::string ClaimAlarmStatement(int rule, std::string_view source, std::uint64_t digest,
                                std::int64_t bucket);
// In the opening's transaction: the rule's and source's latest incident, locked, with its state
// ("" while its row is not yet written).
std::string SelectOpeningStatement(int rule, std::string_view source);
// The next identifier no node has given: above every incident, every claimed one and `lastId`.
std::string SelectNextIncidentIdStatement(std::int64_t lastId);
// The rule's and source's first incident, or the next one after its latest was resolved: a
// duplicate key says that another node took the identifier or the rule and source meanwhile.
std::string InsertOpeningStatement(int rule, std::string_view source, std::int64_t id);
std::string ReplaceOpeningStatement(int rule, std::string_view source, std::int64_t id);
// Claims older than a day.
std::string_view ForgetAlarmClaimsStatement();
// The node's heartbeat, now.
std::string HeartbeatStatement(std::string_view node);
// Takes or renews the lease for `seconds` from now when `node` holds it or it expired more than
// `graceSeconds` ago: one affected row says that `node` leads.
std::string ClaimLeaseStatement(std::string_view node, int seconds, int graceSeconds);
// Gives the lease up when `node` holds it, so that another node takes it at its next renewal.
std::string ReleaseLeaseStatement(std::string_view node);
// The node whose lease has not expired: no row when none holds one.
std::string_view SelectLeaseHolderStatement();

}  // namespace trevalon
