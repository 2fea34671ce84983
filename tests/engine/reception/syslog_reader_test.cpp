/*
 * Tests the BSD-style reading of ReadSyslogMessage and the record MakeSyslogRecord builds from it.
 * The reader takes an optional PRI, then tries a header of timestamp and host. A malformed PRI
 * falls back to facility user level with severity notice; a header that fails takes the clock's
 * current time and the sender address, and the untouched remainder stays the message. Content is
 * the message with a leading tag removed. The fixture pins the clock through ScopedClockOverride,
 * since the timestamp carries no year and the year is taken from now.
 */
#include "engine/reception/syslog_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/clock.h"

namespace trevalon {
namespace {

// Clock double returning one fixed instant, converted once from local wall time.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(const LocalTime& local) : now_(FromLocalTime(local)) {}
    TimePoint Now() const override { return now_; }

  private:
    TimePoint now_;
};

constexpr const char* kSender = "192.0.2.7";

class SyslogReaderTest : public ::testing::Test {
  protected:
    // Reception happens at 2024-06-15 10:20:30 unless a test pins another moment.
    FixedClock clock_{LocalTime{2024, 6, 15, 10, 20, 30}};
    // Declared after clock_, so the clock exists when the override installs it and outlives the
    // override when the fixture is destroyed.
    ScopedClockOverride pin_{clock_};

