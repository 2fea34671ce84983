/*
 * Tests two UTF-8 helpers: IsPlainUtf8 accepts only well-formed text without NUL bytes, and
 * Utf8Prefix shortens text to at most a number of characters and a number of bytes without
 * splitting a multibyte sequence.
 */
#include "foundation/utf8_text.h"

#include <string>

#include <gtest/gtest.h>

namespace trevalon {
namespace {

TEST(Utf8Text, AcceptsWellFormedTextAndRejectsEverythingElse) {
    EXPECT_TRUE(IsPlainUtf8(""));
    EXPECT_TRUE(IsPlainUtf8("plain ASCII ;'\"\\"));
    EXPECT_TRUE(IsPlainUtf8("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"));
    for (const std::string& bad : {
             // The explicit length keeps the embedded NUL byte; built from the literal alone, the
             // string would stop before it.
             std::string("nul \0 inside", 12),
             std::string("\xFF"),
             std::string("\xC0\xAF"),          // overlong "/"
             std::string("\xE0\x80\xAF"),      // overlong
             std::string("\xED\xA0\x80"),      // surrogate
             std::string("\xF4\x90\x80\x80"),  // above U+10FFFF
             std::string("\xC3"),              // cut short
             std::string("\xE2\x82"),          // cut short
             std::string("\x80 lone continuation"),
         }) {
        // PrintToString prints the bytes escaped, so a failure names the case that was wrongly
        // accepted.
        EXPECT_FALSE(IsPlainUtf8(bad)) << ::testing::PrintToString(bad);
    }
}

// Cut between characters, never inside one; a stray byte counts as one character.
TEST(Utf8Text, PrefixesEndOnACharacterBoundary) {
    const struct {
        std::string text;
        std::size_t characters;
        std::size_t bytes;
        std::string prefix;
    } cases[] = {
        {"abc", 5, 5, "abc"},
        {"abcdef", 3, 100, "abc"},
        {"a\xC3\xA9\xE2\x82\xAC", 2, 100, "a\xC3\xA9"},
        {"a\xC3\xA9\xE2\x82\xAC", 3, 5, "a\xC3\xA9"},
        {"\xF0\x9F\x98\x80x", 1, 3, ""},
        {"\xFF\xC3\xA9", 1, 100, "\xFF"},
        {"\xC3", 5, 5, "\xC3"},
    };
    // Whichever limit is reached first decides. In the fourth row the text has 6 bytes and the
    // expected prefix 3, so a 5-byte limit drops the whole last character rather than part of it,
    // although 3 characters would be allowed.
    for (const auto& [text, characters, bytes, prefix] : cases) {
        EXPECT_EQ(Utf8Prefix(text, characters, bytes), prefix) << text;
    }
}

}  // namespace
}  // namespace trevalon
