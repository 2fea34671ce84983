/*
 * Checks how syslog text arriving over a byte stream is split into messages. CutAll runs the
 * stateless NextFramedMessage over a whole buffer, while SyslogStreamFramer is fed reads one after
 * another and hands each finished message to a sink. Most framer tests split one stream at every
 * possible read boundary and require the same messages as a single read. Finish must follow the
 * last Feed, because it delivers the tail whose end never arrived. A framer may be given a maximum
 * size; past it, messages are cut and the lost bytes are counted in Losses.
 */
#include "engine/reception/tcp_framing.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trevalon {
namespace {

// Feeds the remainder back in until NextFramedMessage yields nothing; with the empty remainder
// yielding nothing (as the last check of the first test expects), a buffer ending in a terminator
// stops cleanly.
std::vector<std::string> CutAll(std::string text) {
    std::vector<std::string> messages;
    while (auto framed = NextFramedMessage(text)) {
        messages.push_back(framed->message);
        text = framed->rest;
    }
    return messages;
}

using Messages = std::vector<std::string>;

// A line feed or a NUL ends a message and stays part of it; a last piece without either comes back
// as it is.
TEST(NextFramedMessage, CutsAtLineEndsOnly) {
    EXPECT_EQ(CutAll("<13>one\n<14>two\n"), (Messages{"<13>one\n", "<14>two\n"}));
    // The explicit length of 15 keeps the embedded NUL, which a plain literal would end at; the
    // expected first message is the 8 bytes up to and including it.
    EXPECT_EQ(CutAll(std::string("<13>one\0<14>two", 15)),
              (Messages{std::string("<13>one\0", 8), "<14>two"}));
    EXPECT_EQ(CutAll("<13>x <b> y"), (Messages{"<13>x <b> y"}));
    EXPECT_EQ(CutAll("hello"), (Messages{"hello"}));
    EXPECT_EQ(CutAll("\n"), (Messages{"\n"}));
    EXPECT_EQ(CutAll(""), Messages{});
}

// No "<digits>" inside a line starts a new message, whether a well-formed PRI, a bare "<", or a
// six-digit number in angle brackets.
TEST(NextFramedMessage, PrisWithinALineStayInIt) {
    EXPECT_EQ(CutAll("a<1>b<2>c"), (Messages{"a<1>b<2>c"}));
    EXPECT_EQ(CutAll("abcd<13>x<14>y"), (Messages{"abcd<13>x<14>y"}));
    EXPECT_EQ(CutAll("<13>a < b <14>c"), (Messages{"<13>a < b <14>c"}));
    EXPECT_EQ(CutAll("<13>a<123456>b"), (Messages{"<13>a<123456>b"}));
}

// Sink captures this, so the Collector has to outlive every Feed and Finish it is passed to.
class Collector {
  public:
    SyslogStreamFramer::Sink Sink() {
        return [this](std::string_view message) { messages.emplace_back(message); };
    }
    Messages messages;
};

// Feed delivers only messages whose end it has seen. "<14>next" stays pending, "<15>third" joins
// it because no line feed came between them, and only Finish hands the joined tail on and empties
// the framer.
TEST(SyslogStreamFramer, KeepsAnUnfinishedTailUntilItsEndIsKnown) {
    SyslogStreamFramer framer;
    Collector out;
    framer.Feed("<13>first half", out.Sink());
    EXPECT_TRUE(out.messages.empty());
    framer.Feed(" second half\n<14>next", out.Sink());
    EXPECT_EQ(out.messages, (Messages{"<13>first half second half\n"}));
    framer.Feed("<15>third", out.Sink());
    EXPECT_EQ(out.messages.size(), 1u);
    framer.Finish(out.Sink());
    EXPECT_EQ(out.messages, (Messages{"<13>first half second half\n", "<14>next<15>third"}));
    EXPECT_FALSE(framer.HasPending());
}

TEST(SyslogStreamFramer, EveryReadBoundaryGivesTheSameMessages) {
    // Blank lines, and a NUL after a line feed, make no messages.
    const std::string stream =
        std::string("<13>one\n\n<14>two words\r\n\r\n<b> y\n") + '\0' +
        "<191>Oct 11 22:14:15 host tag: text\n"
        "<38>sshd[4711]: Invalid user <0>Oct 11 22:14:15 core-router1 %BGP-0-DOWN: x\n"
        "<13>last, no line feed";
    SyslogStreamFramer whole;
    Collector expected;
    whole.Feed(stream, expected.Sink());
    whole.Finish(expected.Sink());
    // ASSERT, because every split below is compared with this reference. It also shows that a
    // carriage return before a line feed stays in the message.
    ASSERT_EQ(
        expected.messages,
        (Messages{"<13>one\n", "<14>two words\r\n", "<b> y\n",
                  "<191>Oct 11 22:14:15 host tag: text\n",
                  "<38>sshd[4711]: Invalid user <0>Oct 11 22:14:15 core-router1 %BGP-0-DOWN: x\n",
                  "<13>last, no line feed"}));
    // Three reads: the first split at every byte, the second at every seventh byte after it, so
    // reads of zero bytes are covered too.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        for (std::size_t second = cut; second <= stream.size(); second += 7) {
            SyslogStreamFramer framer;
            Collector out;
            framer.Feed(stream.substr(0, cut), out.Sink());
            framer.Feed(stream.substr(cut, second - cut), out.Sink());
            framer.Feed(stream.substr(second), out.Sink());
            framer.Finish(out.Sink());
            ASSERT_EQ(out.messages, expected.messages) << "cut at " << cut << " and " << second;
        }
    }
}

