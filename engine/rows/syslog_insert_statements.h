#pragma once

// The insert statements of table syslog: the receivers' statement for a message and the
// statements of its cleaned retries.

#include <string>
#include <string_view>

#include "engine/rows/row_spool.h"
#include "engine/rows/syslog_escaping.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// How the receivers' statement begins; its values follow.
inline constexpr std::string_view kSyslogInsertHead =
    "insert into syslog (syslog_datetime,ip,facility,severity,msg) values ";
// The same for a program among others on one clustered database: the receiving node's name
// follows the message, in column node.
inline constexpr std::string_view kSyslogNodeInsertHead =
    "insert into syslog (syslog_datetime,ip,facility,severity,msg,node) values ";

// The receivers' statement for one message: "insert into syslog (syslog_datetime,ip,facility,
// severity,msg) values (" with TimeStamp, Source, FacilityName, SeverityName and the escaped
// Content in double quotes, separated by commas, then ")". The four values are escaped so that
// nothing in them ends their quotes; the Content must already be escaped (EscapeSyslogContent).
// With a `node`, the head is kSyslogNodeInsertHead and the node, escaped, is the last value.
std::string BuildSyslogInsertStatement(const SyslogRecord& record, std::string_view escapedContent,
                                       std::string_view node = {});

// The values part of the receivers' statement, from "(" to ")".
std::string SyslogInsertValues(std::string_view time, std::string_view source,
                               std::string_view facility, std::string_view severity,
                               std::string_view escapedMessage, std::string_view node = {});

// The head of the receivers' statement `statement` begins with, either of the two above; empty
// for any other statement.
std::string_view SyslogInsertHeadOf(std::string_view statement);

// The statement of a retry, with the row's message cleaned the given way; a row whose statement
// names its node keeps it.
std::string CleanedSyslogInsertStatement(const HeldRow& row, MessageCleaning mode);

}  // namespace trevalon
