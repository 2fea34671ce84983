/*
 * Tests SyslogRowJob against a live database through the RowInsertTest fixture, which supplies the
 * database, caches and a Job builder. A job connects, sends an insert built from an escaped
 * message, and records whether it passed, with a detail text. When the server refuses the row, the
 * job tries again with the message cleaned in mode one, then in mode two, and fails after a third
 * refusal. Conflicts with other transactions make it resend the same statement instead. Each batch
 * also leaves its writer's mark in syslog_batch.
 */
#include "engine/rows/syslog_row_job.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/schema_statements.h"
#include "tests/engine/rows/row_insert_test_support.h"

namespace trevalon {
namespace {

using namespace std::string_literals;
using testing::RowInsertTest;
using testing::TestRecord;

// Every case runs in each of the three ways a job reaches the server; the outcome must not
// depend on it.
class RowJob : public RowInsertTest, public ::testing::WithParamInterface<RowConnectionMode> {};

// testing::ModeName names each instantiation, so the connection mode shows in every test name.
INSTANTIATE_TEST_SUITE_P(Modes, RowJob,
                         ::testing::Values(RowConnectionMode::kOwnConnection,
                                           RowConnectionMode::kSharedConnections,
                                           RowConnectionMode::kCombinedInserts),
                         testing::ModeName);

TEST_P(RowJob, StoresTheEscapedMessageWithTheFirstAttempt) {
    // Before Execute, a job reports Passed with an empty detail. Execute replaces the detail with
    // the outcome of connecting.
    auto job = Job(TestRecord("it's 50% done; ok"), GetParam());
    EXPECT_EQ(job->OperationName(), "Insert");
    EXPECT_TRUE(job->Succeeded());
    EXPECT_EQ(job->ResultText(), "Passed");
    EXPECT_EQ(job->ResultDetail(), "");
    job->Execute();
    EXPECT_TRUE(job->Succeeded());
    EXPECT_EQ(job->ResultText(), "Passed");
    EXPECT_EQ(job->ResultDetail(), Place() + " MySQL Connection Succeed]");
    EXPECT_GE(job->Elapsed(), 0);

    const QueryResult rows = database_.Connection().Query(
        "SELECT syslog_datetime, ip, facility, severity, msg FROM syslog");
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Text(0, "syslog_datetime"), "2024-03-01 12:00:05");
    EXPECT_EQ(rows.Text(0, "ip"), "192.0.2.7");
    EXPECT_EQ(rows.Text(0, "facility"), "Local Use Seven");
    EXPECT_EQ(rows.Text(0, "severity"), "Warning");
    // The single quote and semicolon became spaces, and the percent stayed.
    EXPECT_EQ(rows.Text(0, "msg"), "it s 50% done  ok");
}

// The row's batch leaves its writer's mark, and the marks of writers born longer ago than a
// mark lives go.
TEST_P(RowJob, TheRowLeavesItsWritersMarkAndMarksOfLongGoneWritersGo) {
    // Born a mark's whole life plus an hour ago, so its mark has expired however long the test
    // takes.
    const auto born =
        std::chrono::system_clock::now() - RowBatchWriter::kMarkLife - std::chrono::hours(1);
    // The birth time in seconds goes into the upper 32 bits of writer_id, so a writer born now has
    // a larger id.
    const std::uint64_t gone =
        static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(born.time_since_epoch()).count())
        << 32;
    database_.Execute("REPLACE INTO syslog_batch (writer_id,batch_id) VALUES (" +
                      std::to_string(gone) + ",7)");
    auto job = Job(TestRecord("marked"), GetParam());
    job->Execute();
    ASSERT_TRUE(job->Succeeded()) << job->ResultDetail();

    const QueryResult marks =
        database_.Connection().Query("SELECT writer_id, batch_id FROM syslog_batch");
    ASSERT_EQ(marks.RowCount(), 1u);
    // The only mark left belongs to the new writer, whose first batch is numbered 1. The old
    // writer's mark is gone.
    EXPECT_GT(std::stoull(marks.Text(0, "writer_id")), gone);
    EXPECT_EQ(marks.Integer(0, "batch_id"), 1);
}

