/*
 * Escapes text for MariaDB string literals, wraps it in double quotes, and writes and reads the
 * single-letter y/n flags.
 */
#include <array>

#include "engine/database/database_client.h"

namespace trevalon {
namespace {

// What each byte becomes inside a quoted value; nullptr: itself. Byte by byte is safe for UTF-8:
// no byte of a multi-byte sequence is below 0x80.
constexpr std::array<const char*, 256> kEscapes = [] {
    std::array<const char*, 256> escapes{};
    escapes[static_cast<unsigned char>('\0')] = "\\0";
    escapes[static_cast<unsigned char>('\n')] = "\\n";
    escapes[static_cast<unsigned char>('\r')] = "\\r";
    escapes[static_cast<unsigned char>('\\')] = "\\\\";
    escapes[static_cast<unsigned char>('\'')] = "\\'";
    escapes[static_cast<unsigned char>('"')] = "\\\"";
    escapes[static_cast<unsigned char>('\x1a')] = "\\Z";
    return escapes;
}();

void AppendEscaped(std::string& out, std::string_view value) {
    // `plain` marks where the current run of unescaped bytes began, and each run is copied in one
    // append before its escape. For the value a"b, "a" is appended, then the escape \", and the
    // final append copies "b".
    std::size_t plain = 0;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (const char* escape = kEscapes[static_cast<unsigned char>(value[at])]) {
            out.append(value, plain, at - plain);
            out += escape;
            plain = at + 1;
        }
    }
    out.append(value, plain);
}

}  // namespace

std::string SqlEscaped(std::string_view value) {
    std::string escaped;
    // Leaves room for one escape in every eight bytes; more escapes only make the string grow.
    escaped.reserve(value.size() + value.size() / 8 + 2);
    AppendEscaped(escaped, value);
    return escaped;
}

std::string SqlQuoted(std::string_view value) {
    std::string quoted;
    quoted.reserve(value.size() + value.size() / 8 + 4);
    AppendSqlQuoted(quoted, value);
    return quoted;
}

void AppendSqlQuoted(std::string& text, std::string_view value) {
    text += '"';
    AppendEscaped(text, value);
    text += '"';
}

std::string_view SqlFlag(bool on) {
    return on ? "\"y\"" : "\"n\"";
}

bool FlagSet(std::string_view text) {
    // Only a lowercase y counts as set, so "Y" or "yes" read as not set.
    return text == "y";
}

}  // namespace trevalon
