#pragma once

// How a message longer than a receiver allows is cut: where, and the mark that ends it.

#include <cstddef>
#include <string_view>

namespace trevalon {

// Ends a message that was cut, after the bytes that were kept.
inline constexpr std::string_view kCutMark = " [cut]";

// How many bytes of `text`, longer than `maximum`, are kept: `maximum`, less the first bytes of
// a UTF-8 character that the cut would split.
std::size_t CutLength(std::string_view text, std::size_t maximum);

}  // namespace trevalon
