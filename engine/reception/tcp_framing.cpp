#include "engine/reception/tcp_framing.h"

#include <algorithm>

namespace trevalon {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Just after the line feed or NUL that ends the first line of `text`; npos while none arrived.
std::size_t LineEnd(std::string_view text) {
    const std::size_t at = text.find_first_of(std::string_view("\n\0", 2));
    return at == std::string_view::npos ? at : at + 1;
}

// A line of nothing but line ends and NULs: what a sender that ends its messages twice, or
// pads them, leaves between them. Like rsyslog, no message is made of it.
bool IsBlankLine(std::string_view line) {
    return line.find_first_not_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

SyslogStreamFramer::SyslogStreamFramer(std::size_t maxMessage) : maxMessage_(maxMessage) {
    losses_.maxMessage = maxMessage;
}

std::optional<FramedMessage> NextFramedMessage(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::size_t end = std::min(LineEnd(text), text.size());
    return FramedMessage{std::string(text.substr(0, end)), std::string(text.substr(end))};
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
    if (skipToLineEnd_ && !SkipToLineEnd()) {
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
    if (text.empty()) {
        return false;
    }
    // Only a line end ends a message: a PRI within the text is the text's, as a relay passed it on.
    const std::size_t end = LineEnd(text);
    const bool endKnown = end != std::string_view::npos || streamEnded;
    const std::string_view message = text.substr(0, end);
    if (message.size() > maxMessage_) {
        const std::size_t kept = HandOnCut(message, sink);
        if (!endKnown) {
            // The whole pending text is this message; the rest of it goes up to its line end.
            consumed_ += kept;
            skipToLineEnd_ = true;
            return true;
        }
        losses_.droppedBytes += message.size() - kept;
    } else if (endKnown) {
        if (!IsBlankLine(message)) {
            sink(message);
        }
    } else {
        return false;
    }
    consumed_ += message.size();
    return true;
}

std::size_t SyslogStreamFramer::HandOnCut(std::string_view message, const Sink& sink) {
    const std::size_t kept = CutLength(message, maxMessage_);
    ++losses_.cutMessages;
    if (message.size() - kept >= kCutMark.size()) {
        // The mark goes over bytes of this message that are dropped anyway: no copy of a
        // message this long.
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

bool SyslogStreamFramer::SkipToLineEnd() {
    const std::string_view text = Unconsumed();
    const std::size_t end = LineEnd(text);
    if (end == std::string_view::npos) {
        Drop(text.size());
        return false;
    }
    Drop(end);
    skipToLineEnd_ = false;
    return true;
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
    skipToLineEnd_ = false;
}

}  // namespace trevalon
