/*
 * Decides what a reply text leads to: whether the sender is a contact, what the text asks, and
 * which incident is meant. The result is either a refusal with an answer and a log line, or a
 * verb, incident and contact for the caller to act on. SmsReplyOutcome words the answer once the
 * act has run.
 */
#include "engine/sms_reply/sms_reply_decision.h"

#include <algorithm>

#include "engine/sms_reply/sms_number.h"
#include "foundation/text_trimming.h"
#include "foundation/utf8_text.h"

namespace trevalon {
namespace {

constexpr std::string_view kNotAContact = "This number is not a contact of Trevalon.";
constexpr std::string_view kNotUnderstood =
    "Not understood. Reply ACK <incident> or RES <incident>.";
constexpr std::string_view kWhichIncident =
    "Which incident? Reply ACK <incident> or RES <incident>.";
// Enough of a text to see what was meant, on one line of the log.
constexpr std::size_t kLoggedCharacters = 160;

std::string LoggedText(std::string_view text) {
    // The text is trimmed, made one line and cut to at most kLoggedCharacters, so a long or
    // multi-line text stays on one log line.
    const std::string line = OneLine(TrimBlanks(text));
    return std::string(Utf8Prefix(line, kLoggedCharacters));
}

bool Applies(SmsReplyVerb verb, const Incident& incident) {
    // Acknowledging needs an open incident and resolving any ongoing one, so the two verbs can
    // count different candidates.
    return verb == SmsReplyVerb::kAcknowledge ? incident.state == IncidentState::kOpen
                                              : incident.Ongoing();
}

// Only the answer and the log line are set; everything else keeps the decision's defaults.
SmsReplyDecision Refused(std::string_view answer, std::string logLine) {
    SmsReplyDecision decision;
    decision.answer = answer;
    decision.logLine = std::move(logLine);
    return decision;
}

}  // namespace

SmsReplyDecision DecideSmsReply(std::string_view sender, std::string_view text,
                                const std::vector<ContactEntry>& contacts,
                                const std::vector<Incident>& ongoing) {
    // The sender is made one line before it goes into log lines.
    const std::string from = "SMS reply from " + std::string(OneLine(sender));
    // The first contact whose SMS number matches in international form is taken.
    const auto contact = std::find_if(contacts.begin(), contacts.end(), [&](const ContactEntry& c) {
        return SameSmsNumber(c.sms, sender);
    });
    if (contact == contacts.end()) {
        return Refused(kNotAContact, from + " ignored: the number is not a contact's.");
    }
    const SmsReplyCommand command = ReadSmsReplyCommand(text);
    const std::string by = from + " (" + contact->name + ")";
    if (command.verb == SmsReplyVerb::kNotUnderstood) {
        return Refused(kNotUnderstood, by + " not understood: \"" + LoggedText(text) + "\"");
    }
    SmsReplyDecision decision;
    // A named incident is passed on without checking that it exists or applies; the act's result
    // reports that instead.
    if (command.incident) {
        decision.incident = *command.incident;
    } else {
        const auto candidates =
            std::count_if(ongoing.begin(), ongoing.end(),
                          [&](const Incident& i) { return Applies(command.verb, i); });
        // Without a number exactly one applicable incident must exist; with none, or with two or
        // more, the sender is asked which is meant.
        if (candidates != 1) {
            return Refused(kWhichIncident, by + " names no incident, and " +
                                               std::to_string(candidates) + " could be meant.");
        }
        // This search finds the same single incident that the count found.
        decision.incident = std::find_if(ongoing.begin(), ongoing.end(), [&](const Incident& i) {
                                return Applies(command.verb, i);
                            })->id;
    }
    decision.verb = command.verb;
    decision.contact = contact->name;
    return decision;
}

std::string SmsReplyOutcome(SmsReplyVerb verb, std::int64_t incident, bool done) {
    const std::string named = "Incident " + std::to_string(incident);
    if (verb == SmsReplyVerb::kAcknowledge) {
        // A failed acknowledge is worded as not open and a failed resolve as not ongoing, whatever
        // made the act fail.
        return named + (done ? " acknowledged." : " is not open.");
    }
    return named + (done ? " resolved." : " is not ongoing.");
}

}  // namespace trevalon
