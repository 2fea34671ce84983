#pragma once

// The contacts' records as the dialogs enter them and the store writes them: plain values, with
// no table or column in sight.

#include <cstdint>
#include <string>

#include "engine/model/off_duty_hours.h"

namespace trevalon {

// A contact person's fields, as typed.
struct PersonRecord {
    std::string name;
    std::string details;
    std::string email;
    std::string sms;
    std::string pagerId;
    OffDutyHours offDuty;

    bool operator==(const PersonRecord&) const = default;
};

struct StoredPerson {
    std::int64_t id = 0;
    PersonRecord record;
};

struct StoredGroup {
    std::int64_t id = 0;
    std::string name;
};

}  // namespace trevalon
