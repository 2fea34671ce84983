/*
 * Runs a blocking-style line dialogue over a non-blocking socket. Every connect, send and receive
 * waits through PollUntil, which also watches the stop descriptor, so each wait ends at its
 * deadline or on a stop request. Bytes read are kept in received_, from which ReadLine cuts one
 * line at a time and ReadReply assembles numbered replies. A failure that leaves the stream
 * unusable goes through FailAndClose, which closes the socket and clears the buffer before
 * raising, so the next use starts from Connect.
 */
#include "engine/alarms/line_client.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <utility>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/errno_text.h"

namespace trevalon {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

constexpr const char* kReadTimedOut = "Read timed out.";
constexpr const char* kWriteTimedOut = "Write timed out.";
constexpr const char* kConnectTimedOut = "Connect timed out.";
constexpr const char* kCancelled = "Cancelled.";
constexpr const char* kClosedGracefully = "Connection Closed Gracefully.";
constexpr const char* kLineTooLong = "Max line length exceeded.";
constexpr const char* kMalformedReply = "Malformed reply.";
constexpr const char* kTooManyLines = "Reply has too many lines.";
constexpr const char* kNotConnected = "Not Connected.";
constexpr const char* kLineBreakInCommand = "A command must be a single line.";

// Hands the getaddrinfo list to freeaddrinfo when the AddressList goes out of scope, also when a
// connect attempt raises.
struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// Milliseconds left until `deadline`, rounded up so that a wait never ends early; 0 when due.
int MillisecondsLeft(Deadline deadline) {
    // Example: 1.2 ms left waits 2 ms; waiting 1 ms would wake just before the deadline and need
    // one more poll.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Deadline::duration::zero()) {
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

enum class Waited { kReady, kTimedOut, kStopped };

// Waits on `socketFd` for `events` until `deadline`, or until the stop is requested.
Waited PollUntil(int socketFd, short events, Deadline deadline, const platform::StopWake& stop) {
    // Each pass recomputes the time left, so a poll interrupted by a signal (EINTR) resumes with
    // the shortened wait rather than the full one.
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            return Waited::kTimedOut;
        }
        pollfd waits[2] = {{socketFd, events, 0}, {stop.Descriptor(), POLLIN, 0}};
        const int ready = poll(waits, 2, left);
        // The stop is checked before socket readiness, so a requested stop wins even when data is
        // waiting.
        if (ready > 0 && waits[1].revents != 0) {
            return Waited::kStopped;
        }
        if (ready > 0) {
            return Waited::kReady;
        }
        if (ready < 0 && errno != EINTR) {
            return Waited::kReady;  // the next socket call reports the error
        }
    }
}

AddressList Resolve(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV: the service is the port's decimal text, never a service name to look up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (result != 0) {
        const std::string message =
            result == EAI_SYSTEM ? platform::ErrnoText(errno) : gai_strerror(result);
        throw LineClientError(LineFailure::SocketError, message);
    }
    return AddressList(found);
}

// A connected socket to `address`, -1 with `error` set when refused, or a raised time-out or
// stop.
int ConnectTo(const addrinfo& address, Deadline deadline, const platform::StopWake& stop,
              int& error) {
    const int socketFd =
        socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        error = errno;
        return -1;
    }
    // A non-blocking connect can complete at once; otherwise EINPROGRESS means it goes on, and the
    // socket turns writable when the attempt ends.
    if (connect(socketFd, address.ai_addr, address.ai_addrlen) == 0) {
        return socketFd;
    }
    if (errno != EINPROGRESS) {
        error = errno;
        close(socketFd);
        return -1;
    }
    const Waited waited = PollUntil(socketFd, POLLOUT, deadline, stop);
    if (waited != Waited::kReady) {
        close(socketFd);
        if (waited == Waited::kStopped) {
            throw LineClientError(LineFailure::Cancelled, kCancelled);
        }
        throw LineClientError(LineFailure::ConnectTimedOut, kConnectTimedOut);
    }
    // Writability only says the attempt ended; SO_ERROR tells whether it succeeded, 0 meaning
    // connected.
    socklen_t length = sizeof error;
    if (getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    if (error != 0) {
        close(socketFd);
        return -1;
    }
    return socketFd;
}

