/*
 * Provides the plain-TCP stream session: each Read is a non-blocking recv whose outcome becomes
 * data, nothing yet, an orderly close or a failure.
 */
#include "engine/reception/stream_session.h"

#include <cerrno>

#include <sys/socket.h>

namespace trevalon {
namespace {

class PlainSession final : public StreamSession {
  public:
    explicit PlainSession(int fd) : fd_(fd) {}

    ReadResult Read(char* buffer, std::size_t size, std::size_t& count) override {
        for (;;) {
            const ssize_t read = recv(fd_, buffer, size, MSG_DONTWAIT);
            if (read > 0) {
                count = static_cast<std::size_t>(read);
                return ReadResult::kData;
            }
            if (read == 0) {
                return ReadResult::kClosed;
            }
            // EAGAIN or EWOULDBLOCK means nothing is buffered now; EINTR loops back to retry the
            // recv, and any other error fails the read.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return ReadResult::kNothingYet;
            }
            if (errno != EINTR) {
                return ReadResult::kFailed;
            }
        }
    }

  private:
    int fd_;
};

}  // namespace

// Ignores the stop descriptor and the peer address; the session only wraps the socket and never
// closes it.
std::unique_ptr<StreamSession> OpenPlainSession(int fd, int, const std::string&) {
    return std::make_unique<PlainSession>(fd);
}

}  // namespace trevalon
