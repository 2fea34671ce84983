#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/rows/row_connection_caches.h"
#include "engine/rows/syslog_escaping.h"
#include "engine/rows/syslog_row_job.h"
#include "tests/engine/database/storage_scratch_database.h"
#include "tests/support/temp_installation.h"

namespace trevalon::testing {

inline SyslogRecord TestRecord(std::string content, std::string source = "192.0.2.7") {
    SyslogRecord record;
    record.timeStamp = "2024-03-01 12:00:05";
    record.source = std::move(source);
    record.facilityName = "Local Use Seven";
    record.severityName = "Warning";
    record.content = std::move(content);
    return record;
}

inline std::string ModeName(const ::testing::TestParamInfo<RowConnectionMode>& info) {
    switch (info.param) {
        case RowConnectionMode::kOwnConnection:
            return "OwnConnection";
        case RowConnectionMode::kSharedConnections:
            return "SharedConnections";
        case RowConnectionMode::kCombinedInserts:
            return "CombinedInserts";
    }
    return "Unknown";
}

// A scratch database with the system's tables, and row jobs that store into it the way the
// receivers make them, sharing the fixture's connection caches, which close at the end.
class RowInsertTest : public ::testing::Test {
  protected:
    RowInsertTest() : database_(installation_, "trevalon_test_rows") {}

    ConnectionParameters Parameters() const { return testing::LocalServer(database_.Name()); }

    // A row job on the scratch database, with the tests' account unless `server` says otherwise.
    std::unique_ptr<SyslogRowJob> Job(const SyslogRecord& record, RowConnectionMode mode) const {
        return Job(record, mode, Parameters());
    }
    std::unique_ptr<SyslogRowJob> Job(const SyslogRecord& record, RowConnectionMode mode,
                                      const ConnectionParameters& server) const {
        return MakeSyslogRowJob(server, installation_.DllFolder() + "libmariadb.so.3", caches_,
                                record, ContentEscaping::kService, mode);
    }

    // "[localhost:3306@<database>", how every detail of a job begins.
    std::string Place() const { return "[localhost:3306@" + database_.Name(); }

    std::vector<std::string> StoredMessages() {
        const QueryResult rows = database_.Connection().Query("SELECT msg FROM syslog");
        std::vector<std::string> messages;
        for (std::size_t row = 0; row < rows.RowCount(); ++row) {
            messages.push_back(rows.Text(row, "msg"));
        }
        return messages;
    }

    // The server refuses every row whose message contains `fragment`, with `reason`.
    void RefuseMessagesContaining(const std::string& fragment, const std::string& reason) {
        database_.Execute("CREATE TRIGGER refuse_" + std::to_string(++triggers_) +
                          " BEFORE INSERT ON syslog FOR EACH ROW IF INSTR(NEW.msg, '" + fragment +
                          "') > 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '" + reason +
                          "'; END IF");
    }

    // The next `count` insert statements on syslog meet another transaction: the server refuses
    // them with `code` (1213 a deadlock or lost certification, 1205 a lock wait timed out). The
    // count is kept where no rollback undoes it.
    void ConflictWithNextInserts(int count, int code) {
        if (!conflicting_) {
            database_.Execute(
                "CREATE TABLE conflicts_left (n INT NOT NULL, code INT) ENGINE=MEMORY");
            database_.Execute("INSERT INTO conflicts_left VALUES (0, 0)");
            database_.Execute(
                "CREATE TRIGGER conflict BEFORE INSERT ON syslog FOR EACH ROW BEGIN "
                "DECLARE code INT; SELECT conflicts_left.code INTO code FROM conflicts_left "
                "WHERE n > 0; IF code IS NOT NULL THEN UPDATE conflicts_left SET n = n - 1; "
                "IF code = 1213 THEN SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, "
                "MESSAGE_TEXT = 'Deadlock found when trying to get lock'; ELSE SIGNAL SQLSTATE "
                "'HY000' SET MYSQL_ERRNO = 1205, MESSAGE_TEXT = 'Lock wait timeout exceeded'; "
                "END IF; END IF; END");
            conflicting_ = true;
        }
        database_.Execute("UPDATE conflicts_left SET n = " + std::to_string(count) +
                          ", code = " + std::to_string(code));
    }

    TempInstallation installation_;
    SchemaScratchDatabase database_;
    // Mutable: the jobs Job() makes share them.
    mutable RowConnectionCaches caches_;
    int triggers_ = 0;
    bool conflicting_ = false;
};

}  // namespace trevalon::testing
