#pragma once

// What a deliver_sm brings: a short message, or a delivery receipt with its items.

#include <cstdint>
#include <string>

#include "engine/smpp/user_data.h"

namespace trevalon {

// What a deliver_sm carries: a message, or a delivery receipt with its state and failure.
struct DeliverSmContent {
    bool isStatusReport = false;
    std::string destination;
    std::uint8_t destTon = 0;
    std::uint8_t destNpi = 0;
    std::string originator;
    std::uint8_t origTon = 0;
    std::uint8_t origNpi = 0;
    std::u16string smText;
    SmsEncoding encoding = SmsEncoding::et7BitText;
    // Upper-case hexadecimal.
    std::string userDataHeader;
    std::string optionalParameters;
    // From the receipt's "id", "stat" and "err" items.
    std::string messageId;
    std::uint8_t smStatus = 0;
    int failureReason = -1;
};

// Receipt items of a text ("id:… stat:DELIVRD err:000 …").
struct ReceiptItems {
    std::string id;
    std::uint8_t state = 7;
    int failureReason = -1;
    // How many of "id", "stat" and "err" were found.
    int recognised = 0;
};

// Scans key:value items; a key runs to the next ':', a value to the next space, both trimmed.
// States: DELIVRD 2, EXPIRED 3, DELETED 4, UNDELIV 5, ACCEPTD 6, UNKNOWN 7, REJECTD 8, others 7.
ReceiptItems ReadReceiptItems(std::u16string_view text);

}  // namespace trevalon
