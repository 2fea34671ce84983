/*
 * Runs one stream syslog listener. Activate opens the listening socket and two eventfds and starts
 * an accept thread, which gives each accepted connection its own thread. That thread opens a
 * session, feeds its reads to a framer and passes messages to the handler. Deactivate writes to
 * stopFd_ to wake every wait. Each ending connection writes to endedFd_ so a resting accept thread
 * can retry early. Connections live in connections_ under connectionsMutex_. The accept thread
 * joins finished ones before taking a new one; Deactivate joins the rest after the accept thread
 * has ended.
 */
#include "engine/reception/tcp_syslog_listener.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/listening_socket.h"

namespace trevalon {
namespace {

// As much as one TLS record; with the longest message, it bounds what a connection holds.
constexpr std::size_t kReadSize = 16 * 1024;

}  // namespace

// The connection's own thread sets finished after closing fd; the accept thread reads it without
// joining.
struct TcpSyslogListener::Connection {
    int fd = -1;
    std::string peerAddress;
    std::atomic<bool> finished{false};
    std::thread thread;
};

TcpSyslogListener::TcpSyslogListener(MessageHandler onMessage,
                                     ConnectionErrorHandler onConnectionError,
                                     RefusalHandler onRefusal, BurstHandler onBurst,
                                     std::size_t maxConnections, CutHandler onCut,
                                     SessionOpener openSession,
                                     AcceptFailureHandler onAcceptFailure)
    : onMessage_(std::move(onMessage)),
      onConnectionError_(std::move(onConnectionError)),
      onRefusal_(std::move(onRefusal)),
      onBurst_(std::move(onBurst)),
      maxConnections_(maxConnections),
      onCut_(std::move(onCut)),
      openSession_(std::move(openSession)),
      onAcceptFailure_(std::move(onAcceptFailure)) {}

// Joins every thread before the members they use are destroyed.
TcpSyslogListener::~TcpSyslogListener() {
    Deactivate();
}

void TcpSyslogListener::Activate(std::uint16_t port, std::chrono::milliseconds readTimeout,
                                 std::size_t maxMessage, bool ipv6) {
    // Any previous socket and threads are torn down first, so Activate also serves as a restart.
    Deactivate();
    readTimeout_ = readTimeout;
    maxMessage_ = maxMessage;
    dualStack_ = ipv6;
    socket_ = platform::OpenListeningSocket(SOCK_STREAM, port, boundPort_, dualStack_);
    // Both eventfds are non-blocking, so the draining read in RestAfterFailure never blocks when
    // nothing was signalled.
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    endedFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    active_.store(true);
    // Started last, once every member the thread reads is set.
    acceptThread_ = std::thread([this] { Accept(); });
}

void TcpSyslogListener::Deactivate() {
    // Not joinable means never activated or already deactivated, so a second call and the
    // destructor's call do nothing.
    if (!acceptThread_.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    // One write wakes the accept thread and every connection thread, because all of them wait on
    // stopFd_ and nothing reads it, so it stays readable.
    [[maybe_unused]] const ssize_t ignored = write(stopFd_, &one, sizeof one);
    // Joined before the list is taken, so no connection can be added after the swap.
    acceptThread_.join();
    std::list<std::unique_ptr<Connection>> connections;
    {
        MutexLock lock(connectionsMutex_);
        // Swapped out under the lock so the joins below run without holding it.
        connections.swap(connections_);
    }
    for (auto& connection : connections) {
        connection->thread.join();
    }
    // Closed only after every thread that waits on these descriptors has ended.
    close(socket_);
    close(stopFd_);
    close(endedFd_);
    socket_ = -1;
    stopFd_ = -1;
    endedFd_ = -1;
    active_.store(false);
}

std::size_t TcpSyslogListener::OpenConnections() const {
    MutexLock lock(connectionsMutex_);
    std::size_t open = 0;
    for (const auto& connection : connections_) {
        // A finished connection that is not yet reaped does not count against the cap.
        open += connection->finished.load() ? 0 : 1;
    }
    return open;
}

void TcpSyslogListener::ReapFinished() {
    std::list<std::unique_ptr<Connection>> finished;
    {
        MutexLock lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->finished.load()) {
                // it++ advances before splice moves the node, so the loop iterator stays valid.
                finished.splice(finished.end(), connections_, it++);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : finished) {
        connection->thread.join();
    }
}

bool TcpSyslogListener::RestAfterFailure(int error, FailureRun& run) {
    // A run goes on while failures follow the last rest within the longest pause, so a listener
    // that takes one connection whenever another ends is still in the same run.
    const bool goesOn = std::chrono::steady_clock::now() - run.restEnded <= kLongestAcceptPause;
    // A new run rests kFirstAcceptPause; each failure within the run rests twice as long as the
    // last, e.g. first, 2×, 4× the first pause, capped at kLongestAcceptPause.
    run.pause = !goesOn ? kFirstAcceptPause : std::min(2 * run.pause, kLongestAcceptPause);
    if (onAcceptFailure_) {
        onAcceptFailure_(error, run.pause);
    }
    const platform::Readiness rest =
        platform::WaitReadable(endedFd_, stopFd_, static_cast<int>(run.pause.count()));
    std::uint64_t ended = 0;
    // Drained whether or not it fired, so an earlier end does not cut the next rest short.
    [[maybe_unused]] const ssize_t ignored = read(endedFd_, &ended, sizeof ended);
    run.restEnded = std::chrono::steady_clock::now();
    return rest != platform::Readiness::kStopped;
}

void TcpSyslogListener::Accept() {
    bool refusing = false;
    FailureRun failures;
    for (;;) {
        // Any result but readable, including a stop, ends the accept thread.
        if (platform::WaitReadable(socket_, stopFd_, -1) != platform::Readiness::kReadable) {
            return;
        }
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = accept4(socket_, reinterpret_cast<sockaddr*>(&peer), &length,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            // The connection waits in the backlog; trying again at once would only spin.
            const bool shortOfResources =
                error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
            // Other accept errors are retried at once.
            if (shortOfResources && !RestAfterFailure(error, failures)) {
                return;
            }
            continue;
        }
        // Finished connections are joined only when a new one arrives, or by Deactivate.
        ReapFinished();
        const std::size_t open = OpenConnections();
        if (open >= maxConnections_) {
            close(fd);
            // One refusal line per run of refused connections; the flag clears when a connection
            // is taken.
            if (!refusing && onRefusal_) {
                onRefusal_(open);
            }
            refusing = true;
            continue;
        }
        refusing = false;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->peerAddress = platform::AddressText(peer);
        // The reference stays valid after the move: the Connection lives on the heap, and only
        // this thread or Deactivate removes it from the list.
        Connection& started = *connection;
        {
            MutexLock lock(connectionsMutex_);
            connections_.push_back(std::move(connection));
        }
        // thread is assigned outside the lock. Only this thread touches it, and Deactivate does so
        // only after joining this thread.
        started.thread = std::thread([this, &started] { Serve(started); });
    }
}

void TcpSyslogListener::Serve(Connection& connection) {
    if (std::unique_ptr<StreamSession> session =
            openSession_(connection.fd, stopFd_, connection.peerAddress)) {
        Receive(connection, *session);
    }
    close(connection.fd);
    // Set after close, so a connection counted as finished no longer holds its descriptor.
    connection.finished.store(true);
    const std::uint64_t one = 1;
    // Wakes a resting accept thread so it can retry with the freed descriptor.
    [[maybe_unused]] const ssize_t ignored = write(endedFd_, &one, sizeof one);
}

void TcpSyslogListener::Receive(Connection& connection, StreamSession& session) {
    SyslogStreamFramer framer(maxMessage_);
    const SyslogStreamFramer::Sink sink = [&](std::string_view message) {
        onMessage_(message, connection.peerAddress);
    };
    std::string buffer(kReadSize, '\0');
    std::size_t count = 0;
    bool failed = false;
    for (bool open = true; open;) {
        // After data, the loop reads again without waiting, so a busy connection is drained before
        // any wait.
        switch (session.Read(buffer.data(), buffer.size(), count)) {
            case StreamSession::ReadResult::kData:
                // Each read's messages are bracketed by a burst begin and end.
                if (onBurst_) {
                    onBurst_(BurstEvent::kBegins);
                }
                framer.Feed(std::string_view(buffer.data(), count), sink);
                if (onBurst_) {
                    onBurst_(BurstEvent::kEnds);
                }
                continue;
            case StreamSession::ReadResult::kNothingYet:
                break;
            case StreamSession::ReadResult::kClosed:
                open = false;
                continue;
            case StreamSession::ReadResult::kFailed:
                failed = true;
                open = false;
                continue;
        }
        const platform::Readiness readiness =
            platform::WaitReadable(connection.fd, stopFd_, static_cast<int>(readTimeout_.count()));
        if (readiness == platform::Readiness::kStopped) {
            // Stopping: what has already arrived is still handled, then the connection closes.
            while (session.Read(buffer.data(), buffer.size(), count) ==
                   StreamSession::ReadResult::kData) {
                framer.Feed(std::string_view(buffer.data(), count), sink);
            }
            open = false;
        } else if (readiness != platform::Readiness::kReadable) {
            failed = true;  // the idle time-out, or the wait itself failed
            open = false;
        }
    }
    // Hands on an unterminated last message and counts what remained of a cut one.
    framer.Finish(sink);
    // Reported once per connection, at its end.
    if (framer.Losses().cutMessages > 0 && onCut_) {
        onCut_(connection.peerAddress, framer.Losses());
    }
    if (failed && onConnectionError_) {
        onConnectionError_();
    }
}

}  // namespace trevalon
