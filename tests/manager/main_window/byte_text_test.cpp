#include "manager/main_window/byte_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trevalon {
namespace {

// Any bytes come back from a Qt string as they went in; well-formed UTF-8 shows as its
// characters, each other byte as one character of its own.
TEST(ByteText, AnyBytesRoundTrip) {
    const struct {
        std::string bytes;
        qsizetype characters;
    } cases[] = {
        {"", 0},
        {"plain \"quoted\"; text", 20},
        {"\xC3\xA9t\xC3\xA9", 3},       // é t é
        {"\xE9t\xE9", 3},               // Latin-1
        {"\xC0\xAF", 2},                // overlong '/'
        {"\xED\xB3\xA9", 3},            // an encoded surrogate
        {"\xF0\x9F\x93\x9F pager", 8},  // outside the BMP: two UTF-16 units
        {"cut \xE2\x82", 6},            // a sequence cut short
        {std::string("nul\0byte", 8), 8},
    };
    for (const auto& [bytes, characters] : cases) {
        const QString text = ByteText(bytes);
        EXPECT_EQ(text.size(), characters) << bytes;
        EXPECT_EQ(TextBytes(text), bytes);
    }
    EXPECT_EQ(ByteText("\xC3\xA9"), QString::fromUtf8("\xC3\xA9"));
}

}  // namespace
}  // namespace trevalon
