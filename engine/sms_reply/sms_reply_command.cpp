/*
 * Parses a reply text as a verb word, an optional incident number, and nothing further.
 */
#include "engine/sms_reply/sms_reply_command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace trevalon {
namespace {

bool IsBlank(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

// The next word from `at` on, blanks before it skipped.
std::string_view NextWord(std::string_view text, std::size_t& at) {
    // At the end of the text an empty word comes back, and at stays at the text's size.
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    const std::size_t start = at;
    while (at < text.size() && !IsBlank(text[at])) {
        ++at;
    }
    return text.substr(start, at - start);
}

SmsReplyVerb VerbOf(std::string_view word) {
    std::string upper(word);
    // Upper-casing lets "ack", "Ack" and "a" match the same verbs.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char character) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    });
    if (upper == "ACK" || upper == "A") {
        return SmsReplyVerb::kAcknowledge;
    }
    if (upper == "RES" || upper == "R") {
        return SmsReplyVerb::kResolve;
    }
    return SmsReplyVerb::kNotUnderstood;
}

// word.front() needs a non-empty word, which ReadSmsReplyCommand ensures before calling.
std::optional<std::int64_t> IncidentOf(std::string_view word) {
    std::int64_t number = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, number);
    // from_chars takes a leading '-', which no incident has.
    if (error != std::errc() || stop != end || word.front() == '-' || number < 1) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

SmsReplyCommand ReadSmsReplyCommand(std::string_view text) {
    std::size_t at = 0;
    const SmsReplyVerb verb = VerbOf(NextWord(text, at));
    if (verb == SmsReplyVerb::kNotUnderstood) {
        return {};
    }
    const std::string_view number = NextWord(text, at);
    // A third word makes the whole text not understood: "ACK 12 now" gives the default command.
    if (!NextWord(text, at).empty()) {
        return {};
    }
    if (number.empty()) {
        // "R" alone gives a resolve with no incident, which the decision then picks.
        return {verb, std::nullopt};
    }
    const std::optional<std::int64_t> incident = IncidentOf(number);
    // A bad number is not understood, not taken as a missing one: "ACK x" gives the default
    // command.
    return incident ? SmsReplyCommand{verb, incident} : SmsReplyCommand{};
}

}  // namespace trevalon
