#include "engine/rows/syslog_insert_statements.h"

#include "engine/database/database_client.h"

namespace trevalon {
namespace {

constexpr std::string_view kRetryHead =
    "INSERT INTO syslog (syslog_datetime,ip,facility,severity,msg) VALUES ";
constexpr std::string_view kNodeRetryHead =
    "INSERT INTO syslog (syslog_datetime,ip,facility,severity,msg,node) VALUES ";

// The four values are escaped; the message comes quoted already, and so does the node when
// there is one. Built in one buffer: every received message makes one.
std::string InsertStatement(std::string_view head, std::string_view time, std::string_view source,
                            std::string_view facility, std::string_view severity,
                            std::string_view messageQuote, std::string_view message,
                            std::string_view quotedNode = {}) {
    std::string statement;
    statement.reserve(head.size() + time.size() + source.size() + facility.size() +
                      severity.size() + message.size() + quotedNode.size() + 17 +
                      source.size() / 4);
    statement += head;
    statement += '(';
    AppendSqlQuoted(statement, time);
    statement += ',';
    AppendSqlQuoted(statement, source);
    statement += ',';
    AppendSqlQuoted(statement, facility);
    statement += ',';
    AppendSqlQuoted(statement, severity);
    statement += ',';
    statement += messageQuote;
    statement += message;
    statement += messageQuote;
    if (!quotedNode.empty()) {
        statement += ',';
        statement += quotedNode;
    }
    statement += ')';
    return statement;
}

// The node value of a row's statement as it stands there, quoted; empty when it names none.
// Held and spooled rows keep only the statement, so the node is read back from it: whatever
// follows the values the row's other fields make.
std::string_view QuotedNodeOf(const HeldRow& row) {
    const std::string_view statement = row.statement;
    if (SyslogInsertHeadOf(statement) != kSyslogNodeInsertHead) {
        return {};
    }
    std::string values =
        SyslogInsertValues(row.time, row.source, row.facility, row.severity, row.message);
    values.back() = ',';
    const std::string_view rest = statement.substr(kSyslogNodeInsertHead.size());
    if (!rest.starts_with(values) || !rest.ends_with(')')) {
        return {};
    }
    return rest.substr(values.size(), rest.size() - values.size() - 1);
}

}  // namespace

std::string BuildSyslogInsertStatement(const SyslogRecord& record, std::string_view escapedContent,
                                       std::string_view node) {
    if (node.empty()) {
        return InsertStatement(kSyslogInsertHead, record.timeStamp, record.source,
                               record.facilityName, record.severityName, "\"", escapedContent);
    }
    return InsertStatement(kSyslogNodeInsertHead, record.timeStamp, record.source,
                           record.facilityName, record.severityName, "\"", escapedContent,
                           SqlQuoted(node));
}

std::string SyslogInsertValues(std::string_view time, std::string_view source,
                               std::string_view facility, std::string_view severity,
                               std::string_view escapedMessage, std::string_view node) {
    return InsertStatement({}, time, source, facility, severity, "\"", escapedMessage,
                           node.empty() ? std::string() : SqlQuoted(node));
}

std::string_view SyslogInsertHeadOf(std::string_view statement) {
    for (const std::string_view head : {kSyslogInsertHead, kSyslogNodeInsertHead}) {
        if (statement.starts_with(head)) {
            return head;
        }
    }
    return {};
}

std::string CleanedSyslogInsertStatement(const HeldRow& row, MessageCleaning mode) {
    const std::string_view node = QuotedNodeOf(row);
    return InsertStatement(node.empty() ? kRetryHead : kNodeRetryHead, row.time, row.source,
                           row.facility, row.severity, {},
                           SqlQuoted(CleanSyslogMessage(row.message, mode)), node);
}

}  // namespace trevalon
