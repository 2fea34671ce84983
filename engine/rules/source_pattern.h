#pragma once

// The sender part of a rule: its "IP / Domain" text read once into alternatives that a
// message's Source is tested against.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevalon {

// ASCII letters only, as host names have, the same whatever locale a program sets.
inline char LowerHostLetter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One rule's "IP / Domain" text. A text without '*', '/' or ',' is the exact sender, letter case
// and spaces included, and "*" is every sender. Otherwise it is a comma-separated list whose
// items, spaces around them removed, are "*", a wildcard text ("10.0.0.*", "*.example.com"; '*'
// stands for any characters, letter case ignored) or an address block ("10.0.0.0/8",
// "2001:db8::/32") that holds Source when Source is an address of the block's family.
class SourcePattern {
  public:
    // Never fails: an item that cannot be read matches nothing (Problem() names it).
    explicit SourcePattern(std::string_view text);

    bool Matches(std::string_view source) const {
        // Inline, since every watch tests every message: most senders differ from a lone
        // wildcard in their last character.
        if (lastOfLoneWildcard_ != 0 &&
            (source.empty() || LowerHostLetter(source.back()) != lastOfLoneWildcard_)) {
            return false;
        }
        return MatchesAnItem(source);
    }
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
        // Of a wildcard: the lengths before its first star and after its last one.
        std::size_t head = 0;
        std::size_t tail = 0;
        bool oneStar = false;
    };

    static Item ReadItem(std::string_view item, std::string& problem);
    bool MatchesAnItem(std::string_view source) const;
    static Item WildcardItem(std::string_view item);
    static bool WildcardMatches(const Item& item, std::string_view text);
    static bool BlockHolds(const Block& block, std::string_view source);

    std::vector<Item> items_;
    std::string problem_;
    // When the text is one wildcard that does not end in a star: its last character, lowered.
    char lastOfLoneWildcard_ = 0;
};

}  // namespace trevalon
