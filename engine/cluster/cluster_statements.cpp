/*
 * Builds the SQL text of the cluster's tables: fixed statements are string_view literals, and
 * those taking values splice numbers in with std::to_string and text through SqlQuoted. Sources
 * are cut to their first 255 chars before quoting, the width of the source columns, so a lookup
 * compares the same value that an insert stored. Times come from the server's NOW(6), not from the
 * node's clock.
 */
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

std::string_view CreateAlarmClaimsStatement() {
    // The primary key spans all four fields, so the same alarm claimed by two nodes collides on
    // it: that duplicate key is what loses a claim.
    return "CREATE TABLE IF NOT EXISTS cluster_alarm_claims (rule_id INT NOT NULL, "
           "source VARCHAR(255) NOT NULL, digest BIGINT UNSIGNED NOT NULL, "
           "bucket BIGINT NOT NULL, claimed DATETIME(6) NOT NULL, "
           "PRIMARY KEY (rule_id, source, digest, bucket), INDEX (claimed)) ENGINE=InnoDB";
}

std::string_view CreateIncidentOpeningsStatement() {
    // One row per rule and source, and the unique incident_id keeps two pairs from taking the same
    // identifier; either collision is a duplicate key.
    return "CREATE TABLE IF NOT EXISTS cluster_incident_openings (rule_id INT NOT NULL, "
           "source VARCHAR(255) NOT NULL, incident_id BIGINT NOT NULL, "
           "claimed DATETIME(6) NOT NULL, PRIMARY KEY (rule_id, source), "
           "UNIQUE INDEX (incident_id)) ENGINE=InnoDB";
}

std::string SelectOpeningStatement(int rule, std::string_view source) {
    // The LEFT JOIN keeps an opening whose incident row is not written yet, with state "", and FOR
    // UPDATE holds the row's lock until the transaction ends.
    return "SELECT o.incident_id, COALESCE(i.state, \"\") AS state FROM cluster_incident_openings "
           "o "
           "LEFT JOIN incident i ON i.id = o.incident_id WHERE o.rule_id = " +
           std::to_string(rule) + " AND o.source = " + SqlQuoted(source.substr(0, 255)) +
           " FOR UPDATE";
}

std::string SelectNextIncidentIdStatement(std::int64_t lastId) {
    // For example, incidents up to 40, openings up to 42 and lastId 41 give 43.
    return "SELECT GREATEST((SELECT COALESCE(MAX(id), 0) FROM incident), "
           "(SELECT COALESCE(MAX(incident_id), 0) FROM cluster_incident_openings), " +
           std::to_string(lastId) + ") + 1 AS id";
}

std::string InsertOpeningStatement(int rule, std::string_view source, std::int64_t id) {
    return "INSERT INTO cluster_incident_openings (rule_id, source, incident_id, claimed) "
           "VALUES (" +
           std::to_string(rule) + ", " + SqlQuoted(source.substr(0, 255)) + ", " +
           std::to_string(id) + ", NOW(6))";
}

std::string ReplaceOpeningStatement(int rule, std::string_view source, std::int64_t id) {
    return "UPDATE cluster_incident_openings SET incident_id = " + std::to_string(id) +
           ", claimed = NOW(6) WHERE rule_id = " + std::to_string(rule) +
           " AND source = " + SqlQuoted(source.substr(0, 255));
}

std::string ClaimAlarmStatement(int rule, std::string_view source, std::uint64_t digest,
                                std::int64_t bucket) {
    return "INSERT INTO cluster_alarm_claims (rule_id, source, digest, bucket, claimed) VALUES (" +
           std::to_string(rule) + ", " + SqlQuoted(source.substr(0, 255)) + ", " +
           std::to_string(digest) + ", " + std::to_string(bucket) + ", NOW(6))";
}

std::string_view ForgetAlarmClaimsStatement() {
    return "DELETE FROM cluster_alarm_claims WHERE claimed < NOW(6) - INTERVAL 1 DAY";
}

std::string HeartbeatStatement(std::string_view node) {
    // An upsert: the first heartbeat adds the node's row, and later ones only move its time.
    return "INSERT INTO cluster_nodes (node, heartbeat) VALUES (" + SqlQuoted(node) +
           ", NOW(6)) ON DUPLICATE KEY UPDATE heartbeat = NOW(6)";
}

std::string ClaimLeaseStatement(std::string_view node, int seconds, int graceSeconds) {
    const std::string holder = SqlQuoted(node);
    // Example: with lease 10 and grace 5, a renewal at T sets the expiry to T+10; the holder may
    // renew at any time, but another node matches only once NOW(6) is past T+15.
    return "UPDATE cluster_lease SET holder = " + holder + ", expires = NOW(6) + INTERVAL " +
           std::to_string(seconds) + " SECOND WHERE id = 1 AND (holder = " + holder +
           " OR expires < NOW(6) - INTERVAL " + std::to_string(graceSeconds) + " SECOND)";
}

std::string ReleaseLeaseStatement(std::string_view node) {
    // Only a row naming this node matches; it gets the seed row's past expiry, so the next claim
    // by any node passes the expiry test.
    return "UPDATE cluster_lease SET expires = \"1970-01-02 00:00:00\" WHERE id = 1 AND holder = " +
           SqlQuoted(node);
}

std::string_view SelectLeaseHolderStatement() {
    // An expired lease, such as the seed row's, returns no row.
    return "SELECT holder FROM cluster_lease WHERE id = 1 AND expires >= NOW(6)";
}

}  // namespace trevalon
