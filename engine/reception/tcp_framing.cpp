#include "engine/reception/tcp_framing.h"

#include <algorithm>

namespace trevalon {
namespace {

// Whether a ">" appears within the five characters of `text` that start at `from`.
bool CloseWithinFive(std::string_view text, std::size_t from) {
    return text.substr(from, 5).find('>') != std::string_view::npos;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `text` is an octet count and its space, "LEN SP", and nothing else.
bool IsCountHeader(std::string_view text) {
    const std::size_t digits = text.size() - 1;
    if (text.size() < 2 || digits > 6 || text.back() != ' ' || text[0] == '0') {
        return false;
    }
    for (std::size_t i = 0; i < digits; ++i) {
        if (!IsDigit(text[i])) {
            return false;
        }
    }
    return true;
}

// Where the first message of `text` lies: from `start`, `length` bytes; the rest follows it.
struct Cut {
    std::size_t start;
    std::size_t length;
};

std::optional<Cut> CutFirstMessage(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const Cut whole{0, text.size()};
    const std::size_t open = text.find('<');
    if (open == std::string_view::npos || !CloseWithinFive(text, 0)) {
        return whole;
    }
    const std::string_view after = text.substr(open + 1);
    const std::size_t next = after.find('<');
    if (next == std::string_view::npos || !CloseWithinFive(after, next)) {
        return whole;
    }
    // The cut drops only what stood in front of the first "<".
    return Cut{open, next + 1};
}

// A sender that mixes framings puts an octet count after a line feed; it belongs to the frame
// that follows, not to the end of this message.
void GiveCountHeaderToTheNextFrame(std::string_view text, Cut& cut) {
    if (cut.start + cut.length == text.size()) {
        return;
    }
    const std::string_view message = text.substr(cut.start, cut.length);
    const std::size_t lineFeed = message.rfind('\n');
    if (lineFeed != std::string_view::npos && IsCountHeader(message.substr(lineFeed + 1))) {
        cut.length = lineFeed + 1;
    }
}

}  // namespace

SyslogStreamFramer::SyslogStreamFramer(std::size_t maxMessage) : maxMessage_(maxMessage) {
    losses_.maxMessage = maxMessage;
}

std::optional<FramedMessage> NextFramedMessage(std::string_view text) {
    const std::optional<Cut> cut = CutFirstMessage(text);
    if (!cut) {
        return std::nullopt;
    }
    return FramedMessage{std::string(text.substr(cut->start, cut->length)),
                         std::string(text.substr(cut->start + cut->length))};
}

SyslogStreamFramer::OctetCount SyslogStreamFramer::ReadOctetCount(std::size_t& headerLength,
                                                                  std::size_t& frameLength) const {
    const std::string_view text = Unconsumed();
    // RFC 6587: a frame starts with a non-zero digit; a plain message starts with "<".
    if (text.empty() || text[0] < '1' || text[0] > '9') {
        return OctetCount::kNone;
    }
    std::size_t digits = 0;
    std::size_t length = 0;
    while (digits < text.size() && IsDigit(text[digits])) {
        length = length * 10 + static_cast<std::size_t>(text[digits] - '0');
        if (++digits > 6) {
            return OctetCount::kNone;
        }
    }
    if (digits == text.size() || (digits + 1 == text.size() && text[digits] == ' ')) {
        return OctetCount::kIncomplete;
    }
    if (text[digits] != ' ' || text[digits + 1] != '<') {
        return OctetCount::kNone;
    }
    headerLength = digits + 1;
    frameLength = length;
    return OctetCount::kComplete;
}

bool SyslogStreamFramer::TakeCounted(const Sink& sink, bool streamEnded, std::size_t headerLength,
                                     std::size_t frameLength) {
    const std::size_t available = Unconsumed().size() - headerLength;
    const std::size_t wanted = std::min(frameLength, maxMessage_ + 1);
    if (available < wanted && !streamEnded) {
        return false;
    }
    const std::size_t arrived = std::min(available, frameLength);
    const std::string_view frame = Unconsumed().substr(headerLength, arrived);
    if (frame.size() > maxMessage_) {
        losses_.droppedBytes += frame.size() - HandOnCut(frame, sink);
        skipOctets_ = frameLength - arrived;
    } else {
        sink(frame);
    }
    consumed_ += headerLength + arrived;
    return true;
}

bool SyslogStreamFramer::TakeOne(const Sink& sink, bool streamEnded) {
    if (skipOctets_ > 0) {
        const std::size_t count = std::min(skipOctets_, Unconsumed().size());
        Drop(count);
        skipOctets_ -= count;
        if (skipOctets_ > 0) {
            return false;
        }
    }
    if (skipToPri_ && !SkipToNextPri()) {
        return false;
    }
    std::size_t headerLength = 0;
    std::size_t frameLength = 0;
    switch (ReadOctetCount(headerLength, frameLength)) {
        case OctetCount::kIncomplete:
            if (!streamEnded) {
                return false;
            }
            break;
        case OctetCount::kComplete:
            return TakeCounted(sink, streamEnded, headerLength, frameLength);
        case OctetCount::kNone:
            break;
    }
    const std::string_view text = Unconsumed();
    std::optional<Cut> cut = CutFirstMessage(text);
    if (!cut) {
        return false;
    }
    GiveCountHeaderToTheNextFrame(text, *cut);
    const std::string_view message = text.substr(cut->start, cut->length);
    const bool rested = cut->start + cut->length < text.size();
    const bool endKnown = rested || streamEnded || message.back() == '\n';
    if (message.size() > maxMessage_) {
        const std::size_t kept = HandOnCut(message, sink);
        if (!endKnown) {
            // The whole pending text is this message; its tail may hold the next PRI's start.
            consumed_ += kept;
            skipToPri_ = true;
            return true;
        }
        losses_.droppedBytes += message.size() - kept;
    } else if (endKnown) {
        sink(message);
    } else {
        return false;
    }
    consumed_ += cut->start + cut->length;
    return true;
}

std::size_t SyslogStreamFramer::HandOnCut(std::string_view message, const Sink& sink) {
    // Cut before a character whose bytes would otherwise be split.
    std::size_t kept = maxMessage_;
    while (kept > 0 && maxMessage_ - kept < 3 &&
           (static_cast<unsigned char>(message[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    ++losses_.cutMessages;
    if (message.size() - kept >= kCutMark.size() &&
        message.substr(kept, kCutMark.size()).find('<') == std::string_view::npos) {
        // The mark goes over bytes that are dropped anyway, and could not start the next
        // frame: no copy of a message this long.
        const std::size_t at = static_cast<std::size_t>(message.data() - pending_.data()) + kept;
        pending_.replace(at, kCutMark.size(), kCutMark);
        sink(std::string_view(pending_).substr(at - kept, kept + kCutMark.size()));
        return kept;
    }
    std::string cut(message.substr(0, kept));
    cut.append(kCutMark);
    sink(cut);
    return kept;
}

bool SyslogStreamFramer::SkipToNextPri() {
    const std::string_view text = Unconsumed();
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (CloseWithinFive(text, at)) {
            Drop(at);
            skipToPri_ = false;
            return true;
        }
        if (text.size() - at < 5) {
            Drop(at);  // its ">" may still come
            return false;
        }
    }
    Drop(text.size());
    return false;
}

void SyslogStreamFramer::Drop(std::size_t count) {
    losses_.droppedBytes += count;
    consumed_ += count;
}

void SyslogStreamFramer::Feed(std::string_view bytes, const Sink& sink) {
    const std::size_t needed = pending_.size() + bytes.size();
    if (needed > pending_.capacity()) {
        // Grown no further than one longest message and this read, however long the stream.
        pending_.reserve(
            std::max(needed, std::min(2 * pending_.capacity(), maxMessage_ + bytes.size())));
    }
    pending_.append(bytes);
    while (TakeOne(sink, false)) {
    }
    // What was taken goes once per read, not once per message.
    pending_.erase(0, consumed_);
    consumed_ = 0;
}

void SyslogStreamFramer::Finish(const Sink& sink) {
    while (TakeOne(sink, true)) {
    }
    // Only the part of a cut message still being dropped can be left.
    Drop(Unconsumed().size());
    pending_.clear();
    consumed_ = 0;
    skipOctets_ = 0;
    skipToPri_ = false;
}

}  // namespace trevalon