    // Reads every message as if it came from kSender, the address used whenever no host can be
    // read.
    static SyslogReading Read(std::string_view raw) { return ReadSyslogMessage(raw, kSender); }
};

TEST_F(SyslogReaderTest, ReadsAWellFormedMessage) {
    // PRI 34 splits as 34 / 8 = 4 and 34 % 8 = 2. The year 2024 comes from the pinned clock, and
    // content keeps the blank after the tag's colon.
    const SyslogReading reading = Read("<34>Oct 11 22:14:15 mymachine su: 'su root' failed");
    EXPECT_EQ(reading.facility, sfSecurityOne);
    EXPECT_EQ(reading.severity, slCritical);
    EXPECT_EQ(reading.timeStamp, "2024-10-11 22:14:15");
    EXPECT_EQ(reading.hostName, "mymachine");
    EXPECT_EQ(reading.message, "su: 'su root' failed");
    EXPECT_EQ(reading.content, " 'su root' failed");

    // The second argument, not the header's host, becomes the record's source.
    const SyslogRecord record = MakeSyslogRecord(reading, "10.0.0.1");
    EXPECT_EQ(record.timeStamp, "2024-10-11 22:14:15");
    EXPECT_EQ(record.source, "10.0.0.1");
    EXPECT_EQ(record.facility, sfSecurityOne);
    EXPECT_EQ(record.severity, slCritical);
    EXPECT_EQ(record.facilityName, "Security One");
    EXPECT_EQ(record.severityName, "Critical");
    EXPECT_EQ(record.content, " 'su root' failed");
}

// A HOSTNAME keeps at most 255 characters, and the record's Source fits column ip whatever the
// receiver chose, cut between characters: longer ones once failed every row of their sender.
TEST_F(SyslogReaderTest, LongHostNamesAndSourcesAreCutToTheirColumns) {
    // Far longer than any limit, so each case shows the limit rather than the input length.
    const std::string host(60000, 'h');
    const struct {
        std::string raw;
        std::string source;
        std::string hostName;
        std::string recorded;
    } cases[] = {
        {"<34>Oct 11 22:14:15 " + host + " su: x", "", std::string(255, 'h'),
         std::string(100, 'h')},
        {"<34>1 2024-06-15T10:20:30Z " + host + " app - - - x", "", std::string(255, 'h'),
         std::string(100, 'h')},
        {"<34>Oct 11 22:14:15 " + std::string(150, 'h') + " su: x", "", std::string(150, 'h'),
         std::string(100, 'h')},
        {"<34>Oct 11 22:14:15 mymachine su: x", std::string(99, 'a') + "\xC3\xA9\xC3\xA9",
         "mymachine", std::string(99, 'a') + "\xC3\xA9"},
    };
    // Where source is empty the reading's host is passed instead. In the last case 99 'a' plus two
    // escaped byte pairs make 101 characters; the cut to 100 keeps one pair whole rather than a
    // lone byte.
    for (const auto& [raw, source, hostName, recorded] : cases) {
        const SyslogReading reading = Read(raw);
        EXPECT_EQ(reading.hostName, hostName) << raw.substr(0, 40);
        EXPECT_EQ(MakeSyslogRecord(reading, source.empty() ? reading.hostName : source).source,
                  recorded)
            << raw.substr(0, 40);
    }
}

TEST_F(SyslogReaderTest, ValidPriSetsFacilityAndSeverity) {
    struct Case {
        const char* raw;
        SyslogFacility facility;
        SyslogSeverity severity;
    };
    // Facility is PRI / 8 and severity PRI % 8. 71 = 8 * 8 + 7 gives facility 8 with severity 7,
    // 165 = 20 * 8 + 5, and 191 = 23 * 8 + 7 is the highest accepted. Leading zeros, as in <0013>,
    // still read as 13.
    for (const Case& c :
         {Case{"<0>x", sfKernel, slEmergency}, Case{"<7>x", sfKernel, slDebug},
          Case{"<64>x", sfUUCP, slEmergency}, Case{"<71>x", sfUUCP, slDebug},
          Case{"<72>x", sfClockDaemonOne, slEmergency}, Case{"<79>x", sfClockDaemonOne, slDebug},
          Case{"<0013>x", sfUserLevel, slNotice}, Case{"<165>x", sfLocalUseFour, slNotice},
          Case{"<191>x", sfLocalUseSeven, slDebug}}) {
        const SyslogReading reading = Read(c.raw);
        EXPECT_EQ(reading.facility, c.facility) << c.raw;
        EXPECT_EQ(reading.severity, c.severity) << c.raw;
        EXPECT_EQ(reading.message, "x") << c.raw;
    }
}

TEST_F(SyslogReaderTest, MalformedPriFallsBackToUserLevelNoticeAndKeepsTheWholeText) {
    // Each breaks one rule: a value above 191, empty or non-digit contents, a blank, a sign, five
    // digits, a missing '>', or a PRI not at the first byte. Message keeps the whole raw text, bad
    // PRI included.
    for (const char* raw : {"hello world", "<192>x", "<999>x", "<>x", "<1a>x", "< 13>x", "<12345>x",
                            "<13", "<", "", "13>x", " <13>x", "<-1>x", "<+13>x"}) {
        const SyslogReading reading = Read(raw);
        EXPECT_EQ(reading.facility, sfUserLevel) << raw;
        EXPECT_EQ(reading.severity, slNotice) << raw;
        EXPECT_EQ(reading.message, raw);
        EXPECT_EQ(reading.hostName, kSender) << raw;
        EXPECT_EQ(reading.timeStamp, "2024-06-15 10:20:30") << raw;
    }
    EXPECT_EQ(Read("hello world").content, "hello world");
}

TEST_F(SyslogReaderTest, HeaderIsReadAfterAMissingPriToo) {
    // The header is still tried without a PRI; facility and severity keep their defaults.
    const SyslogReading reading = Read("Oct 11 22:14:15 host1 sshd[231]: accepted");
    EXPECT_EQ(reading.facility, sfUserLevel);
    EXPECT_EQ(reading.severity, slNotice);
    EXPECT_EQ(reading.timeStamp, "2024-10-11 22:14:15");
    EXPECT_EQ(reading.hostName, "host1");
    EXPECT_EQ(reading.content, " accepted");
}

TEST_F(SyslogReaderTest, TimestampAcceptsAnyMonthCaseAndBothDayForms) {
    // Month names match in any letter case and days may be blank- or zero-padded. 2024 is a leap
    // year, so Feb 29 passes.
    EXPECT_EQ(Read("<13>jan  5 07:04:09 h m").timeStamp, "2024-01-05 07:04:09");
    EXPECT_EQ(Read("<13>FEB 05 00:00:00 h m").timeStamp, "2024-02-05 00:00:00");
    EXPECT_EQ(Read("<13>dEc 31 23:59:59 h m").timeStamp, "2024-12-31 23:59:59");
    EXPECT_EQ(Read("<13>Feb 29 12:00:00 h m").timeStamp, "2024-02-29 12:00:00");
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) {
        const std::string raw = std::string("<13>") + months[month - 1] + " 28 01:02:03 h m";
        char expected[20];
        // Prints the zero-padded month number the name should give, so all twelve names are
        // checked against their position.
        std::snprintf(expected, sizeof expected, "2024-%02d-28 01:02:03", month);
        EXPECT_EQ(Read(raw).timeStamp, expected);
    }
}