bool IsDigit(char character) {
    return std::isdigit(static_cast<unsigned char>(character)) != 0;
}

bool IsControl(char character) {
    const auto byte = static_cast<unsigned char>(character);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

LineClient::LineClient(std::chrono::milliseconds readTimeout, std::stop_token stop)
    : readTimeout_(readTimeout), stop_(std::move(stop)) {}

LineClient::~LineClient() {
    Close();
}

void LineClient::Connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    // Any earlier connection is dropped first, so a Connect that fails leaves the client
    // unconnected.
    Close();
    if (host.empty()) {
        throw LineClientError(LineFailure::HostRequired, "Host/IP required");
    }
    if (port == 0) {
        throw LineClientError(LineFailure::PortRequired, "Port required");
    }
    if (port < 0 || port > 65535) {
        throw LineClientError(LineFailure::InvalidPort, "Invalid Port");
    }
    if (stop_.Requested()) {
        throw LineClientError(LineFailure::Cancelled, kCancelled);
    }
    // One deadline spans all addresses: a slow first address leaves less time for the next ones.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    const AddressList addresses = Resolve(host, port);
    // When every address fails, the last attempt's errno is reported; ECONNREFUSED stands only if
    // no attempt set one.
    int error = ECONNREFUSED;
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
        // A time-out or stop raises out of ConnectTo and ends the loop; only a refused or failed
        // attempt moves on to the next address.
        socket_ = ConnectTo(*address, deadline, stop_, error);
        if (socket_ >= 0) {
            // peerClosed_ survives Close, so it is reset only here, once a new connection is made.
            peerClosed_ = false;
            return;
        }
    }
    throw LineClientError(LineFailure::SocketError, platform::ErrnoText(error));
}

bool LineClient::Connected() const {
    if (socket_ < 0 || peerClosed_) {
        return false;
    }
    char byte = 0;
    // Peeks one byte without consuming it or blocking. A byte or EAGAIN means still open, 0 means
    // the peer closed, and any other error means the connection is broken.
    const ssize_t peeked = recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked > 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

void LineClient::Close() noexcept {
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    // Clearing the buffer keeps bytes of an old connection from being read as the start of the
    // next reply.
    received_.clear();
}

void LineClient::Quit(QuitReply reply) noexcept {
    try {
        if (Connected()) {
            // Errors of the write or read are swallowed by the catch below; Close runs either way.
            WriteLine("QUIT");
            if (reply == QuitReply::kAwaited) {
                ReadReply();
            }
        }
    } catch (const std::exception&) {
        // A peer that fumbles QUIT changes nothing.
    }
    Close();
}

void LineClient::WriteLine(std::string_view line) {
    // Refusing CR or LF keeps the text from carrying a second command into the stream.
    if (line.find_first_of("\r\n") != std::string_view::npos) {
        throw LineClientError(LineFailure::LineBreakInCommand, kLineBreakInCommand);
    }
    std::string bytes(line);
    bytes += "\r\n";
    Write(bytes);
}

void LineClient::Write(std::string_view bytes) {
    RequireConnection();
    // One deadline covers the whole write, not each send, so a peer taking a few bytes at a time
    // cannot stretch it.
    const Deadline deadline = std::chrono::steady_clock::now() + readTimeout_;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t count = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count >= 0) {
            sent += static_cast<std::size_t>(count);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const Waited waited = PollUntil(socket_, POLLOUT, deadline, stop_);
            if (waited == Waited::kStopped) {
                FailAndClose(LineFailure::Cancelled, kCancelled);
            }
            if (waited == Waited::kTimedOut) {
                FailAndClose(LineFailure::WriteTimedOut, kWriteTimedOut);
            }
        } else if (errno != EINTR) {
            FailAndClose(LineFailure::SocketError, platform::ErrnoText(errno));
        }
    }
}

