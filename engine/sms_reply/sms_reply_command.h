#pragma once

// What a text sent back to the SMS number asks of an incident: "ACK 4711", "R", ...

#include <cstdint>
#include <optional>
#include <string_view>

namespace trevalon {

enum class SmsReplyVerb { kNotUnderstood, kAcknowledge, kResolve };

struct SmsReplyCommand {
    SmsReplyVerb verb = SmsReplyVerb::kNotUnderstood;
    // Absent when the text named no incident.
    std::optional<std::int64_t> incident;

    bool operator==(const SmsReplyCommand&) const = default;
};

// "ACK <id>", "A <id>", "RES <id>" or "R <id>", in any case, the word and the number apart by
// blanks, blanks around ignored; the number may be left out. A number is decimal digits only, at
// least 1. Anything else, or anything more, is not understood.
SmsReplyCommand ReadSmsReplyCommand(std::string_view text);

}  // namespace trevalon
