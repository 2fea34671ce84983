// Feeds arbitrary bytes to the SMPP codec as an SMSC would send them. The first byte picks the
// form: even, the rest is the byte stream of a connection, framed PDU by PDU and each PDU
// classified, parsed and answered; odd, the rest is the body of one deliver_sm.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/smpp/receive_buffer.h"
#include "engine/smpp/smpp_definitions.h"
#include "engine/smpp/smsc_message_smpp.h"

namespace {

using trevalon::DeliverSmContent;
using trevalon::ExtractResult;
using trevalon::PduKind;
using trevalon::ReceiveBuffer;
using trevalon::SmppMessage;

// Aborts, which libFuzzer reports as a crash together with the input that caused it.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Reads the header before classifying, then runs the parser for the PDU's kind; each parser must
// return without crashing, and the checks hold what every parse must give.
void Handle(SmppMessage& pdu) {
    const std::uint32_t commandId = pdu.ReadHeader().commandId;
    switch (pdu.Classify()) {
        case PduKind::pkIncomingRequest: {
            if (commandId == trevalon::smpp::kDeliverSm) {
                DeliverSmContent content;
                pdu.DecodeDeliverSm(content);
            }
            SmppMessage answer;
            answer.BuildResponse(pdu);
            // A response to any incoming request, deliver_sm or not, is 16 or 17 bytes long.
            Check(answer.Bytes().size() == 16 || answer.Bytes().size() == 17);
            break;
        }
        case PduKind::pkSubmitReply:
            pdu.ParseSubmitResp();
            // The parsed message id must be no longer than the PDU itself.
            Check(pdu.MessageId().size() <= pdu.Bytes().size());
            break;
        case PduKind::pkBindReply:
            pdu.ParseBindResp();
            break;
        case PduKind::pkUnbindReply:
            pdu.ParseUnbindResp();
            break;
        case PduKind::pkKeepAliveReply:
            pdu.ParseEnquireLinkResp();
            Check(pdu.Status() == 0);
            break;
        case PduKind::pkNegativeAcknowledgement:
        case PduKind::pkIgnored:
            break;
    }
}

// Appends the stream in chunks of at most 8192 bytes, as far as the buffer takes them, and
// extracts PDUs until the input runs out or a frame is invalid.
void FrameStream(const std::uint8_t* data, std::size_t size) {
    ReceiveBuffer buffer;
    SmppMessage pdu;
    std::size_t offset = 0;
    for (;;) {
        const int appended = buffer.Append(
            data + offset, static_cast<int>(std::min<std::size_t>(size - offset, 8192)));
        offset += static_cast<std::size_t>(appended);
        // before is the count of bytes waiting in the buffer; a complete extract must take exactly
        // the PDU's bytes from it, an incomplete one none.
        const int before = buffer.BytesRead();
        const ExtractResult result = pdu.ExtractFrom(buffer);
        if (result == ExtractResult::erInvalid) {
            return;
        }
        if (result == ExtractResult::erIncomplete) {
            Check(buffer.BytesRead() == before);
            // A full buffer always holds a whole PDU or an invalid length.
            Check(before < ReceiveBuffer::kCapacity);
            // Incomplete with all input appended means a trailing partial PDU, so the run ends
            // here.
            if (offset == size) {
                return;
            }
            continue;
        }
        Check(pdu.Bytes().size() == pdu.PduLength());
        Check(pdu.Bytes().size() >= 16 && pdu.Bytes().size() <= 8192);
        Check(buffer.BytesRead() == before - static_cast<int>(pdu.Bytes().size()));
        Handle(pdu);
    }
}

void DecodeDeliverBody(const std::uint8_t* data, std::size_t size) {
    // Caps the body at 8176 bytes so the PDU stays within 8192: a 10-byte body gives length 26,
    // and a 9000-byte body gives 8192.
    const std::size_t length = std::min<std::size_t>(size, 8192 - 16) + 16;
    // The header's first four bytes are the length, most significant byte first, so ExtractFrom
    // sees exactly one whole PDU.
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(length >> 24),
                                       static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length),
                                       0,
                                       0,
                                       0,
                                       5,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       1};
    bytes.insert(bytes.end(), data, data + (length - 16));
    ReceiveBuffer buffer;
    buffer.Append(bytes.data(), static_cast<int>(bytes.size()));
    SmppMessage pdu;
    Check(pdu.ExtractFrom(buffer) == ExtractResult::erComplete);
    DeliverSmContent content;
    // Only a body that decodes is checked; its optional parameters and user data header must each
    // hold an even count.
    if (pdu.DecodeDeliverSm(content)) {
        Check(content.optionalParameters.size() % 2 == 0);
        Check(content.userDataHeader.size() % 2 == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte's low bit picks the form, and that byte is not passed on as data.
    if ((data[0] & 1) == 0) {
        FrameStream(data + 1, size - 1);
    } else {
        DecodeDeliverBody(data + 1, size - 1);
    }
    return 0;
}
