/*
 * Checks how ReadSyslogMessage reads RFC 5424 messages, where version 1 after the PRI selects a
 * header of timestamp, host, app, process and message ids, followed by structured data. Timestamps
 * become local wall time. Nil values fall back to the pinned reception time and the sender's
 * address. Structured data moves behind the text in content. A header that does not parse falls
 * back to the older reading, while broken structured data still keeps the header's time and host.
 */
#include <gtest/gtest.h>

#include "engine/reception/syslog_reader.h"
#include "tests/support/fixed_clock.h"

namespace trevalon {
namespace {

constexpr std::string_view kSender = "192.0.2.7";
constexpr LocalTime kNow{2026, 12, 9, 7, 10, 0};

// Turns UTC epoch seconds into the local time text the reader produces, so expectations hold in
// any time zone of the test machine.
std::string LocalText(std::time_t utcSeconds) {
    return FormatDateTime(ToLocalTime(std::chrono::system_clock::from_time_t(utcSeconds)));
}

TEST(Rfc5424Reading, ExamplesOfTheRfc) {
    // Pins reception time for the whole test; nil timestamps and refused headers take this moment.
    testing::FixedClock clock(kNow);
    // PRI 34 splits as 34 = 4 * 8 + 2, facility 4 and severity 2. The escaped bytes ahead of the
    // text do not reach content.
    const SyslogReading su = ReadSyslogMessage(
        "<34>1 2003-10-11T22:14:15.003Z mymachine.example.com su - ID47 - "
        "\xEF\xBB\xBF'su root' failed for lonvick on /dev/pts/8",
        kSender);
    EXPECT_EQ(su.facility, sfSecurityOne);
    EXPECT_EQ(su.severity, slCritical);
    EXPECT_EQ(su.timeStamp, LocalText(1065910455));
    EXPECT_EQ(su.hostName, "mymachine.example.com");
    EXPECT_EQ(su.content, "'su root' failed for lonvick on /dev/pts/8");

    // The -07:00 offset is applied before conversion, so 05:14:15 there is 12:14:15 UTC; the six
    // fraction digits are read and dropped.
    const SyslogReading offset = ReadSyslogMessage(
        "<165>1 2003-08-24T05:14:15.000003-07:00 192.0.2.1 myproc 8710 - - %% It's time to make "
        "the do-nuts.",
        kSender);
    EXPECT_EQ(offset.timeStamp, LocalText(1061727255));
    EXPECT_EQ(offset.hostName, "192.0.2.1");
    EXPECT_EQ(offset.content, "%% It's time to make the do-nuts.");

    const SyslogReading structured = ReadSyslogMessage(
        "<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 "
        "iut=\"3\" eventSource=\"Application\" eventID=\"1011\"] \xEF\xBB\xBF"
        "An application event log entry...",
        kSender);
    // Structured data is appended behind the text after one blank, kept byte for byte.
    EXPECT_EQ(structured.content,
              "An application event log entry... [exampleSDID@32473 iut=\"3\" "
              "eventSource=\"Application\" eventID=\"1011\"]");
}

TEST(Rfc5424Reading, StructuredDataAloneAndEscapedBrackets) {
    testing::FixedClock clock(kNow);
    // Escaped quotes and brackets inside a parameter value do not close the element. With no text,
    // content is the structured data alone.
    EXPECT_EQ(ReadSyslogMessage("<165>1 2003-10-11T22:14:15Z h app - ID47 [a@1 x=\"1\"][b@1 "
                                "y=\"q\\\"]\\\\\"]",
                                kSender)
                  .content,
              "[a@1 x=\"1\"][b@1 y=\"q\\\"]\\\\\"]");
}

// The text leads; the line end that closed it on a stream still ends the content. Blanks around
// "=" are read as rsyslog reads them.
TEST(Rfc5424Reading, StructuredDataFollowsTheText) {
    testing::FixedClock clock(kNow);
    struct Case {
        const char* afterHeader;
        const char* content;
    };
    for (const Case& c :
         {Case{"[a@1 x=\"1\"] text\n", "text [a@1 x=\"1\"]\n"},
          Case{"[a@1 x=\"1\"] text\r\n", "text [a@1 x=\"1\"]\r\n"},
          Case{"[a@1 x=\"1\"] \n", "[a@1 x=\"1\"]\n"}, Case{"[a@1 x=\"1\"]", "[a@1 x=\"1\"]"},
          Case{"[o eventSource= \"App\" eventID =\"1\"] t",
               "t [o eventSource= \"App\" "
               "eventID =\"1\"]"}}) {
        // Every case shares one header with nil message id and no text before the structured data,
        // so only the part after it varies.
        const std::string raw =
            std::string("<13>1 2026-12-09T07:09:59Z h app - - ") + c.afterHeader;
        EXPECT_EQ(ReadSyslogMessage(raw, kSender).content, c.content) << raw;
    }
}

TEST(Rfc5424Reading, NilValuesFallBackToReceptionTimeAndSender) {
    testing::FixedClock clock(kNow);
    // The colon is not taken as the end of a tag: an RFC 5424 message keeps its text whole.
    const SyslogReading reading = ReadSyslogMessage("<13>1 - - - - - - text: with colon", kSender);
    EXPECT_EQ(reading.timeStamp, "2026-12-09 07:10:00");
    EXPECT_EQ(reading.hostName, kSender);
    EXPECT_EQ(reading.content, "text: with colon");
    // Nil structured data followed by no text at all gives empty content.
    EXPECT_EQ(ReadSyslogMessage("<13>1 - host app 1 - -", kSender).content, "");
}

TEST(Rfc5424Reading, UtilLinuxLoggerDefault) {
    testing::FixedClock clock(kNow);
    // A six-digit fraction and a +00:00 offset are both accepted.
    const SyslogReading reading = ReadSyslogMessage(
        "<13>1 2026-12-09T07:09:59.123456+00:00 buildhost root 4242 - [timeQuality tzKnown=\"1\" "
        "isSynced=\"0\"] hello world",
        kSender);
    EXPECT_EQ(reading.timeStamp, LocalText(1796800199));
    EXPECT_EQ(reading.hostName, "buildhost");
    EXPECT_EQ(reading.content, "hello world [timeQuality tzKnown=\"1\" isSynced=\"0\"]");
}

// Senders that escape every quote of their structured data, or cut it short, still name their
// time and host; what follows the header is kept as the text.
TEST(Rfc5424Reading, MalformedStructuredDataKeepsTheHeader) {
    testing::FixedClock clock(kNow);
    for (const char* afterHeader : {
             "[exampleSDID@32473 iut=\\\"3\\\" eventSource=\\\"Application\\\"] event",
             "[unterminated",
             "-x",
             "[a@1 x=\"1\"]text\n",
         }) {
        const std::string raw =
            std::string("<165>1 2003-10-11T22:14:15Z mymachine evntslog - ID47 ") + afterHeader;
        const SyslogReading reading = ReadSyslogMessage(raw, kSender);
        EXPECT_EQ(reading.timeStamp, LocalText(1065910455)) << raw;
        EXPECT_EQ(reading.hostName, "mymachine") << raw;
        EXPECT_EQ(reading.content, afterHeader) << raw;
        // Message is the raw text without the five bytes of "<165>", the same in every case.
        EXPECT_EQ(reading.message, std::string_view(raw).substr(5)) << raw;
    }
}

TEST(Rfc5424Reading, MalformedHeadersAreReadTheOldWay) {
    testing::FixedClock clock(kNow);
    // Each fails one rule: a blank instead of T, month 13, an offset without colon, an empty host
    // from two blanks, seven fraction digits, or a year the reader refuses. Message then starts
    // after the four bytes of "<13>".
    for (const char* raw : {
             "<13>1 not a header",
             "<13>1 2003-10-11 22:14:15Z host app - - - x",
             "<13>1 2003-13-11T22:14:15Z host app - - - x",
             "<13>1 2003-10-11T22:14:15+0200 host app - - - x",
             "<13>1 2003-10-11T22:14:15Z  app - - - x",
             "<13>1 2003-10-11T22:14:15.1234567Z host app - - - x",
             "<13>1 4006-10-11T22:14:15Z host app - - - year far away",
             "<13>1 1969-12-31T23:59:59Z host app - - - before the epoch",
         }) {
        const SyslogReading reading = ReadSyslogMessage(raw, kSender);
        EXPECT_EQ(reading.timeStamp, "2026-12-09 07:10:00") << raw;
        EXPECT_EQ(reading.message, std::string_view(raw).substr(4)) << raw;
    }
    // Without a PRI the version is not looked for.
    EXPECT_EQ(ReadSyslogMessage("1 2003-10-11T22:14:15Z host app - - - x", kSender).hostName,
              kSender);
}

}  // namespace
}  // namespace trevalon
