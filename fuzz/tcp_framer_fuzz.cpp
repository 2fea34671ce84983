// Feeds arbitrary bytes to the stream framing (TCP, or TLS once decrypted) in pieces whose sizes
// and whose longest message come from the input itself, and checks that no byte is invented and
// none is held past the maximum: what is handed on, less the cut marks, and what is dropped never
// exceed what was fed, and no message is longer than the maximum and its mark.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/reception/tcp_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    using trevalon::SyslogStreamFramer;
    const std::size_t piece = 1 + data[0] % 32;
    const std::size_t maxMessage = 8 + data[1];
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t handedOn = 0;
    bool tooLong = false;
    const SyslogStreamFramer::Sink sink = [&](std::string_view message) {
        handedOn += message.size();
        tooLong = tooLong || message.size() > maxMessage + SyslogStreamFramer::kCutMark.size();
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
    return 0;
}
