// Feeds arbitrary bytes to the stream framing (TCP, or TLS once decrypted) in pieces whose sizes
// and whose longest message come from the input itself, and checks that no byte is invented and
// none is held past the maximum: what is handed on, less the cut marks, and what is dropped never
// exceed what was fed, and no message is longer than the maximum and its mark. With digits kept
// off the starts of lines, so that no octet count can begin, a frame starts only after a line end:
// the messages handed on, when none was cut, are the stream's lines as they are, blank ones left
// out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/reception/tcp_framing.h"

namespace {

// The stream's lines, each up to and with its line feed or NUL, without those that hold
// nothing else.
std::string LinesNotBlank(std::string_view stream) {
    std::string lines;
    while (!stream.empty()) {
        const std::size_t end = stream.find_first_of(std::string_view("\n\0", 2));
        const std::string_view line =
            stream.substr(0, end == std::string_view::npos ? end : end + 1);
        if (line.find_first_not_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
            lines.append(line);
        }
        stream.remove_prefix(line.size());
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    using trevalon::SyslogStreamFramer;
    const std::size_t piece = 1 + data[0] % 32;
    const std::size_t maxMessage = 8 + data[1];
    const bool linesOnly = (data[0] & 0x80) != 0;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    for (std::size_t at = 0; linesOnly && at < text.size(); ++at) {
        const bool lineStart = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\0';
        if (lineStart && text[at] >= '0' && text[at] <= '9') {
            text[at] = 'x';
        }
    }
    const std::string_view stream(text);
    std::size_t handedOn = 0;
    bool tooLong = false;
    std::string joined;
    bool endedInsideALine = false;
    const SyslogStreamFramer::Sink sink = [&](std::string_view message) {
        handedOn += message.size();
        tooLong = tooLong || message.size() > maxMessage + SyslogStreamFramer::kCutMark.size();
        // Only the last message may end without a line end; a line end only ends one.
        const std::size_t end = message.find_first_of(std::string_view("\n\0", 2));
        endedInsideALine = endedInsideALine ||
                           (!joined.empty() && joined.back() != '\n' && joined.back() != '\0') ||
                           (end != std::string_view::npos && end + 1 != message.size());
        joined.append(message);
    };
    SyslogStreamFramer framer(maxMessage);
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        framer.Feed(stream.substr(at, piece), sink);
    }
    framer.Finish(sink);
    const trevalon::StreamLosses& losses = framer.Losses();
    const std::size_t marks = losses.cutMessages * SyslogStreamFramer::kCutMark.size();
    if (tooLong || handedOn - marks + losses.droppedBytes > stream.size() || framer.HasPending()) {
        std::abort();
    }
    if (linesOnly && losses.cutMessages == 0 &&
        (endedInsideALine || joined != LinesNotBlank(stream))) {
        std::abort();
    }
    return 0;
}
