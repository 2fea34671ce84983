/*
 * Decodes a deliver_sm PDU into DeliverSmContent: the mandatory fields in order, then the TLVs,
 * then the user data header and the text, and last whether it is a delivery receipt. The sequence
 * number is recorded before any check can fail. The Read calls move position forward, and it is
 * checked against the PDU size only after all the mandatory fields have been read. A receipt gets
 * its id, state and failure reason, and has its two addresses swapped.
 */
#include <span>
#include <utility>
#include <vector>

#include "engine/smpp/sequence_counter.h"
#include "engine/smpp/smsc_message_smpp.h"

namespace trevalon {

namespace {

// The SMPP header is four 4-byte fields: length, command id, status and sequence number.
constexpr std::size_t kHeaderSize = 16;

std::u16string OctetsAsText(std::span<const std::uint8_t> octets, SmsEncoding encoding) {
    std::u16string text;
    // 8-bit data becomes hexadecimal text. UCS-2 is read as big-endian pairs, so 0x00 0x41 gives
    // 'A' and an odd last octet is dropped. Anything else maps each octet to one character.
    if (encoding == SmsEncoding::et8BitHexadecimal) {
        for (const char character : OctetsToHex(octets)) {
            text.push_back(static_cast<char16_t>(character));
        }
    } else if (encoding == SmsEncoding::etUCS2Text) {
        for (std::size_t index = 0; index + 1 < octets.size(); index += 2) {
            text.push_back(static_cast<char16_t>((octets[index] << 8) | octets[index + 1]));
        }
    } else {
        for (const std::uint8_t octet : octets) {
            text.push_back(static_cast<char16_t>(octet));
        }
    }
    return text;
}

SmsEncoding EncodingOf(std::uint8_t dataCoding) {
    // Bit 0x02 or 0x04 of data_coding means 8-bit and wins over 0x08, which means UCS-2. Example:
    // 0x0C gives 8-bit.
    if ((dataCoding & 0x02) != 0 || (dataCoding & 0x04) != 0) {
        return SmsEncoding::et8BitHexadecimal;
    }
    if ((dataCoding & 0x08) != 0) {
        return SmsEncoding::etUCS2Text;
    }
    return SmsEncoding::et7BitText;
}

}  // namespace

bool SmppMessage::DecodeDeliverSm(DeliverSmContent& content) const {
    // Reset first, so fields from an earlier decode never carry over.
    content = DeliverSmContent{};
    // Recorded before any check, so even a PDU that fails to decode has its sequence number noted.
    RecordDeliverSequenceNumber(ReadHeader().sequenceNumber);
    const std::size_t size = Bytes().size();
    std::size_t position = kHeaderSize;
    ReadCString(position);  // service_type
    content.origTon = ReadByte(position);
    content.origNpi = ReadByte(position);
    content.originator = ReadCString(position);
    content.destTon = ReadByte(position);
    content.destNpi = ReadByte(position);
    content.destination = ReadCString(position);
    const std::uint8_t esmClass = ReadByte(position);
    ReadByte(position);     // protocol_id
    ReadByte(position);     // priority_flag
    ReadCString(position);  // schedule_delivery_time
    ReadCString(position);  // validity_period
    ReadByte(position);     // registered_delivery
    ReadByte(position);     // replace_if_present_flag
    const std::uint8_t dataCoding = ReadByte(position);
    ReadByte(position);  // sm_default_msg_id
    const std::uint8_t smLength = ReadByte(position);
    std::vector<std::uint8_t> userData = ReadBytes(position, smLength);
    // A single check covers all the mandatory fields: a PDU that is too short leaves position past
    // its size.
    if (position > size) {
        return false;
    }

    const std::size_t parametersStart = position;
    bool parametersComplete = true;
    bool payloadTaken = false;
    while (position < size) {
        // Each TLV needs 4 bytes for its tag and length, and its value must fit too; one truncated
        // TLV rejects the whole PDU.
        if (position + 4 > size) {
            parametersComplete = false;
            break;
        }
        const std::uint16_t tag = ReadWord(position);
        const std::uint16_t length = ReadWord(position);
        if (position + length > size) {
            parametersComplete = false;
            break;
        }
        std::vector<std::uint8_t> value = ReadBytes(position, length);
        // message_payload is taken only when short_message was empty, and only its first
        // occurrence.
        if (tag == smpp::kMessagePayloadTag && userData.empty() && !payloadTaken) {
            userData = std::move(value);
            payloadTaken = true;
        }
    }
    if (!parametersComplete) {
        return false;
    }
    // Every TLV, the payload included, is kept as hexadecimal.
    content.optionalParameters =
        OctetsToHex(std::span(Bytes()).subspan(parametersStart, size - parametersStart));

    const std::span<const std::uint8_t> octets(userData);
    std::size_t headerLength = 0;
    // With the UDHI bit (0x40), the first octet gives the header length, and the header spans that
    // many octets plus one, capped at the data size. Example: 05 00 03 … gives a 6-octet header.
    if ((esmClass & 0x40) != 0 && !octets.empty()) {
        headerLength = std::min<std::size_t>(1 + octets[0], octets.size());
        content.userDataHeader = OctetsToHex(octets.first(headerLength));
    }
    // esm_class bit 0x04 or 0x20 marks a receipt, whose text is then read one octet per character
    // whatever the data_coding says.
    bool receipt = (esmClass & 0x04) != 0 || (esmClass & 0x20) != 0;
    content.encoding = EncodingOf(dataCoding);
    content.smText = OctetsAsText(octets.subspan(headerLength),
                                  receipt ? SmsEncoding::et7BitText : content.encoding);

    const ReceiptItems items = ReadReceiptItems(content.smText);
    // A message whose text holds all three items is treated as a receipt too.
    receipt = receipt || items.recognised == 3;
    content.isStatusReport = receipt;
    if (receipt) {
        content.messageId = items.id;
        content.smStatus = items.state;
        content.failureReason = items.failureReason;
        // For a receipt, originator and destination trade places, together with their TON and NPI.
        std::swap(content.originator, content.destination);
        std::swap(content.origTon, content.destTon);
        std::swap(content.origNpi, content.destNpi);
    }
    return true;
}

}  // namespace trevalon
