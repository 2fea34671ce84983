#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "engine/reception/burst_event.h"
#include "engine/reception/stream_session.h"
#include "engine/reception/tcp_framing.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

// The TCP syslog listener: all interfaces, one thread per connection, nothing ever sent to the
// peer. Each connection's bytes are framed into messages that reach the handler on that
// connection's thread. The session opener decides what a connection carries: plain TCP by
// default, TLS for the TLS listener, which shares everything else.
class TcpSyslogListener {
  public:
    using MessageHandler =
        std::function<void(std::string_view message, const std::string& peerAddress)>;
    // Called on a connection's thread when it ends with an error (the idle time-out included);
    // an orderly close by the peer, or Deactivate, ends it without a call.
    using ConnectionErrorHandler = std::function<void()>;
    // Called once at the start of each burst of refused connections.
    using RefusalHandler = std::function<void(std::size_t openConnections)>;
    // Called on a connection's thread before and after the messages of one read are handled.
    using BurstHandler = std::function<void(BurstEvent event)>;
    // Called on a connection's thread as it ends, when messages on it were cut at the maximum.
    using CutHandler =
        std::function<void(const std::string& peerAddress, const StreamLosses& losses)>;
    // Called on the accepting thread when a connection cannot be accepted for want of
    // descriptors or memory (`error` is the errno value), with the pause before the next try:
    // the listening socket rests meanwhile, unless a connection ends first. The first failure of
    // a run comes with kFirstAcceptPause; a run ends when accepting works for the longest pause.
    using AcceptFailureHandler = std::function<void(int error, std::chrono::milliseconds pause)>;

    // More connections than this are refused, so a flood cannot exhaust threads and files.
    static constexpr std::size_t kDefaultMaxConnections = 1000;
    // Each failure in a row doubles the pause, up to the longest.
    static constexpr std::chrono::milliseconds kFirstAcceptPause{10};
    static constexpr std::chrono::milliseconds kLongestAcceptPause{1000};

    TcpSyslogListener(MessageHandler onMessage, ConnectionErrorHandler onConnectionError,
                      RefusalHandler onRefusal, BurstHandler onBurst = {},
                      std::size_t maxConnections = kDefaultMaxConnections, CutHandler onCut = {},
                      SessionOpener openSession = OpenPlainSession,
                      AcceptFailureHandler onAcceptFailure = {});
    ~TcpSyslogListener();
    TcpSyslogListener(const TcpSyslogListener&) = delete;
    TcpSyslogListener& operator=(const TcpSyslogListener&) = delete;

    // While inactive: the most connections kept open from the next Activate on.
    void SetMaxConnections(std::size_t maxConnections) { maxConnections_ = maxConnections; }
    // Binds the port (0 picks a free one) and starts accepting; with `ipv6`, on IPv6 and IPv4
    // alike where the host has IPv6. Raises std::system_error.
    void Activate(std::uint16_t port, std::chrono::milliseconds readTimeout,
                  std::size_t maxMessage = SyslogStreamFramer::kDefaultMaxMessage,
                  bool ipv6 = false);
    // Closes the listening socket and every open connection, and joins every thread.
    void Deactivate();
    bool Active() const { return active_.load(); }
    std::uint16_t BoundPort() const { return boundPort_; }
    // Whether the running listener takes IPv6 peers as well.
    bool DualStack() const { return dualStack_; }
    std::size_t OpenConnections() const;

  private:
    struct Connection;

    void Accept();
    struct FailureRun {
        std::chrono::milliseconds pause{0};
        std::chrono::steady_clock::time_point restEnded;
    };
    // After a failed accept: whether to go on, once the pause is over or a connection ended.
    bool RestAfterFailure(int error, FailureRun& run);
    void Serve(Connection& connection);
    void Receive(Connection& connection, StreamSession& session);
    void ReapFinished();

    MessageHandler onMessage_;
    ConnectionErrorHandler onConnectionError_;
    RefusalHandler onRefusal_;
    BurstHandler onBurst_;
    std::size_t maxConnections_;
    CutHandler onCut_;
    SessionOpener openSession_;
    AcceptFailureHandler onAcceptFailure_;
    std::chrono::milliseconds readTimeout_{5000};
    std::size_t maxMessage_ = SyslogStreamFramer::kDefaultMaxMessage;

    int socket_ = -1;
    int stopFd_ = -1;
    // Signalled by each connection as it ends, so a pause after a failed accept ends early.
    int endedFd_ = -1;
    std::uint16_t boundPort_ = 0;
    bool dualStack_ = false;
    std::atomic<bool> active_{false};
    std::thread acceptThread_;

    mutable Mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_ GUARDED_BY(connectionsMutex_);
};

}  // namespace trevalon
