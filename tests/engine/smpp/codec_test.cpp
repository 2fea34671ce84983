/*
 * Checks the SMPP codec byte for byte: building submit_sm, bind, enquire_link, unbind and
 * responses; sequence numbering; GSM alphabet mapping and septet packing; data coding per
 * encoding; user data headers; time strings; optional parameters and message_payload overflow; and
 * framing through ReceiveBuffer. On the receiving side it covers PDU classification, reply parsing
 * and deliver_sm decoding, receipts included. Extracted and Decoded pass a PDU through
 * ReceiveBuffer and ExtractFrom as a received one would travel. SetSequenceCounter sets the shared
 * counter the builders draw from, so sequence numbers are fixed before a PDU is compared.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/smpp/gsm_alphabet.h"
#include "engine/smpp/sequence_counter.h"
#include "engine/smpp/smpp_time.h"
#include "engine/smpp/smsc_message_smpp.h"
#include "engine/smpp/user_data.h"
#include "tests/engine/smpp/scripted_smsc.h"

namespace trevalon {
namespace {

using testing::Bytes;
using testing::CString;
using testing::MakePdu;
using testing::operator+;

// With asciiFrontend true the text goes out one octet per character, so "Hi" ends the PDU as 0x48
// 0x69. The packed-septet case passes false.
Bytes SubmitSm(std::u16string_view text, SmsEncoding encoding = SmsEncoding::et7BitText,
               std::string_view header = "", SubmitOptions options = soRegisteredDelivery,
               bool asciiFrontend = true, std::string_view optionalParameters = "") {
    SmppMessage message;
    message.BuildSubmitSm("5551234", 1, 1, "SYSLOG", 1, 1, text, encoding, header, options, 0, 0,
                          "", optionalParameters, asciiFrontend);
    return message.Bytes();
}

// The octets after sm_length of a submit_sm to 5551234 from SYSLOG.
Bytes ShortMessageOf(const Bytes& pdu) {
    // The SMPP header is 16 octets. With these addresses the body fields up to sm_length fill 30
    // more: service_type 1, two TON/NPI pairs 4, "SYSLOG" 7, "5551234" 8, three flags 3, two empty
    // times 2, four more octets and sm_length itself. That places esm_class at 36,
    // registered_delivery at 41, data_coding at 43 and sm_length at 45.
    return Bytes(pdu.begin() + 46, pdu.end());
}

// Expects one whole PDU in the buffer and returns it as parsed.
SmppMessage Extracted(const Bytes& pdu) {
    ReceiveBuffer buffer;
    buffer.Append(pdu.data(), static_cast<int>(pdu.size()));
    SmppMessage message;
    EXPECT_EQ(message.ExtractFrom(buffer), ExtractResult::erComplete);
    return message;
}

TEST(SmppCodec, SubmitSmOfTheSmsAlarmIsFortyEightOctets) {
    // The builder takes its sequence number from the counter, so this PDU carries 1.
    SetSequenceCounter(1);
    EXPECT_EQ(SubmitSm(u"Hi"),
              (Bytes{0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x53, 0x59, 0x53, 0x4C, 0x4F,
                     0x47, 0x00, 0x01, 0x01, 0x35, 0x35, 0x35, 0x31, 0x32, 0x33, 0x34, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x48, 0x69}));
}

// An answer sets the top bit of the request's command id and keeps its sequence number. The
// deliver_sm answer is 17 octets, one longer, because it carries an empty message_id.
TEST(SmppCodec, HeaderOnlyPdusAndAnswers) {
    SetSequenceCounter(7);
    SmppMessage enquire;
    enquire.BuildEnquireLink();
    EXPECT_EQ(enquire.Bytes(), (Bytes{0, 0, 0, 0x10, 0, 0, 0, 0x15, 0, 0, 0, 0, 0, 0, 0, 7}));

    SmppMessage answer;
    answer.BuildResponse(Extracted(MakePdu(0x15, 0, 7)));
    EXPECT_EQ(answer.Bytes(), (Bytes{0, 0, 0, 0x10, 0x80, 0, 0, 0x15, 0, 0, 0, 0, 0, 0, 0, 7}));

    answer.BuildResponse(Extracted(MakePdu(0x05, 0, 9, Bytes(30, 0))));
    EXPECT_EQ(answer.Bytes(), (Bytes{0, 0, 0, 0x11, 0x80, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 9, 0}));

    SetSequenceCounter(3);
    SmppMessage unbind;
    unbind.BuildUnbind();
    EXPECT_EQ(unbind.Bytes(), (Bytes{0, 0, 0, 0x10, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0, 3}));
}

TEST(SmppCodec, BindCarriesTheInterfaceVersionAsTheNumberAndFollowsTheMode) {
    SetSequenceCounter(0);
    SmppMessage bind;
    // Interface version 34 is sent as the octet 0x22, and 52 as 0x34.
    bind.BuildBind("user", "pw", 1, 2, "SYS", bdTransmitter, 34, "RANGE");
    EXPECT_EQ(bind.Bytes(), MakePdu(0x02, 0, 0,
                                    CString("user") + CString("pw") + CString("SYS") +
                                        Bytes{0x22, 1, 2} + CString("RANGE")));

    bind.BuildBind("", "", 1, 1, "", bdReceiver, 52, "");
    EXPECT_EQ(bind.Bytes(), MakePdu(0x01, 0, 1, Bytes{0, 0, 0, 0x34, 1, 1, 0}));
    // Transceiver binds use command id 9, and an unknown mode such as 7 is sent as transceiver
    // too.
    bind.BuildBind("", "", 1, 1, "", bdTransceiver, 34, "");
    EXPECT_EQ(bind.Bytes()[7], 0x09);
    bind.BuildBind("", "", 1, 1, "", static_cast<SmppBindMode>(7), 34, "");
    EXPECT_EQ(bind.Bytes()[7], 0x09);
}

TEST(SmppCodec, CStringsEndAtAnEmbeddedNul) {
    SmppMessage bind;
    bind.BuildBind(std::string("ab\0cd", 5), "", 1, 1, "", bdTransmitter, 34, "");
    // Only "ab" is sent, then its terminating NUL, then the empty password's NUL.
    EXPECT_EQ(Bytes(bind.Bytes().begin() + 16, bind.Bytes().begin() + 20), (Bytes{'a', 'b', 0, 0}));
}

// After 0x7FFFFFFF the counter goes to 1, so 0 and values with the top bit set are never handed
// out.
TEST(SmppCodec, SequenceCounterWrapsToOneAfterTheLargestNumber) {
    SetSequenceCounter(0x7FFFFFFE);
    EXPECT_EQ(NextSequenceNumber(), 0x7FFFFFFEu);
    EXPECT_EQ(NextSequenceNumber(), 0x7FFFFFFFu);
    EXPECT_EQ(NextSequenceNumber(), 1u);
    EXPECT_EQ(NextSequenceNumber(), 2u);
}

TEST(SmppCodec, GsmDefaultAlphabetConversions) {
    // The euro and brace characters go through the escape 0x1B, while '|' and '`' have no code
    // here and become a space.
    EXPECT_EQ(GsmDefaultCodes(u"@"), Bytes{0x00});
    EXPECT_EQ(GsmDefaultCodes(u"\u20AC"), (Bytes{0x1B, 0x65}));
    EXPECT_EQ(GsmDefaultCodes(u"{x}"), (Bytes{0x1B, 0x28, 0x78, 0x1B, 0x29}));
    EXPECT_EQ(GsmDefaultCodes(u"a|b"), (Bytes{0x61, 0x20, 0x62}));
    EXPECT_EQ(GsmDefaultCodes(u"`"), Bytes{0x20});
    EXPECT_EQ(GsmDefaultCodes(u" \u00E0\u00A3\u0394\n^[~]\\"),
              (Bytes{0x20, 0x7F, 0x01, 0x10, 0x0A, 0x1B, 0x14, 0x1B, 0x3C, 0x1B, 0x3D, 0x1B, 0x3E,
                     0x1B, 0x2F}));
    // The form feed of GSM 03.38's extension table is not in this one.
    EXPECT_EQ(GsmDefaultCodes(u"\f"), Bytes{0x20});
}

TEST(SmppCodec, UserDataForEveryEncoding) {
    // Empty text gives a 46-octet PDU whose sm_length is 0.
    EXPECT_EQ(SubmitSm(u"").size(), 46u);
    EXPECT_EQ(SubmitSm(u"")[45], 0x00);

    // Hex text is read in pairs: "0a" becomes 0x0A, "FF" 0xFF and the invalid "zz" 0x00, while the
    // odd trailing "1" is dropped. data_coding becomes 0x04.
    const Bytes hex = SubmitSm(u"0aFFzz1", SmsEncoding::et8BitHexadecimal);
    EXPECT_EQ(hex[43], 0x04);
    EXPECT_EQ(ShortMessageOf(hex), (Bytes{0x0A, 0xFF, 0x00}));

    // UCS-2 is big-endian, two octets per character, with data_coding 0x08.
    const Bytes ucs2 = SubmitSm(u"A\u20AC", SmsEncoding::etUCS2Text);
    EXPECT_EQ(ucs2[43], 0x08);
    EXPECT_EQ(ShortMessageOf(ucs2), (Bytes{0x00, 0x41, 0x20, 0xAC}));

    const Bytes latin = SubmitSm(u"abc", SmsEncoding::etISO88595);
    EXPECT_EQ(latin[43], 0x06);
    EXPECT_EQ(ShortMessageOf(latin), Bytes{});
    // An encoding value the builder does not know is sent with data_coding 0.
    EXPECT_EQ(SubmitSm(u"abc", static_cast<SmsEncoding>(42))[43], 0x00);
}

TEST(SmppCodec, UserDataHeaderGoesInFrontAndSetsTheIndicator) {
    // The header hex goes in front of the text, esm_class gets 0x40, and sm_length counts both: 6
    // + 2 = 8.
    const Bytes pdu = SubmitSm(u"Hi", SmsEncoding::et7BitText, "050003A70201");
    EXPECT_EQ(pdu[36], 0x40);
    EXPECT_EQ(pdu[45], 8);
    EXPECT_EQ(ShortMessageOf(pdu), (Bytes{0x05, 0x00, 0x03, 0xA7, 0x02, 0x01, 0x48, 0x69}));
    EXPECT_EQ(SubmitSm(u"Hi")[36], 0x00);
}

TEST(SmppCodec, PackedSeptetsAlignAfterTheHeader) {
    // "hello" packed by GSM 03.38: E8 32 9B FD 06.
    EXPECT_EQ(ShortMessageOf(SubmitSm(u"hello", SmsEncoding::et7BitText, "", 0, false)),
              (Bytes{0xE8, 0x32, 0x9B, 0xFD, 0x06}));
    // Six header octets are 48 bits: one fill bit brings the first septet to bit 49.
    EXPECT_EQ(ShortMessageOf(SubmitSm(u"hello", SmsEncoding::et7BitText, "050003A70201", 0, false)),
              (Bytes{0x05, 0x00, 0x03, 0xA7, 0x02, 0x01, 0xD0, 0x65, 0x36, 0xFB, 0x0D}));
    // Worked: 0x1B fills the low 7 bits and the low bit of 0x65 becomes bit 7, giving 0x9B. The
    // remaining six bits of 0x65 give 0x32.
    EXPECT_EQ(PackSeptets({0x1B, 0x65}, 0), (Bytes{0x9B, 0x32}));
}

TEST(SmppCodec, OptionsSetRegisteredDeliveryClassesAndTimes) {
    // registered_delivery at offset 41 follows the soRegisteredDelivery option; the class options
    // change the data_coding octet at 43.
    EXPECT_EQ(SubmitSm(u"x", SmsEncoding::et7BitText, "", 0)[41], 0x00);
    EXPECT_EQ(SubmitSm(u"x", SmsEncoding::et7BitText, "", soRegisteredDelivery)[41], 0x01);
    EXPECT_EQ(SubmitSm(u"x", SmsEncoding::et7BitText, "", soClassFlag)[43], 0x10);
    EXPECT_EQ(SubmitSm(u"x", SmsEncoding::etUCS2Text, "", soClass1)[43], 0xF9);
    EXPECT_EQ(SubmitSm(u"x", SmsEncoding::et7BitText, "", soClass0 | soClass3)[43], 0xF3);

    SmppMessage message;
    // 2 days, 3 h, 4 min, 5 s written as relative time gives "000002030405000R".
    const SerialDays relative = 2.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0;
    message.BuildSubmitSm("1", 0, 0, "2", 0, 0, u"", SmsEncoding::et7BitText, "",
                          soScheduleRelative | soValidityRelative, relative, 0, "", "", true);
    const Bytes& bytes = message.Bytes();
    const std::string body(bytes.begin() + 16, bytes.end());
    // Both times are relative and equal. The trailing two NULs pin the match to the validity
    // period's terminator followed by registered_delivery 0, since that option is absent.
    EXPECT_NE(body.find(std::string("000002030405000R\0\0", 18)), std::string::npos);
}

TEST(SmppCodec, TimeForms) {
    // 2024-03-05 14:07:09.250
    const SerialDays value = 45356.0 + (14 * 3600 + 7 * 60 + 9.25) / 86400.0;
    EXPECT_EQ(AbsoluteSmppTime(value, -60), "240305140709204+");
    EXPECT_EQ(AbsoluteSmppTime(value, 0), "240305140709200-");
    EXPECT_EQ(AbsoluteSmppTime(value, 300), "240305140709220-");
    EXPECT_EQ(RelativeSmppTime(40.5), "000031120000000R");
    // A negative relative time and an absolute time far beyond any date both give empty strings.
    EXPECT_EQ(RelativeSmppTime(-1), "");
    EXPECT_EQ(AbsoluteSmppTime(1e300, 0), "");
}

TEST(SmppCodec, OptionalParametersAreAppendedRaw) {
    const Bytes pdu =
        SubmitSm(u"Hi", SmsEncoding::et7BitText, "", soRegisteredDelivery, true, "02040002ABCD");
    // Optional parameters are appended after the short message as they are, and command_length
    // grows by their 6 octets to 54.
    EXPECT_EQ(Bytes(pdu.end() - 6, pdu.end()), (Bytes{0x02, 0x04, 0x00, 0x02, 0xAB, 0xCD}));
    EXPECT_EQ(pdu[3], 48 + 6);
}

TEST(SmppCodec, UserDataBeyondShortMessageGoesIntoMessagePayload) {
    // 254 characters still fit in short_message, one octet each.
    const std::u16string text(254, u'a');
    EXPECT_EQ(SubmitSm(text)[45], 254);

    // The euro's escape pair makes 256 octets, past the 254 limit. sm_length becomes 0 and the
    // text moves into a message_payload TLV, tag 0x0424 and length 0x0100. The PDU is therefore 46
    // + 4 + 256 octets and ends with 0x1B 0x65.
    const Bytes pdu = SubmitSm(text + u"\u20AC");
    EXPECT_EQ(pdu[45], 0);
    EXPECT_EQ(Bytes(pdu.begin() + 46, pdu.begin() + 50), (Bytes{0x04, 0x24, 0x01, 0x00}));
    EXPECT_EQ(pdu.size(), 50u + 256u);
    EXPECT_EQ(Bytes(pdu.end() - 2, pdu.end()), (Bytes{0x1B, 0x65}));
}

TEST(SmppCodec, ExtractFromTakesOnlyWholePdus) {
    const Bytes pdu = MakePdu(0x80000004, 0, 1, Bytes(32, 0x41));
    ASSERT_EQ(pdu.size(), 48u);
    ReceiveBuffer buffer;
    SmppMessage message;

    // Twenty of the 48 octets are not a whole PDU. ExtractFrom reports incomplete and takes
    // nothing, so BytesRead still shows 20 waiting.
    buffer.Append(pdu.data(), 20);
    EXPECT_EQ(message.ExtractFrom(buffer), ExtractResult::erIncomplete);
    EXPECT_EQ(buffer.BytesRead(), 20);

    ReceiveBuffer full;
    // One whole PDU plus the first 12 octets of another. Only the first is taken, and the 12 stay
    // buffered for the next read.
    const Bytes sixty = pdu + Bytes(pdu.begin(), pdu.begin() + 12);
    full.Append(sixty.data(), 60);
    EXPECT_EQ(message.ExtractFrom(full), ExtractResult::erComplete);
    EXPECT_EQ(message.Bytes(), pdu);
    EXPECT_EQ(full.BytesRead(), 12);
    Bytes rest(12);
    full.PeekData(rest.data(), 12);
    EXPECT_EQ(rest, Bytes(pdu.begin(), pdu.begin() + 12));

    ReceiveBuffer fewerThanAHeader;
    fewerThanAHeader.Append(pdu.data(), 15);
    EXPECT_EQ(message.ExtractFrom(fewerThanAHeader), ExtractResult::erIncomplete);
    EXPECT_EQ(fewerThanAHeader.BytesRead(), 15);
}

TEST(SmppCodec, ExtractFromRefusesLengthsNoBufferCanFrame) {
    // A command_length below the 16-octet header or above 8192 is refused as soon as the header is
    // in.
    for (const std::uint32_t length : {0u, 15u, 8193u, 0xFFFFFFFFu}) {
        Bytes pdu = MakePdu(0x80000004, 0, 1);
        pdu[0] = static_cast<std::uint8_t>(length >> 24);
        pdu[1] = static_cast<std::uint8_t>(length >> 16);
        pdu[2] = static_cast<std::uint8_t>(length >> 8);
        pdu[3] = static_cast<std::uint8_t>(length);
        ReceiveBuffer buffer;
        buffer.Append(pdu.data(), 16);
        SmppMessage message;
        EXPECT_EQ(message.ExtractFrom(buffer), ExtractResult::erInvalid) << length;
    }
    // Exactly 8192 octets fits: Append takes all of them and the PDU extracts whole.
    Bytes largest = MakePdu(0x00000005, 0, 1, Bytes(8192 - 16, 0));
    ReceiveBuffer buffer;
    EXPECT_EQ(buffer.Append(largest.data(), static_cast<int>(largest.size())), 8192);
    SmppMessage message;
    EXPECT_EQ(message.ExtractFrom(buffer), ExtractResult::erComplete);
}

TEST(SmppCodec, ClassifyAndReplyParsing) {
    const struct {
        std::uint32_t id;
        PduKind kind;
    } kinds[] = {{0x00000005, PduKind::pkIncomingRequest},
                 {0x00000015, PduKind::pkIncomingRequest},
                 {0x80000001, PduKind::pkBindReply},
                 {0x80000002, PduKind::pkBindReply},
                 {0x80000009, PduKind::pkBindReply},
                 {0x80000004, PduKind::pkSubmitReply},
                 {0x80000006, PduKind::pkUnbindReply},
                 {0x80000015, PduKind::pkKeepAliveReply},
                 {0x80000000, PduKind::pkNegativeAcknowledgement},
                 {0x00000006, PduKind::pkIgnored},
                 {0x80000005, PduKind::pkIgnored},
                 {0x12345678, PduKind::pkIgnored}};
    for (const auto& kind : kinds) {
        EXPECT_EQ(Extracted(MakePdu(kind.id, 0, 1)).Classify(), kind.kind) << kind.id;
    }

    // The submit answer's body is the NUL-ended message id.
    SmppMessage submitted = Extracted(MakePdu(0x80000004, 0, 5, CString("msg-42")));
    submitted.ParseSubmitResp();
    EXPECT_EQ(submitted.Status(), 0);
    EXPECT_EQ(submitted.MessageId(), "msg-42");

    // The status is read from the header: 0x45 is 69. With no body the message id is empty.
    SmppMessage refused = Extracted(MakePdu(0x80000004, 0x45, 5));
    refused.ParseSubmitResp();
    EXPECT_EQ(refused.Status(), 69);
    EXPECT_EQ(refused.MessageId(), "");

    SmppMessage bind = Extracted(MakePdu(0x80000002, 0x0E, 5));
    bind.ParseBindResp();
    EXPECT_EQ(bind.Status(), 14);

    // enquire_link_resp is sent here with status 0x08 in the header, yet Status() is expected to
    // be 0.
    SmppMessage alive = Extracted(MakePdu(0x80000015, 0x08, 5));
    alive.ParseEnquireLinkResp();
    EXPECT_EQ(alive.Status(), 0);
}

// Lays out a deliver_sm body in SMPP order. It starts with an empty service_type, then source TON
// 1, NPI 2 and "SENDER", then destination TON 3, NPI 4 and "RECEIVER". Next come esm_class,
// protocol_id, priority, two empty times, registered_delivery, replace_if_present, data_coding and
// the default message id. Last are sm_length, the short message and any raw TLVs.
Bytes DeliverBody(std::uint8_t esmClass, std::uint8_t dataCoding, const Bytes& shortMessage,
                  const Bytes& parameters = {}) {
    return CString("") + Bytes{1, 2} + CString("SENDER") + Bytes{3, 4} + CString("RECEIVER") +
           Bytes{esmClass, 0, 0} + CString("") + CString("") + Bytes{0, 0, dataCoding, 0} +
           Bytes{static_cast<std::uint8_t>(shortMessage.size())} + shortMessage + parameters;
}

// Decoding must succeed, and the PDU's sequence number defaults to 77.
DeliverSmContent Decoded(const Bytes& body, std::uint32_t sequence = 77) {
    DeliverSmContent content;
    EXPECT_TRUE(Extracted(MakePdu(0x05, 0, sequence, body)).DecodeDeliverSm(content));
    return content;
}

TEST(SmppCodec, DeliverSmCarryingAMessage) {
    // With data_coding 0 the octet 0xE9 reads as "é". The PDU's sequence number is kept for
    // LastDeliverSequenceNumber.
    const DeliverSmContent text = Decoded(DeliverBody(0x00, 0x00, Bytes{'h', 'i', 0xE9}), 4711);
    EXPECT_EQ(LastDeliverSequenceNumber(), 4711u);
    EXPECT_FALSE(text.isStatusReport);
    EXPECT_EQ(text.originator, "SENDER");
    EXPECT_EQ(text.origTon, 1);
    EXPECT_EQ(text.origNpi, 2);
    EXPECT_EQ(text.destination, "RECEIVER");
    EXPECT_EQ(text.destTon, 3);
    EXPECT_EQ(text.destNpi, 4);
    EXPECT_EQ(text.smText, u"hi\u00E9");
    EXPECT_EQ(text.encoding, SmsEncoding::et7BitText);

    const DeliverSmContent binary =
        Decoded(DeliverBody(0x40, 0x04, Bytes{2, 0xAA, 0xBB, 0x01, 0xFE}));
    EXPECT_EQ(binary.userDataHeader, "02AABB");
    EXPECT_EQ(binary.smText, u"01FE");
    EXPECT_EQ(binary.encoding, SmsEncoding::et8BitHexadecimal);

    const DeliverSmContent ucs2 = Decoded(DeliverBody(0x00, 0x08, Bytes{0x20, 0xAC, 0x00, 0x41}));
    EXPECT_EQ(ucs2.smText, u"\u20ACA");
    EXPECT_EQ(ucs2.encoding, SmsEncoding::etUCS2Text);

    const DeliverSmContent payload =
        Decoded(DeliverBody(0x00, 0x00, {}, Bytes{0x04, 0x24, 0x00, 0x02, 'o', 'k'}));
    EXPECT_EQ(payload.smText, u"ok");
    EXPECT_EQ(payload.optionalParameters, "042400026F6B");
}

TEST(SmppCodec, DeliveryReceipts) {
    const std::string receipt =
        "id:0123abc sub:001 dlvrd:001 submit date:2403051407 done date:2403051408 stat:UNDELIV "
        "err:034 text:hello";
    const DeliverSmContent flagged =
        Decoded(DeliverBody(0x04, 0x00, Bytes(receipt.begin(), receipt.end())));
    EXPECT_TRUE(flagged.isStatusReport);
    EXPECT_EQ(flagged.messageId, "0123abc");
    EXPECT_EQ(flagged.smStatus, 5);
    EXPECT_EQ(flagged.failureReason, 34);
    // A receipt travels back: its originator is the message's destination.
    EXPECT_EQ(flagged.originator, "RECEIVER");
    EXPECT_EQ(flagged.origTon, 3);
    EXPECT_EQ(flagged.destination, "SENDER");
    EXPECT_EQ(flagged.destNpi, 2);

    const std::string keys = "id:9 stat:DELIVRD err:x";
    // Without the flag, text holding id, stat and err keys still counts as a receipt. DELIVRD is
    // state 2, and an unreadable err gives -1.
    const DeliverSmContent byKeys =
        Decoded(DeliverBody(0x00, 0x00, Bytes(keys.begin(), keys.end())));
    EXPECT_TRUE(byKeys.isStatusReport);
    EXPECT_EQ(byKeys.smStatus, 2);
    EXPECT_EQ(byKeys.failureReason, -1);

    const std::string twoKeys = "id:9 stat:DELIVRD";
    // Two of the three keys are not enough to make the text a receipt.
    EXPECT_FALSE(
        Decoded(DeliverBody(0x00, 0x00, Bytes(twoKeys.begin(), twoKeys.end()))).isStatusReport);

    // Unknown stat values give state 7. Spaces around the key are allowed, but a space after the
    // colon makes the value unknown, while " stat :REJECTD " reads as REJECTD, state 8.
    EXPECT_EQ(ReadReceiptItems(u"stat:BOGUS").state, 7);
    EXPECT_EQ(ReadReceiptItems(u"stat: REJECTD").state, 7);
    EXPECT_EQ(ReadReceiptItems(u" stat :REJECTD ").state, 8);
}

TEST(SmppCodec, TruncatedDeliverSmIsRefusedWithoutReadingPastIt) {
    const Bytes body = DeliverBody(0x00, 0x00, Bytes{'a', 'b', 'c'});
    DeliverSmContent content;
    // Every prefix of a valid body, down to the empty one, has to fail to decode.
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
        EXPECT_FALSE(Extracted(MakePdu(0x05, 0, 1, Bytes(body.begin(), body.begin() + cut)))
                         .DecodeDeliverSm(content))
            << cut;
    }
    // A TLV claiming 9 octets with only 1 present fails, and so does a lone tag octet after the
    // body.
    EXPECT_FALSE(Extracted(MakePdu(0x05, 0, 1, body + Bytes{0x04, 0x24, 0x00, 0x09, 'x'}))
                     .DecodeDeliverSm(content));
    EXPECT_FALSE(Extracted(MakePdu(0x05, 0, 1, body + Bytes{0x04})).DecodeDeliverSm(content));
    // A user data header longer than the message is cut at its end.
    EXPECT_EQ(Decoded(DeliverBody(0x40, 0x04, Bytes{9, 0xAA})).userDataHeader, "09AA");
}

TEST(SmppCodec, HexadecimalText) {
    // The trailing unpaired "g" is dropped; an invalid pair such as "zz" gives 0x00 instead of
    // stopping the read.
    EXPECT_EQ(HexToOctets(std::string_view("00ff7Ag")), (Bytes{0x00, 0xFF, 0x7A}));
    EXPECT_EQ(HexToOctets(std::string_view("zz10")), (Bytes{0x00, 0x10}));
    // Hex output is upper case, two digits per octet.
    EXPECT_EQ(OctetsToHex(Bytes{0x00, 0xAB, 0x7F}), "00AB7F");
}

}  // namespace
}  // namespace trevalon