TEST_P(RowJob, HostileTextsCannotBreakTheStatement) {
    const std::string content =
        "a\"b\\c'd;e%f_g\x01h\ni\xE2\x82\xAC\0\\\") ; DROP TABLE syslog; -- \\"s;
    // The source has quotes, a parenthesis and a trailing backslash. It passes only through the
    // statement's escaping and must come back unchanged.
    auto job = Job(TestRecord(content, "evil\",\"x\",\"y\",\"z\") -- \\"), GetParam());
    job->Execute();
    EXPECT_TRUE(job->Succeeded()) << job->ResultDetail();

    const QueryResult rows = database_.Connection().Query("SELECT ip, msg FROM syslog");
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Text(0, "ip"), "evil\",\"x\",\"y\",\"z\") -- \\");
    // The message is only escaped: double quotes, single quotes and semicolons turn into spaces,
    // and the newline is removed. The \x01, the bytes above 127, the NUL and each single backslash
    // come back as sent.
    EXPECT_EQ(rows.Text(0, "msg"),
              "a b\\c d e%f_g\x01hi\xE2\x82\xAC\0\\ )   DROP TABLE syslog  -- \\"s);
}

TEST_P(RowJob, ARefusedFirstAttemptIsStoredCleanedInModeOne) {
    // Not UTF-8: the server refuses the message until the bytes of 127 or more are gone.
    auto job = Job(TestRecord("caf\xFF\xC3\xA9 50% done_now! (ok)"), GetParam());
    job->Execute();
    EXPECT_TRUE(job->Succeeded()) << job->ResultDetail();
    EXPECT_EQ(job->ResultText(), "Passed");
    EXPECT_EQ(job->ResultDetail(), Place() + " MySQL Connection Succeed]");
    // Mode one drops \xFF and the two bytes after it, but keeps %, _, ! and the parentheses.
    EXPECT_EQ(StoredMessages(), std::vector<std::string>{"caf 50% done_now! (ok)"});
}

TEST_P(RowJob, ARefusedSecondAttemptIsStoredCleanedInModeTwo) {
    // The server now refuses any message containing "!". Mode one keeps it, so only mode two is
    // stored, which turns !, %, _ and @ into spaces.
    RefuseMessagesContaining("!", "no exclamation marks");
    auto job = Job(TestRecord("Disk full! 50% used_up @host"), GetParam());
    job->Execute();
    EXPECT_TRUE(job->Succeeded()) << job->ResultDetail();
    EXPECT_EQ(job->ResultDetail(), Place() + " MySQL Connection Succeed]");
    EXPECT_EQ(StoredMessages(), std::vector<std::string>{"Disk full  50  used up  host"});
}

TEST_P(RowJob, ThreeRefusalsFailWithBothStatementsInTheDetail) {
    // "zzz" survives every cleaning, so all three attempts are refused.
    RefuseMessagesContaining("zzz", "refused zzz");
    auto job = Job(TestRecord("zzz; it's"), GetParam());
    job->Execute();
    EXPECT_FALSE(job->Succeeded());
    EXPECT_EQ(job->ResultText(), "Failed");
    // The detail holds the connection success, the server's text, then two statements joined by "
    // | ": the lowercase escaped one and the capitalised mode-two one.
    EXPECT_EQ(job->ResultDetail(),
              Place() + " MySQL Connection Succeed] " + Place() +
                  " SQL Error:refused zzz : (insert into syslog "
                  "(syslog_datetime,ip,facility,severity,msg) values (\"2024-03-01 12:00:05\","
                  "\"192.0.2.7\",\"Local Use Seven\",\"Warning\",\"zzz  it s\") | INSERT INTO "
                  "syslog (syslog_datetime,ip,facility,severity,msg) VALUES (\"2024-03-01 "
                  "12:00:05\",\"192.0.2.7\",\"Local Use Seven\",\"Warning\",\"zzz  it s\"))]");
    EXPECT_TRUE(StoredMessages().empty());
}

// A row that meets other transactions again and again (as two nodes of a cluster storing at once
// do) goes again as it was, until it is stored: not cleaned, never lost, never twice.
TEST_P(RowJob, ARowMeetingConflictsIsStoredAsItIsOnce) {
    const struct {
        int code;
        int conflicts;
    } cases[] = {{1213, 3}, {1205, 3}, {1213, RowBatchWriter::kConflictAttempts - 1}};
    for (const auto& conflict : cases) {
        SCOPED_TRACE(std::to_string(conflict.code) + " x" + std::to_string(conflict.conflicts));
        // Clearing the table lets StoredMessages show only this case's row.
        database_.Execute("DELETE FROM syslog");
        ConflictWithNextInserts(conflict.conflicts, conflict.code);
        auto job = Job(TestRecord("busy! it's 50%"), GetParam());
        job->Execute();
        EXPECT_TRUE(job->Succeeded()) << job->ResultDetail();
        EXPECT_EQ(job->ResultDetail(), Place() + " MySQL Connection Succeed]");
        // The "!" and "%" survive, so the row was not cleaned in mode two. The single entry shows
        // it was stored once.
        EXPECT_EQ(StoredMessages(), std::vector<std::string>{"busy! it s 50%"});
    }
}

