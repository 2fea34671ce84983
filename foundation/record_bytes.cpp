/*
 * Builds the byte encodings that records are stored with: a table-driven CRC-32 and fixed-width
 * little-endian integers.
 */
#include "foundation/record_bytes.h"

#include <array>

namespace trevalon {

std::uint32_t Crc32(std::string_view bytes) {
    // Built once, on the first call; entry n is n run through eight reflected shift-and-xor steps.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < entries.size(); ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFU] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

void PutLittleEndian(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        // For 0x0102 and 2 bytes, this appends 0x02, then 0x01.
        out += static_cast<char>((value >> (8 * i)) & 0xFFU);
    }
}

std::uint64_t GetLittleEndian(std::string_view in, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        // Cast to unsigned char first so that a byte of 0x80 or more adds its own value, not a
        // sign-extended one.
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    }
    return value;
}

}  // namespace trevalon
