/*
 * Turns the engine's syslog TLS settings into a TlsSettings value and builds an OpenSSL server
 * context from it. TlsSettingsFrom lowercases the client-auth word and splits the permitted-peer
 * text into names. The TlsServerContext constructor rejects a peer list when client authentication
 * is off, then loads the certificate chain, the key and, unless authentication is off, the CA
 * file, and sets how client certificates are verified. Every failure throws std::runtime_error
 * through Fail, which appends the reasons OpenSslErrors drains from this thread's OpenSSL error
 * queue.
 */
#include "engine/reception/tls_context.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace trevalon {
namespace {

// Each byte goes through unsigned char before std::tolower, because passing a negative char to
// tolower is undefined.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Commas become spaces and the stream splits on whitespace, so "a.example, b.example,,c" gives
// three names; empty text gives an empty list, which means no permitted-peer check.
std::vector<std::string> PeerNames(const std::string& text) {
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream words(spaced);
    std::vector<std::string> names;
    for (std::string name; words >> name;) {
        names.push_back(name);
    }
    return names;
}

// When OpenSSL queued no reasons, the message is `what` alone; otherwise reading the reasons also
// empties the queue for the next failure.
[[noreturn]] void Fail(const std::string& what) {
    const std::string reasons = OpenSslErrors();
    throw std::runtime_error(reasons.empty() ? what : what + ": " + reasons);
}

}  // namespace

std::string OpenSslErrors() {
    std::string text;
    // ERR_get_error removes one code per call and returns 0 once the queue is empty, which ends
    // the loop; ERR_error_string_n cuts each reason to fit the 256-byte buffer.
    while (const unsigned long code = ERR_get_error()) {
        char reason[256] = {};
        ERR_error_string_n(code, reason, sizeof reason);
        text += (text.empty() ? "" : "; ") + std::string(reason);
    }
    return text;
}

TlsSettings TlsSettingsFrom(const EngineSettings::SystemSection& system) {
    TlsSettings settings;
    settings.certificateFile = system.SysLogTLSCertFile;
    settings.keyFile = system.SysLogTLSKeyFile;
    settings.caFile = system.SysLogTLSCAFile;
    // "Optional" lowers to "optional" and gives kOptional; "", "none" or "requried" all fall to
    // kRequire.
    const std::string auth = Lowered(system.SysLogTLSClientAuth);
    settings.clientAuth = auth == "off"        ? ClientAuth::kOff
                          : auth == "optional" ? ClientAuth::kOptional
                                               : ClientAuth::kRequire;
    settings.permittedPeers = PeerNames(system.SysLogTLSPermittedPeers);
    return settings;
}

TlsServerContext::TlsServerContext(const TlsSettings& settings)
    : permittedPeers_(settings.permittedPeers) {
    if (!permittedPeers_.empty() && settings.clientAuth == ClientAuth::kOff) {
        // Without asking for certificates there is no name to check: the list would let anyone in.
        throw std::runtime_error(
            "permitted peers need client certificates, but SysLogTLSClientAuth is off");
    }
    // Clears stale reasons left by earlier calls on this thread, so a thrown message names only
    // what failed here.
    ERR_clear_error();
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr) {
        Fail("cannot make a TLS context");
    }
    // Fail throws from inside the block; the destructor never runs for a constructor that throws,
    // so the catch frees context_ before rethrowing.
    try {
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        // Senders often close without a close_notify; that is the end of their stream.
        SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
        // Senders do not resume sessions; tickets would only cost every handshake.
        SSL_CTX_set_num_tickets(context_, 0);
        if (SSL_CTX_use_certificate_chain_file(context_, settings.certificateFile.c_str()) != 1) {
            Fail("certificate file '" + settings.certificateFile + "'");
        }
        if (SSL_CTX_use_PrivateKey_file(context_, settings.keyFile.c_str(), SSL_FILETYPE_PEM) !=
            1) {
            Fail("key file '" + settings.keyFile + "'");
        }
        if (SSL_CTX_check_private_key(context_) != 1) {
            Fail("key file '" + settings.keyFile + "' does not match the certificate");
        }
        if (settings.clientAuth != ClientAuth::kOff) {
            if (SSL_CTX_load_verify_locations(context_, settings.caFile.c_str(), nullptr) != 1) {
                Fail("CA file '" + settings.caFile + "'");
            }
            // If the CA names cannot be read, no list is set and only the certificate request goes
            // out without CA names; when it is set, the context takes ownership of `names`.
            if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(settings.caFile.c_str())) {
                SSL_CTX_set_client_CA_list(context_, names);
            }
            // kRequire fails the handshake when the client sends no certificate; kOptional accepts
            // a missing one, but with no verify callback a certificate that is sent and fails
            // verification still ends the handshake.
            SSL_CTX_set_verify(context_,
                               settings.clientAuth == ClientAuth::kRequire
                                   ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT
                                   : SSL_VERIFY_PEER,
                               nullptr);
        }
    } catch (...) {
        SSL_CTX_free(context_);
        throw;
    }
}

// context_ is non-null for every constructed object, since the constructor throws whenever
// SSL_CTX_new fails.
TlsServerContext::~TlsServerContext() {
    SSL_CTX_free(context_);
}

}  // namespace trevalon
