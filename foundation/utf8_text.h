#pragma once

#include <cstddef>
#include <string_view>

namespace trevalon {

// The length of the well-formed UTF-8 sequence of two or more bytes at `at` (no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0 when none begins there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// True when `text` is well-formed UTF-8 and holds no NUL character.
bool IsPlainUtf8(std::string_view text);

// The longest start of `text` with at most `characters` characters and `bytes` bytes that ends
// on a character boundary; a byte of no well-formed sequence counts as one character.
std::string_view Utf8Prefix(std::string_view text, std::size_t characters,
                            std::size_t bytes = std::string_view::npos);

}  // namespace trevalon
