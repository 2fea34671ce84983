/*
 * Runs the TLS server handshake on one accepted non-blocking socket and wraps the result as a
 * StreamSession. OpenTlsSession repeats SSL_accept, polling for whichever direction OpenSSL asks
 * for until one overall deadline passes or the stop descriptor is signalled, then checks the
 * client's certificate names against the context's permitted peers. The TlsSession it returns
 * keeps a shared reference to the context, so a reload cannot free it under a running connection,
 * and its Read maps OpenSSL's outcomes onto ReadResult.
 */
#include "engine/reception/tls_session.h"

#include <cerrno>
#include <csignal>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>

#include "engine/reception/tls_peer_names.h"

namespace trevalon {
namespace {

using Clock = std::chrono::steady_clock;

enum class Wait { kReady, kStopped, kTimedOut };

// Waits for `events` on `fd` until `deadline`, or for `stopFd`.
Wait WaitFor(int fd, short events, int stopFd, Clock::time_point deadline) {
    // The time left is recomputed on every pass, so retries after EINTR never wait past the
    // deadline: with 10000 ms allowed and an interrupt after 3000, the next poll gets about 7000;
    // under one whole millisecond left counts as timed out.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Wait::kTimedOut;
        }
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // The stop descriptor is checked first, so a stop wins even when the socket is ready at
        // the same time.
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            return Wait::kStopped;
        }
        // An error or hang-up reported on `fd` also counts as ready, leaving SSL_accept to report
        // it.
        if (ready > 0) {
            return Wait::kReady;
        }
        // Any other poll error ends the wait as a time-out.
        if (ready < 0) {
            return Wait::kTimedOut;
        }
    }
}

// Why a permitted-peer check refuses the client's certificate, or "".
std::string PeerProblem(SSL* ssl, const std::vector<std::string>& permitted) {
    // An empty list means any client that completed the handshake is let in.
    if (permitted.empty()) {
        return "";
    }
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (certificate == nullptr) {
        // An optional certificate is still needed to be one of the permitted peers.
        return "no client certificate, and only permitted peers are let in";
    }
    // One match between any certificate name and any permitted entry is enough.
    const std::vector<std::string> names = CertificateNames(certificate);
    for (const std::string& name : names) {
        for (const std::string& peer : permitted) {
            if (PeerNameMatches(peer, name)) {
                return "";
            }
        }
    }
    // The refusal lists every certificate name, comma-separated, so the log shows what the client
    // presented.
    std::string shown;
    for (const std::string& name : names) {
        shown += (shown.empty() ? "" : ", ") + name;
    }
    return "certificate name " + (shown.empty() ? std::string("(none)") : shown) +
           " is not a permitted peer";
}

class TlsSession final : public StreamSession {
  public:
    TlsSession(std::shared_ptr<const TlsServerContext> context, SSL* ssl)
        : context_(std::move(context)), ssl_(ssl) {}
    // The queue is cleared afterwards because shutting down on a closed socket can leave reasons
    // that would otherwise show up in the next failure text on this thread.
    ~TlsSession() override {
        // A close_notify if the socket takes it at once; the peer does not wait for more.
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ERR_clear_error();
    }
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    ReadResult Read(char* buffer, std::size_t size, std::size_t& count) override {
        const int read = SSL_read(ssl_, buffer, static_cast<int>(size));
        if (read > 0) {
            count = static_cast<std::size_t>(read);
            return ReadResult::kData;
        }
        // SSL_get_error reads the thread's queue, so it runs before the queue is cleared.
        const int error = SSL_get_error(ssl_, read);
        ERR_clear_error();
        switch (error) {
            // Both mean no whole record is available yet; the caller waits on the socket and reads
            // again.
            case SSL_ERROR_WANT_READ:
            case SSL_ERROR_WANT_WRITE:
                return ReadResult::kNothingYet;
            // With SSL_OP_IGNORE_UNEXPECTED_EOF set on the context, a peer that simply closes also
            // arrives here, as kClosed rather than kFailed.
            case SSL_ERROR_ZERO_RETURN:
                return ReadResult::kClosed;
            default:
                return ReadResult::kFailed;
        }
    }

  private:
    std::shared_ptr<const TlsServerContext> context_;
    SSL* ssl_;
};

}  // namespace

std::unique_ptr<StreamSession> OpenTlsSession(std::shared_ptr<const TlsServerContext> context,
                                              int fd, int stopFd, std::chrono::milliseconds timeout,
                                              std::string& failure) {
    // OpenSSL writes with write(), and a peer that resets would end the process with SIGPIPE;
    // blocked on this connection's own thread, the write fails with EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // pthread_sigmask changes only the calling thread's mask, which stays blocked for the rest of
    // that thread's life.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ERR_clear_error();
    SSL* ssl = SSL_new(context->Native());
    // SSL_free accepts null, so one path cleans up after either failure.
    if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
        failure = OpenSslErrors();
        SSL_free(ssl);
        return nullptr;
    }
    // One deadline covers the whole handshake, however many read and write rounds it takes.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const int accepted = SSL_accept(ssl);
        if (accepted == 1) {
            break;
        }
        const int error = SSL_get_error(ssl, accepted);
        Wait wait = Wait::kTimedOut;
        if (error == SSL_ERROR_WANT_READ) {
            wait = WaitFor(fd, POLLIN, stopFd, deadline);
        } else if (error == SSL_ERROR_WANT_WRITE) {
            wait = WaitFor(fd, POLLOUT, stopFd, deadline);
        } else {
            const std::string reasons = OpenSslErrors();
            // SSL_ERROR_SYSCALL with nothing queued is taken as the peer closing mid-handshake.
            failure = !reasons.empty()             ? reasons
                      : error == SSL_ERROR_SYSCALL ? "connection closed during the handshake"
                                                   : "handshake failed";
            SSL_free(ssl);
            return nullptr;
        }
        // A stop leaves `failure` empty; the error queue is cleared in both cases, since
        // SSL_accept may have queued reasons.
        if (wait != Wait::kReady) {
            failure = wait == Wait::kTimedOut
                          ? "no handshake within " + std::to_string(timeout.count()) + " ms"
                          : "";
            SSL_free(ssl);
            ERR_clear_error();
            return nullptr;
        }
    }
    // The name check runs only after the handshake, so the certificate has already passed chain
    // verification against the CA file.
    if (std::string problem = PeerProblem(ssl, context->PermittedPeers()); !problem.empty()) {
        failure = std::move(problem);
        SSL_free(ssl);
        return nullptr;
    }
    // The session takes `ssl` and frees it in its destructor.
    return std::make_unique<TlsSession>(std::move(context), ssl);
}

}  // namespace trevalon
