/*
 * Carries one alarm text to one SMPP recipient. Execute creates the session, ties the job's stop
 * token to its Cancel and runs Deliver. Deliver connects, binds and submits in that order,
 * stopping at the first non-success result and recording it through Fail. Execute then always
 * unbinds and disconnects, and any exception becomes a connection-error result.
 */
#include "engine/smpp/sms_delivery_job.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/alarms/connection_error_detail.h"
#include "engine/smpp/smsc_relay_smpp.h"
#include "foundation/catalogue.h"
#include "foundation/utf8_text.h"

namespace trevalon {
namespace {

constexpr std::int32_t kDefaultResponseTimeOut = 5000;
constexpr std::string_view kSentDetail = "[SMPP Alarm Sent Succeed]";

// Appends the code in decimal and a closing bracket to the catalogue text, so a code of 13 makes
// the detail end in "13]".
std::string FailureDetail(std::string_view failure, std::int32_t code) {
    std::string detail(failure);
    detail += std::to_string(code);
    detail += ']';
    return detail;
}

}  // namespace

std::u16string SmsTextFromUtf8(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Utf8SequenceLength returning 1 or less marks a byte that starts no valid sequence, and
        // that byte is kept as the Latin-1 character of its value.
        const std::size_t length = lead < 0x80 ? 1 : Utf8SequenceLength(text, at);
        if (length <= 1) {
            result.push_back(static_cast<char16_t>(lead));
            ++at;
            continue;
        }
        // The lead byte keeps its low 7 - length bits. For é (C3 A9), length 2 masks with 0x1F to
        // give 0x03, and (0x03 << 6) | 0x29 is 0xE9.
        char32_t code = lead & (0xFF >> (length + 1));
        for (std::size_t next = 1; next < length; ++next) {
            code = code << 6 | (static_cast<unsigned char>(text[at + next]) & 0x3F);
        }
        // Above the BMP the code becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
        at += length;
    }
    return result;
}

SmsDeliveryJob::SmsDeliveryJob(const AlarmMethodSettings& settings, std::string destination,
                               std::string message)
    : DeliveryWorkItem(kSmsFailureTitle, DeliveryKind::kAlarm, false, "Error"),
      host_(settings.ip),
      port_(settings.port),
      username_(settings.authenticate ? settings.username : std::string()),
      password_(settings.authenticate ? settings.password : std::string()),
      originator_(settings.smpp.oa),
      destination_(std::move(destination)),
      message_(std::move(message)),
      interfaceVersion_(static_cast<std::uint8_t>(settings.smpp.version)),
      systemType_(settings.smpp.systemType),
      bindTon_(static_cast<std::uint8_t>(settings.smpp.ton)),
      bindNpi_(static_cast<std::uint8_t>(settings.smpp.npi)),
      destTon_(static_cast<std::uint8_t>(settings.smpp.destTon)),
      destNpi_(static_cast<std::uint8_t>(settings.smpp.destNpi)),
      origTon_(static_cast<std::uint8_t>(settings.smpp.origTon)),
      origNpi_(static_cast<std::uint8_t>(settings.smpp.origNpi)),
      responseTimeOut_(settings.timeout > 0 ? settings.timeout : kDefaultResponseTimeOut) {}

void SmsDeliveryJob::Execute() {
    // A session runs a thread of its own from its creation, so it is made only now rather than
    // when the job is queued; it is destroyed, and all its threads joined, before returning.
    std::unique_ptr<SmppRelay> relay;
    const auto cancelRelay = [&relay] { relay->Cancel(); };
    // Declared after the session: unregistered before it goes.
    std::optional<std::stop_callback<decltype(cancelRelay)>> cancel;
    try {
        relay = std::make_unique<SmppRelay>();
        // Registered only once the session exists, so the callback never sees a null pointer. If a
        // stop was already requested, std::stop_callback runs Cancel at once, before Deliver
        // starts.
        cancel.emplace(StopToken(), cancelRelay);
        Deliver(*relay);
    } catch (const std::exception& error) {
        TellFailure(DeliveryStage::kOther, error.what());
        Fail(ConnectionErrorDetail(host_, port_, catalogue::kSmppConnectionError, error));
    }
    // Runs even after Deliver failed or threw, as long as the session was created. An exception
    // here overwrites any earlier result.
    try {
        if (relay) {
            // Sends unbind only after an accepted bind.
            relay->Unbind();
            relay->Disconnect();
        }
    } catch (const std::exception& error) {
        TellFailure(DeliveryStage::kOther, error.what());
        Fail(ConnectionErrorDetail(host_, port_, catalogue::kSmppConnectionError, error));
    }
}

void SmsDeliveryJob::Deliver(SmppRelay& relay) {
    relay.SetResponseTimeOut(responseTimeOut_);
    // The connect is given the same limit as each reply.
    relay.SetConnectTimeOut(responseTimeOut_);
    // An empty host would resolve to 0.0.0.0, which Linux connects to this machine.
    const std::int32_t connected = host_.empty() ? EADDRNOTAVAIL : relay.Connect(host_, port_);
    // Each stage reports its numeric result through TellFailure and in the result detail, then
    // returns without trying the later stages.
    if (connected != relay_result::kSuccess) {
        TellFailure(DeliveryStage::kConnect, std::to_string(connected));
        Fail(FailureDetail(catalogue::kSmppConnectionFailed, connected));
        return;
    }
    Tell(DeliveryStep::kConnected);
    const std::int32_t bound = relay.Bind(username_, password_, bindTon_, bindNpi_, systemType_,
                                          bdTransmitter, interfaceVersion_, originator_);
    if (bound != relay_result::kSuccess) {
        TellFailure(DeliveryStage::kBind, std::to_string(bound));
        Fail(FailureDetail(catalogue::kSmppBindingFailed, bound));
        return;
    }
    Tell(DeliveryStep::kBound);
    std::string messageId;
    // The text becomes UTF-16 only here, and the session is asked for the 7-bit encoding with
    // registered delivery.
    const std::int32_t submitted = relay.SubmitMessage(
        destination_, destTon_, destNpi_, originator_, origTon_, origNpi_,
        SmsTextFromUtf8(message_), SmsEncoding::et7BitText, "", soRegisteredDelivery, messageId);
    if (submitted != relay_result::kSuccess) {
        TellFailure(DeliveryStage::kSend, std::to_string(submitted));
        Fail(FailureDetail(catalogue::kSmppSendingFailed, submitted));
        return;
    }
    SetSucceeded(true);
    SetResultText("Sent");
    SetResultDetail(std::string(kSentDetail));
    Tell(DeliveryStep::kSent);
}

// Sets all three result fields together, so a later failure replaces an earlier success entirely.
void SmsDeliveryJob::Fail(std::string detail) {
    SetSucceeded(false);
    SetResultText("Error");
    SetResultDetail(std::move(detail));
}

}  // namespace trevalon