// A line feed as the last byte of a read ends the message at once; the next read, with no PRI, is
// a message of its own.
TEST(SyslogStreamFramer, LineFeedAtTheEndOfAReadEndsTheMessage) {
    SyslogStreamFramer framer;
    Collector out;
    framer.Feed("<13>line one\n", out.Sink());
    framer.Feed("line two\n", out.Sink());
    EXPECT_EQ(out.messages, (Messages{"<13>line one\n", "line two\n"}));
}

// "18 " announces exactly the 18 bytes of "<13>has <14> in it", so the inner "<14>" stays text.
// "11 " covers "<14>second" plus its line feed, and "9 <15>third" ends exactly at the end of the
// stream.
TEST(SyslogStreamFramer, OctetCountingAtEveryReadBoundary) {
    const std::string stream = "18 <13>has <14> in it11 <14>second\n9 <15>third";
    const Messages expected{"<13>has <14> in it", "<14>second\n", "<15>third"};
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SyslogStreamFramer framer;
        Collector out;
        framer.Feed(stream.substr(0, cut), out.Sink());
        framer.Feed(stream.substr(cut), out.Sink());
        framer.Finish(out.Sink());
        ASSERT_EQ(out.messages, expected) << "cut at " << cut;
    }
}

// Framing is decided per message. "11 <14>counted" is followed directly by the line-framed
// "<15>line\n", and "7 <16>end" by "<17>last\n".
TEST(SyslogStreamFramer, FramingsMixedOnOneStream) {
    const std::string stream = "<13>line\n11 <14>counted<15>line\n7 <16>end<17>last\n";
    const Messages expected{"<13>line\n", "<14>counted", "<15>line\n", "<16>end", "<17>last\n"};
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SyslogStreamFramer framer;
        Collector out;
        framer.Feed(stream.substr(0, cut), out.Sink());
        framer.Feed(stream.substr(cut), out.Sink());
        framer.Finish(out.Sink());
        ASSERT_EQ(out.messages, expected) << "cut at " << cut;
    }
}

// "30 " promises more than the seven bytes that come. Finish still delivers them, without the
// count prefix.
TEST(SyslogStreamFramer, OctetCountingAsRsyslogSendsIt) {
    SyslogStreamFramer framer;
    Collector out;
    framer.Feed("18 <13>has <14> in it11 <14>second\n", out.Sink());
    EXPECT_EQ(out.messages, (Messages{"<13>has <14> in it", "<14>second\n"}));
    framer.Feed("30 <13>cut", out.Sink());
    framer.Finish(out.Sink());
    EXPECT_EQ(out.messages.back(), "<13>cut");
}

