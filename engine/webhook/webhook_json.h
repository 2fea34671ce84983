#pragma once

// JSON string escaping for texts that come from the network and may be anything.

#include <string>
#include <string_view>

namespace trevalon {

// `text` as the inside of a JSON string (without the quotes): quote and backslash escaped,
// control characters as \b \f \n \r \t or \u00XX, DEL as \u007f, valid UTF-8 kept, and every
// byte that is not part of a valid UTF-8 sequence replaced by U+FFFD, so the result is always
// valid JSON and valid UTF-8.
std::string JsonStringContent(std::string_view text);

}  // namespace trevalon
