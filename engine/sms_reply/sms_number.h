#pragma once

// Whether the sender of a text is a contact: phone numbers compared in international form.

#include <string>
#include <string_view>

namespace trevalon {

// The number without blanks and without a leading "+" or "00": "+49 171 2345" and "0049171 2345"
// both read "491712345". Nothing else is rewritten: a national number ("0171 2345") keeps its
// leading 0, since which country it belongs to is not known here, so it equals only a number
// written the same way.
std::string InternationalSmsNumber(std::string_view number);

// Equal in international form, and not empty.
bool SameSmsNumber(std::string_view first, std::string_view second);

}  // namespace trevalon
