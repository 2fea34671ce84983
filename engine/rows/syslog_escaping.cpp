/*
 * Builds the message text that goes into the syslog insert: one byte-by-byte pass escapes a
 * message's Content, either for the statement or as the server stores it, and another cuts an
 * escaped message down to a kept set of bytes for a retry after the server refused it.
 */
#include "engine/rows/syslog_escaping.h"

namespace trevalon {
namespace {

constexpr std::string_view kAlwaysKept = "()+-<=>[]{}|";
constexpr std::string_view kMode1Punctuation = " !#$%&*,.:?@^_~";

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsRemovableControl(char c) {
    return c == '\b' || c == '\n' || c == '\r' || c == '\t' || c == '\x1a';
}

// `backslash` is what a backslash of the Content becomes.
std::string Escape(std::string_view content, ContentEscaping escaping, std::string_view backslash) {
    std::string escaped;
    escaped.reserve(content.size() + 8);
    for (const char c : content) {
        if (c == ';' || c == '\'' || c == '"') {
            escaped += ' ';
        } else if (c == '\\') {
            escaped += backslash;
        } else if (IsRemovableControl(c)) {
            // The service drops these bytes entirely: "a\tb" becomes "ab" under kService and "a b"
            // under kManager.
            if (escaping == ContentEscaping::kManager) {
                escaped += ' ';
            }
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string EscapeSyslogContent(std::string_view content, ContentEscaping escaping) {
    // The two entries differ only in the backslash: "a\b" becomes "a\\b" in the statement, and
    // stays "a\b" as stored.
    return Escape(content, escaping, "\\\\");
}

std::string StoredSyslogContent(std::string_view content, ContentEscaping escaping) {
    return Escape(content, escaping, "\\");
}

std::string CleanSyslogMessage(std::string_view message, MessageCleaning mode) {
    std::string cleaned;
    cleaned.reserve(message.size());
    for (const char c : message) {
        if (IsAsciiLetterOrDigit(c) || kAlwaysKept.find(c) != std::string_view::npos) {
            cleaned += c;
        } else if (kMode1Punctuation.find(c) != std::string_view::npos) {
            cleaned += mode == MessageCleaning::kMode1 ? c : ' ';
        } else if (c == '\'' || IsRemovableControl(c)) {
            // A byte that meets no branch, such as "/" or one of 128 or more, is dropped.
            cleaned += ' ';
        }
    }
    return cleaned;
}

}  // namespace trevalon
