#pragma once

// One accepted stream connection's bytes as the peer sent them: plain TCP, or TLS decrypted.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace trevalon {

class StreamSession {
  public:
    enum class ReadResult {
        kData,        // `count` bytes were read
        kNothingYet,  // wait until the socket is readable, then read again
        kClosed,      // the peer ended the stream in an orderly way
        kFailed,
    };

    virtual ~StreamSession() = default;
    // Reads what has arrived into `buffer` without waiting.
    virtual ReadResult Read(char* buffer, std::size_t size, std::size_t& count) = 0;
};

// Starts the session on a connected, non-blocking socket, on the connection's own thread; a
// wait for the peer ends early when `stopFd` is signalled. Nothing when the connection is to be
// closed at once. The socket stays the caller's to close, after the session is gone.
using SessionOpener = std::function<std::unique_ptr<StreamSession>(int fd, int stopFd,
                                                                   const std::string& peerAddress)>;

// Plain TCP: the socket's bytes as they are.
std::unique_ptr<StreamSession> OpenPlainSession(int fd, int stopFd, const std::string& peerAddress);

}  // namespace trevalon
