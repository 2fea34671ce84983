#pragma once

// Acknowledging and resolving incidents by a text sent back to the SMS number.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/configuration/configuration_cache.h"
#include "engine/model/incident.h"
#include "engine/sms_reply/sms_answer_limit.h"
#include "engine/sms_reply/sms_reply_receiver.h"
#include "foundation/owner_loop.h"

namespace trevalon {

// What the replies act with, each called on the owner thread.
struct SmsReplyParts {
    std::function<std::shared_ptr<const ConfigurationSnapshot>()> configuration;
    std::function<std::vector<Incident>()> ongoing;
    // (incident, who, how), as SyslogEngine::AcknowledgeIncident and ResolveIncident.
    std::function<bool(std::int64_t, const std::string&, const std::string&)> acknowledge;
    std::function<bool(std::int64_t, const std::string&, const std::string&)> resolve;
    // One short message to `number`.
    std::function<void(const std::string& number, const std::string& text)> send;
};

// Keeps a receiver bound while the "SMS" method is enabled and set to receive replies. Each text
// is handed from the session's thread to the owner thread, where a contact's command
// (DecideSmsReply) acknowledges or resolves in the contact's name, "SMS" as the way, and the
// sender gets one short answer: the outcome, or what is understood (within SmsAnswerLimit).
class SmsReplies {
  public:
    SmsReplies(OwnerLoop& owner, SmsReplyParts parts);
    ~SmsReplies();
    SmsReplies(const SmsReplies&) = delete;
    SmsReplies& operator=(const SmsReplies&) = delete;

    // Owner thread: starts, binds again with changed settings, or stops the receiver.
    void Follow(const AlarmMethodSettings& sms);
    // Owner thread: the receiver ends, and a text still on its way is let go.
    void Stop();

  private:
    void Take(const std::string& sender, const std::string& text);

    OwnerLoop& owner_;
    SmsReplyParts parts_;
    std::unique_ptr<SmsReplyReceiver> receiver_;
    SmsAnswerLimit refusals_;
    // Texts handed to the owner thread are taken only while this lives.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace trevalon
