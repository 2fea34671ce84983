/*
 * Converts identifier lists to and from comma-separated text: {3,7} becomes "3,7", and an empty
 * list becomes empty text.
 */
#include "engine/configuration/id_list_text.h"

#include <algorithm>
#include <charconv>

namespace trevalon {

std::string IdListText(const std::vector<int>& ids) {
    std::string text;
    for (const int id : ids) {
        text += (text.empty() ? "" : ",") + std::to_string(id);
    }
    return text;
}

std::vector<int> IdListOf(std::string_view text) {
    std::vector<int> ids;
    while (!text.empty()) {
        // npos becomes the length, so the last item runs to the end: "4,,-1,9" yields {4,9}, since
        // the empty and negative items are left out.
        const std::size_t comma = std::min(text.find(','), text.size());
        const std::string_view item = text.substr(0, comma);
        int id = 0;
        if (std::from_chars(item.data(), item.data() + item.size(), id).ec == std::errc() &&
            id > 0) {
            ids.push_back(id);
        }
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return ids;
}

}  // namespace trevalon
