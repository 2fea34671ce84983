/*
 * Builds the SQL that reads, writes and prunes the source_last_seen table, and runs it on the
 * caller's connection. RowsOf turns every row of a read into a LastSeenRow. Writes are split into
 * statements of at most a thousand rows, and each statement goes through ExecuteAgainOnConflict
 * with kConflictAttempts. The writer kind picks the statement form: REPLACE overwrites a row,
 * INSERT with ON DUPLICATE KEY keeps the larger last_seen, and only the leader's form also
 * overwrites silent.
 */
#include "engine/watch/last_seen_store.h"

#include "engine/database/transaction_conflict.h"

namespace trevalon {
namespace {

// Galera refuses a write that met another node's write to the same rows in the same moment.
constexpr int kConflictAttempts = 5;

std::vector<LastSeenRow> RowsOf(const QueryResult& result) {
    std::vector<LastSeenRow> rows;
    for (std::size_t row = 0; row < result.RowCount(); ++row) {
        rows.push_back({static_cast<int>(result.Integer(row, "filtering_id")),
                        result.Text(row, "source"), result.Integer(row, "last_seen"),
                        FlagSet(result.Text(row, "silent"))});
    }
    return rows;
}

}  // namespace

// Each source goes through AppendSqlQuoted; the other values are numbers or a flag. The leader's
// ",silent=..." is added after the ON DUPLICATE KEY clause and extends its assignment list. That
// clause is always present for kLeader, because kLeader is not kAlone.
std::string WriteLastSeenStatement(const std::vector<LastSeenRow>& rows, LastSeenWriter writer) {
    std::string statement = writer == LastSeenWriter::kAlone ? "REPLACE" : "INSERT";
    statement += " INTO source_last_seen (filtering_id,source,last_seen,silent) VALUES ";
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const LastSeenRow& row = rows[at];
        statement += at == 0 ? "(" : ",(";
        statement += std::to_string(row.ruleId) + ",";
        AppendSqlQuoted(statement, row.source);
        statement +=
            "," + std::to_string(row.lastSeen) + "," + std::string(SqlFlag(row.silent)) + ")";
    }
    if (writer != LastSeenWriter::kAlone) {
        statement += " ON DUPLICATE KEY UPDATE last_seen=GREATEST(last_seen,VALUES(last_seen))";
    }
    if (writer == LastSeenWriter::kLeader) {
        statement += ",silent=VALUES(silent)";
    }
    return statement;
}

std::string ReadLastSeenSinceStatement(std::int64_t since) {
    return std::string(kSelectLastSeenStatement) + " WHERE last_seen>=" + std::to_string(since) +
           " OR silent=\"y\"";
}

// With keptRules {1,4}, the ids follow " AND filtering_id NOT IN (" separated by commas, and one
// ")" closes the list. With an empty keptRules, no NOT IN clause is written, so every row older
// than `before` is deleted.
std::string ForgetLastSeenStatement(std::int64_t before, const std::vector<int>& keptRules) {
    std::string statement =
        "DELETE FROM source_last_seen WHERE last_seen<" + std::to_string(before);
    for (std::size_t at = 0; at < keptRules.size(); ++at) {
        statement += at == 0 ? " AND filtering_id NOT IN (" : ",";
        statement += std::to_string(keptRules[at]);
    }
    if (!keptRules.empty()) {
        statement += ")";
    }
    return statement;
}

std::vector<LastSeenRow> ReadLastSeen(DatabaseConnection& connection) {
    return RowsOf(connection.Query(kSelectLastSeenStatement));
}

std::vector<LastSeenRow> ReadLastSeen(DatabaseConnection& connection, std::int64_t since) {
    return RowsOf(connection.Query(ReadLastSeenSinceStatement(since)));
}

void WriteLastSeen(DatabaseConnection& connection, const std::vector<LastSeenRow>& rows,
                   LastSeenWriter writer) {
    // In parts, so that no statement outgrows the server's packet limit; a name longer than the
    // column (no host has one) is not kept.
    constexpr std::size_t kRowsPerStatement = 1000;
    std::vector<LastSeenRow> part;
    // The loop runs one step past the last row so that the final, partly filled part is sent too.
    // For example, 2,500 rows become statements of 1,000, 1,000 and 500 rows. Rows whose source is
    // longer than kLastSeenSourceLength are skipped, so a part can be empty, and an empty part is
    // not sent.
    for (std::size_t at = 0; at <= rows.size(); ++at) {
        if (at == rows.size() || part.size() == kRowsPerStatement) {
            if (!part.empty()) {
                ExecuteAgainOnConflict(connection, WriteLastSeenStatement(part, writer),
                                       kConflictAttempts);
            }
            part.clear();
        }
        if (at < rows.size() && rows[at].source.size() <= kLastSeenSourceLength) {
            part.push_back(rows[at]);
        }
    }
}

}  // namespace trevalon
