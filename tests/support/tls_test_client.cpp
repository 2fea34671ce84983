/*
 * Opens one TLS connection to a loopback port and lets a test send bytes, wait for the server to
 * end the connection, and read the common name on the server's certificate. The constructor builds
 * an OpenSSL client context, loads a client certificate and key when a certificate path is given,
 * connects the socket and runs the handshake. connected_ records whether the handshake succeeded,
 * and the other methods check it first. No verification mode is set, so the handshake accepts
 * whatever certificate the server presents.
 */
#include "tests/support/tls_test_client.h"

#include <csignal>

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "tests/support/loopback_ports.h"

namespace trevalon::testing {

TlsTestClient::TlsTestClient(std::uint16_t port, const std::string& certificate,
                             const std::string& key) {
    // A write to a connection the server has already refused must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_client_method());
    if (!certificate.empty()) {
        SSL_CTX_use_certificate_chain_file(context_, certificate.c_str());
        SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM);
    }
    fd_ = ConnectLoopback(port);
    // On a failed connect ssl_ stays null and connected_ false: Send then fails, ClosedByServer
    // reports true and ServerName returns an empty text.
    if (fd_ < 0) {
        return;
    }
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, fd_);
    connected_ = SSL_connect(ssl_) == 1;
}

TlsTestClient::~TlsTestClient() {
    if (ssl_ != nullptr) {
        if (connected_) {
            // close_notify is sent only after a completed handshake.
            SSL_shutdown(ssl_);
        }
        SSL_free(ssl_);
    }
    SSL_CTX_free(context_);
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool TlsTestClient::Send(std::string_view bytes) {
    std::size_t written = 0;
    return connected_ && SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) == 1 &&
           written == bytes.size();
}

bool TlsTestClient::ClosedByServer(std::chrono::milliseconds timeout) {
    if (!connected_) {
        return true;
    }
    // For example, 1500 ms becomes 1 second and 500000 microseconds.
    timeval limit{static_cast<time_t>(timeout.count() / 1000),
                  static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte = 0;
    const int read = SSL_read(ssl_, &byte, 1);
    const int error = SSL_get_error(ssl_, read);
    // A receive timeout surfaces as SSL_ERROR_WANT_READ, meaning the server kept the connection
    // open; a close_notify, an alert or a reset counts as closed, and a byte that arrives counts
    // as open.
    return read <= 0 && error != SSL_ERROR_WANT_READ;
}

std::string TlsTestClient::ServerName() const {
    if (!connected_) {
        return "";
    }
    X509* certificate = SSL_get0_peer_certificate(ssl_);
    char name[256] = {};
    // The name is copied with its terminating null into the zeroed buffer, which stays empty when
    // the subject has no CN.
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name,
                              sizeof name);
    return name;
}

}  // namespace trevalon::testing
