#pragma once

// The sender part of a rule: its "IP / Domain" text read once into alternatives that a
// message's Source is tested against.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevalon {

// One rule's "IP / Domain" text. A text without '*', '/' or ',' is the exact sender, letter case
// and spaces included, and "*" is every sender. Otherwise it is a comma-separated list whose
// items, spaces around them removed, are "*", a wildcard text ("10.0.0.*", "*.example.com"; '*'
// stands for any characters, letter case ignored) or an address block ("10.0.0.0/8",
// "2001:db8::/32") that holds Source when Source is an address of the block's family.
class SourcePattern {
  public:
    // Never fails: an item that cannot be read matches nothing (Problem() names it).
    explicit SourcePattern(std::string_view text);

    bool Matches(std::string_view source) const;
    // Empty, or why an item can never match, for the dialog to refuse it.
    const std::string& Problem() const { return problem_; }

  private:
    struct Block {
        bool v6 = false;
        std::array<std::uint8_t, 16> address{};
        int prefixBits = 0;
    };
    struct Item {
        enum class Kind { kExact, kAny, kWildcard, kBlock, kNothing } kind = Kind::kNothing;
        std::string text;
        Block block;
    };

    static Item ReadItem(std::string_view item, std::string& problem);
    static bool BlockHolds(const Block& block, std::string_view source);

    std::vector<Item> items_;
    std::string problem_;
};

}  // namespace trevalon
