/*
 * Builds and parses SMPP PDUs on top of SmscMessage's byte buffer, with the word coding overridden
 * to big-endian. Each builder clears the buffer, writes the 16-octet header with a zero length and
 * a fresh sequence number, appends the body, and ends with PatchLength, which writes the final
 * size into the first four octets. Parsers read the header back with ReadHeader and store its
 * command status through SetStatus; ParseSubmitResp also keeps the reply's message id. Classify
 * maps a header's command id to the PduKind the relay dispatches on.
 */
#include "engine/smpp/smsc_message_smpp.h"

#include <algorithm>
#include <vector>

#include "engine/smpp/gsm_alphabet.h"
#include "engine/smpp/sequence_counter.h"

namespace trevalon {

namespace {

// Offset of the first body octet; ParseSubmitResp reads the message id from here.
constexpr std::size_t kHeaderSize = 16;
// Largest size a message_payload value can state in its two-octet length field.
constexpr std::size_t kMaxPayloadOctets = 0xFFFF;

// Any mode other than transmitter or receiver binds as transceiver.
std::uint32_t BindCommandOf(SmppBindMode bindMode) {
    switch (bindMode) {
        case bdTransmitter:
            return smpp::kBindTransmitter;
        case bdReceiver:
            return smpp::kBindReceiver;
        default:
            return smpp::kBindTransceiver;
    }
}

// Zero means no time and gives an empty C-string; when both options are set the absolute one wins,
// and with neither the field is empty too.
std::string TimeField(SubmitOptions options, SubmitOption absolute, SubmitOption relative,
                      SerialDays value) {
    if (value == 0) {
        return {};
    }
    if ((options & absolute) != 0) {
        return AbsoluteSmppTime(value, PlatformTimeZoneBias());
    }
    if ((options & relative) != 0) {
        return RelativeSmppTime(value);
    }
    return {};
}

// Each option that is set ORs its bits into the coding; for example a coding of 0x08 with
// soClassFlag set becomes 0x18.
std::uint8_t DataCodingWithClass(SmsEncoding encoding, SubmitOptions options) {
    std::uint8_t coding = DataCodingOf(encoding);
    static constexpr struct {
        SubmitOption option;
        std::uint8_t bits;
    } kClassBits[] = {{soClassFlag, 0x10},
                      {soClass0, 0xF0},
                      {soClass1, 0xF1},
                      {soClass2, 0xF2},
                      {soClass3, 0xF3}};
    for (const auto& flag : kClassBits) {
        if ((options & flag.option) != 0) {
            coding = static_cast<std::uint8_t>(coding | flag.bits);
        }
    }
    return coding;
}

// Septets after a header start on a septet boundary.
int FillBitsAfter(std::size_t headerOctets) {
    // Pads the user-data header up to a multiple of 7 bits: a 6-octet header is 48 bits, 48 % 7 =
    // 6, so 1 fill bit; a 7-octet header is 56 bits and needs none.
    const int remainder = static_cast<int>(headerOctets * 8 % 7);
    return remainder == 0 ? 0 : 7 - remainder;
}

}  // namespace

// Copies the whole SmppMessage, the parsed message id included, through the protected base copy
// constructor.
std::unique_ptr<SmscMessage> SmppMessage::Copy() const {
    return std::make_unique<SmppMessage>(*this);
}

// High byte first, unlike the base class: 0x1234 goes out as 12 34.
void SmppMessage::WriteWord(std::uint16_t value) {
    WriteByte(static_cast<std::uint8_t>(value >> 8));
    WriteByte(static_cast<std::uint8_t>(value & 0xFF));
}

void SmppMessage::WriteDWord(std::uint32_t value) {
    WriteWord(static_cast<std::uint16_t>(value >> 16));
    WriteWord(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::uint16_t SmppMessage::ReadWord(std::size_t& position) const {
    const std::uint16_t high = ReadByte(position);
    const std::uint16_t low = ReadByte(position);
    return static_cast<std::uint16_t>((high << 8) | low);
}

// Example: 00 00 00 10 reads as 16, the length field of a header-only PDU.
std::uint32_t SmppMessage::ReadDWord(std::size_t& position) const {
    const std::uint32_t high = ReadWord(position);
    const std::uint32_t low = ReadWord(position);
    return (high << 16) | low;
}

// Fewer than four bytes give 0, which ExtractFrom rejects as shorter than the header.
std::uint32_t SmppMessage::PduLength() const {
    std::size_t position = 0;
    return Bytes().size() < 4 ? 0 : ReadDWord(position);
}

// Missing bytes read as 0, so a short buffer gives zeroed fields instead of failing.
SmppHeader SmppMessage::ReadHeader() const {
    std::size_t position = 0;
    SmppHeader header;
    header.commandLength = ReadDWord(position);
    header.commandId = ReadDWord(position);
    header.commandStatus = ReadDWord(position);
    header.sequenceNumber = ReadDWord(position);
    return header;
}

PduKind SmppMessage::Classify() const {
    // Only deliver_sm and enquire_link are taken as requests from the peer; replies are recognised
    // by the response bit on the request's command id, and generic_nack by its own id.
    switch (ReadHeader().commandId) {
        case smpp::kDeliverSm:
        case smpp::kEnquireLink:
            return PduKind::pkIncomingRequest;
        case smpp::kBindReceiver | smpp::kResponseBit:
        case smpp::kBindTransmitter | smpp::kResponseBit:
        case smpp::kBindTransceiver | smpp::kResponseBit:
            return PduKind::pkBindReply;
        case smpp::kSubmitSm | smpp::kResponseBit:
            return PduKind::pkSubmitReply;
        case smpp::kUnbind | smpp::kResponseBit:
            return PduKind::pkUnbindReply;
        case smpp::kEnquireLink | smpp::kResponseBit:
            return PduKind::pkKeepAliveReply;
        case smpp::kGenericNack:
            return PduKind::pkNegativeAcknowledgement;
        default:
            return PduKind::pkIgnored;
    }
}

// True only for enquire_link; a deliver_sm needs a handler to be answered.
bool SmppMessage::IsKeepAliveProbe() const {
    return ReadHeader().commandId == smpp::kEnquireLink;
}

void SmppMessage::WriteHeader(std::uint32_t commandId, std::uint32_t sequenceNumber) {
    // Length and status start at zero; PatchLength fills in the length once the body is known.
    WriteDWord(0);
    WriteDWord(commandId);
    WriteDWord(0);
    WriteDWord(sequenceNumber);
}

void SmppMessage::PatchLength() {
    // Must follow WriteHeader, since it overwrites the first four bytes; a 16-octet enquire_link
    // gets 00 00 00 10.
    const auto length = static_cast<std::uint32_t>(Bytes().size());
    auto& bytes = MutableBytes();
    bytes[0] = static_cast<std::uint8_t>(length >> 24);
    bytes[1] = static_cast<std::uint8_t>(length >> 16);
    bytes[2] = static_cast<std::uint8_t>(length >> 8);
    bytes[3] = static_cast<std::uint8_t>(length);
}

void SmppMessage::WriteCString(std::string_view text) {
    WriteString(text.substr(0, text.find('\0')));
    WriteByte(0);
}

std::string SmppMessage::ReadCString(std::size_t& position) const {
    const auto& bytes = Bytes();
    const std::size_t start = std::min(position, bytes.size());
    // From a position past the end, start is clamped to the size, so the search is empty and the
    // string comes back empty.
    const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(), 0);
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(start), end);
    // Without a terminator the position ends past the bytes, marking the string as cut off.
    position =
        end == bytes.end() ? bytes.size() + 1 : static_cast<std::size_t>(end - bytes.begin()) + 1;
    return text;
}

void SmppMessage::BuildBind(std::string_view systemId, std::string_view password,
                            std::uint8_t addrTon, std::uint8_t addrNpi, std::string_view systemType,
                            SmppBindMode bindMode, std::uint8_t interfaceVersion,
                            std::string_view addressRange) {
    Clear();
    // Body fields follow the SMPP 3.4 bind order: system_id, password, system_type,
    // interface_version, addr_ton, addr_npi, address_range.
    WriteHeader(BindCommandOf(bindMode), NextSequenceNumber());
    WriteCString(systemId);
    WriteCString(password);
    WriteCString(systemType);
    WriteByte(interfaceVersion);
    WriteByte(addrTon);
    WriteByte(addrNpi);
    WriteCString(addressRange);
    PatchLength();
}

void SmppMessage::BuildSubmitSm(std::string_view destination, std::uint8_t destTon,
                                std::uint8_t destNpi, std::string_view originator,
                                std::uint8_t origTon, std::uint8_t origNpi,
                                std::u16string_view text, SmsEncoding encoding,
                                std::string_view userDataHeaderHex, SubmitOptions options,
                                SerialDays scheduleTime, SerialDays validityTime,
                                std::string_view serviceType,
                                std::string_view optionalParametersHex, bool asciiFrontend) {
    Clear();
    WriteHeader(smpp::kSubmitSm, NextSequenceNumber());
    // The user-data header is decoded once; it sets the esm_class flag and also starts the user
    // data.
    const std::vector<std::uint8_t> header = HexToOctets(userDataHeaderHex);
    WriteCString(serviceType);
    WriteByte(origTon);
    WriteByte(origNpi);
    WriteCString(originator);
    WriteByte(destTon);
    WriteByte(destNpi);
    WriteCString(destination);
    // 0x40 is the esm_class UDHI flag, set only when a user-data header is present.
    WriteByte(header.empty() ? 0x00 : 0x40);
    WriteByte(0x00);  // protocol_id
    WriteByte(0x00);  // priority_flag
    WriteCString(TimeField(options, soScheduleAbsolute, soScheduleRelative, scheduleTime));
    WriteCString(TimeField(options, soValidityAbsolute, soValidityRelative, validityTime));
    WriteByte((options & soRegisteredDelivery) != 0 ? 0x01 : 0x00);
    WriteByte(0x00);  // replace_if_present_flag
    WriteByte(DataCodingWithClass(encoding, options));
    WriteByte(0x00);  // sm_default_msg_id

    std::vector<std::uint8_t> userData = header;
    // 7-bit text is packed into septets after the fill bits that align it to the header, unless
    // asciiFrontend is set; other encodings, and 7-bit with asciiFrontend, go through TextOctets.
    const std::vector<std::uint8_t> textOctets =
        encoding == SmsEncoding::et7BitText && !asciiFrontend
            ? PackSeptets(GsmDefaultCodes(text), header.empty() ? 0 : FillBitsAfter(header.size()))
            : TextOctets(text, encoding);
    userData.insert(userData.end(), textOctets.begin(), textOctets.end());
    // Up to the limit, the data goes into short_message after its one-octet length; beyond it
    // sm_length is 0 and the data moves to a message_payload parameter, cut to 65535 octets so its
    // two-octet length can hold it.
    if (userData.size() <= static_cast<std::size_t>(smpp::kMaxShortMessageOctets)) {
        WriteByte(static_cast<std::uint8_t>(userData.size()));
        WriteBytes(userData);
    } else {
        userData.resize(std::min(userData.size(), kMaxPayloadOctets));
        WriteByte(0);
        WriteWord(smpp::kMessagePayloadTag);
        WriteWord(static_cast<std::uint16_t>(userData.size()));
        WriteBytes(userData);
    }
    // Extra parameters given as hex come after everything else, before the length is patched.
    WriteBytes(HexToOctets(optionalParametersHex));
    PatchLength();
}

// A header-only PDU: 16 octets and no body.
void SmppMessage::BuildUnbind() {
    Clear();
    WriteHeader(smpp::kUnbind, NextSequenceNumber());
    PatchLength();
}

void SmppMessage::BuildEnquireLink() {
    Clear();
    WriteHeader(smpp::kEnquireLink, NextSequenceNumber());
    PatchLength();
}

void SmppMessage::BuildResponse(const SmscMessage& request) {
    // Reads command_id at offset 4 and sequence_number at offset 12 through the request's own word
    // coding.
    std::size_t position = 4;
    const std::uint32_t commandId = request.ReadDWord(position);
    position = 12;
    const std::uint32_t sequenceNumber = request.ReadDWord(position);
    Clear();
    // The reply keeps the request's sequence number so the peer can match the two.
    WriteHeader(commandId | smpp::kResponseBit, sequenceNumber);
    // deliver_sm_resp has a message_id field, written empty; enquire_link_resp has no body.
    if (commandId == smpp::kDeliverSm) {
        WriteByte(0x00);  // empty message_id
    }
    PatchLength();
    // The answer goes to the connection the request came from.
    SetConnection(request.Connection());
}

void SmppMessage::ParseSubmitResp() {
    // The status comes straight from the header; a nonzero command_status becomes the result the
    // relay returns.
    SetStatus(static_cast<std::int32_t>(ReadHeader().commandStatus));
    std::size_t position = kHeaderSize;
    // A header-only reply leaves the message id empty.
    messageId_ = Bytes().size() > kHeaderSize ? ReadCString(position) : std::string();
}

void SmppMessage::ParseBindResp() {
    SetStatus(static_cast<std::int32_t>(ReadHeader().commandStatus));
}

void SmppMessage::ParseUnbindResp() {
    SetStatus(static_cast<std::int32_t>(ReadHeader().commandStatus));
}

}  // namespace trevalon
