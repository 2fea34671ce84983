/*
 * Tests the text transforms for syslog rows and the insert statement built from them.
 * EscapeSyslogContent prepares a message in a service or a manager form. CleanSyslogMessage is a
 * stricter pass in two modes. BuildSyslogInsertStatement wraps each value in double quotes and
 * escapes every value but the message, which must already be escaped. A statement can also be
 * split into head and values, and rebuilt cleaned from a held row.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/rows/syslog_escaping.h"
#include "engine/rows/syslog_row_job.h"

namespace trevalon {
namespace {

using namespace std::string_literals;

TEST(SyslogEscaping, ServiceRemovesControlsAndLeavesPercentAndUnderscore) {
    // In the service form a single quote and a semicolon each become a space, and percent stays.
    EXPECT_EQ(EscapeSyslogContent("it's 50% done; ok"), "it s 50% done  ok");
    // Double quotes become spaces and each backslash is doubled, so "C:\temp\" ends with two
    // doubled backslashes.
    EXPECT_EQ(EscapeSyslogContent("say \"hi\"; C:\\temp\\"), "say  hi   C:\\\\temp\\\\");
    // The literal is split so that \x1a and f are not read as one hex escape. The five controls
    // are removed without a trace.
    EXPECT_EQ(EscapeSyslogContent("a\bb\tc\nd\re\x1a"
                                  "f"),
              "abcdef");
    EXPECT_EQ(EscapeSyslogContent("100%_done LIKE '%_'"), "100%_done LIKE  %_ ");
    // Other control characters and bytes above 127 are the statement's business, not this one's.
    EXPECT_EQ(EscapeSyslogContent("x\x01y\xC3\xA9z\0"s), "x\x01y\xC3\xA9z\0"s);
    EXPECT_EQ(EscapeSyslogContent(""), "");
}

TEST(SyslogEscaping, ManagerTurnsTheControlsIntoSpacesAndStillLeavesPercentAndUnderscore) {
    // In the manager form the same five controls each become one space instead of vanishing.
    EXPECT_EQ(EscapeSyslogContent("a\bb\tc\nd\re\x1a"
                                  "f",
                                  ContentEscaping::kManager),
              "a b c d e f");
    // Quote, semicolon and both double quotes become spaces, while the single backslash is
    // doubled.
    EXPECT_EQ(EscapeSyslogContent("it's 50%_done; \"\\\"", ContentEscaping::kManager),
              "it s 50%_done   \\\\ ");
}

TEST(SyslogCleaning, ModeOneKeepsPunctuationModeTwoOnlyLettersDigitsAndBrackets) {
    const std::string kept = "AZaz09()+-<=>[]{}|";
    EXPECT_EQ(CleanSyslogMessage(kept, MessageCleaning::kMode1), kept);
    EXPECT_EQ(CleanSyslogMessage(kept, MessageCleaning::kMode2), kept);

    const std::string punctuation = " !#$&*,.:?@^~%_";
    EXPECT_EQ(CleanSyslogMessage(punctuation, MessageCleaning::kMode1), punctuation);
    EXPECT_EQ(CleanSyslogMessage(punctuation, MessageCleaning::kMode2),
              std::string(punctuation.size(), ' '));

    // The single quote and the five controls become spaces in both modes.
    const std::string spaced = "'\b\t\n\r\x1a";
    EXPECT_EQ(CleanSyslogMessage(spaced, MessageCleaning::kMode1), "      ");
    EXPECT_EQ(CleanSyslogMessage(spaced, MessageCleaning::kMode2), "      ");

    // Both modes drop these: the double quote, slash, semicolon, backslash, backquote, other
    // controls, 0x7f, bytes above 127 and NUL.
    const std::string removed = "\"/;\\`\x01\x1f\x7f\x80\xC3\xA9\xFF\0"s;
    EXPECT_EQ(CleanSyslogMessage(removed, MessageCleaning::kMode1), "");
    EXPECT_EQ(CleanSyslogMessage(removed, MessageCleaning::kMode2), "");

    // The two bytes above 127 and both backslashes go. Mode one keeps %, _ and !, which mode two
    // turns into spaces.
    EXPECT_EQ(CleanSyslogMessage("caf\xC3\xA9 50% done_now! \\\\n", MessageCleaning::kMode1),
              "caf 50% done_now! n");
    EXPECT_EQ(CleanSyslogMessage("caf\xC3\xA9 50% done_now! \\\\n", MessageCleaning::kMode2),
              "caf 50  done now  n");
}

TEST(SyslogInsertStatement, PlacesTheValuesInDoubleQuotesAndEscapesAllButTheMessage) {
    SyslogRecord record;
    record.timeStamp = "2024-03-01 12:00:05";
    record.source = "192.0.2.7";
    record.facilityName = "Local Use Seven";
    record.severityName = "Warning";
    EXPECT_EQ(BuildSyslogInsertStatement(record, "it s 50% done  ok"),
              "insert into syslog (syslog_datetime,ip,facility,severity,msg) values "
              "(\"2024-03-01 12:00:05\",\"192.0.2.7\",\"Local Use Seven\",\"Warning\","
              "\"it s 50% done  ok\")");

    // A hostile source cannot end its quoted value: each double quote gets a backslash and the
    // trailing backslash is doubled. The single quote in facility becomes \', and the message
    // "C:\\" goes in as given.
    record.source = "evil\",\"x\") ; DROP TABLE syslog; -- \\";
    record.facilityName = "'";
    EXPECT_EQ(BuildSyslogInsertStatement(record, "C:\\\\"),
              "insert into syslog (syslog_datetime,ip,facility,severity,msg) values "
              "(\"2024-03-01 12:00:05\",\"evil\\\",\\\"x\\\") ; DROP TABLE syslog; -- \\\\\","
              "\"\\'\",\"Warning\",\"C:\\\\\")");
}

// A program in a cluster names itself as the row's node, last, in every statement of the row:
// held and spooled rows keep only their statement, so their retries read it back from there.
TEST(SyslogInsertStatement, ARowOfANodeNamesItInEachOfItsStatements) {
    SyslogRecord record;
    record.timeStamp = "2024-03-01 12:00:05";
    record.source = "192.0.2.7";
    record.facilityName = "Kernel";
    record.severityName = "Warning";
    const std::string values = R"(("2024-03-01 12:00:05","192.0.2.7","Kernel","Warning",)";
    const struct {
        std::string node;
        std::string message;
        std::string statement;
        std::string mode2;
    } cases[] = {
        {"", "up!",
         "insert into syslog (syslog_datetime,ip,facility,severity,msg) values " + values +
             R"("up!"))",
         "INSERT INTO syslog (syslog_datetime,ip,facility,severity,msg) VALUES " + values +
             R"("up "))"},
        {"node-1", "up!",
         "insert into syslog (syslog_datetime,ip,facility,severity,msg,node) values " + values +
             R"("up!","node-1"))",
         "INSERT INTO syslog (syslog_datetime,ip,facility,severity,msg,node) VALUES " + values +
             R"("up ","node-1"))"},
        {R"(n"),("x)", "x_y",
         "insert into syslog (syslog_datetime,ip,facility,severity,msg,node) values " + values +
             R"("x_y","n\"),(\"x"))",
         "INSERT INTO syslog (syslog_datetime,ip,facility,severity,msg,node) VALUES " + values +
             R"("x y","n\"),(\"x"))"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.node);
        const std::string statement = BuildSyslogInsertStatement(record, row.message, row.node);
        EXPECT_EQ(statement, row.statement);
        // The head from SyslogInsertHeadOf followed by SyslogInsertValues rebuilds the whole
        // statement, with or without a node.
        EXPECT_EQ(std::string(SyslogInsertHeadOf(statement)) +
                      SyslogInsertValues(record.timeStamp, record.source, "Kernel", "Warning",
                                         row.message, row.node),
                  statement);
        const HeldRow held{statement, record.timeStamp, record.source,
                           "Kernel",  "Warning",        row.message};
        // Mode-two cleaning writes the keywords in capitals and cleans only the message. It keeps
        // the node from the held statement, escaped as before.
        EXPECT_EQ(CleanedSyslogInsertStatement(held, MessageCleaning::kMode2), row.mode2);
    }
    // A statement whose head is not one the function builds, here capitalised with only a msg
    // column, gives an empty head.
    EXPECT_EQ(SyslogInsertHeadOf("INSERT INTO syslog (msg) VALUES (\"x\")"), "");
}

}  // namespace
}  // namespace trevalon
