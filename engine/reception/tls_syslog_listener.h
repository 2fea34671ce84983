#pragma once

// The syslog-over-TLS listener: the TCP listener's connection handling and framing, with a TLS
// session on each connection.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/reception/peer_log_throttle.h"
#include "engine/reception/pending_handshakes.h"
#include "engine/reception/tcp_syslog_listener.h"
#include "engine/reception/tls_context.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

class TlsSyslogListener {
  public:
    // A handshake or a client check failed; called at most once per peer per minute.
    using HandshakeFailureHandler =
        std::function<void(const std::string& peerAddress, const std::string& reason)>;

    // More handshakes from one address than this at a time are closed at once.
    static constexpr std::size_t kPendingHandshakesPerAddress = 16;

    TlsSyslogListener(TcpSyslogListener::MessageHandler onMessage,
                      TcpSyslogListener::ConnectionErrorHandler onConnectionError,
                      TcpSyslogListener::RefusalHandler onRefusal,
                      TcpSyslogListener::BurstHandler onBurst, TcpSyslogListener::CutHandler onCut,
                      HandshakeFailureHandler onHandshakeFailure,
                      std::size_t maxConnections = TcpSyslogListener::kDefaultMaxConnections,
                      TcpSyslogListener::AcceptFailureHandler onAcceptFailure = {});

    // While inactive: the most connections kept open from the next Activate on.
    void SetMaxConnections(std::size_t maxConnections) {
        stream_.SetMaxConnections(maxConnections);
    }
    // Loads the certificate files, binds the port (with `ipv6` as the TCP listener does) and
    // starts accepting. Raises std::runtime_error when the files do not load,
    // std::system_error when the port fails.
    void Activate(std::uint16_t port, std::chrono::milliseconds readTimeout, std::size_t maxMessage,
                  const TlsSettings& tls, std::chrono::milliseconds handshakeTimeout,
                  bool ipv6 = false);
    // Loads the files again for new connections; running ones keep theirs. On failure, raises
    // std::runtime_error and the files loaded before stay in use.
    void Reload(const TlsSettings& tls);
    void Deactivate();
    bool Active() const { return stream_.Active(); }
    std::uint16_t BoundPort() const { return stream_.BoundPort(); }
    bool DualStack() const { return stream_.DualStack(); }
    std::size_t OpenConnections() const { return stream_.OpenConnections(); }

  private:
    std::unique_ptr<StreamSession> Open(int fd, int stopFd, const std::string& peerAddress);
    std::shared_ptr<const TlsServerContext> CurrentContext() const;

    HandshakeFailureHandler onHandshakeFailure_;
    PeerLogThrottle failureThrottle_;
    PendingHandshakes pending_{kPendingHandshakesPerAddress};
    PeerLogThrottle crowdThrottle_;
    std::chrono::milliseconds handshakeTimeout_{10000};
    mutable Mutex contextMutex_;
    std::shared_ptr<const TlsServerContext> context_ GUARDED_BY(contextMutex_);
    TcpSyslogListener stream_;
};

}  // namespace trevalon
