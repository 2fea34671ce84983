#include "engine/watch/last_seen_store.h"

namespace trevalon {

std::string WriteLastSeenStatement(const std::vector<LastSeenRow>& rows) {
    std::string statement =
        "REPLACE INTO source_last_seen (filtering_id,source,last_seen,silent) VALUES ";
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const LastSeenRow& row = rows[at];
        statement += at == 0 ? "(" : ",(";
        statement += std::to_string(row.ruleId) + ",";
        AppendSqlQuoted(statement, row.source);
        statement +=
            "," + std::to_string(row.lastSeen) + "," + std::string(SqlFlag(row.silent)) + ")";
    }
    return statement;
}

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
    const QueryResult result = connection.Query(kSelectLastSeenStatement);
    std::vector<LastSeenRow> rows;
    for (std::size_t row = 0; row < result.RowCount(); ++row) {
        rows.push_back({static_cast<int>(result.Integer(row, "filtering_id")),
                        result.Text(row, "source"), result.Integer(row, "last_seen"),
                        FlagSet(result.Text(row, "silent"))});
    }
    return rows;
}

void WriteLastSeen(DatabaseConnection& connection, const std::vector<LastSeenRow>& rows) {
    // In parts, so that no statement outgrows the server's packet limit; a name longer than the
    // column (no host has one) is not kept.
    constexpr std::size_t kRowsPerStatement = 1000;
    std::vector<LastSeenRow> part;
    for (std::size_t at = 0; at <= rows.size(); ++at) {
        if (at == rows.size() || part.size() == kRowsPerStatement) {
            if (!part.empty()) {
                connection.Execute(WriteLastSeenStatement(part));
            }
            part.clear();
        }
        if (at < rows.size() && rows[at].source.size() <= kLastSeenSourceLength) {
            part.push_back(rows[at]);
        }
    }
}

}  // namespace trevalon