// In a cluster each row names the node that received it, also when it is stored cleaned.
TEST_P(RowJob, ARowOfANodeIsStoredWithItsNode) {
    // Adds the node column and names this program's node before any job is built.
    database_.Execute(AddSyslogNodeStatement(database_.Name()));
    caches_.SetNodeName("node-a");
    // The second content is refused as it is, then stored as "caf" after mode-one cleaning, still
    // with its node.
    for (const std::string content : {"plain", "caf\xFF\xC3\xA9"}) {
        auto job = Job(TestRecord(content), GetParam());
        job->Execute();
        EXPECT_TRUE(job->Succeeded()) << job->ResultDetail();
    }
    const QueryResult rows =
        database_.Connection().Query("SELECT msg, node FROM syslog ORDER BY msg DESC");
    ASSERT_EQ(rows.RowCount(), 2u);
    EXPECT_EQ(rows.Text(0, "msg"), "plain");
    EXPECT_EQ(rows.Text(1, "msg"), "caf");
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        EXPECT_EQ(rows.Text(row, "node"), "node-a");
    }
}

TEST_P(RowJob, AnEmptyStatementConnectsAndStoresNothing) {
    const std::string dll = installation_.DllFolder() + "libmariadb.so.3";
    const ConnectionParameters server = Parameters();
    // Built directly so that the statement can be only spaces and a tab. The job still connects
    // and passes, but inserts nothing.
    SyslogRowJob job("Insert", "localhost", "3306", database_.Name(), server.userName,
                     server.password, " \t ", "2024-03-01 12:00:05", "192.0.2.7", "Local Use Seven",
                     "Warning", "text", dll, caches_, GetParam());
    job.Execute();
    EXPECT_TRUE(job.Succeeded());
    EXPECT_EQ(job.ResultText(), "Passed");
    EXPECT_EQ(job.ResultDetail(), Place() + " MySQL Connection Succeed]");
    EXPECT_TRUE(StoredMessages().empty());
}

TEST_P(RowJob, WrongCredentialsFailWithTheServersTextAndInsertNothing) {
    std::string serverText;
    try {
        // A direct connection as the same unknown user gives the server's own refusal text to
        // compare with.
        DatabaseConnection probe;
        probe.Connect({"localhost", "3306", "trevalon_nobody", "", database_.Name()});
    } catch (const DatabaseError& error) {
        serverText = error.what();
    }
    ASSERT_NE(serverText.find("Access denied"), std::string::npos) << serverText;

    ConnectionParameters nobody = Parameters();
    nobody.userName = "trevalon_nobody";
    nobody.password = "";
    auto job = Job(TestRecord("never stored"), GetParam(), nobody);
    job->Execute();
    EXPECT_FALSE(job->Succeeded());
    EXPECT_EQ(job->ResultText(), "Failed");
    // The server's text appears in the detail unchanged.
    EXPECT_EQ(job->ResultDetail(), Place() + " MySQL Connection Error:" + serverText + "]");
    EXPECT_TRUE(StoredMessages().empty());
}

TEST_P(RowJob, AnUnusablePortIsAConnectionError) {
    ConnectionParameters unusablePort = Parameters();
    unusablePort.port = "x3306";
    auto job = Job(TestRecord("never stored"), GetParam(), unusablePort);
    job->Execute();
    EXPECT_FALSE(job->Succeeded());
    // The port is not a number, so the job fails at connecting. The detail still names the host,
    // port and database.
    EXPECT_EQ(job->ResultDetail(), "[localhost:x3306@" + database_.Name() +
                                       " MySQL Connection Error:Invalid port 'x3306']");
}

TEST_F(RowInsertTest, MakeSyslogRowJobUsesTheInstallationsSettingsAndTheChosenEscaping) {
    const SyslogRecord record = TestRecord("a\tb's");
    const EngineSettings settings = installation_.Settings();
    // Without the last argument, MakeSyslogRowJob uses the service form, which removes the tab,
    // while the manager form turns it into a space. Both turn the single quote into a space.
    auto service = MakeSyslogRowJob(settings, caches_, record);
    auto manager = MakeSyslogRowJob(settings, caches_, record, ContentEscaping::kManager);
    EXPECT_EQ(service->OperationName(), "Insert");
    EXPECT_EQ(service->Statement(), BuildSyslogInsertStatement(record, "ab s"));
    EXPECT_EQ(manager->Statement(), BuildSyslogInsertStatement(record, "a b s"));
}

}  // namespace
}  // namespace trevalon
