/*
 * Checks the SMS reply logic without any network. It covers how a reply text is read as a verb
 * with an optional incident number, when two phone numbers count as the same, how many answers a
 * number may get in ten minutes, and how DecideSmsReply combines these with contacts and ongoing
 * incidents. The result is a verb, an incident, a contact, an answer and a log line. Each test is
 * a table of cases checked in a loop, with the input echoed on failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sms_reply/sms_answer_limit.h"
#include "engine/sms_reply/sms_number.h"
#include "engine/sms_reply/sms_reply_command.h"
#include "engine/sms_reply/sms_reply_decision.h"

namespace trevalon {
namespace {

// Short aliases keep each row of the case tables on one line.
constexpr SmsReplyVerb kAck = SmsReplyVerb::kAcknowledge;
constexpr SmsReplyVerb kRes = SmsReplyVerb::kResolve;
constexpr SmsReplyVerb kNone = SmsReplyVerb::kNotUnderstood;

// A command is the whole verb or its first letter, in any case, optionally followed by blanks and
// a positive decimal that fits in a signed 64-bit integer. Surrounding whitespace is ignored, and
// anything else gives the default command. The largest value accepted is 9223372036854775807, and
// one more is refused. The case with a NUL is built with an explicit length of 6 so the byte after
// "ack" stays in the text.
TEST(SmsReplyCommand, ReadsTheFourWordsWithAnOptionalNumberAndNothingElse) {
    const struct {
        std::string text;
        SmsReplyCommand command;
    } cases[] = {
        {"ACK 4711", {kAck, 4711}},
        {"ack 4711", {kAck, 4711}},
        {" \tAck   12 \r\n", {kAck, 12}},
        {"a 1", {kAck, 1}},
        {"A", {kAck, std::nullopt}},
        {"  ack  ", {kAck, std::nullopt}},
        {"RES 9", {kRes, 9}},
        {"r 9", {kRes, 9}},
        {"Res", {kRes, std::nullopt}},
        {"R 9223372036854775807", {kRes, 9223372036854775807}},
        {"", {}},
        {"   ", {}},
        {"ok", {}},
        {"ACK4711", {}},
        {"ACKNOWLEDGE 1", {}},
        {"ack 0", {}},
        {"ack -1", {}},
        {"ack +1", {}},
        {"ack 1x", {}},
        {"ack #1", {}},
        {"ack 1 2", {}},
        {"ack 1 please", {}},
        {"ack 9223372036854775808", {}},
        {std::string("ack\0 1", 6), {}},
        {"ä 1", {}},
    };
    // The text is quoted in the failure message so that empty and blank cases can be told apart.
    for (const auto& [text, command] : cases) {
        EXPECT_EQ(ReadSmsReplyCommand(text), command) << '"' << text << '"';
    }
}

// Numbers are compared after blanks and tabs and one leading plus or double zero are removed, so
// the plus, double-zero and bare forms agree. A single leading zero is not turned into a country
// code, and a plus before 00 leaves the zeros in place. Empty or prefix-only numbers never match,
// not even each other.
TEST(SmsNumber, InternationalFormDropsBlanksAndALeadingPlusOrDoubleZeroOnly) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"+49 171 5550001", "491715550001", true},
        {"0049 171 5550001", "+491715550001", true},
        {"\t+41 79\t", "4179", true},
        {"01715550001", "491715550001", false},
        {"01715550001", "0171 555 0001", true},
        {"+0049171", "49171", false},
        {"5550001", "5550002", false},
        {"", "", false},
        {"+", "00", false},
    };
    for (const auto& [first, second, same] : cases) {
        EXPECT_EQ(SameSmsNumber(first, second), same) << first << " / " << second;
    }
}

// Three answers to a number within ten minutes, however it is written; the fourth only once the
// first is ten minutes old.
TEST(SmsAnswerLimit, ThreeAnswersPerNumberWithinTenMinutes) {
    // One limiter keeps its state across the rows, so their order matters. The answers at 0, 10
    // and 20 are allowed and the one at 30 is refused, while another number is counted on its own.
    // At 599 the answer from 0 still counts, but at 600 it is exactly 600 old and drops out. At
    // 601 the answer from 10 is 591 old, so the request is refused; at 610 it drops out. Refused
    // requests are not counted.
    SmsAnswerLimit limit;
    const struct {
        const char* number;
        std::int64_t at;
        bool allowed;
    } cases[] = {
        {"+49 171 1", 0, true},   {"0049 171 1", 10, true}, {"491711", 20, true},
        {"491711", 30, false},    {"5550002", 30, true},    {"491711", 599, false},
        {"+49 171 1", 600, true}, {"491711", 601, false},   {"491711", 610, true},
    };
    for (const auto& [number, at, allowed] : cases) {
        EXPECT_EQ(limit.Allow(number, at), allowed) << number << " at " << at;
    }
}

// Builds an incident with only its id and state set; all other fields keep their defaults.
Incident Going(std::int64_t id, IncidentState state) {
    Incident incident;
    incident.id = id;
    incident.state = state;
    return incident;
}

// Who may act, and which incident a command without a number means; what is answered otherwise.
TEST(SmsReplyDecision, AContactsCommandActsOnTheOneIncidentItCanMeanElseTheAnswerSaysWhy) {
    const std::vector<ContactEntry> contacts = {{1, "Bo", "bo@example.test", "+46 70 1234", ""},
                                                {2, "Ana", "", "5550001", ""}};
    // Two incidents are ongoing: 7 is already acknowledged and 8 is open.
    const std::vector<Incident> ongoing = {Going(7, IncidentState::kAcknowledged),
                                           Going(8, IncidentState::kOpen)};
    // Row by row: "ack 7" names its incident. A bare A picks 8, the only one still open. A bare R
    // has two candidates and asks which one is meant. With only incident 7 ongoing, a bare r
    // resolves it, but a bare a finds 0 incidents it could acknowledge. Text that cannot be read
    // is echoed with whitespace runs folded into single spaces. A sender that matches no contact
    // because of its single leading zero is refused, even though its command is valid.
    const struct {
        const char* sender;
        const char* text;
        std::vector<Incident> ongoing;
        SmsReplyVerb verb;
        std::int64_t incident;
        const char* contact;
        const char* answer;
        const char* logLine;
    } cases[] = {
        {"0046701234", "ack 7", ongoing, kAck, 7, "Bo", "", ""},
        {"5550001", "A", ongoing, kAck, 8, "Ana", "", ""},
        {"5550001", "R", ongoing, kNone, 0, "",
         "Which incident? Reply ACK <incident> or RES <incident>.",
         "SMS reply from 5550001 (Ana) names no incident, and 2 could be meant."},
        {"5550001", "r", {ongoing[0]}, kRes, 7, "Ana", "", ""},
        {"5550001",
         "a",
         {ongoing[0]},
         kNone,
         0,
         "",
         "Which incident? Reply ACK <incident> or RES <incident>.",
         "SMS reply from 5550001 (Ana) names no incident, and 0 could be meant."},
        {"5550001", "  thanks,\nsee you\t", ongoing, kNone, 0, "",
         "Not understood. Reply ACK <incident> or RES <incident>.",
         "SMS reply from 5550001 (Ana) not understood: \"thanks, see you\""},
        {"05550001", "ack 8", ongoing, kNone, 0, "", "This number is not a contact of Trevalon.",
         "SMS reply from 05550001 ignored: the number is not a contact's."},
    };
    for (const auto& c : cases) {
        const SmsReplyDecision decision = DecideSmsReply(c.sender, c.text, contacts, c.ongoing);
        EXPECT_EQ(decision.verb, c.verb) << c.text;
        EXPECT_EQ(decision.incident, c.incident) << c.text;
        EXPECT_EQ(decision.contact, c.contact) << c.text;
        EXPECT_EQ(decision.answer, c.answer) << c.text;
        EXPECT_EQ(decision.logLine, c.logLine) << c.text;
    }
    // The outcome text depends on the verb, the incident and whether the action took effect.
    EXPECT_EQ(SmsReplyOutcome(kAck, 4711, true), "Incident 4711 acknowledged.");
    EXPECT_EQ(SmsReplyOutcome(kAck, 4711, false), "Incident 4711 is not open.");
    EXPECT_EQ(SmsReplyOutcome(kRes, 4711, true), "Incident 4711 resolved.");
    EXPECT_EQ(SmsReplyOutcome(kRes, 4711, false), "Incident 4711 is not ongoing.");
}

}  // namespace
}  // namespace trevalon
