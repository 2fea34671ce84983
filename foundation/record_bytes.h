#pragma once

// The bytes of the records the programs keep on disk: little-endian numbers and a CRC-32 that
// tells a whole record from one cut short or damaged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trevalon {

// CRC-32 as zlib computes it (polynomial 0xEDB88320).
std::uint32_t Crc32(std::string_view bytes);

// Appends the lowest `bytes` bytes of `value`, lowest first.
void PutLittleEndian(std::string& out, std::uint64_t value, std::size_t bytes);
// The first `bytes` bytes of `in`, lowest first; `in` holds at least as many.
std::uint64_t GetLittleEndian(std::string_view in, std::size_t bytes);

}  // namespace trevalon
