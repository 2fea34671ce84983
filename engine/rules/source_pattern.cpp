/*
 * Reads a sender pattern text once into items and tests a message's source against them. The
 * constructor keeps a plain text as one exact item or splits a list at commas, and ReadItem turns
 * each trimmed piece into an any, exact, wildcard or address block item, recording the first
 * unreadable one. A source matches when any item holds it: wildcards compare without letter case
 * through a precomputed head and tail, blocks compare parsed address bytes under the prefix.
 */
#include "engine/rules/source_pattern.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace trevalon {
namespace {

// Strips spaces and tabs at both ends; a text of only those yields an empty view, which ReadItem
// refuses.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Equal texts of equal length, letter case ignored.
bool SameLetters(std::string_view a, std::string_view b) {
    // Reads as many characters of b as a has, so callers pass views of the same length.
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return LowerHostLetter(x) == LowerHostLetter(y); });
}

}  // namespace

// Example: "*.example.com" gives head 0, tail 12 and oneStar; "10.*.0.*" gives head 3, tail 0 and
// two stars.
SourcePattern::Item SourcePattern::WildcardItem(std::string_view item) {
    Item wildcard{Item::Kind::kWildcard, std::string(item), {}};
    const std::size_t firstStar = item.find('*');
    const std::size_t lastStar = item.rfind('*');
    wildcard.head = firstStar;
    wildcard.tail = item.size() - lastStar - 1;
    wildcard.oneStar = firstStar == lastStar;
    return wildcard;
}

// '*' stands for any run of characters; letter case is ignored. Backtracks only to the last
// star, so the cost stays linear in the text times the pattern.
bool SourcePattern::WildcardMatches(const Item& item, std::string_view text) {
    const std::string_view pattern = item.text;
    // What follows the last star must end the text: most senders fail there, at once.
    if (item.tail > text.size() || !SameLetters(pattern.substr(pattern.size() - item.tail),
                                                text.substr(text.size() - item.tail))) {
        return false;
    }
    // With one star, the head and the tail settle it.
    if (item.oneStar) {
        // The head and tail must not overlap: "ab*ba" against "aba" passes the tail test but needs
        // 4 characters, so it fails here.
        return item.head + item.tail <= text.size() &&
               SameLetters(pattern.substr(0, item.head), text.substr(0, item.head));
    }
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && LowerHostLetter(pattern[p]) == LowerHostLetter(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

namespace {

// An address of either family; false when `text` is neither.
bool ReadAddress(std::string_view text, bool& v6, std::array<std::uint8_t, 16>& address) {
    // Longer than any address text; kept on the stack, since every message may come here.
    std::array<char, 64> zeroTerminated{};
    // Empty texts and ones of 64 characters or more are refused before the copy, which leaves the
    // zero-filled rest of the buffer as terminator for inet_pton.
    if (text.empty() || text.size() >= zeroTerminated.size()) {
        return false;
    }
    std::copy(text.begin(), text.end(), zeroTerminated.begin());
    address.fill(0);
    if (inet_pton(AF_INET, zeroTerminated.data(), address.data()) == 1) {
        v6 = false;
        return true;
    }
    if (inet_pton(AF_INET6, zeroTerminated.data(), address.data()) == 1) {
        v6 = true;
        return true;
    }
    return false;
}

}  // namespace

SourcePattern::SourcePattern(std::string_view text) {
    // Without any of these characters the text is one exact item, not trimmed and compared with
    // letter case.
    if (text.find_first_of("*/,") == std::string_view::npos) {
        items_.push_back({Item::Kind::kExact, std::string(text), {}});
        return;
    }
    std::size_t start = 0;
    // Runs while start <= size, so a trailing comma yields a final empty item, refused like the
    // middle one of "a,,b"; once no comma remains, comma becomes size and start passes the end.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        items_.push_back(ReadItem(Trimmed(text.substr(start, comma - start)), problem_));
        start = comma + 1;
    }
    if (items_.size() == 1 && items_.front().kind == Item::Kind::kWildcard &&
        items_.front().tail > 0) {
        lastOfLoneWildcard_ = LowerHostLetter(items_.front().text.back());
    }
}

SourcePattern::Item SourcePattern::ReadItem(std::string_view item, std::string& problem) {
    // Keeps only the first problem and returns a kNothing item, which matches nothing, so the
    // other items of the list still work.
    const auto refuse = [&](std::string_view why) {
        if (problem.empty()) {
            problem = "\"" + std::string(item) + "\" " + std::string(why);
        }
        return Item{};
    };
    if (item.empty()) {
        return refuse("is an empty item of the list.");
    }
    if (item == "*") {
        return {Item::Kind::kAny, {}, {}};
    }
    const std::size_t slash = item.find('/');
    if (slash == std::string_view::npos) {
        return item.find('*') == std::string_view::npos
                   ? Item{Item::Kind::kExact, std::string(item), {}}
                   : WildcardItem(item);
    }
    Block block;
    if (!ReadAddress(item.substr(0, slash), block.v6, block.address)) {
        return refuse("is no address block: the part before \"/\" is no IP address.");
    }
    const std::string_view bits = item.substr(slash + 1);
    const int most = block.v6 ? 128 : 32;
    const auto [stop, error] =
        std::from_chars(bits.data(), bits.data() + bits.size(), block.prefixBits);
    if (bits.empty() || error != std::errc() || stop != bits.data() + bits.size() ||
        block.prefixBits < 0 || block.prefixBits > most) {
        return refuse(
            "is no address block: the part after \"/\" must be a number of bits from 0 "
            "to " +
            std::to_string(most) + ".");
    }
    return {Item::Kind::kBlock, {}, block};
}

bool SourcePattern::BlockHolds(const Block& block, std::string_view source) {
    bool v6 = false;
    std::array<std::uint8_t, 16> address{};
    // A source that is no address, or of the other family, is outside every block.
    if (!ReadAddress(source, v6, address) || v6 != block.v6) {
        return false;
    }
    // Whole prefix bytes are compared directly and leftover bits under a mask: /20 compares 2
    // bytes, then the top 4 bits of the third with mask 0xF0. Bits of the block text past the
    // prefix are ignored.
    const int whole = block.prefixBits / 8;
    if (!std::equal(address.begin(), address.begin() + whole, block.address.begin())) {
        return false;
    }
    const int rest = block.prefixBits % 8;
    if (rest == 0) {
        return true;
    }
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return (address[static_cast<std::size_t>(whole)] & mask) ==
           (block.address[static_cast<std::size_t>(whole)] & mask);
}

bool SourcePattern::MatchesAnItem(std::string_view source) const {
    return std::any_of(items_.begin(), items_.end(), [source](const Item& item) {
        switch (item.kind) {
            case Item::Kind::kExact:
                return item.text == source;
            case Item::Kind::kAny:
                return true;
            case Item::Kind::kWildcard:
                return WildcardMatches(item, source);
            case Item::Kind::kBlock:
                return BlockHolds(item.block, source);
            case Item::Kind::kNothing:
                return false;
        }
        return false;
    });
}

}  // namespace trevalon