LineReply LineClient::Command(std::string_view line, std::initializer_list<int> accepted) {
    WriteLine(line);
    return ReadReply(accepted);
}

LineReply LineClient::ReadReply(std::initializer_list<int> accepted) {
    RequireConnection();
    const Deadline deadline = std::chrono::steady_clock::now() + readTimeout_;
    LineReply reply;
    // Example: "250-Hello" then "250 OK" give code 250 and text "Hello OK". The count is checked
    // before each read, so at most kMaxReplyLines lines are taken.
    for (int count = 0;; ++count) {
        if (count == kMaxReplyLines) {
            FailAndClose(LineFailure::MalformedReply, kTooManyLines);
        }
        const std::string line = ReadLine(deadline);
        // A line is the last when its code stands alone or is followed by a blank; a continuation
        // needs '-' at index 3.
        const bool last = line.size() == 3 || (line.size() > 3 && line[3] == ' ');
        if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) ||
            (!last && line[3] != '-')) {
            FailAndClose(LineFailure::MalformedReply, kMalformedReply);
        }
        if (count > 0) {
            reply.text += ' ';
        }
        // append(str, pos) copies from index 4, past the code and separator; a bare "250" adds
        // nothing.
        reply.text.append(line, std::min<std::size_t>(line.size(), 4));
        if (last) {
            // The reply's code is taken from its last line.
            reply.code = std::stoi(line.substr(0, 3));
            break;
        }
    }
    for (char& character : reply.text) {
        if (IsControl(character)) {
            character = ' ';
        }
    }
    // An empty accepted list takes any code, leaving the caller to judge the returned reply.
    if (accepted.size() != 0 &&
        std::find(accepted.begin(), accepted.end(), reply.code) == accepted.end()) {
        throw LineClientError(LineFailure::UnexpectedReply,
                              reply.text.empty() ? std::to_string(reply.code) : reply.text);
    }
    return reply;
}

std::string LineClient::ReadLine(Deadline deadline) {
    for (;;) {
        const std::size_t end = received_.find('\n');
        // The limit counts the bytes before the LF, a trailing CR included.
        if (end != std::string::npos && end <= kMaxReplyLine) {
            std::string line = received_.substr(0, end);
            // Bytes after the LF stay buffered for the next line or reply.
            received_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        // Reached with no usable line, either because no LF has come yet or because it lies past
        // the limit; once the buffer exceeds kMaxReplyLine, no line within the limit can come from
        // it.
        if (received_.size() > kMaxReplyLine) {
            FailAndClose(LineFailure::LineTooLong, kLineTooLong);
        }
        const Waited waited = PollUntil(socket_, POLLIN, deadline, stop_);
        if (waited == Waited::kStopped) {
            FailAndClose(LineFailure::Cancelled, kCancelled);
        }
        if (waited == Waited::kTimedOut) {
            FailAndClose(LineFailure::ReadTimedOut, kReadTimedOut);
        }
        char chunk[4096];
        const ssize_t count = recv(socket_, chunk, sizeof chunk, 0);
        if (count > 0) {
            received_.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0) {
            // Recorded before closing, so Connected keeps reporting the peer's close until the
            // next Connect.
            peerClosed_ = true;
            FailAndClose(LineFailure::ClosedByPeer, kClosedGracefully);
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            FailAndClose(LineFailure::SocketError, platform::ErrnoText(errno));
        }
    }
}

// Closing before raising keeps a half-read or half-written stream from being used again out of
// step with the peer.
void LineClient::FailAndClose(LineFailure failure, const std::string& message) {
    Close();
    throw LineClientError(failure, message);
}

void LineClient::RequireConnection() const {
    if (socket_ < 0) {
        throw LineClientError(LineFailure::NotConnected, kNotConnected);
    }
}

}  // namespace trevalon
