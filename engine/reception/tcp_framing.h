#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/reception/cut_mark.h"

namespace trevalon {

struct FramedMessage {
    std::string message;
    std::string rest;
};

// Cuts the first line off a stream text: it runs up to and with the first line feed or NUL, or
// is the whole text without one. Nothing for an empty text.
std::optional<FramedMessage> NextFramedMessage(std::string_view text);

// What one connection lost to the longest message allowed.
struct StreamLosses {
    std::size_t maxMessage = 0;
    std::size_t cutMessages = 0;
    std::uint64_t droppedBytes = 0;
};

// The framing of one stream connection (TCP, or TLS once decrypted). Bytes arrive in arbitrary
// pieces; a message is handed on only once its end is known (a line feed or NUL, which stays
// with it, or the end of the stream), so a read boundary never splits one message into two
// records. Octet-counted frames ("LEN SP <PRI>...") are cut by their count. A PRI within a line
// never starts a message: relays pass on texts that quote other messages. A message longer than
// the maximum is handed on cut there and marked with kCutMark; the rest of it, up to the next
// frame, is dropped and counted, so a sender that never ends a message holds at most about the
// maximum.
class SyslogStreamFramer {
  public:
    using Sink = std::function<void(std::string_view message)>;

    static constexpr std::size_t kDefaultMaxMessage = 64 * 1024;
    static constexpr std::string_view kCutMark = trevalon::kCutMark;

    explicit SyslogStreamFramer(std::size_t maxMessage = kDefaultMaxMessage);

    void Feed(std::string_view bytes, const Sink& sink);
    // The stream ended (closed, timed out): hand on whatever is pending.
    void Finish(const Sink& sink);

    bool HasPending() const { return !Unconsumed().empty(); }
    // Bytes held for messages whose end has not arrived yet.
    std::size_t PendingBytes() const { return Unconsumed().size(); }
    const StreamLosses& Losses() const { return losses_; }

  private:
    enum class OctetCount { kNone, kIncomplete, kComplete };
    OctetCount ReadOctetCount(std::size_t& headerLength, std::size_t& frameLength) const;
    bool TakeOne(const Sink& sink, bool streamEnded);
    bool TakeCounted(const Sink& sink, bool streamEnded, std::size_t headerLength,
                     std::size_t frameLength);
    // Hands on the first maxMessage_ bytes of `message`, which lies in pending_, with the mark;
    // how many it kept.
    std::size_t HandOnCut(std::string_view message, const Sink& sink);
    // Drops the pending text up to and with the next line end; false while none has arrived yet.
    bool SkipToLineEnd();
    void Drop(std::size_t count);
    std::string_view Unconsumed() const { return std::string_view(pending_).substr(consumed_); }

    std::size_t maxMessage_;
    std::string pending_;
    // The front of pending_ already taken; erased once per Feed.
    std::size_t consumed_ = 0;
    // Octets of a cut counted frame that are still to come and to be dropped.
    std::size_t skipOctets_ = 0;
    // A cut message had no known end: everything up to its line end is dropped.
    bool skipToLineEnd_ = false;
    StreamLosses losses_;
};

}  // namespace trevalon
