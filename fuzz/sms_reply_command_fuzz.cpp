// Reads arbitrary bytes as a text sent back to the SMS number, its first line as the sender's
// number: reading and deciding never fail, a command understood reads the same when written
// plainly again, and the number rule is symmetric.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sms_reply/sms_number.h"
#include "engine/sms_reply/sms_reply_command.h"
#include "engine/sms_reply/sms_reply_decision.h"

namespace {

std::string Plainly(const trevalon::SmsReplyCommand& command) {
    std::string text = command.verb == trevalon::SmsReplyVerb::kAcknowledge ? "ACK" : "RES";
    if (command.incident) {
        text += " " + std::to_string(*command.incident);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trevalon;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view sender = input.substr(0, cut);
    const std::string_view text =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    const SmsReplyCommand command = ReadSmsReplyCommand(text);
    if (command.verb != SmsReplyVerb::kNotUnderstood) {
        if ((command.incident && *command.incident < 1) ||
            ReadSmsReplyCommand(Plainly(command)) != command) {
            std::abort();
        }
    } else if (command.incident) {
        std::abort();
    }
    if (SameSmsNumber(sender, text) != SameSmsNumber(text, sender)) {
        std::abort();
    }
    Incident open;
    open.id = 1;
    const std::vector<ContactEntry> contacts = {{1, "Ana", "", std::string(sender), ""}};
    const SmsReplyDecision decision = DecideSmsReply(sender, text, contacts, {open});
    if (decision.verb == SmsReplyVerb::kNotUnderstood && decision.answer.empty()) {
        std::abort();
    }
    return 0;
}