// Digits followed by words are text, and here so is a digit run followed by " <13>"; both end at
// their line feed.
TEST(SyslogStreamFramer, DigitsThatAreNoCountStayText) {
    SyslogStreamFramer framer;
    Collector out;
    framer.Feed("42 is the answer\n", out.Sink());
    framer.Feed("1234567 <13>x\n", out.Sink());
    EXPECT_EQ(out.messages, (Messages{"42 is the answer\n", "1234567 <13>x\n"}));
}

// One message of 4 + 2560 × 4096 bytes plus a line feed. It is kept to kMax bytes with " [cut]"
// added, and the framer never holds more than kMax plus one read.
TEST(SyslogStreamFramer, EndlessUnframedStreamIsCutAndHoldsAtMostTheMaximum) {
    constexpr std::size_t kMax = SyslogStreamFramer::kDefaultMaxMessage;
    SyslogStreamFramer framer;
    Collector out;
    const std::string chunk(4096, 'a');
    framer.Feed("<13>", out.Sink());
    std::size_t held = 0;
    for (int i = 0; i < 2560; ++i) {  // 10 MiB without a frame boundary
        framer.Feed(chunk, out.Sink());
        held = std::max(held, framer.PendingBytes());
    }
    framer.Feed("\n<14>next\n", out.Sink());
    framer.Finish(out.Sink());
    // Pending bytes may briefly exceed the maximum by at most the read just fed.
    EXPECT_LE(held, kMax + chunk.size());
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[0], "<13>" + std::string(kMax - 4, 'a') + " [cut]");
    EXPECT_EQ(out.messages[1], "<14>next\n");
    EXPECT_EQ(framer.Losses().cutMessages, 1u);
    // Dropped bytes include the final line feed: for example, with kMax of 10, 4 + 10485760 + 1 -
    // 10.
    EXPECT_EQ(framer.Losses().droppedBytes, 4 + 2560 * chunk.size() + 1 - kMax);
}

// Per case, the kept bytes plus the dropped count equal the message's bytes. For instance,
// "<13>0123456789a\n" is 16 bytes: 10 are kept and 6 dropped. In "split character" only 9 bytes
// are kept, because the 10th byte begins a two-byte sequence; the "<14>ok" after it falls in the
// same line's tail and is dropped. In "counted, unfinished", only the 14 bytes that arrived count,
// so 4 are dropped.
TEST(SyslogStreamFramer, OversizedMessagesAreCutAtEveryReadBoundary) {
    struct Case {
        const char* name;
        std::string stream;
        Messages expected;
        std::uint64_t dropped;
    };
    // A maximum of 10 bytes.
    const Case cases[] = {
        {"counted", "15 <13>0123456789a6 <14>ok", {"<13>012345 [cut]", "<14>ok"}, 5},
        {"counted, unfinished", "15 <13>0123456789", {"<13>012345 [cut]"}, 4},
        {"pri-framed", "<13>0123456789a\n<14>ok\n", {"<13>012345 [cut]", "<14>ok\n"}, 6},
        {"no pri at all", "0123456789abcdef", {"0123456789 [cut]"}, 6},
        {"split character", "<13>01234\xC3\xA9<14>ok", {"<13>01234 [cut]"}, 8},
        {"at the maximum", "<13>01234\n", {"<13>01234\n"}, 0},
        {"pri in the cut tail", "<13>0123456789<14>ok", {"<13>012345 [cut]"}, 10},
        {"next line after the cut", "<13>0123456789\n<14>ok", {"<13>012345 [cut]", "<14>ok"}, 5},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
            // The constructor argument sets the maximum message size to 10 bytes.
            SyslogStreamFramer framer(10);
            Collector out;
            framer.Feed(c.stream.substr(0, cut), out.Sink());
            framer.Feed(c.stream.substr(cut), out.Sink());
            framer.Finish(out.Sink());
            ASSERT_EQ(out.messages, c.expected) << c.name << ", cut at " << cut;
            EXPECT_EQ(framer.Losses().droppedBytes, c.dropped) << c.name << ", cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace trevalon
