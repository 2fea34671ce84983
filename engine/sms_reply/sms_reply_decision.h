#pragma once

// What the engine does with a text sent back to its SMS number, and what it answers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/configuration/configuration_cache.h"
#include "engine/model/incident.h"
#include "engine/sms_reply/sms_reply_command.h"

namespace trevalon {

struct SmsReplyDecision {
    // kNotUnderstood: nothing is done, and `answer` says why.
    SmsReplyVerb verb = SmsReplyVerb::kNotUnderstood;
    std::int64_t incident = 0;
    // The contact the sender's number belongs to, who acts.
    std::string contact;
    std::string answer;
    // For the diagnostic log when nothing is done.
    std::string logLine;
};

// The sender must be the SMS number of a contact (SameSmsNumber). A command without a number
// means the one incident that it can apply to, if there is exactly one: for an acknowledgement
// the one open incident, for a resolve the one ongoing; with no record of whom each incident
// paged, all incidents count.
SmsReplyDecision DecideSmsReply(std::string_view sender, std::string_view text,
                                const std::vector<ContactEntry>& contacts,
                                const std::vector<Incident>& ongoing);

// The answer after acting: "Incident 4711 acknowledged." or, when the engine refused because
// the incident moved on meanwhile, "Incident 4711 is not open." ("... not ongoing." to resolve).
std::string SmsReplyOutcome(SmsReplyVerb verb, std::int64_t incident, bool done);

}  // namespace trevalon
