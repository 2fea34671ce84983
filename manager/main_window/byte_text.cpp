/*
 * Converts raw bytes to a QString and back so that the round trip returns the same bytes. ASCII
 * and well-formed UTF-8 sequences become their characters. A byte that starts no sequence becomes
 * a lone low surrogate, which TextBytes turns back into that byte.
 */
#include "manager/main_window/byte_text.h"

#include "foundation/utf8_text.h"

namespace trevalon {
namespace {

constexpr char16_t kStrayByteBase = 0xDC00;

}  // namespace

QString ByteText(std::string_view bytes) {
    QString text;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            text += QChar(byte);
            ++at;
            continue;
        }
        // A length of 0 means no sequence starts here. The byte alone is then mapped (for example,
        // 0xFF becomes U+DCFF), and decoding resumes at the next byte.
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kStrayByteBase + byte));
            ++at;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
        at += length;
    }
    return text;
}

std::string TextBytes(const QString& text) {
    std::string bytes;
    qsizetype from = 0;
    const auto flush = [&](qsizetype to) { bytes += text.mid(from, to - from).toStdString(); };
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at].unicode();
        const bool lowSurrogate = unit >= 0xDC00 && unit <= 0xDFFF;
        // A low surrogate right after a high one is half of a real character and stays text.
        const bool paired = at > 0 && text[at - 1].isHighSurrogate();
        // Only the values ByteText makes: a stray byte of 0x80 or above.
        if (lowSurrogate && !paired && unit >= kStrayByteBase + 0x80 &&
            unit <= kStrayByteBase + 0xFF) {
            // The text before the stray unit is written as UTF-8 first, then the byte itself,
            // keeping the bytes in their order.
            flush(at);
            bytes += static_cast<char>(unit - kStrayByteBase);
            from = at + 1;
        }
    }
    flush(text.size());
    return bytes;
}

}  // namespace trevalon
