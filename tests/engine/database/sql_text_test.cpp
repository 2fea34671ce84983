/*
 * Checks how values are put into SQL text. SqlEscaped puts a backslash before quotes, backslashes,
 * NUL, CR and LF, and turns 0x1A into \Z, leaving all other bytes alone. SqlQuoted wraps the
 * escaped text in double quotes, and SqlFlag and FlagSet write and read the "y"/"n" columns.
 * StatementSafeSqlMode and FullUtf8OldMode drop whole names, in any letter case, from
 * comma-separated mode lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/database/database_client.h"
#include "engine/database/session_modes.h"

namespace trevalon {
namespace {

using namespace std::string_literals;

TEST(SqlText, EscapesEveryCharacterThatCouldEndOrBreakTheQuotes) {
    EXPECT_EQ(SqlEscaped("a\"b"), "a\\\"b");
    EXPECT_EQ(SqlEscaped("it's"), "it\\'s");
    EXPECT_EQ(SqlEscaped("C:\\dir\\"), "C:\\\\dir\\\\");
    // The s literal keeps the embedded NUL, which a plain char pointer would stop at.
    EXPECT_EQ(SqlEscaped("nul\0byte"s), "nul\\0byte");
    EXPECT_EQ(SqlEscaped("line\nnext\rreturn"), "line\\nnext\\rreturn");
    EXPECT_EQ(SqlEscaped("eof\x1a"), "eof\\Z");
    // Escaping the leading quote keeps it from closing the quoted value; the rest passes through
    // unchanged.
    EXPECT_EQ(SqlEscaped("\"; drop table x; --"), "\\\"; drop table x; --");
}

TEST(SqlText, LeavesOrdinaryAndMultiByteTextAlone) {
    EXPECT_EQ(SqlEscaped(""), "");
    // Tab, backtick, percent and semicolon are left as they are.
    EXPECT_EQ(SqlEscaped("Kernel %d ;`tab\t"), "Kernel %d ;`tab\t");
    const std::string utf8 = "Grüße 中文 \xF0\x9F\x98\x80";
    EXPECT_EQ(SqlEscaped(utf8), utf8);
}

TEST(SqlText, QuotedWrapsTheEscapedTextInDoubleQuotes) {
    EXPECT_EQ(SqlQuoted("a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(SqlQuoted(""), "\"\"");
    EXPECT_EQ(SqlQuoted("\\"), "\"\\\\\"");
}

// The tables' yes-or-no columns: only exactly "y" is set, whatever else a hand edit left there.
TEST(SqlText, FlagsAreWrittenQuotedAndCountOnlyWhenExactlyLowerCaseY) {
    EXPECT_EQ(SqlFlag(true), "\"y\"");
    EXPECT_EQ(SqlFlag(false), "\"n\"");
    EXPECT_TRUE(FlagSet("y"));
    // Capitals, longer words, spaces, digits, "n" and empty text are all read as unset.
    for (const char* text : {"Y", "yes", " y", "y ", "1", "n", ""}) {
        EXPECT_FALSE(FlagSet(text)) << text;
    }
}

TEST(SessionModes, DropsOnlyModesThatChangeQuotingOrEscaping) {
    const std::string debianDefault =
        "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION";
    EXPECT_EQ(StatementSafeSqlMode(debianDefault), debianDefault);
    EXPECT_EQ(StatementSafeSqlMode(""), "");
    // ANSI_QUOTES, ANSI and NO_BACKSLASH_ESCAPES are dropped while the other modes keep their
    // order.
    EXPECT_EQ(StatementSafeSqlMode("REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI,"
                                   "NO_BACKSLASH_ESCAPES"),
              "REAL_AS_FLOAT,PIPES_AS_CONCAT,IGNORE_SPACE");
    // ORACLE is dropped but NO_KEY_OPTIONS, which follows it, stays.
    EXPECT_EQ(StatementSafeSqlMode("PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ORACLE,"
                                   "NO_KEY_OPTIONS"),
              "PIPES_AS_CONCAT,IGNORE_SPACE,NO_KEY_OPTIONS");
    // Matching ignores letter case: the lowercase names are dropped and only STRICT_ALL_TABLES is
    // left.
    EXPECT_EQ(StatementSafeSqlMode("no_backslash_escapes,STRICT_ALL_TABLES,postgresql,mssql,"
                                   "db2,maxdb"),
              "STRICT_ALL_TABLES");
    // Names that merely contain a dropped name stay.
    EXPECT_EQ(StatementSafeSqlMode("ANSI_QUOTESX,XANSI"), "ANSI_QUOTESX,XANSI");
}

TEST(SessionModes, OldModeLosesOnlyTheNarrowUtf8Alias) {
    EXPECT_EQ(FullUtf8OldMode("UTF8_IS_UTF8MB3"), "");
    EXPECT_EQ(FullUtf8OldMode("NO_PROGRESS_INFO,UTF8_IS_UTF8MB3,ZERO_DATE_TIME_CAST"),
              "NO_PROGRESS_INFO,ZERO_DATE_TIME_CAST");
    EXPECT_EQ(FullUtf8OldMode(""), "");
}

}  // namespace
}  // namespace trevalon