TEST_F(SyslogReaderTest, UnreadableTimestampConsumesNothingOfTheHeader) {
    // Each header is wrong in one place: an impossible calendar day, hour 24, minute or second 60,
    // wrong separators, a one-digit hour or second, a left-aligned or non-digit day, a misspelled
    // month, or no blank after the time. Nothing is consumed, so message is everything after
    // "<13>".
    for (const char* header :
         {"Feb 30 12:00:00 ", "Apr 31 12:00:00 ", "Oct 32 12:00:00 ", "Oct 00 12:00:00 ",
          "Oct  0 12:00:00 ", "Oct 1  12:00:00 ", "Oct 11 24:00:00 ", "Oct 11 22:60:00 ",
          "Oct 11 22:14:60 ", "Oct 11 22.14.15 ", "Oct 11 2:14:15  ", "Okt 11 22:14:15 ",
          "Oct-11 22:14:15 ", "Oct 11 22:14:15x", "Oct 11 22:14:15", "Oct 11 22:14",
          "Oct 1a 22:14:15 ", "Oct 11 22:14:1 "}) {
        const std::string raw = std::string("<13>") + header + "host tag: text";
        const SyslogReading reading = Read(raw);
        EXPECT_EQ(reading.timeStamp, "2024-06-15 10:20:30") << header;
        EXPECT_EQ(reading.hostName, kSender) << header;
        EXPECT_EQ(reading.message, raw.substr(4)) << header;
    }
}

TEST_F(SyslogReaderTest, FebruaryTwentyNinthNeedsALeapYear) {
    // With the clock in 2023 the stamp takes that year, which has no Feb 29, so the header is
    // refused and reception time remains.
    FixedClock in2023(LocalTime{2023, 6, 15, 10, 20, 30});
    ScopedClockOverride pin(in2023);
    const SyslogReading reading = Read("<13>Feb 29 12:00:00 host text");
    EXPECT_EQ(reading.timeStamp, "2023-06-15 10:20:30");
    EXPECT_EQ(reading.hostName, kSender);
}

// Just after New Year a December stamp belongs to the year before; on New Year's Eve a January
// stamp belongs to the next one. The other months in these cases keep the clock's year.
TEST_F(SyslogReaderTest, YearFollowsTheTurnOfTheYear) {
    {
        FixedClock newYear(LocalTime{2025, 1, 1, 0, 0, 5});
        ScopedClockOverride pin(newYear);
        EXPECT_EQ(Read("<13>Dec 31 23:59:58 h m").timeStamp, "2024-12-31 23:59:58");
        EXPECT_EQ(Read("<13>Jan  1 00:00:04 h m").timeStamp, "2025-01-01 00:00:04");
        // 2025 is no leap year, 2024 is.
        EXPECT_EQ(Read("<13>Feb 29 00:00:04 h m").hostName, kSender);
    }
    {
        FixedClock newYearsEve(LocalTime{2024, 12, 31, 23, 59, 59});
        ScopedClockOverride pin(newYearsEve);
        EXPECT_EQ(Read("<13>Jan  1 00:00:01 h m").timeStamp, "2025-01-01 00:00:01");
        EXPECT_EQ(Read("<13>Nov 30 00:00:01 h m").timeStamp, "2024-11-30 00:00:01");
    }
}

