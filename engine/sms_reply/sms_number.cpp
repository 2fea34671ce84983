/*
 * Normalises phone numbers so that two writings of one number compare equal.
 */
#include "engine/sms_reply/sms_number.h"

namespace trevalon {

std::string InternationalSmsNumber(std::string_view number) {
    std::string digits;
    for (const char character : number) {
        if (character != ' ' && character != '\t') {
            digits.push_back(character);
        }
    }
    // Only one prefix is removed: "+00 49" becomes "0049".
    if (digits.starts_with('+')) {
        digits.erase(0, 1);
    } else if (digits.starts_with("00")) {
        digits.erase(0, 2);
    }
    return digits;
}

bool SameSmsNumber(std::string_view first, std::string_view second) {
    const std::string international = InternationalSmsNumber(first);
    // An empty number matches nothing, not even another empty one.
    return !international.empty() && international == InternationalSmsNumber(second);
}

}  // namespace trevalon
