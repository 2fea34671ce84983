/*
 * Reads the id, stat and err items from the text of a delivery receipt. ReadReceiptItems narrows
 * the UTF-16 text to ASCII, walks it as key:value items, keeps the first occurrence of each of the
 * three keys, maps stat through StateOf and err through FailureReasonOf, and counts how many of
 * the three it found.
 */
#include "engine/smpp/deliver_sm_content.h"

#include <charconv>
#include <string_view>

#include "foundation/text_trimming.h"

namespace trevalon {

namespace {

std::uint8_t StateOf(std::string_view value) {
    static constexpr struct {
        std::string_view name;
        std::uint8_t state;
    } kStates[] = {{"DELIVRD", 2}, {"EXPIRED", 3}, {"DELETED", 4}, {"UNDELIV", 5},
                   {"ACCEPTD", 6}, {"UNKNOWN", 7}, {"REJECTD", 8}};
    for (const auto& state : kStates) {
        if (state.name == value) {
            return state.state;
        }
    }
    // An unlisted or empty state gives 7, the same value as UNKNOWN.
    return 7;
}

int FailureReasonOf(std::string_view value) {
    int reason = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), reason);
    // Only a whole, non-empty number counts: "000" gives 0, while "12a" or "" gives -1.
    return error == std::errc() && end == value.data() + value.size() && !value.empty() ? reason
                                                                                        : -1;
}

}  // namespace

ReceiptItems ReadReceiptItems(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const char16_t character : text) {
        // Each code unit becomes exactly one char, so positions stay aligned; anything outside
        // ASCII becomes '?'.
        narrow.push_back(character < 0x80 ? static_cast<char>(character) : '?');
    }
    ReceiptItems items;
    bool haveId = false;
    bool haveState = false;
    bool haveError = false;
    const std::string_view all = narrow;
    std::size_t position = 0;
    while (position < all.size()) {
        const std::size_t colon = all.find(':', position);
        if (colon == std::string_view::npos) {
            break;
        }
        // A value ends at the first space, while a key is everything from there up to the next
        // colon. Example: "dlvrd:001 submit date:2401" gives the key "submit date", which matches
        // nothing.
        const std::size_t space = all.find(' ', colon + 1);
        const std::size_t valueEnd = space == std::string_view::npos ? all.size() : space;
        const std::string_view key = TrimControlAndSpaces(all.substr(position, colon - position));
        const std::string_view value =
            TrimControlAndSpaces(all.substr(colon + 1, valueEnd - colon - 1));
        // Only the first occurrence of each key counts; later duplicates are skipped.
        if (key == "id" && !haveId) {
            haveId = true;
            items.id = std::string(value);
        } else if (key == "stat" && !haveState) {
            haveState = true;
            items.state = StateOf(value);
        } else if (key == "err" && !haveError) {
            haveError = true;
            items.failureReason = FailureReasonOf(value);
        }
        // When the value ran to the end of the text, position passes its size and the loop stops.
        position = valueEnd + 1;
    }
    items.recognised = int{haveId} + int{haveState} + int{haveError};
    return items;
}

}  // namespace trevalon