TEST_F(SyslogReaderTest, HostNameEndsAtTheNextSpace) {
    // Two blanks after the time give an empty host, and the text after the second blank becomes
    // the message.
    SyslogReading reading = Read("<13>Oct 11 22:14:15  tag: text");
    EXPECT_EQ(reading.hostName, "");
    EXPECT_EQ(reading.message, "tag: text");

    // A host with nothing after it leaves both message and content empty.
    reading = Read("<13>Oct 11 22:14:15 lonelyhost");
    EXPECT_EQ(reading.hostName, "lonelyhost");
    EXPECT_EQ(reading.message, "");
    EXPECT_EQ(reading.content, "");

    reading = Read("<13>Oct 11 22:14:15 host ");
    EXPECT_EQ(reading.hostName, "host");
    EXPECT_EQ(reading.message, "");

    // The time is still taken when the text ends right after its blank.
    reading = Read("<13>Oct 11 22:14:15 ");
    EXPECT_EQ(reading.timeStamp, "2024-10-11 22:14:15");
    EXPECT_EQ(reading.hostName, "");
    EXPECT_EQ(reading.message, "");
}

TEST_F(SyslogReaderTest, HostNameKeepsOnlyPrintableAscii) {
    // Each byte outside printable ASCII becomes one '?', so a two-byte sequence gives two marks.
    EXPECT_EQ(Read("<13>Oct 11 22:14:15 h\xc3\xa9te m").hostName, "h??te");
    EXPECT_EQ(Read("<13>Oct 11 22:14:15 \x80\xff m").hostName, "??");
    // Newline, tab and other control bytes do not end the host, since only a blank does; they are
    // replaced like any other unprintable byte.
    EXPECT_EQ(Read("<13>Oct 11 22:14:15 a\nb\tc\x7f m").hostName, "a?b?c?");
    std::string withNul = "<13>Oct 11 22:14:15 a";
    withNul += '\0';
    withNul += "b m";
    // The NUL is kept in the view and replaced, so it neither ends the host nor the message.
    EXPECT_EQ(Read(withNul).hostName, "a?b");
    // Dots, hyphens and underscores pass unchanged.
    EXPECT_EQ(Read("<13>Oct 11 22:14:15 router-1.example_net m").hostName, "router-1.example_net");
}

TEST_F(SyslogReaderTest, ContentCutsTheTagAtTheFirstColon) {
    struct Case {
        const char* message;
        const char* content;
    };
    // Only a colon with a non-empty word before it cuts: ":abc" and "::x" stay whole, "a:b:c"
    // loses just "a:", and "x:" leaves nothing.
    for (const Case& c :
         {Case{":abc", ":abc"}, Case{"a:b:c", "b:c"}, Case{"::x", "::x"}, Case{"x:", ""},
          Case{"no colon", "no colon"}, Case{"", ""}, Case{"sshd[231]: Accepted", " Accepted"}}) {
        const SyslogReading reading = Read(std::string("<13>Oct 11 22:14:15 host ") + c.message);
        EXPECT_EQ(reading.message, c.message);
        EXPECT_EQ(reading.content, c.content) << c.message;
    }
}

