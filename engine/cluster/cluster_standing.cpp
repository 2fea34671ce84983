/*
 * Turns a cluster standing into one line of text, naming an unknown leader as such.
 */
#include "engine/cluster/cluster_standing.h"

namespace trevalon {

std::string StandingText(const ClusterStanding& standing) {
    return "node " + standing.node + ", leader " +
           (standing.leader.empty() ? std::string("unknown") : standing.leader);
}

}  // namespace trevalon
