#pragma once

// Where a program stands among those sharing a clustered database: its own node and the node
// that leads, as the status bar, the service's status line and the metrics show them.

#include <string>

namespace trevalon {

struct ClusterStanding {
    std::string node;
    // Empty while no leader is known.
    std::string leader;

    bool operator==(const ClusterStanding&) const = default;
};

// "node n1, leader n2", or "node n1, leader unknown".
std::string StandingText(const ClusterStanding& standing);

}  // namespace trevalon