// Forms beyond "Mmm dd hh:mm:ss HOSTNAME ": where the header ends and what it gives.
TEST_F(SyslogReaderTest, HeaderFormsOfRealSenders) {
    struct Case {
        const char* raw;
        const char* time;
        const char* host;
        const char* message;
    };
    const char* received = "2024-06-15 10:20:30";
    // Accepted forms: a year after the day, a fraction of the second, a colon after the time, one-
    // or two-digit days, leading blanks, and an ISO date without offset. Counters may come before
    // a starred time, whose host is the word ahead of it. A word shaped like a tag is not taken as
    // the host, while an IPv6 address is, and a lone " : " after the host is dropped.
    for (const Case& c : {
             Case{"<13>Mar  7 2008 19:06:53 h t: x", "2008-03-07 19:06:53", "h", "t: x"},
             Case{"<13>Mar  1 00:01:02.345 h t: x", "2024-03-01 00:01:02", "h", "t: x"},
             Case{"<13>Mar  7 19:06:53: h t: x", "2024-03-07 19:06:53", "h", "t: x"},
             Case{"<13>Mar 7 19:06:53 h t: x", "2024-03-07 19:06:53", "h", "t: x"},
             Case{"<13>  Mar 07 19:06:53 h t: x", "2024-03-07 19:06:53", "h", "t: x"},
             Case{"<13>Mar  7 19:06:53:", "2024-03-07 19:06:53", "", ""},
             Case{"<13>2024-03-07T19:06:53 h t: x", "2024-03-07 19:06:53", "h", "t: x"},
             Case{"<13>9: 000010: h9: *Mar  7 19:06:53.1: %A-1-B: x", "2024-03-07 19:06:53", "h9",
                  "%A-1-B: x"},
             Case{"<13>Oct 11 22:14:15 sshd[7]: x", "2024-10-11 22:14:15", kSender, "sshd[7]: x"},
             Case{"<13>Oct 11 22:14:15 fe80::1 t: x", "2024-10-11 22:14:15", "fe80::1", "t: x"},
             Case{"<13>Oct 11 22:14:15 asa : %ASA-1-2: x", "2024-10-11 22:14:15", "asa",
                  "%ASA-1-2: x"},
             // Not quite a header: all of it stays the message.
             Case{"<13>Feb 29 2023 12:00:00 h t: x", received, kSender, nullptr},
             Case{"<13>Mar  7 19:06:53.1234567 h t: x", received, kSender, nullptr},
             Case{"<13>Mar  7 0000 19:06:53 h t: x", received, kSender, nullptr},
             Case{"<13>Mar  7 19:06:53;h t: x", received, kSender, nullptr},
             Case{"<13>Mar  7 19:06 h t: x", received, kSender, nullptr},
             Case{"<13>12: 13: 14: Mar  7 19:06:53 h t: x", received, kSender, nullptr},
             Case{"<13>12: %SYS-5-X: x", received, kSender, nullptr},
             Case{"<13>2024-03-07T19:06:53+0100 h t: x", received, kSender, nullptr},
             Case{"<13>2024-02-30T19:06:53Z h t: x", received, kSender, nullptr},
             Case{"<13>**Mar  7 19:06:53 h t: x", received, kSender, nullptr},
         }) {
        const std::string_view raw = c.raw;
        const SyslogReading reading = Read(raw);
        EXPECT_EQ(reading.timeStamp, c.time) << raw;
        EXPECT_EQ(reading.hostName, c.host) << raw;
        // A null message marks a refused header, whose message is everything after "<13>". The
        // refused forms are Feb 29 in 2023, seven fraction digits, year 0000, ';' after the time,
        // no seconds, three counters, a counter without a time, an offset without colon, Feb 30,
        // and two stars.
        EXPECT_EQ(reading.message, c.message ? c.message : raw.substr(4)) << raw;
    }
}

