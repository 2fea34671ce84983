// Reads arbitrary bytes as a rule's "IP / Domain" text and tests it against sources cut from the
// same input: reading never fails, and a pattern reported as sound still matches its own exact
// text when it has no pattern characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/rules/source_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view text = input.substr(0, cut);
    const std::string_view source =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    const trevalon::SourcePattern pattern(text);
    pattern.Matches(source);
    pattern.Matches(text);
    if (text.find_first_of("*/,") == std::string_view::npos &&
        (!pattern.Matches(text) || !pattern.Problem().empty())) {
        std::abort();
    }
    return 0;
}
