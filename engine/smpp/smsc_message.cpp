/*
 * Implements the protocol-neutral half of SmscMessage: word and double-word coding built from
 * single-byte reads and writes, low byte first, and the framing of one PDU out of a ReceiveBuffer.
 * ExtractFrom depends on the subclass's HeaderSize and PduLength, which read the header it has
 * just peeked into the byte buffer. A subclass that overrides the word methods changes every
 * multi-byte field, including the length PduLength reads.
 */
#include "engine/smpp/smsc_message.h"

#include <algorithm>

namespace trevalon {

// Low byte first: 0x1234 is written as 34 12.
void SmscMessage::WriteWord(std::uint16_t value) {
    WriteByte(static_cast<std::uint8_t>(value & 0xFF));
    WriteByte(static_cast<std::uint8_t>(value >> 8));
}

// Low word first, so 0x11223344 becomes 44 33 22 11.
void SmscMessage::WriteDWord(std::uint32_t value) {
    WriteWord(static_cast<std::uint16_t>(value & 0xFFFF));
    WriteWord(static_cast<std::uint16_t>(value >> 16));
}

// Reverses WriteWord; bytes past the end read as 0.
std::uint16_t SmscMessage::ReadWord(std::size_t& position) const {
    const std::uint16_t low = ReadByte(position);
    const std::uint16_t high = ReadByte(position);
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint32_t SmscMessage::ReadDWord(std::size_t& position) const {
    const std::uint32_t low = ReadWord(position);
    const std::uint32_t high = ReadWord(position);
    return low | (high << 16);
}

ExtractResult SmscMessage::ExtractFrom(ReceiveBuffer& buffer) {
    const int headerSize = HeaderSize();
    // A class without a header size cannot frame anything, so it reports incomplete instead of
    // reading.
    if (headerSize == 0) {
        return ExtractResult::erIncomplete;
    }
    bytes_.resize(static_cast<std::size_t>(headerSize));
    // Peeking copies the header without consuming it, so an incomplete PDU stays in the buffer for
    // the next call.
    if (buffer.PeekData(bytes_.data(), headerSize) < headerSize) {
        bytes_.clear();
        return ExtractResult::erIncomplete;
    }
    const std::uint32_t length = PduLength();
    // A length shorter than the header, or larger than the buffer can ever hold, can never be
    // satisfied, so waiting for more data would not help.
    if (length < static_cast<std::uint32_t>(headerSize) ||
        length > static_cast<std::uint32_t>(ReceiveBuffer::kCapacity)) {
        return ExtractResult::erInvalid;
    }
    // Nothing is consumed until the whole announced length is there; the peeked header is then
    // read again as part of it.
    if (buffer.BytesRead() < static_cast<int>(length)) {
        bytes_.clear();
        return ExtractResult::erIncomplete;
    }
    bytes_.resize(length);
    buffer.ReceiveData(bytes_.data(), static_cast<int>(length));
    return ExtractResult::erComplete;
}

void SmscMessage::WriteBytes(const std::vector<std::uint8_t>& values) {
    bytes_.insert(bytes_.end(), values.begin(), values.end());
}

void SmscMessage::WriteString(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

std::uint8_t SmscMessage::ReadByte(std::size_t& position) const {
    const std::uint8_t value = position < bytes_.size() ? bytes_[position] : 0;
    ++position;
    return value;
}

std::vector<std::uint8_t> SmscMessage::ReadBytes(std::size_t& position, std::size_t count) const {
    // Clamping start and count keeps the copy inside the buffer: reading 5 from position 8 of 10
    // bytes returns 2 bytes and leaves position at 13.
    const std::size_t start = std::min(position, bytes_.size());
    const std::size_t available = std::min(count, bytes_.size() - start);
    std::vector<std::uint8_t> values(
        bytes_.begin() + static_cast<std::ptrdiff_t>(start),
        bytes_.begin() + static_cast<std::ptrdiff_t>(start + available));
    position += count;
    return values;
}

}  // namespace trevalon
