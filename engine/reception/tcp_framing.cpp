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

// A sender that mixes framings puts an octet count after a line feed; it belongs to the frame
// that follows, not to the end of this message.
void GiveCountHeaderToTheNextFrame(FramedMessage& framed) {
    if (framed.rest.empty()) {
        return;
    }
    const std::size_t lineFeed = framed.message.rfind('\n');
    if (lineFeed == std::string::npos ||
        !IsCountHeader(std::string_view(framed.message).substr(lineFeed + 1))) {
        return;
    }
    framed.rest.insert(0, framed.message, lineFeed + 1);
    framed.message.resize(lineFeed + 1);
}

}  // namespace

SyslogStreamFramer::SyslogStreamFramer(std::size_t maxMessage) : maxMessage_(maxMessage) {
    losses_.maxMessage = maxMessage;
}

std::optional<FramedMessage> NextFramedMessage(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const FramedMessage whole{std::string(text), {}};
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
    return FramedMessage{std::string(text.substr(open, next + 1)), std::string(after.substr(next))};
}

SyslogStreamFramer::OctetCount SyslogStreamFramer::ReadOctetCount(std::size_t& headerLength,
                                                                  std::size_t& frameLength) const {
    // RFC 6587: a frame starts with a non-zero digit; a plain message starts with "<".
    if (pending_.empty() || pending_[0] < '1' || pending_[0] > '9') {
        return OctetCount::kNone;
    }
    std::size_t digits = 0;
    std::size_t length = 0;
    while (digits < pending_.size() && IsDigit(pending_[digits])) {
        length = length * 10 + static_cast<std::size_t>(pending_[digits] - '0');
        if (++digits > 6) {
            return OctetCount::kNone;
        }
    }
    if (digits == pending_.size() || (digits + 1 == pending_.size() && pending_[digits] == ' ')) {
        return OctetCount::kIncomplete;
    }
    if (pending_[digits] != ' ' || pending_[digits + 1] != '<') {
        return OctetCount::kNone;
    }
    headerLength = digits + 1;
    frameLength = length;
    return OctetCount::kComplete;
}

bool SyslogStreamFramer::TakeCounted(const Sink& sink, bool streamEnded, std::size_t headerLength,
                                     std::size_t frameLength) {
    const std::size_t available = pending_.size() - headerLength;
    const std::size_t wanted = std::min(frameLength, maxMessage_ + 1);
    if (available < wanted && !streamEnded) {
        return false;
    }
    const std::size_t arrived = std::min(available, frameLength);
    const std::string_view frame = std::string_view(pending_).substr(headerLength, arrived);
    if (frame.size() > maxMessage_) {
        losses_.droppedBytes += frame.size() - HandOnCut(frame, sink);
        skipOctets_ = frameLength - arrived;
    } else {
        sink(frame);
    }
    pending_.erase(0, headerLength + arrived);
    return true;
}

bool SyslogStreamFramer::TakeOne(const Sink& sink, bool streamEnded) {
    if (skipOctets_ > 0) {
        const std::size_t count = std::min(skipOctets_, pending_.size());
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
    auto framed = NextFramedMessage(pending_);
    if (!framed) {
        return false;
    }
    GiveCountHeaderToTheNextFrame(*framed);
    const bool endKnown = !framed->rest.empty() || streamEnded || framed->message.back() == '\n';
    if (framed->message.size() > maxMessage_) {
        const std::size_t kept = HandOnCut(framed->message, sink);
        if (!endKnown) {
            // The whole pending text is this message; its tail may hold the next PRI's start.
            pending_.erase(0, kept);
            skipToPri_ = true;
            return true;
        }
        losses_.droppedBytes += framed->message.size() - kept;
    } else if (endKnown) {
        sink(framed->message);
    } else {
        return false;
    }
    pending_ = std::move(framed->rest);
    return true;
}

std::size_t SyslogStreamFramer::HandOnCut(std::string_view message, const Sink& sink) {
    // Cut before a character whose bytes would otherwise be split.
    std::size_t kept = maxMessage_;
    while (kept > 0 && maxMessage_ - kept < 3 &&
           (static_cast<unsigned char>(message[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    std::string cut(message.substr(0, kept));
    cut.append(kCutMark);
    sink(cut);
    ++losses_.cutMessages;
    return kept;
}

bool SyslogStreamFramer::SkipToNextPri() {
    for (std::size_t at = pending_.find('<'); at != std::string::npos;
         at = pending_.find('<', at + 1)) {
        if (CloseWithinFive(pending_, at)) {
            Drop(at);
            skipToPri_ = false;
            return true;
        }
        if (pending_.size() - at < 5) {
            Drop(at);  // its ">" may still come
            return false;
        }
    }
    Drop(pending_.size());
    return false;
}

void SyslogStreamFramer::Drop(std::size_t count) {
    losses_.droppedBytes += count;
    pending_.erase(0, count);
}

void SyslogStreamFramer::Feed(std::string_view bytes, const Sink& sink) {
    pending_.append(bytes);
    while (TakeOne(sink, false)) {
    }
}

void SyslogStreamFramer::Finish(const Sink& sink) {
    while (TakeOne(sink, true)) {
    }
    // Only the part of a cut message still being dropped can be left.
    Drop(pending_.size());
    skipOctets_ = 0;
    skipToPri_ = false;
}

}  // namespace trevalon
