/*
 * Measures a leading syslog TAG. It scans a word up to a blank, ':' or '[', then rejects words
 * that are empty, too long, unterminated, start with '%' or look like a piece of a time. It
 * accepts "word:" or "word[...]:".
 */
#include "engine/reception/syslog_tag.h"

namespace trevalon {
namespace {

constexpr std::size_t kLongestTag = 32;

bool IsBlank(char c) {
    // Space and every control byte count as blank; bytes above 127 do not, thanks to the unsigned
    // cast.
    return static_cast<unsigned char>(c) <= ' ';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsPieceOfTime(std::string_view word) {
    if (!IsDigit(word[0])) {
        return false;
    }
    for (const char c : word) {
        if (!IsDigit(c) && c != '-' && c != '.' && c != '/' && c != '+' && c != 'T') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::size_t TagLength(std::string_view message) {
    std::size_t end = 0;
    // The scan may reach kLongestTag + 1 so that a 33-character word is rejected rather than taken
    // as a 32-character tag.
    while (end < message.size() && end <= kLongestTag && !IsBlank(message[end]) &&
           message[end] != ':' && message[end] != '[') {
        ++end;
    }
    if (end == 0 || end > kLongestTag || end == message.size() || message[0] == '%' ||
        IsPieceOfTime(message.substr(0, end))) {
        return 0;
    }
    if (message[end] == ':') {
        return end + 1;
    }
    if (message[end] != '[') {
        return 0;
    }
    // E.g. "sshd[231]: x": end is 4, close stops at 8 on ']', 9 is ':', so the result is 10.
    std::size_t close = end + 1;
    while (close < message.size() && message[close] != ']' && !IsBlank(message[close])) {
        ++close;
    }
    if (close + 1 >= message.size() || message[close] != ']' || message[close + 1] != ':') {
        return 0;
    }
    return close + 2;
}

}  // namespace trevalon
