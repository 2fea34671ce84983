/*
 * Runs the reply receiver for the SMS method and turns each received text into an action and an
 * answer. Follow rebuilds the receiver only when the link settings change, and the receiver's
 * callback posts each text to the owner loop. There Take decides with DecideSmsReply, acts through
 * the parts and sends one answer.
 */
#include "engine/sms_reply/sms_replies.h"

#include <chrono>

#include "engine/sms_reply/sms_reply_decision.h"
#include "foundation/clock.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

constexpr std::string_view kHow = "SMS";

}  // namespace

SmsReplies::SmsReplies(OwnerLoop& owner, SmsReplyParts parts)
    : owner_(owner), parts_(std::move(parts)) {}

SmsReplies::~SmsReplies() {
    Stop();
}

void SmsReplies::Follow(const AlarmMethodSettings& sms) {
    if (!sms.enable || !sms.smpp.receiveReplies) {
        receiver_.reset();
        return;
    }
    SmsReplyLink link = SmsReplyLinkOf(sms);
    if (receiver_ && receiver_->Link() == link) {
        return;
    }
    // The old receiver is destroyed before the new one is created.
    receiver_.reset();
    receiver_ = std::make_unique<SmsReplyReceiver>(
        std::move(link), [this, alive = std::weak_ptr<const bool>(alive_)](
                             const std::string& sender, const std::string& text) {
            owner_.Post([this, alive, sender, text] {
                // The weak pointer catches a destroyed SmsReplies and the receiver_ check a
                // stopped one, so a text posted before either is dropped.
                if (!alive.expired() && receiver_) {
                    Take(sender, text);
                }
            });
        });
}

void SmsReplies::Stop() {
    receiver_.reset();
}

void SmsReplies::Take(const std::string& sender, const std::string& text) {
    SmsReplyDecision decision =
        DecideSmsReply(sender, text, parts_.configuration()->contacts, parts_.ongoing());
    std::string answer = decision.answer;
    if (decision.verb == SmsReplyVerb::kNotUnderstood) {
        WriteDiagnostic(decision.logLine, kLevelWarning);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            EngineClock().Now().time_since_epoch());
        // Only refusals are rate-limited; acknowledgements and resolutions are answered every
        // time.
        if (!refusals_.Allow(sender, now.count())) {
            return;
        }
    } else {
        const auto& act =
            decision.verb == SmsReplyVerb::kAcknowledge ? parts_.acknowledge : parts_.resolve;
        const bool done = act(decision.incident, decision.contact, std::string(kHow));
        // The answer from the decision is replaced by the wording of the act's outcome.
        answer = SmsReplyOutcome(decision.verb, decision.incident, done);
    }
    parts_.send(sender, answer);
}

}  // namespace trevalon
