/*
 * Three trimmers: TrimBlanks copies text without the blanks around it, TrimControlAndSpaces
 * narrows a view of the caller's own buffer, and OneLine keeps text to a single protocol line.
 */
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

bool BreaksALine(char character) {
    const auto byte = static_cast<unsigned char>(character);
    // The unsigned cast keeps bytes 0x80 and up out of this test; as a signed char they would
    // compare below ' '.
    return byte < ' ' && byte != '\t';
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // Once a first non-blank is found, a last one exists too: "  ab \n" gives first 2 and last 3,
    // so substr(2, 2) is "ab".
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::string_view TrimControlAndSpaces(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

std::string OneLine(std::string_view text) {
    while (!text.empty() && BreaksALine(text.back())) {
        text.remove_suffix(1);
    }
    std::string line(text);
    for (char& character : line) {
        if (BreaksALine(character)) {
            character = ' ';
        }
    }
    return line;
}

}  // namespace trevalon
