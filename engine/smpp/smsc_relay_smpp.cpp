/*
 * Implements the SMPP session on top of SmscRelay. Bind starts receiving and, only while the relay
 * is opened, sends a bind and waits for its response, moving the state from opened to bound on
 * success. SubmitMessage builds a submit_sm through the same SendAndWait path, guarded by a
 * bound-state check, and stores the response's message id under a mutex so that LastMessageId
 * reads a consistent value. Incoming deliver_sm messages reach HandleDeliver, which decodes them
 * and routes status reports and ordinary messages to their separate handlers.
 */
#include "engine/smpp/smsc_relay_smpp.h"

#include "engine/smpp/sequence_counter.h"
#include "engine/smpp/smsc_message_smpp.h"

namespace trevalon {

SmppRelay::~SmppRelay() {
    // Ends the session before this object's members, the handlers among them, are destroyed.
    Shutdown();
}

std::unique_ptr<SmscMessage> SmppRelay::NewMessage() const {
    // The base relay's messages come from here, so the casts to SmppMessage in the build callbacks
    // of Bind and SubmitMessage depend on this type.
    return std::make_unique<SmppMessage>();
}

std::int32_t SmppRelay::Bind(const std::string& systemId, const std::string& password,
                             std::uint8_t addrTon, std::uint8_t addrNpi,
                             const std::string& systemType, SmppBindMode bindMode,
                             std::uint8_t interfaceVersion, const std::string& addressRange) {
    const std::int32_t started = StartReceiving();
    // If StartReceiving left the relay in any state but opened (already bound, or the open
    // failed), its result is returned and no bind is sent.
    if (State() != RelayState::rsOpened) {
        return started;
    }
    const std::int32_t result = SendAndWait(ResponseEvent(), [&](SmscMessage& outgoing) {
        static_cast<SmppMessage&>(outgoing).BuildBind(systemId, password, addrTon, addrNpi,
                                                      systemType, bindMode, interfaceVersion,
                                                      addressRange);
    });
    // A successful response counts only if the state is still opened; Transition fails when
    // another thread changed it meanwhile, and the caller then gets no reply.
    if (result == relay_result::kSuccess &&
        !Transition(RelayState::rsOpened, RelayState::rsBound)) {
        // The link was lost while the answer came in.
        return relay_result::kNoReply;
    }
    return result;
}

std::int32_t SmppRelay::SubmitMessage(const std::string& destination, std::uint8_t destTon,
                                      std::uint8_t destNpi, const std::string& originator,
                                      std::uint8_t origTon, std::uint8_t origNpi,
                                      const std::u16string& text, SmsEncoding encoding,
                                      const std::string& userDataHeaderHex, SubmitOptions options,
                                      std::string& messageId) {
    std::string replyMessageId;
    bool replied = false;
    const std::int32_t result = SendAndWait(
        ResponseEvent(),
        [&](SmscMessage& outgoing) {
            static_cast<SmppMessage&>(outgoing).BuildSubmitSm(
                destination, destTon, destNpi, originator, origTon, origNpi, text, encoding,
                userDataHeaderHex, options, 0, 0, "", "", ASCIIFrontend());
        },
        [this] { return State() == RelayState::rsBound; }, &replyMessageId);
    // Any result other than these two, an error status included, counts as a reply and replaces
    // the stored id.
    replied = result != relay_result::kNoReply && result != relay_result::kWrongState;
    MutexLock lock(messageIdMutex_);
    if (replied) {
        lastMessageId_ = replyMessageId;
    }
    // When nothing came back, the caller gets the id stored from an earlier reply rather than an
    // empty one.
    messageId = lastMessageId_;
    return result;
}

std::string SmppRelay::LastMessageId() const {
    MutexLock lock(messageIdMutex_);
    return lastMessageId_;
}

std::uint32_t SmppRelay::SequenceNumber() const {
    return LastDeliverSequenceNumber();
}

void SmppRelay::SetSequenceNumber(std::uint32_t value) {
    SetSequenceCounter(value);
}

bool SmppRelay::HandleDeliver(const SmscMessage& request) {
    const auto* deliver = dynamic_cast<const SmppMessage*>(&request);
    DeliverSmContent content;
    // Returning false leaves the deliver_sm unanswered: a non-SMPP message, a failed decode and a
    // missing handler all end here.
    if (deliver == nullptr || !deliver->DecodeDeliverSm(content)) {
        return false;
    }
    // Status reports go only to onStatusReportReceived; with no such handler they are refused, not
    // passed to onMessageReceived.
    if (content.isStatusReport) {
        if (!onStatusReportReceived) {
            return false;
        }
        onStatusReportReceived(*this, content);
        return true;
    }
    if (!onMessageReceived) {
        return false;
    }
    onMessageReceived(*this, content);
    return true;
}

}  // namespace trevalon