// Only a TAG goes: a word of at most 32 characters directly followed by ":" or "[pid]:".
TEST_F(SyslogReaderTest, ContentLosesOnlyATag) {
    struct Case {
        const char* message;
        const char* content;
    };
    // The 32-character word is removed, while one more character keeps it. '/' and a non-numeric
    // bracket pass. A blank inside the brackets, text between ']' and ':', no colon, a tab in the
    // word, or a colon only later in the text keep the message whole. No blank is needed after the
    // colon. Time-like words and a word starting with '%' also stay.
    for (const Case& c : {
             Case{"tag This msg contains 8-bit chars: \xc3\xa4",
                  "tag This msg contains 8-bit "
                  "chars: \xc3\xa4"},
             Case{"a23456789b123456789c123456789d12: x", " x"},
             Case{"a23456789b123456789c123456789d123: x", "a23456789b123456789c123456789d123: x"},
             Case{"postfix/smtpd[12]: x", " x"},
             Case{"app[main]: x", " x"},
             Case{"app[1 2]: x", "app[1 2]: x"},
             Case{"app[12] x: y", "app[12] x: y"},
             Case{"app[12]", "app[12]"},
             Case{"sudo:x", "x"},
             Case{"a\tb: c", "a\tb: c"},
             Case{"22:14:15 x", "22:14:15 x"},
             Case{"2026-10-11T22:14:15 x", "2026-10-11T22:14:15 x"},
             Case{"%ASA-6-302013: x", "%ASA-6-302013: x"},
         }) {
        const SyslogReading reading = Read(std::string("<13>Oct 11 22:14:15 host ") + c.message);
        EXPECT_EQ(reading.content, c.content) << c.message;
    }
}

TEST_F(SyslogReaderTest, MessageBytesPassThroughUnchanged) {
    // The length argument keeps the NUL and everything after it, 17 bytes in all; message carries
    // them unchanged and content drops only "tag:".
    const std::string message("tag: \0\x01\xff\r\n\"'\\ end", 17);
    const SyslogReading reading = Read("<13>Oct 11 22:14:15 host " + message);
    EXPECT_EQ(reading.message, message);
    EXPECT_EQ(reading.content, message.substr(4));
}

// Every prefix sits in a buffer of exactly its size, so a read past the end is caught by the
// address sanitizer.
TEST_F(SyslogReaderTest, EveryPrefixOfAMessageIsReadWithinItsBounds) {
    const std::string full = "<165>Oct 11 22:14:15 host tag: text";
    for (std::size_t length = 0; length <= full.size(); ++length) {
        // Allocates exactly length bytes, zero included, so no terminating byte lies behind the
        // view.
        const auto buffer = std::make_unique<char[]>(length);
        full.copy(buffer.get(), length);
        const SyslogReading reading = ReadSyslogMessage({buffer.get(), length}, kSender);
        // Every prefix yields a 19-character timestamp and a message no longer than its input.
        EXPECT_EQ(reading.timeStamp.size(), 19u);
        EXPECT_LE(reading.message.size(), length);
    }
}

TEST_F(SyslogReaderTest, RecordTakesNamesFromThePri) {
    // Without a header the record takes the clock's time and the whole text as content; 64 = 8 * 8
    // gives facility 8 with severity 0.
    const SyslogRecord record = MakeSyslogRecord(Read("<64>no header"), "router1");
    EXPECT_EQ(record.source, "router1");
    EXPECT_EQ(record.facilityName, "UUCP");
    EXPECT_EQ(record.severityName, "Emergency");
    EXPECT_EQ(record.timeStamp, "2024-06-15 10:20:30");
    EXPECT_EQ(record.content, "no header");

    EXPECT_EQ(MakeSyslogRecord(Read("<72>x"), kSender).facilityName, "Clock Daemon One");
    // A message without a PRI carries the default names, User Level and Notice.
    EXPECT_EQ(MakeSyslogRecord(Read("bare"), kSender).facilityName, "User Level");
    EXPECT_EQ(MakeSyslogRecord(Read("bare"), kSender).severityName, "Notice");
}

}  // namespace
}  // namespace trevalon
