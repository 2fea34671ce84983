#include "engine/cluster/cluster_statements.h"

#include "engine/database/database_client.h"

namespace trevalon {

std::string_view CreateClusterNodesStatement() {
    return "CREATE TABLE IF NOT EXISTS cluster_nodes (node VARCHAR(64) NOT NULL PRIMARY KEY, "
           "heartbeat DATETIME(6) NOT NULL) ENGINE=InnoDB";
}

std::string_view CreateClusterLeaseStatement() {
    return "CREATE TABLE IF NOT EXISTS cluster_lease (id TINYINT NOT NULL PRIMARY KEY, "
           "holder VARCHAR(64) NOT NULL, expires DATETIME(6) NOT NULL) ENGINE=InnoDB";
}

std::string_view SeedClusterLeaseStatement() {
    return "INSERT IGNORE INTO cluster_lease (id, holder, expires) "
           "VALUES (1, \"\", \"1970-01-02 00:00:00\")";
}

std::string HeartbeatStatement(std::string_view node) {
    return "INSERT INTO cluster_nodes (node, heartbeat) VALUES (" + SqlQuoted(node) +
           ", NOW(6)) ON DUPLICATE KEY UPDATE heartbeat = NOW(6)";
}

std::string ClaimLeaseStatement(std::string_view node, int seconds) {
    const std::string holder = SqlQuoted(node);
    return "UPDATE cluster_lease SET holder = " + holder + ", expires = NOW(6) + INTERVAL " +
           std::to_string(seconds) + " SECOND WHERE id = 1 AND (holder = " + holder +
           " OR expires < NOW(6))";
}

}  // namespace trevalon
