/*
 * Adds TLS to the TCP syslog listener by giving it a session opener that runs the handshake on
 * each connection's thread. Activate stops any running listener, loads a context, then starts the
 * TCP listener; Reload swaps the shared context under a mutex, and Open takes one snapshot so each
 * handshake and session keep the context they began with. Open also limits concurrent handshakes
 * per address through pending_, counts successes and failures, and reports failures through two
 * throttles.
 */
#include "engine/reception/tls_syslog_listener.h"

#include "engine/reception/tls_session.h"
#include "foundation/engine_counters.h"

namespace trevalon {

// The opener captures `this`; stream_ is declared after every member Open uses, so they are built
// before it and destroyed after it.
TlsSyslogListener::TlsSyslogListener(TcpSyslogListener::MessageHandler onMessage,
                                     TcpSyslogListener::ConnectionErrorHandler onConnectionError,
                                     TcpSyslogListener::RefusalHandler onRefusal,
                                     TcpSyslogListener::BurstHandler onBurst,
                                     TcpSyslogListener::CutHandler onCut,
                                     HandshakeFailureHandler onHandshakeFailure,
                                     std::size_t maxConnections,
                                     TcpSyslogListener::AcceptFailureHandler onAcceptFailure)
    : onHandshakeFailure_(std::move(onHandshakeFailure)),
      stream_(
          std::move(onMessage), std::move(onConnectionError), std::move(onRefusal),
          std::move(onBurst), maxConnections, std::move(onCut),
          [this](int fd, int stopFd, const std::string& peer) { return Open(fd, stopFd, peer); },
          std::move(onAcceptFailure)) {}

void TlsSyslogListener::Activate(std::uint16_t port, std::chrono::milliseconds readTimeout,
                                 std::size_t maxMessage, const TlsSettings& tls,
                                 std::chrono::milliseconds handshakeTimeout, bool ipv6) {
    // Stopping first means no connection thread reads handshakeTimeout_, which has no lock, while
    // it changes; loading before binding means a bad file throws with the port still closed.
    Deactivate();
    Reload(tls);
    handshakeTimeout_ = handshakeTimeout;
    stream_.Activate(port, readTimeout, maxMessage, ipv6);
}

void TlsSyslogListener::Reload(const TlsSettings& tls) {
    // The files are read outside the lock so handshakes fetching the context never wait on disk; a
    // throw here leaves context_ as it was.
    auto loaded = std::make_shared<const TlsServerContext>(tls);
    MutexLock lock(contextMutex_);
    context_ = std::move(loaded);
}

void TlsSyslogListener::Deactivate() {
    stream_.Deactivate();
}

std::shared_ptr<const TlsServerContext> TlsSyslogListener::CurrentContext() const {
    MutexLock lock(contextMutex_);
    return context_;
}

std::unique_ptr<StreamSession> TlsSyslogListener::Open(int fd, int stopFd,
                                                       const std::string& peerAddress) {
    // When the address already has kPendingHandshakesPerAddress (16) handshakes under way, the
    // connection gets no session and is counted as failed.
    if (!pending_.Begin(peerAddress)) {
        Counters().tlsHandshakesFailed.Add();
        // The report goes out only when crowdThrottle_ yields a count, which is then shown as the
        // number closed.
        if (const auto closed = crowdThrottle_.Count(peerAddress); closed && onHandshakeFailure_) {
            onHandshakeFailure_(peerAddress,
                                std::to_string(kPendingHandshakesPerAddress) +
                                    " handshakes from it under way already, connections closed "
                                    "at once: " +
                                    std::to_string(*closed));
        }
        return nullptr;
    }
    std::string failure;
    std::unique_ptr<StreamSession> session =
        OpenTlsSession(CurrentContext(), fd, stopFd, handshakeTimeout_, failure);
    // The pending slot is released on every outcome before the result is looked at.
    pending_.End(peerAddress);
    (session ? Counters().tlsHandshakesSucceeded : Counters().tlsHandshakesFailed).Add();
    // An empty failure means the stop ended the wait: it still counts as failed but is not
    // reported.
    if (!session && !failure.empty() && onHandshakeFailure_ &&
        failureThrottle_.Allow(peerAddress)) {
        onHandshakeFailure_(peerAddress, failure);
    }
    return session;
}

}  // namespace trevalon
